// The pacer's rules (realtime/pacer.h) with exact numbers, on a fake host
// whose wall clock moves only when the pacer sleeps or the test says so.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/virtualpc/retrace.h"
#include "realtime/pacer.h"

namespace {

using realtime::WallMicros;
using vpc::Micros;
using vpc::RetraceStart;

constexpr WallMicros Origin = 5'000'000;  // the fake wall clock at virtual time 0
constexpr WallMicros WallAt(Micros at) { return Origin + static_cast<WallMicros>(at); }

struct Present {
    Micros at;
    bool changed;
    WallMicros wall;
    bool operator==(const Present&) const = default;
};

class FakeHost {
public:
    WallMicros wall = Origin;
    std::vector<WallMicros> sleeps;  // the deadlines asked for, in the future
    int turns = 0;                   // sleeps until a time passed: the host's turn
    std::vector<Present> presents;
    std::vector<Micros> late;  // changes left out
    int polls = 0;
    bool away = false;             // what wasAway says (once)
    WallMicros wakeEvery = 0;      // input wakes a sleep after this long (0: never)
    std::function<void()> onPoll;  // what the input does

    WallMicros wallNow() { return wall; }
    void sleepUntil(WallMicros deadline)
    {
        if (deadline <= wall) {
            ++turns;
            return;
        }
        sleeps.push_back(deadline);
        wall = wakeEvery > 0 && wall + wakeEvery < deadline ? wall + wakeEvery : deadline;
    }
    void present(Micros at, bool changed) { presents.push_back({at, changed, wall}); }
    void leftOut(Micros at) { late.push_back(at); }
    void pollInput()
    {
        ++polls;
        if (onPoll) onPoll();
    }
    bool wasAway()
    {
        bool was = away;
        away = false;
        return was;
    }
};

struct PacerOnFakeHost : ::testing::Test {
    FakeHost host;
    realtime::Pacer<FakeHost> pacer{host};
    void SetUp() override { pacer.start(0); }
};

TEST_F(PacerOnFakeHost, SleepsUntilWallTimeCatchesUpUnlessAheadByLessThanTheSlack)
{
    struct Case {
        WallMicros hostWork;  // wall time the host spent before the move
        Micros to;            // the move is 0 -> to
        std::vector<WallMicros> sleeps;
        int turns;  // the host's turns (15 ms since the last look at the input)
    };
    for (const Case& c : {
             Case{0, 50'000, {Origin + 50'000}, 0},       // in step: until the move's end
             Case{0, 1'000, {}, 0},                       // ahead by the slack exactly: no sleep
             Case{0, 1'001, {Origin + 1'001}, 0},         // a microsecond more: a sleep
             Case{14'999, 50'000, {Origin + 50'000}, 0},  // the host's work delays nothing
             Case{20'000, 50'000, {Origin + 50'000}, 1},  // (and after 15 ms it gets its turn)
             Case{60'000, 50'000, {}, 1},                 // behind less than the limit: no sleep, nothing skipped
         }) {
        FakeHost fresh;
        realtime::Pacer<FakeHost> paced{fresh};
        paced.start(0);
        fresh.wall += c.hostWork;
        paced.clockMoved(0, c.to);
        EXPECT_EQ(fresh.sleeps, c.sleeps) << "move to " << c.to << " after " << c.hostWork;
        EXPECT_EQ(fresh.turns, c.turns);
        EXPECT_EQ(fresh.polls, static_cast<int>(c.sleeps.size()) + c.turns);
        EXPECT_TRUE(fresh.presents.empty());
    }
}

TEST_F(PacerOnFakeHost, AChangeIsPresentedAtTheFirstRetraceStartOfTheMove)
{
    pacer.screenChanged();
    pacer.clockMoved(10'000, 50'000);
    Micros first = RetraceStart(1);  // 14285
    ASSERT_EQ(host.presents, (std::vector<Present>{{first, true, WallAt(first)}}));
    EXPECT_EQ(host.sleeps, (std::vector<WallMicros>{WallAt(first), Origin + 50'000}));
    // Nothing more at the move's later retrace starts, nor in the next move.
    pacer.clockMoved(50'000, 100'000);
    EXPECT_EQ(host.presents.size(), 1u);
}

TEST_F(PacerOnFakeHost, ALateFrameIsLeftOutAndTheNextOneOnTimeShowsIt)
{
    Micros first = RetraceStart(1);   // 14285
    Micros second = RetraceStart(2);  // 28571
    host.wall = Origin + 30'000;      // the host was slow: the first start is 15715 behind
    pacer.screenChanged();
    pacer.clockMoved(0, 20'000);
    EXPECT_TRUE(host.presents.empty());
    EXPECT_EQ(host.late, (std::vector<Micros>{first}));
    // The next move's start is 1429 behind: on time, and the change is shown there.
    pacer.clockMoved(20'000, 40'000);
    EXPECT_EQ(host.presents, (std::vector<Present>{{second, true, Origin + 30'000}}));
    EXPECT_EQ(host.late.size(), 1u);
}

TEST_F(PacerOnFakeHost, TheMaxFrameAgeForcesALateFrameToBeDrawn)
{
    // In step up to a retrace start, nothing shown since the start of the run.
    Micros start = RetraceStart(8);  // 114285
    pacer.clockMoved(0, start - 5'000);
    ASSERT_EQ(host.wall, WallAt(start) - 5'000);
    host.wall += 25'000;  // the start is 20000 behind: late, but the picture is 134 ms old
    pacer.screenChanged();
    pacer.clockMoved(start - 5'000, start + 1'000);
    EXPECT_EQ(host.presents, (std::vector<Present>{{start, true, WallAt(start) + 20'000}}));
    EXPECT_TRUE(host.late.empty());
    // Late again within the next 100 ms: left out.
    Micros next = RetraceStart(9);
    host.wall += 30'000;
    pacer.screenChanged();
    pacer.clockMoved(start + 1'000, next + 1'000);
    EXPECT_EQ(host.presents.size(), 1u);
    EXPECT_EQ(host.late, (std::vector<Micros>{next}));
}

TEST_F(PacerOnFakeHost, AStallWhileShownIsSkipped)
{
    pacer.clockMoved(0, 50'000);
    host.wall += 1'000'000;  // a stalled second, the host not away
    pacer.clockMoved(50'000, 70'000);
    EXPECT_FALSE(pacer.catchingUp());
    // The show carries on from where it is: the next move is waited for in full.
    WallMicros now = host.wall;
    host.sleeps.clear();
    pacer.clockMoved(70'000, 120'000);
    EXPECT_EQ(host.sleeps, (std::vector<WallMicros>{now + 50'000}));
}

TEST_F(PacerOnFakeHost, AfterAHiddenSpellTheShowCatchesUpUntilInStepAgain)
{
    pacer.clockMoved(0, 50'000);
    host.away = true;
    host.wall += 1'000'000;  // hidden for a second
    host.sleeps.clear();
    // Moves of 20 ms catch up without sleeping (but for the host's turns);
    // frames are left out meanwhile, one drawn every MaxFrameAge at most.
    Micros at = 50'000;
    int moves = 0;
    while (host.wall - Origin - static_cast<WallMicros>(at) > realtime::BehindLimit) {
        pacer.screenChanged();
        pacer.clockMoved(at, at + 20'000);
        at += 20'000;
        host.wall += 1'000;  // each move costs the host a millisecond
        EXPECT_TRUE(pacer.catchingUp() || host.wall - Origin - static_cast<WallMicros>(at) <= realtime::BehindLimit);
        ASSERT_LT(++moves, 100);
    }
    EXPECT_TRUE(host.sleeps.empty()) << "a sleep while catching up";
    EXPECT_GT(host.turns, 0);
    EXPECT_GT(host.late.size(), 40u);
    EXPECT_LE(host.presents.size(), host.late.size() / 4);
    // In step again: the origin is where it was, the show sleeps again, and
    // the change left out last is shown on time.
    host.wall = WallAt(at);
    host.sleeps.clear();
    host.presents.clear();
    pacer.clockMoved(at, at + 30'000);
    EXPECT_FALSE(pacer.catchingUp());
    Micros start = RetraceStart(vpc::RetraceFrameAt(at) + 1);
    EXPECT_EQ(host.presents, (std::vector<Present>{{start, true, WallAt(start)}}));
    EXPECT_EQ(host.sleeps, (std::vector<WallMicros>{WallAt(start), WallAt(at) + 30'000}));
}

TEST_F(PacerOnFakeHost, ARepaintIsPresentedAtTheNextRetraceStartWithoutAChange)
{
    pacer.clockMoved(0, 20'000);
    pacer.requestRepaint();
    pacer.clockMoved(20'000, 60'000);
    Micros start = RetraceStart(2);  // 28571
    EXPECT_EQ(host.presents, (std::vector<Present>{{start, false, WallAt(start)}}));
    // Asked while a move sleeps towards a retrace start: the next start of the same move.
    host.presents.clear();
    host.wakeEvery = 5'000;
    host.onPoll = [&] {
        if (host.polls == 1) pacer.requestRepaint();
    };
    host.polls = 0;
    pacer.screenChanged();
    pacer.clockMoved(60'000, 100'000);
    ASSERT_EQ(host.presents.size(), 1u);
    EXPECT_EQ(host.presents[0], (Present{RetraceStart(5), true, WallAt(RetraceStart(5))}));
}

TEST_F(PacerOnFakeHost, InputIsPolledAfterEverySleepWhileASlideIsHeldAndWhileComputing)
{
    // A slide held: moves of a tick, and input arriving every 10 ms wakes
    // the sleep early; each wake-up looks at the input.
    host.wakeEvery = 10'000;
    pacer.clockMoved(0, 54'925);
    EXPECT_EQ(host.sleeps.size(), 6u);
    EXPECT_EQ(host.polls, 6);
    EXPECT_EQ(host.wall, Origin + 54'925);
    // Woken with no more than the slack left: no sleep for the rest.
    host.sleeps.clear();
    pacer.clockMoved(54'925, 105'425);
    EXPECT_EQ(host.sleeps.size(), 5u);
    EXPECT_EQ(host.wall, Origin + 104'925);
    // Computing without waiting (behind, a move of 100 us costing 200 us):
    // the host gets its turn and its input every InputInterval, or as soon
    // after it as the wall time is read again (UnreadVirtual later, 10 moves).
    host.sleeps.clear();
    host.polls = 0;
    host.wall += 50'000;
    std::vector<WallMicros> polledAt;
    host.onPoll = [&] { polledAt.push_back(host.wall); };
    Micros at = 105'425;
    for (int i = 0; i < 300; ++i) {
        pacer.clockMoved(at, at + 100);
        at += 100;
        host.wall += 200;
    }
    ASSERT_GE(polledAt.size(), 3u);
    for (size_t i = 1; i < polledAt.size(); ++i) {
        EXPECT_GE(polledAt[i] - polledAt[i - 1], realtime::InputInterval);
        EXPECT_LE(polledAt[i] - polledAt[i - 1], realtime::InputInterval + 10 * 200);
    }
    EXPECT_EQ(host.turns, host.polls);
    EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(PacerOnFakeHost, SmallMovesInStepReadTheWallTimeOnlyNowAndThen)
{
    // A fade's palette writes: moves of a microsecond, in step with wall
    // time.  Each reading is a call out of the program in the page.
    int readings = 0;
    struct CountingHost : FakeHost {
        int* readings;
        WallMicros wallNow()
        {
            ++*readings;
            return wall;
        }
    } counting;
    counting.readings = &readings;
    realtime::Pacer<CountingHost> paced{counting};
    paced.start(0);
    for (Micros at = 0; at < 100'000; ++at) {
        paced.clockMoved(at, at + 1);
        if (at % 2 == 0) counting.wall += 1;
    }
    // Every sleep is still there, at the same deadlines as if read each time...
    // Every sleep is still there, at the deadlines of a reading each move
    // (the first move ahead by more than the slack)...
    std::vector<WallMicros> deadlines;
    for (WallMicros d = 2'001; d < 100'000; d += 2'002) deadlines.push_back(Origin + d);
    EXPECT_EQ(counting.sleeps, deadlines);
    // ...with a reading every 150 moves or so, not one a move.
    EXPECT_LE(readings, 1'000);
    // Zero moves (services that cost nothing) read it at least every UnreadMoves.
    readings = 0;
    for (uint32_t i = 0; i < 3 * realtime::UnreadMoves; ++i) paced.clockMoved(100'000, 100'000);
    EXPECT_GE(readings, 3);
}

TEST_F(PacerOnFakeHost, AnEndRequestStopsPacing)
{
    // Asked for by the input while a slide is held: the sleep stops there.
    host.wakeEvery = 10'000;
    host.onPoll = [&] { pacer.requestEnd(); };
    pacer.screenChanged();
    pacer.clockMoved(0, 60'000);
    EXPECT_EQ(host.sleeps.size(), 1u);
    EXPECT_TRUE(host.presents.empty());
    // From then on nothing sleeps, presents or polls.
    host.sleeps.clear();
    host.polls = 0;
    pacer.screenChanged();
    pacer.requestRepaint();
    pacer.clockMoved(60'000, 10'000'000);
    EXPECT_TRUE(host.sleeps.empty());
    EXPECT_TRUE(host.presents.empty());
    EXPECT_EQ(host.polls, 0);
}

}  // namespace
