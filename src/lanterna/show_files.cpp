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
#include <vector>

#include "lanterna/command_support.h"
#include "showwriter/regular_file.h"
#include "showwriter/show_report.h"
#include "studio/studio_page.h"
#include "web/web_page.h"

namespace lanterna {

namespace {

namespace fs = std::filesystem;

// Decides whether a command may put a file at a path, and writes it there in a way that leaves the
// old file alone until the new one is complete. Input files are noted in one list for the whole
// process, so they must be noted before an output is checked against them. An output passes the
// replacement check, has its folder made, is filled as a partial file, passes the check a second
// time and is then committed. What goes wrong on the way reaches the caller as a CommandError if
// it is a std::runtime_error.
std::string Quoted(const fs::path& path) { return "'" + showwriter::NameText(path.string()) + "'"; }

// Whether the file begins with prefix.
bool BeginsWith(const fs::path& path, std::string_view prefix)
{
    // A file that cannot be opened or is shorter than prefix gives a gcount below prefix.size(),
    // so it counts as no match and raises no error.
    std::ifstream in(path, std::ios::binary);
    std::string head(prefix.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in.gcount() == static_cast<std::streamsize>(prefix.size()) && head == prefix;
}

// Whether the file is a video lanterna could have written: an MP4 or
// QuickTime file (a box "ftyp" after the first length), a WebM or Matroska
// file (EBML's signature) or an AVI (RIFF, "AVI ").
bool IsVideoFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Twelve bytes reach the end of the furthest tag tested, "AVI " at offsets 8 to 11. A shorter
    // file is no video.
    char head[12] = {};
    in.read(head, sizeof head);
    if (in.gcount() != static_cast<std::streamsize>(sizeof head)) return false;
    const std::string_view bytes(head, sizeof head);
    // A file starting 00 00 00 20 "ftyp" matches on bytes 4 to 7; the length before them may have
    // any value.
    return bytes.substr(4, 4) == "ftyp" || bytes.substr(0, 4) == "\x1A\x45\xDF\xA3" ||
           (bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "AVI ");
}

// The files the running command reads, by device and inode.
struct InputFile {
    dev_t device;
    ino_t inode;
};
// The list is built on first use and lives until the process ends; entries are added but not
// removed here.
std::vector<InputFile>& InputFiles()
{
    static std::vector<InputFile> files;
    return files;
}

bool IsInputFile(const struct stat& info)
{
    for (const InputFile& input : InputFiles()) {
        // Both numbers must agree, since an inode number is unique only within its device.
        if (input.device == info.st_dev && input.inode == info.st_ino) return true;
    }
    return false;
}

// Judges by content, not by file extension. False means the file stays unless force is given, so
// doubtful cases must end in false.
bool IsOutputOfKind(const fs::path& path, OutputKind kind)
{
    switch (kind) {
    // An existing file that cannot be inspected as a show is not one, so the exception becomes a
    // plain false here.
    case OutputKind::Show: try { return !showwriter::WhyNotAShow(showwriter::InspectShowFile(path));
        } catch (const std::exception&) {
            return false;
        }
    case OutputKind::Template:
    // These kinds have no test of content, so an existing file of either needs force every time.
    case OutputKind::Script: return false;
    case OutputKind::Gif: return BeginsWith(path, "GIF87a") || BeginsWith(path, "GIF89a");
    case OutputKind::Png: return BeginsWith(path, "\x89PNG\r\n\x1a\n");
    case OutputKind::Html: return BeginsWith(path, web::PageSignature);
    case OutputKind::Studio: return BeginsWith(path, studio::PageSignature);
    // The trace's lines are JSON objects, the first one the run's start.
    case OutputKind::Trace: return BeginsWith(path, "{\"");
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
    case OutputKind::Studio: return "a studio page";
    case OutputKind::Trace: return "a trace";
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
        // Turns a bad argument into a usage error while keeping the text of the original
        // exception.
        throw CommandError(ExitCode::Usage, error.what());
    }
}

void NoteInputFile(const fs::path& path)
{
    struct stat info {};
    // stat follows symbolic links, so the file behind a link is recorded. One already listed,
    // perhaps under another name, is not added twice.
    if (::stat(path.c_str(), &info) == 0 && !IsInputFile(info)) InputFiles().push_back({info.st_dev, info.st_ino});
}

void CheckOutputReplaceable(const fs::path& path, OutputKind kind, bool force)
{
    struct stat info {};
    // lstat looks at the link itself, so even a dangling link counts as something in the way.
    // ENOENT also covers a missing parent folder, which MakeFolder can create later.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw CommandError(ExitCode::Usage, "cannot write " + Quoted(path) + ": " + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw CommandError(ExitCode::Usage,
                           "will not replace " + Quoted(path) + ": it is " +
                               (S_ISLNK(info.st_mode) ? "a symbolic link" : showwriter::FileTypePhrase(info.st_mode)));
    }
    // Stands before the test of force, so that force cannot override it.
    if (IsInputFile(info)) {
        throw CommandError(ExitCode::Usage,
                           "will not replace " + Quoted(path) + ": it is one of this command's own input files");
    }
    // With force the contents are not looked at.
    if (force || IsOutputOfKind(path, kind)) return;
    std::string what = kind == OutputKind::Template || kind == OutputKind::Script
                           ? " exists"
                           : " exists and is not " + std::string(KindName(kind));
    throw CommandError(ExitCode::Usage, Quoted(path) + what + "; use --force to replace it");
}

