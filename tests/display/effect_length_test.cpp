// How long the transitions last on the virtual clock: the processor's work
// of each effect (its pixels, its SpinDelay calls and passes) at a given
// speed, and the lengths of the effects against each other, as DOSBox and
// a 386 show them.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display_fixture.h"
#include "effect_cases.h"

#include <vector>

namespace {

using displaytest::DisplayTest;
using displaytest::FencedBlock;

vpc::MachineConfig SpeedConfig(vpc::CpuSpeed speed, uint32_t spinNanos = 0)
{
    vpc::MachineConfig config = displaytest::QuietConfig();
    config.logPorts = false;
    config.speed = speed;
    config.spinNanos = spinNanos;
    return config;
}

// The virtual time one effect takes on a fresh machine of config, from the
// picture display type set up to the end of the transition.
vpc::Micros EffectLength(uint16_t effect, const vpc::MachineConfig& config)
{
    vpc::VirtualPc machine(config);
    vpc::MachineScope scope(machine);
    DisplayType = 0;
    ScreenPointer = FarBuffer{nullptr};
    SetDisplayType(DisplayPicture);
    InitDisplay();
    FencedBlock source(FrameSize);
    FencedBlock dest(FrameSize);
    displaytest::FillPattern(source);
    vpc::Micros start = machine.now();
    Transition(source.buffer(), dest.buffer(), effect);
    EXPECT_EQ(dest.bytes(), source.bytes());
    return machine.now() - start;
}

// ---- Exact lengths where every unit is a microsecond ------------------------------

// The effects with steps (a cut and a fade have none), from the table of
// effect_cases.h.
std::vector<displaytest::EffectCase> EffectsWithSteps()
{
    std::vector<displaytest::EffectCase> effects;
    for (const displaytest::EffectCase& c : displaytest::EffectCases) {
        if (c.steps > 0) effects.push_back(c);
    }
    return effects;
}

// At DOSBox cycles=fixed 1000 an instruction takes one microsecond, so an
// effect lasts exactly as many microseconds as the model counts
// instructions: a pixel copied 24 (two byte accesses of 12), a SpinDelay
// call 5, a pass 1.
class EffectLengths : public ::testing::TestWithParam<displaytest::EffectCase> {};

TEST_P(EffectLengths, AreTheirPixelsAndDelaysInInstructions)
{
    const displaytest::EffectCase& c = GetParam();
    const uint64_t instructions =
        c.pixels * 2 * vpc::work::ByteAccess.instructions + c.steps * (vpc::work::SpinCall.instructions + c.passes);
    EXPECT_EQ(EffectLength(c.effect, SpeedConfig(vpc::CpuSpeed::DosBox(1000))), instructions);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectLengths, ::testing::ValuesIn(EffectsWithSteps()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The effects against each other -------------------------------------------------

double Ratio(uint16_t effect, uint16_t other, const vpc::MachineConfig& config)
{
    return static_cast<double>(EffectLength(effect, config)) / static_cast<double>(EffectLength(other, config));
}

struct SpeedCase {
    const char* name;
    vpc::CpuSpeed speed;
};

std::ostream& operator<<(std::ostream& out, const SpeedCase& c) { return out << c.name; }

class AtEverySpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(AtEverySpeed, EffectsKeepTheirLengthsAgainstEachOther)
{
    const vpc::MachineConfig config = SpeedConfig(GetParam().speed);
    // Box-in copies 104000 pixels with 800000 passes, a wipe 64000 with
    // 1.6 million: about as long, not half as long (as it was when pixels
    // cost nothing).
    double box = Ratio(EffectBoxIn, EffectWipeLeftToRight, config);
    EXPECT_GT(box, 0.7);
    EXPECT_LT(box, 1.1);
    // A dissolve waits 12 passes after each pixel, a sweep 25: shorter,
    // but by less than the passes alone would make it.
    double dissolve = Ratio(EffectDissolveFine, EffectSweepDown, config);
    EXPECT_GT(dissolve, 12.0 / 25.0);
    EXPECT_LT(dissolve, 0.9);
    // The two dissolves and the two wipes do the same work.
    EXPECT_EQ(EffectLength(EffectDissolveFine, config), EffectLength(EffectDissolveCoarse, config));
    EXPECT_EQ(EffectLength(EffectWipeLeftToRight, config), EffectLength(EffectWipeRightToLeft, config));
    // Random rows and columns: the rows' work and the columns' pixels.
    double cross = Ratio(EffectRandomRowsAndColumns, EffectRandomRows, config);
    EXPECT_GT(cross, 1.1);
    EXPECT_LT(cross, 1.6);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AtEverySpeed,
                         ::testing::Values(SpeedCase{"Dosbox6250", vpc::CpuSpeed::DosBox(6250)},
                                           SpeedCase{"Dosbox20000", vpc::CpuSpeed::DosBox(20000)},
                                           SpeedCase{"I386At33MHz", vpc::CpuSpeed::I386(33)}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Speeds --------------------------------------------------------------------------

TEST(EffectSpeed, DosboxCyclesScaleEveryEffect)
{
    // 20000 cycles run the same instructions 3.2 times as fast as 6250:
    // exactly, to the microsecond the clock rounds to.
    for (uint16_t effect : {EffectWipeLeftToRight, EffectSweepUp, EffectBoxIn, EffectDissolveCoarse}) {
        vpc::Micros slow = EffectLength(effect, SpeedConfig(vpc::CpuSpeed::DosBox(6250)));
        vpc::Micros fast = EffectLength(effect, SpeedConfig(vpc::CpuSpeed::DosBox(20000)));
        EXPECT_NEAR(static_cast<double>(slow) / 3.2, static_cast<double>(fast), 1.0) << "effect " << effect;
    }
    // Twice the clock, half the time.
    vpc::Micros at33 = EffectLength(EffectBoxIn, SpeedConfig(vpc::CpuSpeed::I386(33)));
    vpc::Micros at66 = EffectLength(EffectBoxIn, SpeedConfig(vpc::CpuSpeed::I386(66)));
    EXPECT_NEAR(static_cast<double>(at33) / 2, static_cast<double>(at66), 1.0);
}

TEST(EffectSpeed, ThePaceOfA33MHz386IsTheDefault)
{
    vpc::MachineConfig defaults = displaytest::QuietConfig();
    defaults.logPorts = false;
    EXPECT_EQ(EffectLength(EffectSweepDown, defaults),
              EffectLength(EffectSweepDown, SpeedConfig(vpc::CpuSpeed::I386(33))));
    // A wipe there: 320 columns of 200 pixels (84 clocks each), a call (33)
    // and 5000 passes (13 each) of the delay loop.
    EXPECT_EQ(EffectLength(EffectWipeLeftToRight, defaults), 320ull * (200 * 84 + 33 + 5000 * 13) / 33);
}

TEST(EffectSpeed, SpinNanosReplacesOnlyThePasses)
{
    // At 1000 cycles a pass is 1 us; at --spin-ns 3000, 3 us: a wipe's
    // 1.6 million passes take 3.2 s more, its pixels and calls the same.
    vpc::Micros own = EffectLength(EffectWipeLeftToRight, SpeedConfig(vpc::CpuSpeed::DosBox(1000)));
    vpc::Micros slower = EffectLength(EffectWipeLeftToRight, SpeedConfig(vpc::CpuSpeed::DosBox(1000), 3000));
    EXPECT_EQ(slower - own, 320ull * 5000 * 2);
}

}  // namespace
