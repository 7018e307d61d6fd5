// Test support: run the lanterna command (its path in LANTERNA_COMMAND) in a
// folder and collect its exit code and output.
#ifndef LANTERNA_TESTS_SUPPORT_COMMAND_RUN_H
#define LANTERNA_TESTS_SUPPORT_COMMAND_RUN_H

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs lanterna with arguments (already quoted where needed) in folder.  Its
// output goes through two hidden files there, removed afterwards.
inline Outcome RunLanterna(const std::filesystem::path& folder, const std::string& arguments)
{
    std::filesystem::path out = folder / ".stdout.txt";
    std::filesystem::path err = folder / ".stderr.txt";
    std::string command = "cd '" + folder.string() + "' && '" + LANTERNA_COMMAND + "' " + arguments + " >'" +
                          out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    Outcome run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

}  // namespace testsupport

#endif
