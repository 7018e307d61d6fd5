// The studio page the lanterna command carries (`lanterna export --studio
// FILE`): one self-contained HTML file, src/studio/studio.html with the
// authoring module inlined (docs/studio.md); empty in a build without the
// studio (LANTERNA_STUDIO off).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_STUDIO_STUDIO_PAGE_H
#define LANTERNA_STUDIO_STUDIO_PAGE_H

#include <cstdint>
#include <span>
#include <string_view>

namespace studio {

// How every studio page begins (studio.html's first lines), by which an
// earlier page is known and replaced.
inline constexpr std::string_view PageSignature = "<!DOCTYPE html>\n<!-- Lanterna studio:";

std::span<const uint8_t> StudioPage();

}  // namespace studio

#endif
