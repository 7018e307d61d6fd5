// The forms in which `lanterna info` shows an inspected show file: a text
// table and one line per problem (the JSON document: show_report_json.h).
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_SHOW_REPORT_H
#define LANTERNA_SHOWWRITER_SHOW_REPORT_H

#include <cstddef>
#include <string>
#include <string_view>

#include "showwriter/show_reader.h"

namespace showwriter {

// Text from a show file as printable ASCII: bytes outside 20h..7Eh and the
// backslash become \xNN.
std::string PrintableText(std::string_view bytes);

// The length of the UTF-8 sequence at text[at] when it is a printable
// character beyond ASCII (é, ß, 東), else 0: C1 controls, bytes that are
// no UTF-8 (overlong, surrogates, cut short) and the characters that turn
// or hide text on a terminal (bidirectional controls, zero-width and line
// separators) are not printable.
size_t PrintableUtf8Length(std::string_view text, size_t at);

// A file name or message as a person reads it: as PrintableText, but the
// UTF-8 of printable characters (PrintableUtf8Length) kept as it is, so
// that "Été à Paris" stays readable.
std::string NameText(std::string_view bytes);

// A slide's name or title as the player's text screen would show it: the
// bytes 80h..FEh as their characters of code page 437 (82h is é), in UTF-8;
// every other byte as PrintableText gives it (control bytes escaped).
std::string ShownText(std::string_view bytes);

// Bytes from a show file as the characters of the same codes (U+0000 to
// U+00FF), in UTF-8: how the JSON document holds texts, so that nothing is
// lost and every byte outside printable ASCII goes out as a JSON escape
// ("\u001b", "\u00e9").
std::string ByteText(std::string_view bytes);

// "raw", "run-length" or "unread": the kind column of the text table, and
// the storage value of the JSON document (null there for "unread").
std::string_view StorageName(Storage storage);

// A header (file, root name, player image, slide count) and one line per
// slide.
std::string FormatShowInfo(const ShowInfo& info);

// `lanterna info --json`'s document as text, two spaces an indent, ending
// with a line break, ASCII only: control characters and everything outside
// ASCII are JSON escapes, so that nothing from the file reaches a terminal
// raw.  (The document itself: ShowInfoJson, show_report_json.h.)
std::string ShowInfoJsonText(const ShowInfo& info);

// "FILE: slide N (NAME): what is wrong", or "FILE: what is wrong".
std::string FormatProblem(const ShowInfo& info, const Problem& problem);

}  // namespace showwriter

#endif
