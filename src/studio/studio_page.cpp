// The studio page's bytes, embedded at build time; see studio_page.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/studio_page.h"

extern const unsigned char LanternaEmbeddedStudioPage[];
extern const unsigned long LanternaEmbeddedStudioPageSize;

namespace studio {

std::span<const uint8_t> StudioPage()
{
    return {LanternaEmbeddedStudioPage, static_cast<size_t>(LanternaEmbeddedStudioPageSize)};
}

}  // namespace studio
