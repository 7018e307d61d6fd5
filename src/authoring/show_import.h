// An existing show file as the source of a new one: each slide's frame as a
// palette PNG and a show script that lanterna build takes as it is.
//
// Built unedited, the script gives back the show's catalogue and images byte
// for byte (everything from offset 25000 on; the player in front is the one
// the build carries, so a show lanterna made comes back whole):
//   - each picture is a 320x200 palette PNG of 256 entries, each DAC value v
//     widened to 8 bits as To8Bit(v), which To6Bit maps back to v; the build
//     keeps such a picture's indices and palette (PaletteMethod::Kept), and a
//     slide whose palette differs from the one keep_palette would share with
//     it gets own_palette = true;
//   - names, titles and option letters as their code page 437 characters
//     (show_text.h); options = "..." where ends_show and flag do not give
//     the same letters;
//   - durations as the shortest decimal that the script's reader stores as
//     the same six bytes, or duration_real48 = "..." where none does (below
//     one tick, above an hour, negative, a zero with other bytes set);
//   - effects by name, or by number beyond the named ones;
//   - storage = "raw" / "run-length" where the stored form is not the one
//     the build would choose, and image_order where the images are not
//     stored in slide order;
//   - the record's bytes that the player never reads (the mode number, the
//     reserved fields, the bytes behind each text) as unread_bytes where
//     they are not the build's.
// Not kept, and named in the notes: gaps between the images and bytes after
// them, length bytes larger than their fields, keep-palette bytes other than
// 0 and 1, palette values above 63, images whose streams are not the
// build's (their pixels are kept).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_SHOW_IMPORT_H
#define LANTERNA_AUTHORING_SHOW_IMPORT_H

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "showwriter/real48.h"

namespace authoring {

struct ImportedPicture {
    std::string fileName;  // "01-SUNSET.png", beside the script
    std::vector<uint8_t> png;
};

struct ImportedShow {
    std::string script;  // the text of show.toml
    std::vector<ImportedPicture> pictures;
    std::string rootName;  // as the show gives it
    bool ours = false;     // its player is one of ours (it has the root name slot)
    // What the rebuilt show cannot keep as it is, one line each
    // ("slide 3: ...").
    std::vector<std::string> notes;
};

// Raised for a file that is no show, or whose catalogue cannot be read.
struct ImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// fileName names the show in the script's comments and in messages.
ImportedShow ImportShow(std::span<const uint8_t> file, std::string_view fileName);

// The text of a duration for a script: the shortest decimal that the
// script's duration key stores as these six bytes, or nothing.
std::optional<std::string> ExactDurationText(const showwriter::Real48& stored);

}  // namespace authoring

#endif
