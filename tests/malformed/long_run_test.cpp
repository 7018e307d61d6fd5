// A long run on the virtual PC: a 70-slide show through 10,000 slide changes
// must not grow, neither in the heap the host process uses nor in what the
// player holds of the machine (DOS memory, file handles).
//
// Every slide lasts 0 s and comes in with a cut, so each wait is one key
// test; the key test before the 10,000th change schedules the key that ends
// the show.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "../support/player_run.h"
#include "driver/settings.h"
#include "malformed_shows.h"
#include "platform/machine_facts.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LANTERNA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LANTERNA_ASAN 1
#endif
#ifdef LANTERNA_ASAN
// From the AddressSanitizer runtime (its header does not come with every
// compiler): the bytes of heap the program holds.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes of heap in use by the process.
size_t HeapInUse()
{
#ifdef LANTERNA_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Resident set size in bytes.
size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

std::vector<uint8_t> SeventySlides()
{
    std::vector<showwriter::Slide> slides;
    for (int n = 0; n < MaxSlides; ++n) {
        showwriter::Slide slide;
        slide.name = "L" + std::to_string(n + 1);
        slide.pixels = malformed::PatternFrame(static_cast<uint8_t>(n * 3));
        for (size_t i = 0; i < slide.palette.size(); ++i) slide.palette[i] = static_cast<uint8_t>((i / 3 + n) % 64);
        slide.durationSeconds = 0;
        slides.push_back(std::move(slide));
    }
    return showwriter::BuildShowFile(showwriter::MinimalPlayerTemplate(), "LONGRUN", slides);
}

struct Sample {
    size_t heap = 0;
    size_t resident = 0;
    size_t dosBytes = 0;
    size_t openFiles = 0;
};

TEST(LongRun, TenThousandSlideChangesWithoutGrowth)
{
    constexpr int Changes = 10000;
    constexpr int FirstSample = 1000;
    testsupport::ScratchDirectory dir;
    dir.write("LONGRUN.EXE", SeventySlides());

    vpc::MachineConfig config;
    config.currentDirectory = dir.path();
    config.maxSeconds = 0;             // only our key ends the show
    config.hardLimitSeconds = 100000;  // virtual seconds; the run needs far fewer
    // No trace: a trace kept in memory would itself grow with the run.
    vpc::VirtualPc machine(config);
    std::vector<std::string> lines;
    machine.onTextLine = [&lines](const std::string& line) { lines.push_back(line); };
    int waits = 0;
    Sample first;
    Sample last;
    machine.onKeyTest = [&] {
        if (machine.videoMode() != PictureMode) return;
        ++waits;
        auto sample = [&] {
            return Sample{HeapInUse(), ResidentBytes(), machine.allocatedBytes(), machine.openFiles()};
        };
        if (waits == FirstSample) first = sample();
        // A key now is seen at the next key test: the wait of slide change
        // 10,000 ends the show.
        if (waits == Changes) machine.scheduleKey(vpc::KeyEvent{machine.now(), vpc::KeyEsc});
        if (waits == Changes + 1) last = sample();
    };
    int exitCode = hostplayer::RunPlayer(machine, testsupport::Slot("LONGRUN"));

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(waits, Changes + 1);  // the first slide, then 10,000 changes
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[lines.size() - 5], std::string(CreditLines[0].Text, CreditLines[0].Length));
    EXPECT_EQ(machine.openFiles(), 0u);
    EXPECT_EQ(last.openFiles, 0u);
    EXPECT_EQ(last.dosBytes, first.dosBytes);
    EXPECT_LE(last.heap, first.heap + 4096) << "heap grew from " << first.heap << " to " << last.heap << " bytes";
#ifndef LANTERNA_ASAN
    // (AddressSanitizer keeps freed blocks in quarantine, so the resident
    // size grows there whatever the program holds.)
    EXPECT_LE(last.resident, first.resident + 256 * 1024)
        << "resident size grew from " << first.resident << " to " << last.resident << " bytes";
#endif
    std::printf("long run: %d slide changes in %.1f virtual s; heap %zu -> %zu bytes, resident %zu -> %zu KiB\n",
                Changes, machine.seconds(), first.heap, last.heap, first.resident / 1024, last.resident / 1024);
}

}  // namespace
