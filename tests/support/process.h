// Test support: the one way the tests start other programs.  A Child is a
// program started from an argv (looked up on PATH), optionally in a working
// directory of its own and with changes to this process's environment; its
// standard input is /dev/null, and its standard output and error are each
// inherited, discarded, written to a file or collected into a string
// through a pipe.  It can be waited for with a time-out, read line by line,
// and sent a signal; its end is an exit code or the signal that ended it.
// Run() does all of that for a program that is run to its end.
//
// Header only: each test program that needs it includes it.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SUPPORT_PROCESS_H
#define LANTERNA_TESTS_SUPPORT_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

// Environment changes: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Where a child's standard output or error goes.
struct Output {
    enum class Kind { Inherit, Discard, File, Collect };
    Kind kind = Kind::Inherit;
    std::filesystem::path file;  // for Kind::File, created or truncated

    static Output Inherit() { return {}; }
    static Output Discard() { return {Kind::Discard, {}}; }
    static Output ToFile(std::filesystem::path path) { return {Kind::File, std::move(path)}; }
    static Output Collect() { return {Kind::Collect, {}}; }
};

struct LaunchOptions {
    std::vector<std::string> argv;  // argv[0] is looked up on PATH
    std::optional<std::filesystem::path> directory;
    EnvChanges environment;  // applied to this process's environment
    Output standardOutput = Output::Inherit();
    Output standardError = Output::Inherit();
    std::vector<int> inheritedFds;  // descriptors the child keeps open across exec
    std::function<void()> inChild;  // runs in the child just before exec
};

// How a child ended.
struct ExitStatus {
    bool exited = false;  // by exit(): code holds its exit code
    int code = -1;
    int signal = 0;  // the signal that ended it, when it did not exit

    static ExitStatus FromWait(int status)
    {
        ExitStatus end;
        if (WIFEXITED(status)) {
            end.exited = true;
            end.code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            end.signal = WTERMSIG(status);
        }
        return end;
    }
    // The exit code, or 128 + the signal, as a shell gives it.
    int shellCode() const { return exited ? code : signal != 0 ? 128 + signal : -1; }
    bool killedBy(int sig) const { return !exited && signal == sig; }
};

// This process's environment with changes applied, as NAME=value texts.
inline std::vector<std::string> MergedEnvironment(const EnvChanges& changes)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) variables[name] = *value;
        else variables.erase(name);
    }
    std::vector<std::string> merged;
    for (const auto& [name, value] : variables) merged.push_back(name + "=" + value);
    return merged;
}

// A program of that name on PATH, or nothing.
inline std::optional<std::string> FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// A started program.  Destroying a Child that still runs kills it (SIGKILL)
// and reaps it.
class Child {
public:
    enum class Stream { Output, Error };

