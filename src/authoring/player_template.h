// The player template that `lanterna build` and `lanterna template` put in
// front of a show: the real-mode DOS player built with this command, or,
// in a build without it, the writer's minimal template (a program that only
// exits), which runs on the virtual PC but shows nothing on DOS.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_PLAYER_TEMPLATE_H
#define LANTERNA_AUTHORING_PLAYER_TEMPLATE_H

#include <cstdint>
#include <span>
#include <vector>

namespace authoring {

// The DOS player embedded at build time; empty when it was not built.
std::span<const uint8_t> EmbeddedDosTemplate();

struct PlayerTemplate {
    std::vector<uint8_t> bytes;
    bool dosPlayer = false;  // false: the minimal fallback
};

PlayerTemplate ChoosePlayerTemplate();

// The warning to give when the fallback is used.
inline constexpr const char* FallbackTemplateWarning =
    "this lanterna was built without the DOS player (LANTERNA_DOS_PLAYER off or its tools missing): "
    "the show carries the minimal template, which plays on the virtual PC but only exits on DOS";

}  // namespace authoring

#endif
