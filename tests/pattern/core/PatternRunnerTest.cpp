/*
 * Drives the pattern runner against the fake board bench and checks the speed commands it sends.
 * Ramp steps must follow the straight line from start speed to end speed, one step per status
 * reply, and reach the end speed on time. The speed must then hold for the run time and come back
 * to the start speed. Other tests cover falling and zero-time ramps, direction changes made only
 * while stopped, the status line text, ending on a fault seen in a poll, and refused starts.
 * Helpers filter the fake's request log by kind and time and look for status replies between
 * steps.
 */
#include "pattern/core/PatternRunner.h"

#include "FakePatternSession.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Takes the times in run order (up, hold, down, idle) and places them in the profile's own field
// order, where deceleration comes before run time; all times are in tenths of a second.
TSpeedProfile MakeProfile(int start, int end, int accTenths, int runTenths, int decTenths, int idleTenths,
                          TRotation rotation = TRotation::Clockwise)
{
    return TSpeedProfile{start, end, accTenths, decTenths, runTenths, idleTenths, rotation};
}

// Only P1 is defined, so the repeat line may name P1 alone.
TSpeedPattern PatternOf(const std::string& repeat, const TSpeedProfile& p1)
{
    TSpeedPattern pattern;
    pattern.RepeatLine = repeat;
    pattern.Profiles[0] = p1;
    return pattern;
}

// 600 -> 1200 RPM: 1.0 s up, 2.0 s at speed, 1.0 s down, 0.5 s idle.
const TSpeedProfile BenchProfile = MakeProfile(600, 1200, 10, 20, 10, 5);

// Whether a status reply came after the request at fromMs was made and by toMs.
bool PollBetween(const TFakePatternSession& session, int64_t fromMs, int64_t toMs)
{
    return std::any_of(session.polls.begin(), session.polls.end(),
                       [&](int64_t atMs) { return atMs > fromMs && atMs <= toMs; });
}

// Every two consecutive speed requests have a status reply between them.
void ExpectAPollBetweenEveryTwoSpeeds(const TFakePatternSession& session)
{
    // Uses the fake's whole poll log, so one call checks every step of every cycle in the run.
    const std::vector<TSentRequest> speeds = session.Speeds();
    for (std::size_t i = 1; i < speeds.size(); ++i)
        EXPECT_TRUE(PollBetween(session, speeds[i - 1].AtMs, speeds[i].AtMs))
            << "no status reply between the speeds at " << speeds[i - 1].AtMs << " and " << speeds[i].AtMs << " ms";
}

