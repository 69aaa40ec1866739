// The ticks a front end may sleep through: only those that would do nothing but prepare the next
// status poll, and none once a command is taken, which also asks for a tick at once; and the one
// tick it may run at once, which only shows a reply.
#include "SequencerBench.h"
#include "support/SessionInside.h"
#include "support/ToldOutcome.h"

#include "pattern/core/PatternRunner.h"

namespace {

using namespace sequencer_test;
using enum Action;

class IdleTicks : public SequencerFixture {
protected:
    void SetUp() override
    {
        host.OpenPort = [](const std::string&, int) -> std::optional<std::string> { return std::nullopt; };
        Connected(data, host);
        host.OnTickWanted = [this] { ++wanted; };
    }

    // Ticks until the sequencer is back to counting after a poll, at most limit ticks.
    void TickUntilCounting(int limit = 40)
    {
        for (int i = 0; i < limit && host.IdleTicksAhead() == 0; ++i)
            host.Tick();
    }
    // Ticks until a poll's reply, answered at once, is to be shown.
    void TickUntilShowing()
    {
        TickUntilCounting();
        for (int i = 0; i < 80 && data.SequencerState != ShowStatus; ++i)
            host.Tick();
    }

    int wanted = 0;
};

// Each count is exact: that many ticks send nothing, the last of them arming the poll, and the
// next sends the request, so ticks slept through and run on waking leave the polls where they were.
TEST_F(IdleTicks, AreExactlyTheTicksBeforeThePollsRequest)
{
    for (const int rate : {1, 10, 37}) {
        data.StatusRefreshRate = rate;
        for (int poll = 0; poll < 3; ++poll) {
            TickUntilCounting();
            const int ahead = host.IdleTicksAhead();
            ASSERT_GT(ahead, 0) << "rate " << rate;
            EXPECT_LE(ahead, rate + 1);
            const size_t calls = host.calls.size();
            for (int i = 0; i < ahead; ++i) {
                EXPECT_EQ(host.IdleTicksAhead(), ahead - i) << "rate " << rate;
                host.Tick();
            }
            EXPECT_EQ(host.calls.size(), calls) << "a tick slept through did more, rate " << rate;
            EXPECT_EQ(data.SequencerState, PollStatus) << "rate " << rate;
            EXPECT_EQ(host.IdleTicksAhead(), 0) << "rate " << rate;
            host.Tick();
            ASSERT_EQ(host.calls.size(), calls + 1) << "rate " << rate;
            EXPECT_EQ(host.calls.back(), "PollStatus") << "rate " << rate;
        }
    }
    EXPECT_EQ(wanted, 0) << "no command was given";
}

// A refresh rate lowered below the count (another board's description) leaves one tick before
// the request: the one that arms the poll.
TEST_F(IdleTicks, ARateLoweredBelowTheCountLeavesOnlyTheTickThatArmsThePoll)
{
    data.StatusRefreshRate = 20;
    TickUntilCounting();
    for (int i = 0; i < 10; ++i)
        host.Tick();
    data.StatusRefreshRate = 3;
    EXPECT_EQ(host.IdleTicksAhead(), 1);
    const size_t calls = host.calls.size();
    host.Tick();
    EXPECT_EQ(data.SequencerState, PollStatus);
    EXPECT_EQ(host.calls.size(), calls);
}

// The tick that shows a status reply may run in the wake-up that took the reply, and none other:
// it only shows, and the session goes back to counting.
TEST_F(IdleTicks, OnlyTheTickThatShowsAReplyMayRunAtOnce)
{
    TickUntilCounting();
    for (int i = host.IdleTicksAhead(); i >= 0; --i) {
        EXPECT_FALSE(host.NextTickMayRunNow()) << "the poll's request goes out on its beat";
        host.Tick();
    }
    ASSERT_EQ(data.SequencerState, ShowStatus) << "the request was answered at once";
    EXPECT_TRUE(host.NextTickMayRunNow());
    const size_t calls = host.calls.size();
    host.Tick();
    ASSERT_EQ(host.calls.size(), calls + 1);
    EXPECT_EQ(host.calls.back(), "ShowStatusDisplay");
    EXPECT_GT(host.IdleTicksAhead(), 0);
    EXPECT_FALSE(host.NextTickMayRunNow());
}

struct BusyCase {
    const char* name;
    bool command; // a command taken, which asks for a tick
    std::function<void(FakeHost&, TSequencerData&)> make;
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

class NoIdleTicks : public IdleTicks, public ::testing::WithParamInterface<BusyCase> {};

// Nothing may be slept through while a tick has anything to do, and a command taken wakes the
// ticker at once, whichever front end gave it.
TEST_P(NoIdleTicks, WhileATickHasWorkToDo)
{
    const BusyCase& c = GetParam();
    TickUntilCounting();
    ASSERT_GT(host.IdleTicksAhead(), 0);
    c.make(host, data);
    EXPECT_EQ(host.IdleTicksAhead(), 0);
    EXPECT_EQ(wanted > 0, c.command);
}

const TSpeedBounds kBounds{3000, 100, 8000};

TSpeedPattern OneRamp()
{
    TSpeedPattern pattern;
    pattern.Profiles[0] = {600, 1200, 10, 10, 20, 5, TRotation::Clockwise};
    pattern.RepeatLine = "1*P1";
    return pattern;
}

// Nor may the tick that shows a reply run at once when something else came meanwhile: it keeps
// its beat, and the work is taken up as before.
TEST_P(NoIdleTicks, NorATickRunAtOnceWhileATickHasWorkToDo)
{
    TickUntilShowing();
    ASSERT_TRUE(host.NextTickMayRunNow());
    GetParam().make(host, data);
    EXPECT_FALSE(host.NextTickMayRunNow());
}

INSTANTIATE_TEST_SUITE_P(
    Session, NoIdleTicks,
    ::testing::Values(
        BusyCase{
            "Run", true,
            [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(static_cast<TBoardSession&>(h).Run(1500, {}).Accepted()); }},
        BusyCase{"NewSpeed", true,
                 [](FakeHost& h, TSequencerData& d) {
                     d.MotorMayBeRunning = true;
                     d.SetupEditable = false;
                     ASSERT_TRUE(h.SetSpeed(1800, {}).Accepted());
                 }},
        BusyCase{"Stop", true, [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(h.Stop({}).Accepted()); }},
        BusyCase{"OperatorStop", true, [](FakeHost& h, TSequencerData&) { h.OperatorStop(); }},
        BusyCase{"Direction", true,
                 [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(h.Direction(false, {}).Accepted()); }},
        BusyCase{"Download", true, [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(h.Download({}).Accepted()); }},
        BusyCase{"Disconnect", true, [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(h.Disconnect({}).Accepted()); }},
        BusyCase{"FinishWithTheMotorRunning", true,
                 [](FakeHost& h, TSequencerData& d) {
                     d.MotorMayBeRunning = true;
                     ASSERT_TRUE(h.Finish({}).Accepted());
                 }},
        BusyCase{"Pattern", true,
                 [](FakeHost& h, TSequencerData&) { ASSERT_TRUE(h.StartPattern(OneRamp(), kBounds, {}).Accepted()); }},
        BusyCase{"ReplyArriving", false, [](FakeHost& h, TSequencerData&) { h.frameReceived = true; }},
        BusyCase{"ConnectionEnded", false, [](FakeHost& h, TSequencerData&) { h.AbortSequence(); }}),
    [](const ::testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// A connect is a command too: from a closed port it asks for a tick as it is taken.
TEST_F(IdleTicks, AConnectTakenAsksForATick)
{
    host.AbortSequence();
    ASSERT_TRUE(host.Connect({}).Accepted());
    EXPECT_EQ(host.IdleTicksAhead(), 0);
    EXPECT_EQ(wanted, 1);
}

// A refused command asks for nothing: the ticker sleeps on.
TEST_F(IdleTicks, ARefusedCommandLeavesThemAsTheyWere)
{
    TickUntilCounting();
    const int ahead = host.IdleTicksAhead();
    ASSERT_FALSE(host.SetSpeed(1800, {}).Accepted()); // the motor is not running
    EXPECT_EQ(host.IdleTicksAhead(), ahead);
    EXPECT_EQ(wanted, 0);
}

} // namespace
