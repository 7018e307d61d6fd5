// The web player's page template filled in for one show, or for any show file;
// see web_page.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/web_page.h"

#include <zlib.h>

#include <stdexcept>

// Builds the player's HTML page by copying an embedded template and putting values in place of its
// placeholders. A show's bytes are compressed, turned into Base64 text and set into the page
// beside its escaped titles and file name; the page for any show file goes through the same
// filling with the show's values empty. The embedded array and its size are the only shared state
// and are only read; a size of zero means there is no player, and filling then throws.
extern const unsigned char LanternaEmbeddedWebPage[];
extern const unsigned long LanternaEmbeddedWebPageSize;

namespace web {

namespace {

std::string_view PageTemplate()
{
    return std::string_view(reinterpret_cast<const char*>(LanternaEmbeddedWebPage), LanternaEmbeddedWebPageSize);
}

// The template with each placeholder replaced once; the values are put in
// as they are, never searched again.
std::string FillTemplate(const std::vector<std::pair<std::string_view, std::string>>& values)
{
    if (!HaveWebPlayer()) throw std::logic_error(MissingWebPlayer);
    std::string_view page = PageTemplate();
    std::string out;
    out.reserve(page.size() + 64);
    size_t at = 0;
    while (at < page.size()) {
        size_t next = page.find("%%LANTERNA_", at);
        if (next == std::string_view::npos) break;
        out.append(page.substr(at, next - at));
        bool known = false;
        for (const auto& [name, value] : values) {
            // The first name that matches wins. The closing %% belongs to each name, so
            // %%LANTERNA_SHOW%% cannot match at the start of %%LANTERNA_SHOW_ENCODING%%, whatever
            // the order of the values.
            if (page.substr(next, name.size()) == name) {
                out += value;
                at = next + name.size();
                known = true;
                break;
            }
        }
        if (!known) {
            // A marker with no value stays in the page as text: one % is copied and the search
            // resumes just behind it, so the loop always advances.
            out += page[next];
            at = next + 1;
        }
    }
    // The tail after the last marker, or the whole template if it has none.
    out.append(page.substr(std::min(at, page.size())));
    return out;
}

}  // namespace

bool HaveWebPlayer() { return LanternaEmbeddedWebPageSize > 0; }

// Working byte by byte is sound for UTF-8, whose multibyte characters contain no ASCII bytes. Both
// quotes are escaped, so the result fits an attribute quoted either way.
std::string HtmlEscape(std::string_view utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Base64(std::span<const uint8_t> bytes)
{
    static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t group =
            static_cast<uint32_t>(bytes[i]) << 16 | static_cast<uint32_t>(bytes[i + 1]) << 8 | bytes[i + 2];
        out += Digits[group >> 18 & 63];
        out += Digits[group >> 12 & 63];
        out += Digits[group >> 6 & 63];
        out += Digits[group & 63];
    }
    if (size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left, and the missing ones count as zero bits. The single byte 4Dh
        // gives the digits 19 and 16, so "TQ==".
        uint32_t group =
            static_cast<uint32_t>(bytes[i]) << 16 | (rest == 2 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0);
        out += Digits[group >> 18 & 63];
        out += Digits[group >> 12 & 63];
        out += rest == 2 ? Digits[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<uint8_t> Gzip(std::span<const uint8_t> bytes)
{
    z_stream stream{};
    // 15 bits of window, plus 16: a gzip header and trailer.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib could not start compressing");
    }
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
    // the stream.
    std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Released before the result is checked, so the throw below does not leak zlib's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib could not compress the show");
    return out;
}

std::string ShowPage(const PageShow& show)
{
    std::string slides;
    for (const std::string& title : show.slideTitles) slides += "<li>" + HtmlEscape(title) + "</li>";
    const std::string& title = show.title.empty() ? show.rootName : show.title;
    // The slide list is already markup with its titles escaped, and Base64 has no character
    // special to HTML, so neither is escaped here.
    return FillTemplate({
        {"%%LANTERNA_TITLE%%", HtmlEscape(title) + " \xE2\x80\x94 Lanterna"},
        {"%%LANTERNA_HEADING%%", HtmlEscape(title)},
        {"%%LANTERNA_SLIDES%%", slides},
        {"%%LANTERNA_FILE_NAME%%", HtmlEscape(show.fileName)},
        {"%%LANTERNA_SHOW_ENCODING%%", "gzip"},
        {"%%LANTERNA_SHOW%%", Base64(Gzip(show.bytes))},
    });
}

std::string AnyShowPage()
{
    // The show's placeholders are listed with empty values because one left out would remain in
    // the page as text.
    return FillTemplate({
        {"%%LANTERNA_TITLE%%", "Lanterna \xE2\x80\x94 play a show file"},
        {"%%LANTERNA_HEADING%%", "Lanterna: open or drop a show file"},
        {"%%LANTERNA_SLIDES%%", ""},
        {"%%LANTERNA_FILE_NAME%%", ""},
        {"%%LANTERNA_SHOW_ENCODING%%", ""},
        {"%%LANTERNA_SHOW%%", ""},
    });
}

}  // namespace web
