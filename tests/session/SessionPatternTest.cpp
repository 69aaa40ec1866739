// The pattern runner on the board session, tick by tick against the simulated board in the
// same process: what the board takes, when, and how each ending leaves the motor.
#include "InProcessRig.h"
#include "link/Protocol.h"
#include "support/SessionInside.h"
#include "support/ToldOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

struct TTaken {
    int64_t AtMs = 0;
    uint8_t Command = 0;
    int Value = 0;
};

TSpeedProfile BenchProfile(TRotation rotation = TRotation::Clockwise)
{
    // 600 -> 1200 RPM: 1.0 s up, 2.0 s at speed, 1.0 s down, 0.5 s idle.
    return {600, 1200, 10, 10, 20, 5, rotation};
}

const TSpeedBounds Bounds{3000, 100, 8000};

class SessionPattern : public ::testing::Test {
public:
    SessionPattern()
    {
        rig.Board.OnMotorCommand = [this](int64_t nowMs, uint8_t command, int value) {
            taken.push_back({nowMs, command, value});
        };
        rig.Board.OnRequest = [this](int64_t nowMs, const TReply& request) {
            if (request.Command == Protocol::Status)
                polls.push_back(nowMs);
        };
        rig.Rig.Session.Pattern.OnProfileStart = [this](const TPatternPosition& position) {
            profileStarts.push_back(ProfileName(position.Profile) + " " + std::to_string(position.Repetition));
        };
    }

    void SetUp() override
    {
        ASSERT_TRUE(rig.ConnectAndSettle());
        rig.Rig.RequestDownload(SoakSetup());
        for (int tick = 0; tick < 300 && !Inside(session()).Data.SetupValid; ++tick)
            Tick();
        ASSERT_TRUE(Inside(session()).Data.SetupValid);
        taken.clear();
    }

    TBoardSession& session() { return rig.Rig.Session; }

    // The board's side, then the program's tick with the pattern's step.
    void Tick()
    {
        rig.RunBoard();
        session().Tick();
    }

    // Ticks while the pattern runs, at most maxMs; the time it ran.
    int64_t RunWhileActive(int64_t maxMs)
    {
        const int64_t start = rig.NowMs;
        while (session().Pattern.Active() && rig.NowMs - start < maxMs)
            Tick();
        return rig.NowMs - start;
    }

    void TickFor(int64_t ms)
    {
        const int64_t end = rig.NowMs + ms;
        while (rig.NowMs < end)
            Tick();
    }

    std::vector<TTaken> Of(uint8_t command) const
    {
        std::vector<TTaken> found;
        for (const TTaken& t : taken)
            if (t.Command == command)
                found.push_back(t);
        return found;
    }

    std::string Start(const TSpeedPattern& pattern) { return session().StartPattern(pattern, Bounds, {}).Text; }

    static TSpeedPattern OneProfile(const std::string& repeat, TSpeedProfile profile = BenchProfile())
    {
        TSpeedPattern pattern;
        pattern.Profiles[0] = profile;
        pattern.RepeatLine = repeat;
        return pattern;
    }

    // Whether the board was asked for its status after the request at fromMs and before toMs.
    bool PollBetween(int64_t fromMs, int64_t toMs) const
    {
        return std::any_of(polls.begin(), polls.end(), [&](int64_t atMs) { return atMs > fromMs && atMs < toMs; });
    }

    TInProcessRig rig;
    std::vector<TTaken> taken;
    std::vector<int64_t> polls; // when the board took each status request
    std::vector<std::string> profileStarts;
};

TEST_F(SessionPattern, BenchPatternRampsInStepsStopsInEachIdleAndStaysInItsSpan)
{
    ASSERT_EQ(Start(OneProfile("2*P1")), "");
    const int64_t ranMs = RunWhileActive(20000);

    EXPECT_EQ(session().Pattern.Ending().Kind, TPatternEnd::Completed) << session().Pattern.Ending().Message;
    EXPECT_EQ(profileStarts, (std::vector<std::string>{"P1 1", "P1 2"}));
    // 2 * (1 + 2 + 1 + 0.5) s, and the commands' own time on the line.
    EXPECT_GE(ranMs, 9000);
    EXPECT_LE(ranMs, 9600);

    const std::vector<TTaken> speeds = Of(Protocol::SetSpeed);
    ASSERT_GT(speeds.size(), 20u);
    for (const TTaken& speed : speeds) {
        EXPECT_GE(speed.Value, 600);
        EXPECT_LE(speed.Value, 1200);
    }
    // Stepped ramps, one step per status poll: the board is asked for its status between
    // any two set-speeds.
    int rising = 0;
    for (size_t i = 1; i < speeds.size(); ++i) {
        EXPECT_TRUE(PollBetween(speeds[i - 1].AtMs, speeds[i].AtMs))
            << "no status request between the set-speeds at " << speeds[i - 1].AtMs << " and " << speeds[i].AtMs;
        rising += speeds[i].Value > speeds[i - 1].Value && speeds[i].AtMs - speeds[i - 1].AtMs < 1000;
    }
    EXPECT_GE(rising, 2 * 3);
    // A stop in each idle time, each after the ramp back to the start speed, no direction
    // command (the board already runs forward).
    const std::vector<TTaken> stops = Of(Protocol::Stop);
    ASSERT_EQ(stops.size(), 2u);
    for (const TTaken& stop : stops) {
        const TTaken* before = nullptr;
        for (const TTaken& speed : speeds)
            if (speed.AtMs < stop.AtMs)
                before = &speed;
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->Value, 600);
    }
    EXPECT_TRUE(Of(Protocol::Direction).empty());
    EXPECT_EQ(taken.back().Command, Protocol::Stop);
    EXPECT_FALSE(Inside(session()).Data.MotorMayBeRunning);
}

