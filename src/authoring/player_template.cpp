// The player template put in front of a show: the DOS player built with the
// command or the writer's minimal template; see player_template.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "authoring/player_template.h"

#include "showwriter/player_image.h"

extern const unsigned char LanternaEmbeddedTemplate[];
extern const unsigned long LanternaEmbeddedTemplateSize;

namespace authoring {

std::span<const uint8_t> EmbeddedDosTemplate()
{
    return {LanternaEmbeddedTemplate, static_cast<size_t>(LanternaEmbeddedTemplateSize)};
}

PlayerTemplate ChoosePlayerTemplate()
{
    std::span<const uint8_t> dos = EmbeddedDosTemplate();
    if (!dos.empty()) return {std::vector<uint8_t>(dos.begin(), dos.end()), true};
    return {showwriter::MinimalPlayerTemplate(), false};
}

}  // namespace authoring
