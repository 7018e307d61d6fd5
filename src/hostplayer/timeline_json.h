// `lanterna timeline --json`: a timeline as one JSON document.  Kept apart
// from timeline.h so that only the files that make the document compile
// nlohmann/json; they link nlohmann_json::nlohmann_json themselves.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_HOSTPLAYER_TIMELINE_JSON_H
#define LANTERNA_HOSTPLAYER_TIMELINE_JSON_H

#include <nlohmann/json.hpp>

#include "hostplayer/timeline.h"

namespace hostplayer {

// Defined in timeline.cpp.
nlohmann::json TimelineJson(const Timeline& timeline);

}  // namespace hostplayer

#endif
