#include "pattern/core/PatternRunner.h"

#include "FakePatternSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TSpeedProfile MakeProfile(int start, int end, int accTenths, int runTenths, int decTenths, int idleTenths,
                          TRotation rotation = TRotation::Clockwise)
{
    return TSpeedProfile{start, end, accTenths, decTenths, runTenths, idleTenths, rotation};
}

TSpeedPattern PatternOf(const std::string& repeat, const TSpeedProfile& p1)
{
    TSpeedPattern pattern;
    pattern.RepeatLine = repeat;
    pattern.Profiles[0] = p1;
    return pattern;
}

// 600 -> 1200 RPM: 1.0 s up, 2.0 s at speed, 1.0 s down, 0.5 s idle.
const TSpeedProfile BenchProfile = MakeProfile(600, 1200, 10, 20, 10, 5);

// The speed requests between two times, in order.
std::vector<TSentRequest> SpeedsBetween(const TFakePatternSession& session, int64_t fromMs, int64_t toMs)
{
    std::vector<TSentRequest> found;
    for (const TSentRequest& request : session.Speeds())
        if (request.AtMs >= fromMs && request.AtMs < toMs)
            found.push_back(request);
    return found;
}

} // namespace

TEST(PatternRunnerTest, TwoBenchCyclesRampHoldStopAndIdleInAboutNineSeconds)
{
    TRunnerBench bench;
    std::vector<TPatternPosition> starts;
    bench.runner.OnProfileStart = [&](const TPatternPosition& position) { starts.push_back(position); };
    ASSERT_EQ(bench.Start(PatternOf("2*P1", BenchProfile)), "");

    const int64_t took = bench.RunToEnd();
    EXPECT_GE(took, 9000);
    EXPECT_LE(took, 9400);
    EXPECT_EQ(bench.runner.Ending().Kind, TPatternEnd::Completed);
    EXPECT_EQ(bench.runner.StatusLine(), "Completed");
    EXPECT_FALSE(bench.session.running);
    EXPECT_TRUE(bench.session.Directions().empty()) << "the board already runs clockwise";
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], (TPatternPosition{0, 1, 2, 0, TPatternPhase::Start}));
    EXPECT_EQ(starts[1], (TPatternPosition{0, 2, 2, 0, TPatternPhase::Start}));

    for (const TSentRequest& speed : bench.session.Speeds()) {
        EXPECT_GE(speed.Rpm, 600) << "at " << speed.AtMs << " ms";
        EXPECT_LE(speed.Rpm, 1200) << "at " << speed.AtMs << " ms";
    }
    const std::vector<TSentRequest> stops = bench.session.Stops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(bench.session.sent.back().Kind, TSentRequest::Stop) << "the pattern ends stopped";
    const std::vector<TSentRequest> secondCycle = SpeedsBetween(bench.session, stops[0].AtMs, took + 1);
    ASSERT_FALSE(secondCycle.empty());
    EXPECT_GE(secondCycle.front().AtMs - stops[0].AtMs, 500) << "stopped for the idle time";
    EXPECT_EQ(secondCycle.front().Rpm, 600) << "each cycle begins at the start speed";

    // Each cycle: up in steps to 1200 within about a second, then down in steps to 600.
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, stops[0].AtMs}, {stops[0].AtMs, stops[1].AtMs}}) {
        const std::vector<TSentRequest> cycle = SpeedsBetween(bench.session, from, to);
        const auto top = std::find_if(cycle.begin(), cycle.end(), [](const TSentRequest& r) { return r.Rpm == 1200; });
        ASSERT_NE(top, cycle.end());
        EXPECT_GE(top - cycle.begin(), 8) << "a stepped ramp, not a jump";
        EXPECT_NEAR(static_cast<double>(top->AtMs - cycle.front().AtMs), 1000, 60);
        for (auto step = cycle.begin() + 1; step != cycle.end(); ++step) {
            const bool rising = step <= top;
            EXPECT_EQ(rising, step->Rpm > (step - 1)->Rpm) << "at " << step->AtMs << " ms";
            if (step != top + 1) { // the hold lies between the two ramps
                EXPECT_LE(step->AtMs - (step - 1)->AtMs, 200) << "at " << step->AtMs << " ms";
            }
        }
        EXPECT_NEAR(static_cast<double>((top + 1)->AtMs - top->AtMs), 2000, 60) << "held for the run time";
        EXPECT_EQ(cycle.back().Rpm, 600) << "the ramp back ends at the start speed";
    }
}