void MakeFolder(const fs::path& folder, bool quiet)
{
    std::error_code error;
    // A bare name such as "out.gif" has an empty parent path and needs no folder. If exists itself
    // fails it returns false, and create_directories then throws the error.
    if (folder.empty() || fs::exists(folder, error)) return;
    if (fs::create_directories(folder) && !quiet) {
        std::cout << "made the folder " << TerminalSafe(folder.string()) << "\n";
    }
}

OutputWriter::OutputWriter(const OutputFile& output, const Messages& messages, std::string context)
    : output_(output), context_(std::move(context))
{
    // Comes before MakeFolder, so a refused output leaves no new folder behind.
    CheckOutputReplaceable(output_.path, output_.kind, output_.force);
    guarded([&] {
        MakeFolder(output_.path.parent_path(), messages.quiet());
        // The partial file lies beside the output, so the folder must exist by now.
        file_ = std::make_unique<showwriter::AtomicFileWriter>(output_.path, true);
    });
}

OutputWriter::~OutputWriter() = default;

const fs::path& OutputWriter::temporaryPath() const { return file_->temporaryPath(); }

void OutputWriter::guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const CommandError&) {
        throw;
    } catch (const std::runtime_error& failure) {
        // Drops the partial file at once. file_ is null from here on, so after a failure the
        // writer may only be destroyed.
        file_.reset();
        // With context "slides" and the failure "disk full" the message is "slides: disk full";
        // without context it is "disk full".
        throw CommandError(ExitCode::Usage, context_.empty() ? failure.what() : context_ + ": " + failure.what());
    }
}

void OutputWriter::write(std::span<const uint8_t> bytes)
{
    guarded([&] { file_->write(bytes); });
}

void OutputWriter::write(std::string_view text)
{
    write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OutputWriter::commit()
{
    // If this check throws, file_ is still held and goes with the writer.
    CheckOutputReplaceable(output_.path, output_.kind, output_.force);
    guarded([&] { file_->commit(); });
}

void WriteOutput(const OutputFile& output, const Messages& messages,
                 const std::function<void(showwriter::AtomicFileWriter& file)>& fill, const std::string& context)
{
    OutputWriter writer(output, messages, context);
    try {
        // fill works on the file directly, outside guarded, so its runtime errors are converted
        // here in the same way. Leaving by an exception destroys writer uncommitted.
        fill(writer.file());
    } catch (const CommandError&) {
        throw;
    } catch (const std::runtime_error& failure) {
        throw CommandError(ExitCode::Usage, context.empty() ? failure.what() : context + ": " + failure.what());
    }
    writer.commit();
}

void WriteOutput(const OutputFile& output, const Messages& messages, std::span<const uint8_t> bytes,
                 const std::string& context)
{
    // The lambda copies the span, not the bytes, which is enough because fill runs before this
    // call returns.
    WriteOutput(
        output, messages, [bytes](showwriter::AtomicFileWriter& file) { file.write(bytes); }, context);
}

void WriteOutput(const OutputFile& output, const Messages& messages, std::string_view text, const std::string& context)
{
    WriteOutput(output, messages, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), context);
}

}  // namespace lanterna