    // Throws std::runtime_error when the child cannot be forked.  The child
    // ends with code 127 when the program cannot be run (with a line on its
    // standard error), 126 when its directory or an output file cannot be had.
    explicit Child(const LaunchOptions& options) { start(options); }
    ~Child()
    {
        if (!status_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (Pipe& pipe : pipes_) closePipe(pipe);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Whether it has not ended yet (reaps it when it has).  Takes what
    // the collected streams hold meanwhile, so that a full pipe does not
    // stop the child.
    bool running()
    {
        if (status_) return false;
        pump(std::chrono::milliseconds(0));
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = ExitStatus::FromWait(status);
        return !status_;
    }

    // How it ended, once it has (running() or a wait found out).
    const std::optional<ExitStatus>& status() const { return status_; }

    // Sends it a signal; false when it was reaped already or the signal
    // could not be sent.
    bool signal(int sig) { return !status_ && ::kill(pid_, sig) == 0; }

    // Waits for its end, collecting what it writes to collected streams;
    // nothing when it has not ended within the time.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds timeout)
    {
        auto deadline = Clock::now() + timeout;
        while (running()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return std::nullopt;
            pump(std::min(left, std::chrono::milliseconds(20)));
        }
        drain();
        return status_;
    }

    ExitStatus wait()
    {
        while (running()) pump(std::chrono::milliseconds(20));
        drain();
        return *status_;
    }

    // The next line (without its line break) of a collected stream, waiting
    // for it; the rest without a line break at the stream's end; nothing
    // after that.
    std::optional<std::string> readLine(Stream stream)
    {
        Pipe& pipe = pipes_[Index(stream)];
        for (;;) {
            size_t end = pipe.text.find('\n');
            if (end != std::string::npos) {
                std::string line = pipe.text.substr(0, end);
                pipe.text.erase(0, end + 1);
                return line;
            }
            if (pipe.fd < 0) {
                if (pipe.text.empty()) return std::nullopt;
                return std::exchange(pipe.text, std::string());
            }
            pump(std::chrono::milliseconds(100));
        }
    }

    // What a collected stream holds so far (less the lines readLine took).
    const std::string& collected(Stream stream) const { return pipes_[Index(stream)].text; }

private:
    using Clock = std::chrono::steady_clock;

    struct Pipe {
        int fd = -1;  // the read end, while open
        std::string text;
    };

    static size_t Index(Stream stream) { return stream == Stream::Output ? 0 : 1; }

    static void closePipe(Pipe& pipe)
    {
        if (pipe.fd >= 0) ::close(pipe.fd);
        pipe.fd = -1;
    }

    // Reads what the open pipes have, waiting at most timeout for the
    // first bytes; sleeps for the time when no pipe is open.  Whether
    // anything was read or a pipe closed.
    bool pump(std::chrono::milliseconds timeout)
    {
        std::vector<pollfd> waits;
        for (Pipe& pipe : pipes_) {
            if (pipe.fd >= 0) waits.push_back({pipe.fd, POLLIN, 0});
        }
        if (waits.empty()) {
            std::this_thread::sleep_for(timeout);
            return false;
        }
        int ready = ::poll(waits.data(), waits.size(), static_cast<int>(timeout.count()));
        if (ready <= 0) return false;
        for (const pollfd& wait : waits) {
            if (wait.revents == 0) continue;
            Pipe& pipe = pipes_[0].fd == wait.fd ? pipes_[0] : pipes_[1];
            char buffer[65536];
            ssize_t got = ::read(pipe.fd, buffer, sizeof buffer);
            if (got > 0) pipe.text.append(buffer, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) closePipe(pipe);
        }
        return true;
    }

    // After the end: what is still in the pipes.  A pipe that something
    // the child started keeps open is left once it stays quiet a moment.
    void drain()
    {
        while ((pipes_[0].fd >= 0 || pipes_[1].fd >= 0) && pump(std::chrono::milliseconds(50))) {
        }
    }

    void start(const LaunchOptions& options)
    {
        if (options.argv.empty()) throw std::invalid_argument("Child: an empty argv");
        std::vector<std::string> args = options.argv;
        std::vector<std::string> environment = MergedEnvironment(options.environment);
        std::vector<char*> argPointers = Pointers(args);
        std::vector<char*> envPointers = Pointers(environment);
        std::string directory = options.directory ? options.directory->string() : std::string();
        std::string outFile = options.standardOutput.file.string();
        std::string errFile = options.standardError.file.string();

        int writeEnds[2] = {-1, -1};
        const Output* outputs[2] = {&options.standardOutput, &options.standardError};
        for (size_t i = 0; i < 2; ++i) {
            if (outputs[i]->kind != Output::Kind::Collect) continue;
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
            pipes_[i].fd = fds[0];
            writeEnds[i] = fds[1];
        }

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            // The child: system calls (and the caller's inChild) until exec.
            int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            if (in > 2) ::close(in);
            for (int target = 1; target <= 2; ++target) {
                const Output& output = *outputs[target - 1];
                int fd = -1;
                switch (output.kind) {
                case Output::Kind::Inherit: continue;
                case Output::Kind::Discard: fd = ::open("/dev/null", O_WRONLY); break;
                case Output::Kind::File:
                    fd = ::open((target == 1 ? outFile : errFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    break;
                case Output::Kind::Collect: fd = writeEnds[target - 1]; break;
                }
                if (fd < 0) ::_exit(126);
                ::dup2(fd, target);  // dup2 clears close-on-exec on the copy
                if (fd > 2 && output.kind != Output::Kind::Collect) ::close(fd);
            }
            for (int fd : options.inheritedFds) ::fcntl(fd, F_SETFD, 0);
            if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
                std::fprintf(stderr, "cannot enter %s: %s\n", directory.c_str(), std::strerror(errno));
                ::_exit(126);
            }
            if (options.inChild) options.inChild();
            ::execvpe(argPointers[0], argPointers.data(), envPointers.data());
            std::fprintf(stderr, "cannot run %s: %s\n", argPointers[0], std::strerror(errno));
            ::_exit(127);
        }
        for (int fd : writeEnds) {
            if (fd >= 0) ::close(fd);
        }
    }

    static std::vector<char*> Pointers(std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        for (auto& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    Pipe pipes_[2];
};

struct RunResult {
    ExitStatus status;
    bool timedOut = false;  // killed (SIGKILL) at the time-out
    std::string output;     // standard output, when collected
    std::string errors;     // standard error, when collected
};

// Runs a program to its end, killing it (SIGKILL) when it has not ended
// within timeout.
inline RunResult Run(const LaunchOptions& options, std::chrono::milliseconds timeout = std::chrono::seconds(60))
{
    Child child(options);
    RunResult result;
    std::optional<ExitStatus> end = child.waitFor(timeout);
    if (!end) {
        child.signal(SIGKILL);
        end = child.wait();
        result.timedOut = true;
    }
    result.status = *end;
    result.output = child.collected(Child::Stream::Output);
    result.errors = child.collected(Child::Stream::Error);
    return result;
}

}  // namespace testsupport

#endif