TEST_F(SessionPattern, DirectionIsSetWhileStoppedAndOnlyWhenTheBoardsDiffers)
{
    TSpeedPattern pattern = OneProfile("1*P1 + 1*P2 + 1*P1");
    pattern.Profiles[0]->IdleTenths = 0; // the next profile's direction follows the stop at once
    // So short that the last P1 begins before a status reply has reported P2's direction.
    pattern.Profiles[1] = TSpeedProfile{600, 600, 0, 0, 0, 0, TRotation::CounterClockwise};
    ASSERT_EQ(Start(pattern), "");
    RunWhileActive(20000);
    ASSERT_EQ(session().Pattern.Ending().Kind, TPatternEnd::Completed) << session().Pattern.Ending().Message;

    // The board runs forward at first: reverse for P2, forward again for the last P1.
    const std::vector<TTaken> directions = Of(Protocol::Direction);
    ASSERT_EQ(directions.size(), 2u);
    EXPECT_EQ(directions[0].Value, 0);
    EXPECT_EQ(directions[1].Value, 1);
    // Each one after a stop and before the next speed.
    for (const TTaken& direction : directions) {
        size_t index = 0;
        while (taken[index].AtMs != direction.AtMs || taken[index].Command != Protocol::Direction)
            ++index;
        ASSERT_GT(index, 0u);
        EXPECT_EQ(taken[index - 1].Command, Protocol::Stop);
        EXPECT_EQ(taken[index + 1].Command, Protocol::SetSpeed);
    }
}

TEST_F(SessionPattern, ARunningMotorIsStoppedBeforeTheFirstProfile)
{
    rig.Rig.RequestRun(2000);
    TickFor(500);
    ASSERT_TRUE(Inside(session()).Data.MotorMayBeRunning);
    taken.clear();
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TickFor(300);
    ASSERT_GE(taken.size(), 2u);
    EXPECT_EQ(taken[0].Command, Protocol::Stop);
    EXPECT_EQ(taken[1].Command, Protocol::SetSpeed);
    EXPECT_EQ(taken[1].Value, 600);
}

TEST_F(SessionPattern, StartedWhileAnotherCommandIsUnderWayWaitsForIt)
{
    rig.Rig.RequestDirection();
    while (Inside(session()).Data.SequencerState != Action::Direction)
        Tick();
    // The direction command's end clears the request slot: a request written now would be lost.
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TickFor(500);
    EXPECT_TRUE(session().Pattern.Active()) << session().Pattern.Ending().Message;
    EXPECT_FALSE(Of(Protocol::SetSpeed).empty());
}

// Every early ending stops the motor where the board can still be told, and says why.
// The pattern window shows the status line: it is told of each new line from the start to the
// ending, one made between two ticks included, and of nothing while no pattern runs.
TEST_F(SessionPattern, TheStatusLineIsToldAtEachChangeAndNeverWhileIdle)
{
    std::vector<std::string> told;
    session().OnPatternChanged = [&] { told.push_back(session().Pattern.StatusLine()); };
    TickFor(500);
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TickFor(1500); // into the run phase
    session().Pattern.Close();
    RunWhileActive(10000);
    TickFor(500);
    ASSERT_GE(told.size(), 4u);
    EXPECT_EQ(told.front().rfind("1 of 1 * P1   Running   ", 0), 0u) << told.front();
    for (const char* phase : {"acc.", "run"})
        EXPECT_NE(std::find(told.begin(), told.end(), std::string("1 of 1 * P1   Running   ") + phase), told.end())
            << phase;
    EXPECT_EQ(told.back().rfind("Ended at 1 of 1 * P1: ", 0), 0u) << told.back();
    EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a line told twice";
}

