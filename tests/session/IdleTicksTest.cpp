// The ticks a front end may sleep through: only those that would do nothing but count towards
// the next status poll, and none once a command is taken, which also asks for a tick at once.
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

    int wanted = 0;
};

// Each count is exact: that many ticks change nothing but the count, and the next starts a poll,
// so ticks slept through and run on waking leave the polls where they were.
TEST_F(IdleTicks, AreExactlyTheTicksBeforeTheNextPoll)
{
    for (const int rate : {1, 10, 37}) {
        data.StatusRefreshRate = rate;
        for (int poll = 0; poll < 3; ++poll) {
            TickUntilCounting();
            const int ahead = host.IdleTicksAhead();
            ASSERT_GT(ahead, 0) << "rate " << rate;
            EXPECT_LE(ahead, rate);
            const size_t calls = host.calls.size();
            for (int i = 0; i < ahead; ++i)
                host.Tick();
            EXPECT_EQ(host.calls.size(), calls) << "a counted tick did more, rate " << rate;
            EXPECT_EQ(host.IdleTicksAhead(), 0) << "rate " << rate;
            host.Tick();
            EXPECT_EQ(data.SequencerState, PollStatus) << "rate " << rate;
        }
    }
    EXPECT_EQ(wanted, 0) << "no command was given";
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
