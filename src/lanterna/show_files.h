// The files the lanterna command reads and writes: show files named on the
// command line, and the rule for replacing a file that is in the way.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_LANTERNA_SHOW_FILES_H
#define LANTERNA_LANTERNA_SHOW_FILES_H

#include <filesystem>
#include <optional>
#include <string>

#include "showwriter/show_reader.h"

namespace lanterna {

// Inspects the show file named by an argument.  Throws CommandError
// (ExitCode::Usage) when it is missing, not a regular file or unreadable.
showwriter::ShowInfo InspectShowArgument(const std::filesystem::path& path);

// What a command writes at an output path.
enum class OutputKind { Show, Template, Gif, Png, Html, Script };

// Checks that the command may write path: nothing is there; or a regular
// file that is already an output of this kind (a show file, a GIF, a PNG, a
// page of the web player; never for a template or a script),
// which is replaced; or, with force, any regular file.  A folder, a device
// or anything else that is not a regular file is never replaced.  Throws
// CommandError (ExitCode::Usage) otherwise.
void CheckOutputReplaceable(const std::filesystem::path& path, OutputKind kind, bool force);

// Makes the folder an output goes into when it is not there yet, as every
// command that writes a file does, and says so on stdout ("made the folder
// DIR") unless quiet.  Throws std::filesystem::filesystem_error when it
// cannot.
void MakeOutputFolder(const std::filesystem::path& output, bool quiet);

}  // namespace lanterna

#endif
