// The files the lanterna command reads and writes: show files named on the
// command line, the rule for replacing a file that is in the way, and the
// one way every subcommand writes its outputs.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_SHOW_FILES_H
#define LANTERNA_LANTERNA_SHOW_FILES_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lanterna/command_support.h"
#include "showwriter/show_builder.h"
#include "showwriter/show_reader.h"

namespace lanterna {

// Inspects the show file named by an argument.  Throws CommandError
// (ExitCode::Usage) when it is missing, not a regular file or unreadable.
showwriter::ShowInfo InspectShowArgument(const std::filesystem::path& path);

// What a command writes at an output path.
enum class OutputKind { Show, Template, Gif, Png, Html, Script, Trace, Video, Studio };

// Records a file the running command reads (its show, script or pictures):
// no output replaces it, not even with --force.  It is known by its device
// and inode, so that another name for it (a hard link, "./NAME", a path
// through a linked folder) is caught as well.  A path that is not there is
// ignored.
void NoteInputFile(const std::filesystem::path& path);

// Checks that the command may write path: nothing is there; or a regular
// file that is already an output of this kind (a show file, a GIF, a PNG, a
// page of the web player, a trace, a video; never for a template or a
// script), which is replaced; or, with force, any regular file.  A folder,
// a symbolic link, a device or anything else that is not a regular file is
// never replaced, nor one of the command's own inputs (NoteInputFile).
// Throws CommandError (ExitCode::Usage) otherwise.
void CheckOutputReplaceable(const std::filesystem::path& path, OutputKind kind, bool force);

// Makes folder when it is not there yet, and says so on stdout ("made the
// folder DIR") unless quiet.  Throws std::filesystem::filesystem_error when
// it cannot.
void MakeFolder(const std::filesystem::path& folder, bool quiet);

// One file a command writes, and what it may replace there
// (CheckOutputReplaceable).
struct OutputFile {
    std::filesystem::path path;
    OutputKind kind;
    bool force = false;
};

// One output being written, the one way every command writes a file (and
// what WriteOutput below does in one call):
//  - made, it checks that the output may be written (CheckOutputReplaceable),
//    makes the folder it goes into when that is not there (MakeFolder,
//    unless messages are quiet) and opens a partial file beside it
//    (showwriter::AtomicFileWriter);
//  - the contents go there through write(), file(), or by the name
//    temporaryPath() for a library that opens its file itself (it must
//    write that file in place, not replace it);
//  - commit() checks again (a file may have come there meanwhile), gives
//    the new file the permission bits of the one it replaces and renames
//    it into place.
// Unless committed, the partial file is removed when the writer goes, and
// the output is left as it was.  Failures throw CommandError: the check's,
// or ExitCode::Usage with the text of a std::runtime_error (after
// "CONTEXT: " when context is given).
class OutputWriter {
public:
    OutputWriter(const OutputFile& output, const Messages& messages, std::string context = {});
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    const std::filesystem::path& temporaryPath() const;
    showwriter::AtomicFileWriter& file() { return *file_; }
    void write(std::span<const uint8_t> bytes);
    void write(std::string_view text);
    void commit();

private:
    // Runs step, turning what writing a file runs into a CommandError.
    void guarded(const std::function<void()>& step);

    OutputFile output_;
    std::string context_;
    std::unique_ptr<showwriter::AtomicFileWriter> file_;
};

// Writes one output, as every command that writes a file does: makes the
// folder it goes into when that is not there (MakeFolder, unless
// messages are quiet), lets fill write the contents into a partial file
// beside it (showwriter::AtomicFileWriter), checks again that the output may
// be replaced (a file may have come there since the command first checked)
// and only then puts the partial file in its place.  When anything fails,
// the partial file is removed and the output is left as it was.  Throws
// CommandError: the check's, fill's own, or ExitCode::Usage with the text of
// a std::runtime_error (after "CONTEXT: " when context is given).  Other
// exceptions pass: they are not what writing a file runs into.
void WriteOutput(const OutputFile& output, const Messages& messages,
                 const std::function<void(showwriter::AtomicFileWriter& file)>& fill, const std::string& context = {});

// The same for contents at hand: bytes, or text (a script, a page).
void WriteOutput(const OutputFile& output, const Messages& messages, std::span<const uint8_t> bytes,
                 const std::string& context = {});
void WriteOutput(const OutputFile& output, const Messages& messages, std::string_view text,
                 const std::string& context = {});

}  // namespace lanterna

#endif
