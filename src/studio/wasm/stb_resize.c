// stb_image_resize's implementation (C, as Debian's libstb compiles it), which the command gets from Debian's
// libstb (the same header, compiled there): authoring/fit.cpp resizes
// with it.
// SPDX-License-Identifier: GPL-3.0-or-later
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
