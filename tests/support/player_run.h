// Test support: run the player core on a virtual PC in a scratch directory
// and collect what it wrote, its exit code, its events and its trace.
// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LANTERNA_TESTS_SUPPORT_PLAYER_RUN_H
#define LANTERNA_TESTS_SUPPORT_PLAYER_RUN_H

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hostplayer/host_player.h"
#include "hostplayer/period_watch.h"
#include "platform/virtualpc/virtual_pc.h"

namespace testsupport {

// A directory of its own for each test, removed afterwards.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("lanterna-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::filesystem::path file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};

inline std::array<char, RootNameLength> Slot(const std::string& text)
{
    std::array<char, RootNameLength> slot;
    slot.fill(' ');
    for (size_t i = 0; i < text.size() && i < slot.size(); ++i) slot[i] = text[i];
    return slot;
}

struct PlayerRun {
    int exitCode = -1;
    std::vector<std::string> lines;  // text lines, as stdout shows them
    std::vector<vpc::Event> log;     // the events
    std::vector<std::string> trace;  // the same as trace lines
    // The machine's workTime() at each event: how much of its time was the
    // processor's own work (cpu_speed.h) rather than services.
    std::vector<vpc::Micros> work;
    // The time and workTime() at every key test (int 16h AH=01h): the
    // passes of the waits.
    struct KeyTest {
        vpc::Micros at;
        vpc::Micros work;
    };
    std::vector<KeyTest> keyTests;

    // The processor's work from the last key test before at to at, where
    // the machine's work was work: what a wait's end carries after its
    // last pass.
    vpc::Micros workSinceKeyTest(vpc::Micros at, vpc::Micros work) const
    {
        vpc::Micros since = 0;
        for (const auto& test : keyTests) {
            if (test.at < at) since = work - test.work;
        }
        return since;
    }
    // The processor's work in the last whole pass of a wait before at: the
    // work between its last two key tests.
    vpc::Micros passWorkBefore(vpc::Micros at) const
    {
        vpc::Micros pass = 0;
        for (size_t i = 1; i < keyTests.size() && keyTests[i].at < at; ++i) {
            pass = keyTests[i].work - keyTests[i - 1].work;
        }
        return pass;
    }
    double seconds = 0;               // virtual time at the end
    std::vector<std::string> screen;  // the 25 text rows at the end
    uint8_t textAttribute = 0;        // the console's attribute at the end
    size_t openFiles = 0;             // files left open at the end

    // Events of one kind, in order.
    std::vector<vpc::Event> of(vpc::EventKind kind) const
    {
        std::vector<vpc::Event> found;
        for (const auto& event : log) {
            if (event.kind == kind) found.push_back(event);
        }
        return found;
    }
    // The trace lines of the events of one kind ("open", "frame", ...).
    std::vector<std::string> events(const std::string& name) const
    {
        std::vector<std::string> found;
        auto kind = vpc::EventKindFromName(name);
        for (size_t i = 0; i < log.size(); ++i) {
            if (kind && log[i].kind == *kind) found.push_back(trace[i]);
        }
        return found;
    }
    // The flag writes that start the display periods, in order.
    std::vector<vpc::Event> periodStarts() const
    {
        std::vector<vpc::Event> starts;
        hostplayer::PeriodWatch periods;
        for (const auto& event : log) {
            if (periods.see(event) != 0) starts.push_back(event);
        }
        return starts;
    }
};

// A machine whose show ends with a space after one virtual second.
inline vpc::MachineConfig OneSecondConfig()
{
    vpc::MachineConfig config;
    config.maxSeconds = 1;
    return config;
}

// Runs the player with slotText in directory; setUp may adjust the machine
// (keys, ...) before the run.  The machine's onEvent and onKeyTest record
// the run; a setUp that watches them too calls the recorders from its own.
template <typename SetUp>
PlayerRun RunPlayerIn(const std::filesystem::path& directory, const std::array<char, RootNameLength>& slotText,
                      vpc::MachineConfig config, SetUp setUp)
{
    config.currentDirectory = directory;
    if (config.hardLimitSeconds == 0) config.hardLimitSeconds = 7200;
    vpc::VirtualPc machine(config);
    PlayerRun run;
    machine.onTextLine = [&run](const std::string& line) { run.lines.push_back(line); };
    machine.onEvent = [&run, &machine](const vpc::Event& event) {
        run.log.push_back(event);
        run.trace.push_back(vpc::EventJson(event));
        run.work.push_back(machine.workTime());
    };
    machine.onKeyTest = [&run, &machine] { run.keyTests.push_back({machine.now(), machine.workTime()}); };
    setUp(machine);
    run.exitCode = hostplayer::RunPlayer(machine, slotText);
    run.seconds = machine.seconds();
    for (int row = 0; row < 25; ++row) run.screen.push_back(machine.screenRow(row));
    run.textAttribute = machine.textAttribute();
    run.openFiles = machine.openFiles();
    return run;
}

inline PlayerRun RunPlayerIn(const std::filesystem::path& directory, const std::array<char, RootNameLength>& slotText,
                             vpc::MachineConfig config = {})
{
    return RunPlayerIn(directory, slotText, std::move(config), [](vpc::VirtualPc&) {});
}

}  // namespace testsupport

#endif