TEST(PatternRunnerTest, RampStepsFollowTheLineAtMost200MsApartWhateverTheCommandTime)
{
    for (const int latencyTicks : {1, 3, 8, 15}) {
        SCOPED_TRACE("command time " + std::to_string(latencyTicks * 10) + " ms");
        TRunnerBench bench;
        bench.session.latencyTicks = latencyTicks;
        ASSERT_EQ(bench.Start(PatternOf("1*P1", MakeProfile(1000, 2000, 20, 10, 0, 0))), "");
        bench.RunFor(2600);
        const std::vector<TSentRequest> ramp = bench.session.Speeds();
        ASSERT_GE(ramp.size(), 10u);
        const int64_t begin = ramp.front().AtMs;
        EXPECT_EQ(ramp.front().Rpm, 1000);
        for (std::size_t i = 1; i < ramp.size() && ramp[i - 1].Rpm < 2000; ++i) {
            EXPECT_LE(ramp[i].AtMs - ramp[i - 1].AtMs, 200);
            const double onTheLine = 1000 + 1000.0 * static_cast<double>(ramp[i].AtMs - begin) / 2000;
            EXPECT_NEAR(ramp[i].Rpm, std::min(onTheLine, 2000.0), 1.0) << "at " << ramp[i].AtMs << " ms";
        }
        EXPECT_EQ(ramp.back().Rpm, 2000);
        EXPECT_LE(ramp.back().AtMs - begin, 2000 + latencyTicks * 10);
    }
}

TEST(PatternRunnerTest, FallingProfileNeverLeavesItsSpanAndZeroRampTimesJump)
{
    TRunnerBench bench;
    ASSERT_EQ(bench.Start(PatternOf("2*P1", MakeProfile(1500, 500, 7, 3, 7, 2))), "");
    bench.RunToEnd();
    for (const TSentRequest& speed : bench.session.Speeds()) {
        EXPECT_GE(speed.Rpm, 500);
        EXPECT_LE(speed.Rpm, 1500);
    }
    EXPECT_EQ(bench.runner.Ending().Kind, TPatternEnd::Completed);

    TRunnerBench instant;
    ASSERT_EQ(instant.Start(PatternOf("3*P1", MakeProfile(800, 900, 0, 1, 0, 0))), "");
    instant.RunToEnd(10000);
    EXPECT_EQ(instant.runner.Ending().Kind, TPatternEnd::Completed);
    std::vector<int> sequence;
    for (const TSentRequest& request : instant.session.sent)
        sequence.push_back(request.Kind == TSentRequest::Stop ? 0 : request.Rpm);
    EXPECT_EQ(sequence, (std::vector<int>{800, 900, 800, 0, 800, 900, 800, 0, 800, 900, 800, 0}));
}

