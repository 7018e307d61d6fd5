#include "driver/sequencer.h"

// The show comes with the display; until then the player goes from the
// catalogue straight to the shutdown.
void RunShow() {}
