/*
 * Checks how a pattern run ends for each possible cause. Each cause strikes half a second into the
 * first one-second acceleration ramp of a five-repetition pattern on the fake board bench. Every
 * case must leave the runner inactive with the expected ending kind and message, and report the
 * ending through OnEnded exactly once. It may send at most one more speed, and it must finish with
 * a Stop whenever the board can still be reached. A second test covers a Stop sent while the motor
 * idles and a disconnect that overtakes the final Stop.
 */
#include "pattern/core/PatternRunner.h"

#include "FakePatternSession.h"

#include <gtest/gtest.h>

namespace {

struct TEndingCase {
    const char* name;
    // Applied to the bench mid-ramp; it either changes the fake board's state or calls the runner
    // directly.
    void (*cause)(TRunnerBench&);
    TPatternEnd kind;
    const char* message;
    bool stopSent;   // the board can still be told to stop
    bool stopLanded; // and it did stop
};

class PatternRunnerEndingTest : public ::testing::TestWithParam<TEndingCase> {
protected:
    PatternRunnerEndingTest()
    {
        pattern.RepeatLine = "5*P1";
        pattern.Profiles[0] = TSpeedProfile{600, 1200, 10, 10, 20, 5, TRotation::Clockwise};
        // Collects every ending, so the test can check it is reported once and never again.
        bench.runner.OnEnded = [this](const TPatternEnding& ending) { endings.push_back(ending); };
    }

    TRunnerBench bench;
    TSpeedPattern pattern;
    std::vector<TPatternEnding> endings;
};

} // namespace

// Each cause strikes in the middle of the first acceleration ramp.
TEST_P(PatternRunnerEndingTest, EndsThePatternStopsTheMotorAndSendsNoFurtherSpeed)
{
    const TEndingCase& c = GetParam();
    ASSERT_EQ(bench.Start(pattern, {7000, 0, 8000}), "");
    bench.RunFor(500);
    ASSERT_EQ(bench.runner.Position().Phase, TPatternPhase::Acceleration);
    const std::size_t speedsBefore = bench.session.Speeds().size();

    c.cause(bench);
    bench.RunFor(1000);

    EXPECT_FALSE(bench.runner.Active());
    EXPECT_EQ(bench.runner.Ending().Kind, c.kind);
    EXPECT_EQ(bench.runner.Ending().Message, c.message);
    ASSERT_EQ(endings.size(), 1u) << "told once";
    EXPECT_EQ(endings[0].Kind, c.kind);
    EXPECT_LE(bench.session.Speeds().size(), speedsBefore + 1) << "at most the step already under way";
    if (c.stopSent) {
        ASSERT_FALSE(bench.session.sent.empty());
        EXPECT_EQ(bench.session.sent.back().Kind, TSentRequest::Stop);
        // The fake clears running only when a Stop completes, so a Stop that fails leaves it true.
        EXPECT_EQ(bench.session.running, !c.stopLanded);
    } else {
        EXPECT_TRUE(bench.session.Stops().empty()) << "nothing can reach a disconnected board";
    }
    // Ten more seconds, well past any step or Stop still pending, must bring no second report.
    bench.RunFor(10000);
    EXPECT_EQ(endings.size(), 1u) << "nothing after the end";
}

// FailedFinalStop arms two failures. The next request to complete fails, which ends the run. The
// Stop sent in response fails too, which appends the motor warning to the message.
INSTANTIATE_TEST_SUITE_P(
    EveryEnding, PatternRunnerEndingTest,
    ::testing::Values(
        TEndingCase{"Stop", [](TRunnerBench& b) { b.runner.Stop(); }, TPatternEnd::StopRequested, "Stop was requested",
                    true, true},
        TEndingCase{"Close", [](TRunnerBench& b) { b.runner.Close(); }, TPatternEnd::Closed,
                    "the pattern window was closed", true, true},
        TEndingCase{"Fault", [](TRunnerBench& b) { b.session.faultBits = 0x04; }, TPatternEnd::Fault,
                    "the board reported a fault (fault bits 0x04)", true, true},
        TEndingCase{"Disconnect", [](TRunnerBench& b) { b.session.connected = false; }, TPatternEnd::Disconnected,
                    "the board was disconnected", false, false},
        TEndingCase{"SetupLost", [](TRunnerBench& b) { b.session.setupValid = false; }, TPatternEnd::SetupLost,
                    "the board's setup is no longer valid", true, true},
        TEndingCase{"LinkFailure", [](TRunnerBench& b) { b.session.failNextRequests = 1; }, TPatternEnd::LinkFailure,
                    "a command to the board failed: No Response", true, true},
        TEndingCase{"FailedFinalStop", [](TRunnerBench& b) { b.session.failNextRequests = 2; },
                    TPatternEnd::LinkFailure,
                    "a command to the board failed: No Response; the stop failed (No Response): the motor may still "
                    "be running",
                    true, false}),
    [](const ::testing::TestParamInfo<TEndingCase>& info) { return std::string(info.param.name); });

TEST(PatternRunnerEndingOrderTest, StopDuringIdleAndDisconnectDuringTheFinalStopAreBothReported)
{
    TRunnerBench bench;
    TSpeedPattern pattern;
    pattern.RepeatLine = "2*P1";
    // Ramps and run last 0.1 s each but the idle lasts 5.0 s, so one second after idle begins the
    // motor is still idling.
    pattern.Profiles[0] = TSpeedProfile{600, 700, 1, 1, 1, 50, TRotation::Clockwise};
    ASSERT_EQ(bench.Start(pattern), "");
    while (bench.runner.Position().Phase != TPatternPhase::Idle)
        bench.Tick();
    bench.RunFor(1000);
    const std::size_t sentBefore = bench.session.sent.size();
    // The request goes out inside the Stop call itself; the size is checked before any tick.
    bench.runner.Stop();
    EXPECT_EQ(bench.session.sent.size(), sentBefore + 1) << "a Stop is sent even when the motor idles";
    bench.RunToEnd();
    EXPECT_EQ(bench.runner.Ending().Kind, TPatternEnd::StopRequested);

    TRunnerBench cut;
    ASSERT_EQ(cut.Start(pattern), "");
    cut.RunFor(100);
    cut.runner.Stop();
    // The disconnect comes before the next tick, while the Stop is still within the fake's
    // three-tick latency, so the board is lost before the Stop lands.
    cut.session.connected = false;
    cut.Tick();
    // One tick is enough: the runner ends on the disconnect and joins both causes in a single
    // message.
    EXPECT_FALSE(cut.runner.Active());
    EXPECT_EQ(cut.runner.Ending().Message,
              "Stop was requested; the board was disconnected before the motor was stopped");
}