// The speed requests between two times, in order.
std::vector<TSentRequest> SpeedsBetween(const TFakePatternSession& session, int64_t fromMs, int64_t toMs)
{
    std::vector<TSentRequest> found;
    // The window is half-open, so two windows sharing a boundary never count the same request
    // twice.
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
    // Called once per repetition, as its profile starts.
    bench.runner.OnProfileStart = [&](const TPatternPosition& position) { starts.push_back(position); };
    ASSERT_EQ(bench.Start(PatternOf("2*P1", BenchProfile)), "");

    // Two cycles of 1.0 + 2.0 + 1.0 + 0.5 s make 9.0 s; the 400 ms allowance covers command
    // latency and the waits for status replies.
    const int64_t took = bench.RunToEnd();
    EXPECT_GE(took, 9000);
    EXPECT_LE(took, 9400);
    EXPECT_EQ(bench.runner.Ending().Kind, TPatternEnd::Completed);
    EXPECT_EQ(bench.runner.StatusLine(), "Completed");
    EXPECT_FALSE(bench.session.running);
    EXPECT_TRUE(bench.session.Directions().empty()) << "the board already runs clockwise";
    ASSERT_EQ(starts.size(), 2u);
    // The two starts differ only in their second field, 1 then 2, and both are at the Start phase.
    EXPECT_EQ(starts[0], (TPatternPosition{0, 1, 2, 0, TPatternPhase::Start}));
    EXPECT_EQ(starts[1], (TPatternPosition{0, 2, 2, 0, TPatternPhase::Start}));

    for (const TSentRequest& speed : bench.session.Speeds()) {
        EXPECT_GE(speed.Rpm, 600) << "at " << speed.AtMs << " ms";
        EXPECT_LE(speed.Rpm, 1200) << "at " << speed.AtMs << " ms";
    }
    // One Stop ends each cycle, and the last one also ends the pattern.
    const std::vector<TSentRequest> stops = bench.session.Stops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(bench.session.sent.back().Kind, TSentRequest::Stop) << "the pattern ends stopped";
    // The bench clock starts at 0, so took + 1 reaches past every request of the run.
    const std::vector<TSentRequest> secondCycle = SpeedsBetween(bench.session, stops[0].AtMs, took + 1);
    ASSERT_FALSE(secondCycle.empty());
    EXPECT_GE(secondCycle.front().AtMs - stops[0].AtMs, 500) << "stopped for the idle time";
    EXPECT_EQ(secondCycle.front().Rpm, 600) << "each cycle begins at the start speed";

    // Each cycle: up in steps, one per status poll (about 180 ms here), to 1200 by the end
    // of the acceleration time, held, then down in steps to 600.
    ExpectAPollBetweenEveryTwoSpeeds(bench.session);
    // The run is split at each cycle's Stop: from 0 to the first Stop, then from there to the
    // second.
    for (const auto& [from, to] : {std::pair<int64_t, int64_t>{0, stops[0].AtMs}, {stops[0].AtMs, stops[1].AtMs}}) {
        const std::vector<TSentRequest> cycle = SpeedsBetween(bench.session, from, to);
        // The first request for 1200 marks the top of the ramp up.
        const auto top = std::find_if(cycle.begin(), cycle.end(), [](const TSentRequest& r) { return r.Rpm == 1200; });
        ASSERT_NE(top, cycle.end());
        // At about 180 ms per step (30 ms latency plus 150 ms to the poll), a 1 s ramp makes five
        // or six steps, so four or more before the top rule out a jump.
        EXPECT_GE(top - cycle.begin(), 4) << "a stepped ramp, not a jump";
        EXPECT_LE(top->AtMs - cycle.front().AtMs, 1000) << "the end speed on time";
        // The 250 ms margin allows the top to arrive a little more than one 180 ms step early.
        EXPECT_GE(top->AtMs - cycle.front().AtMs, 1000 - 250) << "and not long before";
        // Speeds climb strictly up to the top and never climb after it.
        for (auto step = cycle.begin() + 1; step != cycle.end(); ++step) {
            const bool rising = step <= top;
            EXPECT_EQ(rising, step->Rpm > (step - 1)->Rpm) << "at " << step->AtMs << " ms";
        }
        // The speed after the top is the first step down. It must come at least the 2.0 s run time
        // after the top, and no more than 250 ms later than that.
        EXPECT_GE((top + 1)->AtMs - top->AtMs, 2000) << "held for the run time";
        EXPECT_LE((top + 1)->AtMs - top->AtMs, 2000 + 250) << "held for the run time";
        EXPECT_EQ(cycle.back().Rpm, 600) << "the ramp back ends at the start speed";
    }
}

