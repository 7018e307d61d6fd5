// stb_image_resize's code (C, as Debian's libstb compiles the same header),
// which the command links from libstb: authoring/fit.cpp resizes with it.
// SPDX-License-Identifier: GPL-3.0-or-later
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
