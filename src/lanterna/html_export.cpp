// lanterna export --html: the page that plays a show, or any show file, in a
// web browser; see html_export.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lanterna/html_export.h"

#include <filesystem>
#include <iostream>

#include "hostplayer/show_load.h"
#include "lanterna/show_files.h"
#include "platform/virtualpc/virtual_pc.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"
#include "web/web_page.h"

namespace lanterna {

namespace {

namespace fs = std::filesystem;

// html is the path and page the text to put there; both are plain strings, so swapped arguments
// would still compile. Both kinds of page are written through here and so follow the same force
// rule.
void WritePage(const std::string& html, const std::string& page, bool force, const Messages& messages)
{
    WriteOutput({html, OutputKind::Html, force}, messages, page, html);
}

}  // namespace

int ExportHtmlPage(const std::string& show, const std::string& html, const std::string& title, bool force,
                   const Messages& messages)
{
    // The page for any show takes no title, so one given without a show would be dropped without a
    // word.
    if (show.empty() && !title.empty()) {
        throw CommandError(ExitCode::Usage, "--title names the show a page plays: say which show");
    }
    if (!web::HaveWebPlayer()) throw CommandError(ExitCode::Usage, web::MissingWebPlayer);
    // Asked before the show is read and the page built, so a refusal to replace the file comes
    // ahead of any complaint about the show.
    CheckOutputReplaceable(html, OutputKind::Html, force);
    if (show.empty()) {
        WritePage(html, web::AnyShowPage(), force, messages);
        if (!messages.quiet()) std::cout << "wrote " << TerminalSafe(html) << ": the page that plays any show file\n";
        return static_cast<int>(ExitCode::Ok);
    }

    showwriter::ShowInfo info = InspectShowArgument(show);
    if (auto why = showwriter::WhyNotAShow(info)) {
        throw CommandError(ExitCode::Problems, TerminalSafe(show) + " is not a show file: " + *why);
    }
    info = WithoutFileNameMismatch(std::move(info));
    // Must follow WithoutFileNameMismatch: the problems reported here and the exit code at the end
    // then rest on the same list.
    ReportShowProblems(messages, info);
    std::vector<uint8_t> bytes;
    // A read failure becomes a usage error here; otherwise main would report it as an unforeseen
    // one.
    try {
        bytes = showwriter::ReadWholeFile(show);
    } catch (const std::exception& failure) {
        throw CommandError(ExitCode::Usage, failure.what());
    }
    web::PageShow page;
    // The name the player runs under: its slot, as the page's player takes it.
    page.rootName = vpc::Cp437ToUtf8(hostplayer::ShowNamesFor(info).rootName);
    // A slide without a title goes under its name, so the titles stay in step with the slides, one
    // entry for each.
    for (const showwriter::SlideInfo& slide : info.slides) {
        page.slideTitles.push_back(vpc::Cp437ToUtf8(slide.title.empty() ? slide.name : slide.title));
    }
    page.title = title;
    page.fileName = fs::path(show).filename().string();
    page.bytes = bytes;
    WritePage(html, web::ShowPage(page), force, messages);
    if (!messages.quiet()) {
        std::cout << "wrote " << TerminalSafe(html) << ": " << TerminalSafe(title.empty() ? page.rootName : title)
                  << ", " << info.slides.size() << (info.slides.size() == 1 ? " slide" : " slides") << "\n";
    }
    // Reached after the page is written, so ExitCode::Problems here still means there is a page.
    return static_cast<int>(info.problems.empty() ? ExitCode::Ok : ExitCode::Problems);
}

}  // namespace lanterna
