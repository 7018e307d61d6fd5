// Test support: run the lanterna command (its path in LANTERNA_COMMAND) in a
// folder and collect its exit code and output.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SUPPORT_COMMAND_RUN_H
#define LANTERNA_TESTS_SUPPORT_COMMAND_RUN_H

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "process.h"

namespace testsupport {

struct Outcome {
    int code = -1;  // the exit code; -1 when a signal ended it
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs lanterna with arguments (a shell's words, already quoted where
// needed: the shell splits them) in folder, with changes to the environment.
inline Outcome RunLanterna(const std::filesystem::path& folder, const std::string& arguments,
                           const EnvChanges& environment = {})
{
    LaunchOptions options;
    options.environment = environment;
    options.argv = {"/bin/sh", "-c", "exec '" + std::string(LANTERNA_COMMAND) + "' " + arguments};
    options.directory = folder;
    options.standardOutput = Output::Collect();
    options.standardError = Output::Collect();
    RunResult run = Run(options, std::chrono::minutes(5));
    return {run.status.exited ? run.status.code : -1, run.output, run.errors};
}

}  // namespace testsupport

#endif
