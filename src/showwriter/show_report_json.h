// `lanterna info --json`: an inspected show file as one JSON document.  Kept
// apart from show_report.h so that only the files that make the document
// compile nlohmann/json; they link nlohmann_json::nlohmann_json themselves.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_SHOWWRITER_SHOW_REPORT_JSON_H
#define LANTERNA_SHOWWRITER_SHOW_REPORT_JSON_H

#include <nlohmann/json.hpp>

#include "showwriter/show_reader.h"

namespace showwriter {

// What FormatShowInfo shows, problems included (defined in show_report.cpp).
// Texts from the file are ByteText; the file's name as it is when it is
// UTF-8 (else ByteText too).
nlohmann::ordered_json ShowInfoJson(const ShowInfo& info);

}  // namespace showwriter

#endif
