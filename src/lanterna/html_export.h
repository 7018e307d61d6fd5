// lanterna export --html: a page that plays a show in a web browser, with
// the WebAssembly player, its script and the show inlined, or without a
// show, the page that plays any show file opened or dropped on it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_HTML_EXPORT_H
#define LANTERNA_LANTERNA_HTML_EXPORT_H

#include <string>

#include "lanterna/command_support.h"

namespace lanterna {

// Writes the page for show (empty: the page for any show file) to html,
// titled title (UTF-8; empty: the show's root name).  An existing page of
// ours there is replaced, any other file only with force.  Returns the exit
// code: 1 when the show has problems (the page is still written).  Throws
// CommandError.
int ExportHtmlPage(const std::string& show, const std::string& html, const std::string& title, bool force,
                   const Messages& messages);

}  // namespace lanterna

#endif
