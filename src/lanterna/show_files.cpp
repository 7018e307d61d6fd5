// The files the lanterna command reads and writes: show files named on the
// command line and the rule for replacing a file in the way; see show_files.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "lanterna/show_files.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "lanterna/command_support.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_report.h"
#include "web/web_page.h"

namespace lanterna {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + showwriter::PrintableText(path.string()) + "'"; }

// Whether the file begins with prefix.
bool BeginsWith(const fs::path& path, std::string_view prefix)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(prefix.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == static_cast<std::streamsize>(prefix.size()) && head == prefix;
}

// An MP4 (an ISO media file: its first box is "ftyp") or a Matroska or WebM
// file (EBML's magic number).
bool IsVideoFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::array<char, 8> head{};
    in.read(head.data(), head.size());
    if (in.gcount() < 8) return false;
    return std::string_view(head.data() + 4, 4) == "ftyp" || std::string_view(head.data(), 4) == "\x1a\x45\xdf\xa3";
}

bool IsOutputOfKind(const fs::path& path, OutputKind kind)
{
    switch (kind) {
    case OutputKind::Show: try { return !showwriter::WhyNotAShow(showwriter::InspectShowFile(path));
        } catch (const std::exception&) {
            return false;
        }
    case OutputKind::Template:
    case OutputKind::Script: return false;
    case OutputKind::Gif: return BeginsWith(path, "GIF87a") || BeginsWith(path, "GIF89a");
    case OutputKind::Png: return BeginsWith(path, "\x89PNG\r\n\x1a\n");
    case OutputKind::Html: return BeginsWith(path, web::PageSignature);
    case OutputKind::Video: return IsVideoFile(path);
    }
    return false;
}

std::string_view KindName(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Show: return "a show file";
    case OutputKind::Template: return "the player template";
    case OutputKind::Script: return "a show script";
    case OutputKind::Gif: return "a GIF";
    case OutputKind::Png: return "a PNG picture";
    case OutputKind::Html: return "a page of the web player";
    case OutputKind::Video: return "a video";
    }
    return "";
}

}  // namespace

showwriter::ShowInfo InspectShowArgument(const fs::path& path)
{
    try {
        showwriter::RegularFile file(path);
        return showwriter::InspectShowFile(path);
    } catch (const std::exception& error) {
        throw CommandError(ExitCode::Usage, error.what());
    }
}

void CheckOutputReplaceable(const fs::path& path, OutputKind kind, bool force)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw CommandError(ExitCode::Usage, "cannot write " + Quoted(path) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw CommandError(ExitCode::Usage,
                           "will not replace " + Quoted(path) + ": it is " +
                               (S_ISLNK(info.st_mode) ? "a symbolic link" : showwriter::FileTypePhrase(info.st_mode)));
    }
    if (force || IsOutputOfKind(path, kind)) return;
    std::string what = kind == OutputKind::Template || kind == OutputKind::Script
                           ? " exists"
                           : " exists and is not " + std::string(KindName(kind));
    throw CommandError(ExitCode::Usage, Quoted(path) + what + "; use --force to replace it");
}

void MakeFolder(const fs::path& folder, bool quiet)
{
    std::error_code error;
    if (folder.empty() || fs::exists(folder, error)) return;
    if (fs::create_directories(folder) && !quiet) {
        std::cout << "made the folder " << TerminalSafe(folder.string()) << "\n";
    }
}

void WriteOutput(const OutputFile& output, const Messages& messages,
                 const std::function<void(showwriter::AtomicFileWriter& file)>& fill, const std::string& context)
{
    try {
        MakeFolder(output.path.parent_path(), messages.quiet());
        showwriter::AtomicFileWriter file(output.path, true);
        fill(file);
        CheckOutputReplaceable(output.path, output.kind, output.force);
        file.commit();
    } catch (const CommandError&) {
        throw;
    } catch (const std::runtime_error& failure) {
        throw CommandError(ExitCode::Usage, context.empty() ? failure.what() : context + ": " + failure.what());
    }
}

void WriteOutput(const OutputFile& output, const Messages& messages, std::span<const uint8_t> bytes,
                 const std::string& context)
{
    WriteOutput(
        output, messages, [bytes](showwriter::AtomicFileWriter& file) { file.write(bytes); }, context);
}

void WriteOutput(const OutputFile& output, const Messages& messages, std::string_view text, const std::string& context)
{
    WriteOutput(output, messages, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), context);
}

}  // namespace lanterna
