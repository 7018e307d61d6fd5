// The show file's catalogue and the loading of one slide.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWFILE_CATALOGUE_H
#define LANTERNA_SHOWFILE_CATALOGUE_H

#include <stdint.h>

#include "platform/platform.h"
#include "showfile/show_layout.h"

// The three blocks allocated at start-up and held for the whole run.
extern FarBuffer LoadBuffer;   // stored images; doubles as the black Frame
extern FarBuffer FrameBuffer;  // decoded Frames
extern FarBuffer Catalogue;    // MaxSlides records of SlideRecordSize bytes

// The usable slides, 0..MaxSlides: the records that were read in full.
extern int16_t SlideCount;
// The count byte as the file holds it (0..255), or -1 if it could not be read.
extern int16_t SlideCountByte;

// Reads the count byte and the records that follow it.  Reads at most
// MaxSlides records and stops at the first record that cannot be read in
// full, so SlideCount never counts a slot that was not filled from the file.
void LoadCatalogue();

// Reads slide s's stored image into the LoadBuffer and decodes it into the
// FrameBuffer.  At most BufferSize bytes are read, and only the bytes the
// file actually delivered are decoded.
void LoadSlide(int16_t s);

// Slot s (1-based) of the Catalogue.
FarBuffer CatalogueSlot(int16_t s);

// Whether the first length characters of slot s's Options hold letter.  The
// search never looks beyond the field's 5 characters.
bool SlideHasOption(int16_t s, char letter);

#endif
