// The slide sequencer: the show itself, from the first slide to the key or
// the slide that ends it.
#ifndef LANTERNA_DRIVER_SEQUENCER_H
#define LANTERNA_DRIVER_SEQUENCER_H

void RunShow();

#endif
