// A cheap look over a show script's text before the TOML parser reads it:
// keys, tables, arrays and inline tables nested deeper than a script can
// need, and keys longer than any, are refused here with their line, since
// the parser follows nesting by recursion and a file of a few KiB could
// otherwise exhaust the stack.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_AUTHORING_TOML_BOUNDS_H
#define LANTERNA_AUTHORING_TOML_BOUNDS_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace authoring {

// The deepest nesting a script may have: the parts of a table header and of
// a dotted key, each array and each inline table count one level, summed
// along the way in (a show script needs 3: [[slide]], its key, an array).
inline constexpr int MaxTomlNesting = 64;
// The longest key (one part of a dotted key, quotes included) in bytes.
inline constexpr size_t MaxTomlKeyBytes = 1024;

struct TomlBoundsError {
    int line = 0;  // 1-based
    std::string message;
};

// The first place in text that goes past MaxTomlNesting or MaxTomlKeyBytes.
// Strings (basic, literal, multi-line) and comments are skipped as TOML
// reads them, so that brackets, dots or quotes in them count for nothing.
// Text that is not valid TOML is looked at as far as it can be; what is
// wrong with it otherwise is the parser's to say.
std::optional<TomlBoundsError> FindTomlBoundsError(std::string_view text);

}  // namespace authoring

#endif