TEST_F(SessionPattern, EveryEndingStopsTheMotor)
{
    struct Case {
        const char* name;
        int64_t atMs; // after the start: 1500 is in the run phase, 300 in the acceleration
        std::function<void(SessionPattern&)> end;
        TPatternEnd kind;
        bool boardStopped; // the board took a stop after the ending
    };
    const Case cases[] = {
        // The operator's Stop, as the Stop button, the Stop key and the pattern window give it.
        {"stop", 1500, [](SessionPattern& t) { t.session().OperatorStop(); }, TPatternEnd::StopRequested, true},
        // The stop command of every front end, and the end of a session (closing, a signal).
        {"stop command", 1500, [](SessionPattern& t) { t.session().Stop({}); }, TPatternEnd::StopRequested, true},
        {"finish", 1500, [](SessionPattern& t) { t.session().Finish({}); }, TPatternEnd::StopRequested, true},
        // The disconnect command stops the pattern first, then the motor, then ends the connection.
        {"disconnect command", 1500, [](SessionPattern& t) { t.session().Disconnect({}); }, TPatternEnd::StopRequested,
         true},
        {"close", 1500, [](SessionPattern& t) { t.session().Pattern.Close(); }, TPatternEnd::Closed, true},
        {"fault", 1500, [](SessionPattern& t) { Inside(t.session()).Shown.FaultBits = 0x02; }, TPatternEnd::Fault,
         true},
        // What the sequencer does after too many failed polls.
        {"disconnect", 1500, [](SessionPattern& t) { t.session().AbortSequence(); }, TPatternEnd::Disconnected, false},
        // The board takes the commands but its answers are lost while a set-speed is under
        // way: the set-speed fails.
        {"lost answers to a set-speed", 300,
         [](SessionPattern& t) {
             while (Inside(t.session()).Data.SequencerState != Action::SetSpeed)
                 t.Tick();
             t.rig.OnBoardBytes = [](std::deque<uint8_t>& toProgram) { toProgram.clear(); };
         },
         TPatternEnd::LinkFailure, true},
        // Lost while the runner waits for its poll: no step goes out until the failed polls
        // give the board up.
        {"lost answers to a poll", 300,
         [](SessionPattern& t) {
             while (Inside(t.session()).Data.SequencerState != Action::PollStatus)
                 t.Tick();
             t.taken.clear();
             t.rig.OnBoardBytes = [](std::deque<uint8_t>& toProgram) { toProgram.clear(); };
         },
         TPatternEnd::Disconnected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.OnBoardBytes = nullptr;
        if (!Inside(session()).Data.Connected) {
            ASSERT_TRUE(rig.ConnectAndSettle());
        }
        TickFor(500); // the board's answers show no fault again
        ASSERT_EQ(Start(OneProfile("3*P1")), "");
        TickFor(c.atMs);
        ASSERT_EQ(session().Pattern.Position().Phase, c.atMs > 1000 ? TPatternPhase::Run : TPatternPhase::Acceleration);
        taken.clear();
        c.end(*this);
        RunWhileActive(10000);
        EXPECT_FALSE(session().Pattern.Active());
        EXPECT_EQ(session().Pattern.Ending().Kind, c.kind) << session().Pattern.Ending().Message;
        const std::vector<TTaken> stops = Of(Protocol::Stop);
        EXPECT_EQ(!stops.empty(), c.boardStopped);
        // Lost answers end the pattern only once a set-speed has failed, after its retries.
        for (const TTaken& speed : Of(Protocol::SetSpeed))
            EXPECT_TRUE(c.kind == TPatternEnd::LinkFailure && (stops.empty() || speed.AtMs < stops[0].AtMs))
                << "a speed at " << speed.AtMs;
        EXPECT_EQ(session().Pattern.StatusLine().rfind("Ended at 1 of 3 * P1: ", 0), 0u)
            << session().Pattern.StatusLine();
    }
}

// The end of a session while the pattern's first request still waits for another command:
// nothing runs, so there is no stop to send, but the pattern ends and never starts the motor.
TEST_F(SessionPattern, FinishedBeforeItsFirstStepThePatternNeverStartsTheMotor)
{
    rig.Rig.RequestDirection();
    for (int tick = 0; tick < 100 && Inside(session()).Data.SequencerState != Action::Direction; ++tick)
        Tick();
    ASSERT_EQ(Inside(session()).Data.SequencerState, Action::Direction);
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TToldOutcome finish;
    ASSERT_TRUE(session().Finish(finish.Done()).Accepted());
    EXPECT_EQ(finish.Ends, 1) << "nothing to stop: told at once";
    EXPECT_TRUE(finish.Last.Succeeded());
    TickFor(2000);
    EXPECT_FALSE(session().Pattern.Active());
    EXPECT_TRUE(Of(Protocol::SetSpeed).empty());
}

// A running pattern owns the motor: the operator's commands that move the board are refused
// until it is stopped, and none reaches the board.
TEST_F(SessionPattern, OwnsTheMotorWhileItRuns)
{
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TickFor(1500);
    ASSERT_TRUE(session().Pattern.Active());
    taken.clear();
    const struct {
        const char* name;
        std::function<TCommandTaken()> give;
    } commands[] = {
        {"run", [this] { return session().Run(900, {}); }},
        {"new speed", [this] { return session().SetSpeed(900, {}); }},
        {"direction", [this] { return session().Direction(false, {}); }},
        {"download", [this] { return session().Download({}); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(command.give().Refusal, CommandError::Busy);
    }
    TickFor(300);
    for (const TTaken& t : taken)
        EXPECT_NE(t.Value, 900) << "no speed of the operator's went out";
    EXPECT_TRUE(Of(Protocol::Direction).empty());
    EXPECT_TRUE(session().Pattern.Active());
}

// Whoever started a pattern and whoever stopped it are each told once, when it has ended,
// also when it ends before its first tick.
TEST_F(SessionPattern, TellsItsStarterAndItsStopperOnceItHasEnded)
{
    TToldOutcome idleStop;
    ASSERT_TRUE(session().StopPattern(idleStop.Done()).Accepted());
    EXPECT_EQ(idleStop.Ends, 1) << "no pattern runs: told at once";
    for (const int runMs : {0, 1500}) {
        SCOPED_TRACE(runMs);
        TToldOutcome started, stopped;
        ASSERT_TRUE(session().StartPattern(OneProfile("1*P1"), Bounds, started.Done()).Accepted());
        TickFor(runMs);
        ASSERT_TRUE(session().StopPattern(stopped.Done()).Accepted());
        EXPECT_EQ(stopped.Ends, 0) << "told once the pattern has ended";
        RunWhileActive(5000);
        TickFor(100);
        EXPECT_FALSE(session().Pattern.Active());
        EXPECT_EQ(started.Ends, 1);
        EXPECT_EQ(started.Last.End, CommandEnd::Cancelled);
        EXPECT_EQ(stopped.Ends, 1);
        EXPECT_TRUE(stopped.Last.Succeeded());
        TickFor(500);
    }
}

// The same board and setup, for a run of the operator's own.
using SessionRun = SessionPattern;

// A run is held to the setup's speed limit on the wire; one that cannot go out still keeps the
// operator's set-point.
TEST_F(SessionRun, IsHeldToTheSpeedLimitAndKeepsTheOperatorsSetPoint)
{
    const int limit = session().SpeedLimit();
    ASSERT_GT(limit, 0);
    ASSERT_TRUE(session().Run(limit + 500, {}).Accepted());
    EXPECT_EQ(session().SpeedSetpoint(), limit);
    TickFor(500);
    ASSERT_EQ(Of(Protocol::SetSpeed).size(), 1u);
    EXPECT_EQ(Of(Protocol::SetSpeed)[0].Value, limit);
    // A new speed while it runs is held the same way.
    ASSERT_TRUE(session().SetSpeed(limit + 1000, {}).Accepted());
    TickFor(500);
    ASSERT_EQ(Of(Protocol::SetSpeed).size(), 2u);
    EXPECT_EQ(Of(Protocol::SetSpeed)[1].Value, limit);
    ASSERT_TRUE(session().Stop({}).Accepted());
    TickFor(500);

    Inside(session()).Data.SetupValid = false;
    EXPECT_EQ(session().Run(limit - 100, {}).Refusal, CommandError::Refused);
    EXPECT_EQ(session().SpeedSetpoint(), limit - 100);
}

TEST_F(SessionPattern, ASetupThatIsNoLongerValidEndsThePattern)
{
    ASSERT_EQ(Start(OneProfile("1*P1")), "");
    TickFor(500);
    Inside(session()).Data.SetupValid = false;
    RunWhileActive(5000);
    EXPECT_EQ(session().Pattern.Ending().Kind, TPatternEnd::SetupLost);
    EXPECT_EQ(taken.back().Command, Protocol::Stop);
}

TEST_F(SessionPattern, RefusedWithoutAConnectionOrAValidSetup)
{
    Inside(session()).Data.SetupValid = false;
    EXPECT_NE(Start(OneProfile("1*P1")).find("setup is not valid"), std::string::npos);
    rig.Rig.Disconnect();
    TickFor(1000);
    EXPECT_NE(Start(OneProfile("1*P1")).find("not connected"), std::string::npos);
    TickFor(200);
    EXPECT_TRUE(taken.empty() || taken.back().Command == Protocol::Stop);
    EXPECT_TRUE(Of(Protocol::SetSpeed).empty());
}

} // namespace
