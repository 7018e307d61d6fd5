// The window tests' X side: an Xvfb server of their own, the X tools and
// screenshots read back from xwd's files; see x_session.h.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_session.h"

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace xtest {

namespace {

using Clock = std::chrono::steady_clock;

// Fetches the header's 32-bit word number index, counted from 0: index 4 covers bytes 16 to 19. A
// word that would run past the end of the file throws, so ReadXwd needs no length check of its own
// for the header.
uint32_t Word(const std::string& bytes, size_t index)
{
    size_t at = index * 4;
    if (at + 4 > bytes.size()) throw std::runtime_error("xwd file too short");
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);  // the header is big-endian
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0;
// without that test the loop would never end.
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

VirtualDisplay::VirtualDisplay(const std::string& xvfb, int width, int height)
{
    int fds[2];
    // Close-on-exec keeps both ends out of started programs by default; the server gets the write
    // end through inheritedFds below.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    testsupport::LaunchOptions options;
    options.argv = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    options.standardOutput = testsupport::Output::Discard();
    options.standardError = testsupport::Output::Discard();
    options.inheritedFds = {fds[1]};
    // The parent's write end is closed straight after the launch. While it stayed open, a server
    // that died early would never show up as end of file on the read end.
    server_ = std::make_unique<testsupport::Child>(options);
    ::close(fds[1]);
    // Xvfb writes the display number when it accepts connections.
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        // Waiting in slices of 200 ms lets the loop look at the 20 second deadline again even when
        // nothing arrives.
        pollfd wait{fds[0], POLLIN, 0};
        if (::poll(&wait, 1, 200) > 0) {
            char buffer[32];
            ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            // Zero means the write end was closed without a full line, so waiting longer is
            // pointless.
            if (got <= 0) break;
            number.append(buffer, static_cast<size_t>(got));
            if (number.find('\n') != std::string::npos) break;
        }
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    // The destructor does not run for an object whose constructor throws, so the server is ended
    // and waited for here.
    if (number.empty()) {
        server_->signal(SIGTERM);
        server_->wait();
        throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (server_->signal(SIGTERM)) server_->wait();
}

Process::Process(const std::vector<std::string>& argv, const EnvChanges& env, const std::filesystem::path& directory,
                 const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile)
    : child_(Options(argv, env, directory, stdoutFile, stderrFile))
{}

// Static because it runs in the constructor's initializer list, before child_ exists.
testsupport::LaunchOptions Process::Options(const std::vector<std::string>& argv, const EnvChanges& env,
                                            const std::filesystem::path& directory,
                                            const std::filesystem::path& stdoutFile,
                                            const std::filesystem::path& stderrFile)
{
    testsupport::LaunchOptions options;
    options.argv = argv;
    options.directory = directory;
    options.environment = env;
    options.standardOutput = testsupport::Output::ToFile(stdoutFile);
    options.standardError = testsupport::Output::ToFile(stderrFile);
    return options;
}

std::optional<int> Process::waitFor(std::chrono::milliseconds timeout)
{
    std::optional<testsupport::ExitStatus> end = child_.waitFor(timeout);
    if (!end) return std::nullopt;
    return end->shellCode();
}

Captured Run(const std::vector<std::string>& argv, const EnvChanges& env, std::chrono::milliseconds timeout)
{
    testsupport::LaunchOptions options;
    options.argv = argv;
    options.environment = env;
    options.standardOutput = testsupport::Output::Collect();
    testsupport::RunResult run = testsupport::Run(options, timeout);
    return {run.status.shellCode(), run.output};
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
    // The words above are read first, so a file under 80 bytes has already thrown as too short.
    if (version != 7 || format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) {
        throw std::runtime_error("xwd file of an unexpected kind");
    }
    // The pixels follow the header and a colour table of 12 bytes an entry: a header of 104 bytes
    // and 256 colours put them at 3176.
    size_t data = headerSize + static_cast<size_t>(colours) * 12;
    if (data + static_cast<size_t>(bytesPerLine) * height > bytes.size())
        throw std::runtime_error("xwd file cut short");
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // Rows start bytesPerLine apart, not width * step, because a row may end in padding.
        const auto* row =
            reinterpret_cast<const unsigned char*>(bytes.data() + data + static_cast<size_t>(y) * bytesPerLine);
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * step;
            uint32_t value = 0;
            for (size_t i = 0; i < step; ++i) {
                // Takes the most significant byte first in either order: with byteOrder 0 and 4
                // bytes, 33 22 11 00 are read from index 3 down to 0 and give 0x00112233.
                size_t index = byteOrder == 0 ? step - 1 - i : i;  // 0: least significant byte first
                value = value << 8 | p[index];
            }
            // With red mask 0xFF0000, 0x00112233 gives 0x11. Channels are not rescaled, so the
            // 0xRRGGBB result relies on masks 8 bits wide.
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
    // Six digits and the terminating null fit because the value is cut to 24 bits; 0x00FF7F
    // becomes "00ff7f".
    char text[8];
    std::snprintf(text, sizeof text, "%06x", rgb & 0xFFFFFF);
    return text;
}

// windowId is read as a decimal number. True means only that the request was sent, not that the
// window has closed; the program decides that itself.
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
    // With an empty event mask the X server delivers the event to the client that created the
    // window.
    XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return true;
}

}  // namespace xtest