TEST(PatternRunnerTest, RampStepsFollowTheLineOneStepPerStatusPollAndEndOnTime)
{
    // Latencies of 10 to 150 ms and poll delays of 20 to 300 ms; each combination gets a fresh
    // bench.
    for (const int latencyTicks : {1, 3, 8, 15}) {
        for (const int pollTicks : {2, 15, 30}) {
            SCOPED_TRACE("command time " + std::to_string(latencyTicks * 10) + " ms, a poll " +
                         std::to_string(pollTicks * 10) + " ms after it");
            TRunnerBench bench;
            bench.session.latencyTicks = latencyTicks;
            bench.session.pollTicks = pollTicks;
            // 1000 to 2000 RPM over 2.0 s, then 1.0 s at speed with no ramp down or idle; 2600 ms
            // covers the ramp and ends before the hold does.
            ASSERT_EQ(bench.Start(PatternOf("1*P1", MakeProfile(1000, 2000, 20, 10, 0, 0))), "");
            bench.RunFor(2600);
            const std::vector<TSentRequest> ramp = bench.session.Speeds();
            // Even the slowest case, 150 ms latency plus 300 ms to the poll (450 ms a step), fits
            // four steps into the 2 s ramp.
            ASSERT_GE(ramp.size(), 4u);
            ExpectAPollBetweenEveryTwoSpeeds(bench.session);
            const int64_t begin = ramp.front().AtMs;
            // One step's full cycle is the command's time on the line plus the wait for the poll
            // after it: with the defaults, 30 + 150 = 180 ms.
            const int64_t periodMs = (latencyTicks + pollTicks) * 10;
            const auto line = [&](int64_t atMs) {
                // The straight ramp rises 0.5 RPM per ms from 1000 and is capped at 2000; at begin
                // + 1000 ms it gives 1500.
                return std::min(1000 + 1000.0 * static_cast<double>(atMs - begin) / 2000, 2000.0);
            };
            EXPECT_EQ(ramp.front().Rpm, 1000);
            for (std::size_t i = 1; i < ramp.size(); ++i) {
                // At most one poll period ahead of the line, never behind it.
                EXPECT_GE(ramp[i].Rpm, line(ramp[i].AtMs) - 1.0) << "at " << ramp[i].AtMs << " ms";
                // With a 180 ms period, a step sent at begin + 1000 ms may ask for up to
                // line(1180) = 1590 RPM and no less than 1500; the 1 RPM slack allows for
                // whole-RPM values.
                EXPECT_LE(ramp[i].Rpm, line(ramp[i].AtMs + periodMs) + 1.0) << "at " << ramp[i].AtMs << " ms";
            }
            EXPECT_EQ(ramp.back().Rpm, 2000);
            EXPECT_LE(ramp.back().AtMs - begin, 2000) << "the end speed on time";
        }
    }
}

// The poll between two steps is what shows a fault or a lost link during a ramp: a fault on
// a poll's reply is followed by the stop and no other speed; with no replies no step goes out.
TEST(PatternRunnerTest, AFaultOnAPollEndsTheRampAtOnceAndNoRepliesHaltIt)
{
    // 500 to 3000 RPM over 10 s, so four seconds in, the ramp is still well under way.
    const TSpeedPattern longRamp = PatternOf("1*P1", MakeProfile(500, 3000, 100, 10, 10, 5));
    TRunnerBench faulted;
    ASSERT_EQ(faulted.Start(longRamp), "");
    faulted.RunFor(4000);
    const std::size_t pollsBefore = faulted.session.polls.size();
    // The fake ORs these bits into the fault bits on its next answered poll, so that reply's time
    // marks when the fault became visible.
    faulted.session.faultOnNextPoll = 0x02;
    faulted.RunFor(1000);
    ASSERT_GT(faulted.session.polls.size(), pollsBefore);
    // The first reply after the fault is armed is the one that carries it.
    const int64_t faultedPoll = faulted.session.polls[pollsBefore];
    EXPECT_GE(faulted.session.Speeds().size(), 10u) << "the ramp was under way";
    for (const TSentRequest& request : faulted.session.sent)
        EXPECT_TRUE(request.AtMs <= faultedPoll || request.Kind == TSentRequest::Stop)
            << "a request at " << request.AtMs << " ms after the faulted reply at " << faultedPoll << " ms";
    ASSERT_EQ(faulted.session.Stops().size(), 1u);
    EXPECT_LE(faulted.session.Stops()[0].AtMs - faultedPoll, 10) << "stopped on the tick that saw it";
    EXPECT_EQ(faulted.runner.Ending().Kind, TPatternEnd::Fault);
    ExpectAPollBetweenEveryTwoSpeeds(faulted.session);

    TRunnerBench silent;
    ASSERT_EQ(silent.Start(longRamp), "");
    silent.RunFor(4000);
    const std::size_t speedsBefore = silent.session.Speeds().size();
    // The fake stops adding polls, so the runner never gets a reply to pace its next step.
    silent.session.pollsAnswered = false;
    silent.RunFor(2000);
    EXPECT_EQ(silent.session.Speeds().size(), speedsBefore) << "no step without a reply";
    // Missing replies alone do not end the run; only the disconnect set next does.
    EXPECT_TRUE(silent.runner.Active());
    silent.session.connected = false; // the sequencer gives the board up after its failed polls
    silent.RunFor(100);
    // Within 100 ms, that is ten ticks, the runner must end on the lost connection.
    EXPECT_EQ(silent.runner.Ending().Kind, TPatternEnd::Disconnected);
}