TEST(PatternRunnerTest, DirectionIsSetWhileStoppedAndOnlyWhenTheBoardsDiffers)
{
    TRunnerBench bench;
    TSpeedPattern pattern = PatternOf("1*P1 + 2*P2", MakeProfile(600, 700, 2, 2, 2, 2));
    pattern.Profiles[1] = MakeProfile(600, 700, 2, 2, 2, 2, TRotation::CounterClockwise);
    bench.session.running = true; // the operator left the motor running
    ASSERT_EQ(bench.Start(pattern), "");
    bench.RunToEnd();

    const std::vector<TSentRequest>& sent = bench.session.sent;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].Kind, TSentRequest::Stop) << "stopped before anything else";
    EXPECT_EQ(sent[1].Kind, TSentRequest::Speed) << "the board already runs clockwise";
    const std::vector<TSentRequest> directions = bench.session.Directions();
    ASSERT_EQ(directions.size(), 1u) << "the second P2 finds the board reversed already";
    EXPECT_FALSE(directions[0].Forward);
    const auto at =
        std::find_if(sent.begin(), sent.end(), [](const TSentRequest& r) { return r.Kind == TSentRequest::Direction; });
    EXPECT_EQ((at - 1)->Kind, TSentRequest::Stop) << "the direction changes while stopped";
    EXPECT_FALSE(bench.session.forward);
}

TEST(PatternRunnerTest, StatusLineShowsRepetitionProfileAndPhase)
{
    TRunnerBench bench;
    TSpeedPattern pattern = PatternOf("20*P1", MakeProfile(600, 1200, 5, 5, 5, 5));
    EXPECT_EQ(bench.runner.StatusLine(), "Not running");
    ASSERT_EQ(bench.Start(pattern), "");
    EXPECT_EQ(bench.runner.StatusLine(), "1 of 20 * P1   Running   acc.");
    while (!(bench.runner.Position().Repetition == 3 && bench.runner.Position().Phase == TPatternPhase::Deceleration))
        bench.Tick();
    EXPECT_EQ(bench.runner.StatusLine(), "3 of 20 * P1   Running   dec.");
    bench.runner.Stop();
    EXPECT_EQ(bench.runner.StatusLine(), "3 of 20 * P1   Stopping");
    bench.RunToEnd();
    EXPECT_EQ(bench.runner.StatusLine(), "Ended at 3 of 20 * P1: Stop was requested");
}

TEST(PatternRunnerTest, StartIsRefusedWithEveryReasonAndNothingIsSent)
{
    struct TCase {
        const char* name;
        void (*arrange)(TFakePatternSession&, TSpeedPattern&);
        std::vector<std::string> reasons;
    };
    const TCase cases[] = {
        {"not connected", [](TFakePatternSession& s, TSpeedPattern&) { s.connected = false; }, {"not connected"}},
        {"setup not valid",
         [](TFakePatternSession& s, TSpeedPattern&) { s.setupValid = false; },
         {"setup is not valid"}},
        {"fault", [](TFakePatternSession& s, TSpeedPattern&) { s.faultBits = 0x20; }, {"fault bits 0x20"}},
        {"above the limit",
         [](TFakePatternSession&, TSpeedPattern& p) { p.Profiles[0]->EndSpeed = 7500; },
         {"P1 \"End Speed\": 7500 RPM is above the speed limit of 7000 RPM"}},
        {"outside the motor range",
         [](TFakePatternSession&, TSpeedPattern& p) {
             p.Profiles[2] = BenchProfile;
             p.Profiles[2]->StartSpeed = 9000;
         },
         {"P3 \"Start Speed\": 9000 RPM is above the motor speed range of 0 to 8000 RPM",
          "P3 \"Start Speed\": 9000 RPM is above the speed limit"}},
        {"unused profile named",
         [](TFakePatternSession&, TSpeedPattern& p) { p.RepeatLine = "2*P1 + 1*P4"; },
         {"P4 is named in the repeat line (column 8) but is not defined"}},
        {"bad repeat line",
         [](TFakePatternSession&, TSpeedPattern& p) { p.RepeatLine = "2*P1 +"; },
         {"Repeat line, column 7"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRunnerBench bench;
        TSpeedPattern pattern = PatternOf("2*P1", BenchProfile);
        c.arrange(bench.session, pattern);
        const std::string refusal = bench.Start(pattern);
        for (const std::string& reason : c.reasons)
            EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
        EXPECT_FALSE(bench.runner.Active());
        bench.RunFor(200);
        EXPECT_TRUE(bench.session.sent.empty());
    }
}
