#include "x_session.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace xtest {

namespace {

using Clock = std::chrono::steady_clock;


int ExitCodeOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// fork and exec; in the child, before exec, prepare runs (redirections).
template <typename Prepare>
pid_t Spawn(const std::vector<std::string>& argv, const EnvChanges& env, Prepare prepare)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(env);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(environment);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        prepare();
        ::execvpe(argPointers[0], argPointers.data(), envPointers.data());
        std::fprintf(stderr, "cannot run %s: %s\n", argPointers[0], std::strerror(errno));
        ::_exit(127);
    }
    return pid;
}

uint32_t Word(const std::string& bytes, size_t index)
{
    size_t at = index * 4;
    if (at + 4 > bytes.size()) throw std::runtime_error("xwd file too short");
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);   // the header is big-endian
}

int Shift(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

std::vector<std::string> MergedEnvironment(const EnvChanges& changes)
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

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::optional<std::string> FindProgram(const std::string& name)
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

VirtualDisplay::VirtualDisplay(const std::string& xvfb, int width, int height)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int writeEnd = fds[1];
    pid_ = Spawn({xvfb, "-displayfd", std::to_string(writeEnd), "-screen", "0", screen, "-nolisten", "tcp",
                  "-noreset"},
                 {}, [&] {
                     ::close(fds[0]);
                     int null = ::open("/dev/null", O_WRONLY);
                     ::dup2(null, 1);
                     ::dup2(null, 2);
                 });
    ::close(fds[1]);
    // Xvfb writes the display number when it accepts connections.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd wait{fds[0], POLLIN, 0};
        if (::poll(&wait, 1, 200) > 0) {
            char buffer[32];
            ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            number.append(buffer, static_cast<size_t>(got));
            if (number.find('\n') != std::string::npos) break;
        }
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env, const std::filesystem::path& directory,
                 const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile)
{
    std::string dir = directory.string();
    std::string out = stdoutFile.string();
    std::string err = stderrFile.string();
    pid_ = Spawn(argv, env, [&] {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
    });
}

Process::~Process()
{
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Process::running()
{
    if (status_) return false;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        status_ = ExitCodeOf(status);
        return false;
    }
    return true;
}

std::optional<int> Process::waitFor(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

Captured Run(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds timeout)
{
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = Spawn(argv, env, [&] {
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
    });
    ::close(fds[1]);
    Captured captured;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        pollfd wait{fds[0], POLLIN, 0};
        int ready = ::poll(&wait, 1, 100);
        if (ready > 0) {
            char buffer[65536];
            ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0) break;
            captured.output.append(buffer, static_cast<size_t>(got));
        }
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    captured.exitCode = ExitCodeOf(status);
    return captured;
}

Image ReadXwd(const std::string& bytes)
{
    uint32_t headerSize = Word(bytes, 0);
    uint32_t version = Word(bytes, 1);
    uint32_t format = Word(bytes, 2);
    uint32_t width = Word(bytes, 4);
    uint32_t height = Word(bytes, 5);
    uint32_t byteOrder = Word(bytes, 7);
    uint32_t bitsPerPixel = Word(bytes, 11);
    uint32_t bytesPerLine = Word(bytes, 12);
    uint32_t redMask = Word(bytes, 14);
    uint32_t greenMask = Word(bytes, 15);
    uint32_t blueMask = Word(bytes, 16);
    uint32_t colours = Word(bytes, 19);
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
        throw std::runtime_error("xwd file of an unexpected kind");
    }
    size_t data = headerSize + static_cast<size_t>(colours) * 12;
    if (data + static_cast<size_t>(bytesPerLine) * height > bytes.size()) throw std::runtime_error("xwd file cut short");
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(bytes.data() + data + static_cast<size_t>(y) * bytesPerLine);
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * step;
            uint32_t value = 0;
            for (size_t i = 0; i < step; ++i) {
                size_t index = byteOrder == 0 ? step - 1 - i : i;   // 0: least significant byte first
                value = value << 8 | p[index];
            }
            uint32_t r = (value & redMask) >> Shift(redMask);
            uint32_t g = (value & greenMask) >> Shift(greenMask);
            uint32_t b = (value & blueMask) >> Shift(blueMask);
            image.pixels[static_cast<size_t>(y) * width + x] = r << 16 | g << 8 | b;
        }
    }
    return image;
}

std::string Hex(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFF);
    return text;
}

bool AskToClose(const std::string& display, const std::string& windowId)
{
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(windowId));
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

}  // namespace xtest