TEST(PatternRunnerTest, FallingProfileNeverLeavesItsSpanAndZeroRampTimesJump)
{
    TRunnerBench bench;
    // Start is above end, so the ramp up runs downward from 1500 to 500 and the ramp down runs
    // back up, 0.7 s each; every speed must stay between 500 and 1500.
    ASSERT_EQ(bench.Start(PatternOf("2*P1", MakeProfile(1500, 500, 7, 3, 7, 2))), "");
    bench.RunToEnd();
    for (const TSentRequest& speed : bench.session.Speeds()) {
        EXPECT_GE(speed.Rpm, 500);
        EXPECT_LE(speed.Rpm, 1500);
    }
    EXPECT_EQ(bench.runner.Ending().Kind, TPatternEnd::Completed);

    TRunnerBench instant;
    // Zero ramp times and no idle, over three repetitions. Each cycle sends the start speed, then
    // jumps straight to 900, jumps back to 800 after the 0.1 s run, and stops.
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
    // P1 runs clockwise once and P2 counter-clockwise twice. The fake's forward flag starts true
    // and P1 needs no direction request, so forward corresponds to clockwise here.
    TSpeedPattern pattern = PatternOf("1*P1 + 2*P2", MakeProfile(600, 700, 2, 2, 2, 2));
    pattern.Profiles[1] = MakeProfile(600, 700, 2, 2, 2, 2, TRotation::CounterClockwise);
    // A motor already running at start makes the runner stop it before sending its first speed.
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
    // The request just before the one Direction shows the motor was at rest when it turned.
    const auto at =
        std::find_if(sent.begin(), sent.end(), [](const TSentRequest& r) { return r.Kind == TSentRequest::Direction; });
    EXPECT_EQ((at - 1)->Kind, TSentRequest::Stop) << "the direction changes while stopped";
    // The board stays reversed after the pattern; nothing turns it back to forward.
    EXPECT_FALSE(bench.session.forward);
}

TEST(PatternRunnerTest, StatusLineShowsRepetitionProfileAndPhase)
{
    TRunnerBench bench;
    // Twenty repetitions of 0.5 s phases leave plenty of run to stop in the middle of repetition
    // 3.
    TSpeedPattern pattern = PatternOf("20*P1", MakeProfile(600, 1200, 5, 5, 5, 5));
    EXPECT_EQ(bench.runner.StatusLine(), "Not running");
    ASSERT_EQ(bench.Start(pattern), "");
    // Right after Start the line already shows the first repetition accelerating, with the repeat
    // term spaced as 20 * P1.
    EXPECT_EQ(bench.runner.StatusLine(), "1 of 20 * P1   Running   acc.");
    // Tick until repetition 3 reaches its ramp down.
    while (!(bench.runner.Position().Repetition == 3 && bench.runner.Position().Phase == TPatternPhase::Deceleration))
        bench.Tick();
    EXPECT_EQ(bench.runner.StatusLine(), "3 of 20 * P1   Running   dec.");
    bench.runner.Stop();
    // Stop changes the line at once, before any tick, and drops the phase.
    EXPECT_EQ(bench.runner.StatusLine(), "3 of 20 * P1   Stopping");
    bench.RunToEnd();
    // The final line keeps the position where the run ended, followed by the ending message.
    EXPECT_EQ(bench.runner.StatusLine(), "Ended at 3 of 20 * P1: Stop was requested");
}

TEST(PatternRunnerTest, StartIsRefusedWithEveryReasonAndNothingIsSent)
{
    struct TCase {
        const char* name;
        void (*arrange)(TFakePatternSession&, TSpeedPattern&);
        std::vector<std::string> reasons;
    };
    // The bench bounds are {7000, 0, 8000}: a 7000 RPM speed limit and a motor range of 0 to 8000
    // RPM, as the expected texts show.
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
             // P3 is defined but not named in the repeat line, yet its bad start speed still
             // refuses the run. Since it breaks both bounds, both reasons appear.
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
        // Reasons are matched as fragments, so the refusal may carry more text, such as several
        // reasons joined.
        for (const std::string& reason : c.reasons)
            EXPECT_NE(refusal.find(reason), std::string::npos) << refusal;
        EXPECT_FALSE(bench.runner.Active());
        // Ticking afterwards shows that a refused start sends nothing later either.
        bench.RunFor(200);
        EXPECT_TRUE(bench.session.sent.empty());
    }
}
