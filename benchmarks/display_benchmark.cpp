// Host time of the screen transitions on the virtual PC.  Each iteration
// brings one whole Frame onto the picture screen; "virtual_ms" is how long
// the effect lasts on the machine's clock, the benchmark's time is what it
// costs the host.  With traced, every trace event is formed as the player
// does when it writes a trace (a frame event at each changed retrace).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/virtualpc/virtual_pc.h"

namespace {

vpc::MachineConfig BenchConfig()
{
    vpc::MachineConfig config;
    config.maxSeconds = 0;
    config.seed = 1;
    return config;
}

const char* const EffectNames[EffectCount] = {
    "Cut",   "Fade",          "WipeRightToLeft", "WipeLeftToRight",      "SweepUp",      "SweepDown",
    "BoxIn", "RandomColumns", "RandomRows",      "RandomRowsAndColumns", "DissolveFine", "DissolveCoarse",
};

// Two Frames to alternate, so that every iteration changes every pixel.
struct Frames {
    Frames() : first(FrameSize), second(FrameSize)
    {
        for (size_t i = 0; i < FrameSize; ++i) {
            first[i] = static_cast<uint8_t>(1 + i % 251);
            second[i] = static_cast<uint8_t>(first[i] + 100);
        }
    }
    FarBuffer Pick(int64_t iteration) { return FarBuffer{(iteration & 1) ? second.data() : first.data()}; }

    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
};

void Prepare(vpc::VirtualPc& machine, bool traced, size_t& events)
{
    if (traced) machine.onTrace = [&events](const std::string& event) { events += event.size() > 0; };
    SetDisplayType(DisplayPicture);
    InitDisplay();
    for (size_t i = 0; i < PaletteSize; ++i) PaletteMirror[i] = static_cast<uint8_t>(i % 64);
}

void BM_Transition(benchmark::State& state)
{
    auto effect = static_cast<uint16_t>(state.range(0));
    bool traced = state.range(1) != 0;
    vpc::VirtualPc machine(BenchConfig());
    vpc::MachineScope scope(machine);
    size_t events = 0;
    Prepare(machine, traced, events);
    Frames frames;
    vpc::Micros start = machine.now();
    int64_t iteration = 0;
    for (auto _ : state) {
        Transition(frames.Pick(iteration++), ScreenPointer, effect);
        benchmark::ClobberMemory();
    }
    state.SetLabel(EffectNames[effect]);
    state.counters["virtual_ms"] =
        benchmark::Counter(static_cast<double>(machine.now() - start) / 1000.0, benchmark::Counter::kAvgIterations);
    if (traced)
        state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
}

void EffectArguments(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"effect", "traced"});
    for (int traced = 0; traced <= 1; ++traced) {
        for (int effect = 0; effect < EffectCount; ++effect) bench->Args({effect, traced});
    }
}

BENCHMARK(BM_Transition)->Apply(EffectArguments)->Unit(benchmark::kMillisecond);

// The fade alone, straight onto a Frame in memory.
void BM_FadeTransition(benchmark::State& state)
{
    vpc::VirtualPc machine(BenchConfig());
    vpc::MachineScope scope(machine);
    size_t events = 0;
    Prepare(machine, false, events);
    Frames frames;
    std::vector<uint8_t> dest(FrameSize);
    vpc::Micros start = machine.now();
    int64_t iteration = 0;
    for (auto _ : state) {
        FadeTransition(frames.Pick(iteration++), FarBuffer{dest.data()});
        benchmark::ClobberMemory();
    }
    state.counters["virtual_ms"] =
        benchmark::Counter(static_cast<double>(machine.now() - start) / 1000.0, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_FadeTransition)->Unit(benchmark::kMillisecond);

}  // namespace
