// The slide image decoder: a stored image (raw or run-length) into a Frame.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWFILE_DECODER_H
#define LANTERNA_SHOWFILE_DECODER_H

#include <stdint.h>

#include "platform/platform.h"

// Decodes the count bytes at source into dest and returns the number of
// pixel bytes written.  Output stops at the end of the Frame (64000 bytes):
// bytes behind that are never written, whatever the data says.  Bytes of
// dest that the image does not reach keep their former contents.
uint16_t DecodeSlide(FarBuffer source, FarBuffer dest, uint16_t count);

#endif
