// The web player's page as the lanterna command writes it: the page
// template (src/web/page.html with the WebAssembly player and the page's
// script inlined, built by the emscripten sub-build) filled in for one show,
// which it then carries inline, or for none: the page that plays any show
// file a person opens or drops on it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_WEB_WEB_PAGE_H
#define LANTERNA_WEB_WEB_PAGE_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// Whether this build carries the web player (it was built with emscripten).
bool HaveWebPlayer();

// What to do about a build without it, in one sentence.
inline constexpr const char* MissingWebPlayer =
    "this lanterna was built without its web player: install emscripten (Debian package emscripten) and build "
    "lanterna again (the CMake option LANTERNA_WEB_PLAYER is then on)";

// The first bytes of every page made here: how a page written before is
// recognised (it may be replaced without --force).
inline constexpr std::string_view PageSignature = "<!DOCTYPE html>\n<!-- Lanterna web player page";

// The show a page carries.
struct PageShow {
    std::string rootName;                  // UTF-8: the page's title when title is empty
    std::string title;                     // UTF-8: the page's title (export --html --title)
    std::vector<std::string> slideTitles;  // UTF-8, in order
    std::string fileName;                  // the show file's name, without folders
    std::span<const uint8_t> bytes;        // the whole show file
};

// The page that plays show; the one that plays any show file.  Both need
// HaveWebPlayer().
std::string ShowPage(const PageShow& show);
std::string AnyShowPage();

// Text as HTML character data or an attribute value.
std::string HtmlEscape(std::string_view utf8);
// Base64 (RFC 4648, with padding).
std::string Base64(std::span<const uint8_t> bytes);
// The bytes as one gzip member (zlib, best compression), which the page
// unpacks with the browser's DecompressionStream.
std::vector<uint8_t> Gzip(std::span<const uint8_t> bytes);

}  // namespace web

#endif
