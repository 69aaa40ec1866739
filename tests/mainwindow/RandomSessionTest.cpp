// Random operator sessions against the simulated board, and the sessions that once found faults.
//
// ROTOBENCH_SESSION_SEED and ROTOBENCH_SESSION_STEPS run one longer session instead of the
// fixed seeds (scripts/random-sessions.sh); ROTOBENCH_SESSION_TRACE=1 prints every session run.
#include "RandomSession.h"
#include "support/SessionInside.h"

#include "widgets/HyperButton.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>

namespace {

std::string Listing(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "    \"" + line + "\",\n";
    return text;
}

uint32_t EnvironmentNumber(const char* name, uint32_t otherwise)
{
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

class RandomSessions : public RandomSessionTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RandomSessions, HoldEveryInvariant)
{
    const uint32_t seed = EnvironmentNumber("ROTOBENCH_SESSION_SEED", GetParam());
    const int steps = static_cast<int>(EnvironmentNumber("ROTOBENCH_SESSION_STEPS", 120));
    std::vector<std::string> lines;
    std::string failure;
    EXPECT_TRUE(RunSeed(seed, steps, lines, failure))
        << "seed " << seed << ": " << failure << "\nafter these actions (keep them as a regression case):\n"
        << Listing(lines);
    const TReached& reached = Reached();
    std::cout << "seed " << seed << ": " << lines.size() << " actions; the board took " << reached.SetSpeeds
              << " set-speeds, " << reached.Stops << " stops, " << reached.Downloads << " downloads; connected after "
              << reached.ConnectedSteps << " of them; " << reached.PatternsRun << " patterns ran, "
              << reached.PortReturns << " lost ports returned\n";
    if (std::getenv("ROTOBENCH_SESSION_TRACE"))
        std::cout << Listing(lines);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomSessions, ::testing::Values(1u, 2u, 3u));

// The pattern and port-loss actions in one scripted session, so that they are run whatever
// the seeds draw: a pattern stopped, a refused one, and a Stop pressed as the port goes away,
// owed to the board's return.
TEST_F(RandomSessionTest, PatternAndPortLossActionsHoldEveryInvariant)
{
    std::string failure;
    EXPECT_TRUE(Replay({"start brushless-5-r2 200", "pattern ramp.rbp 400", "patternstop - 100", "pattern fast.rbp 20",
                        "run 1500 100", "stop - 0", "portloss 0.3 1500"},
                       failure))
        << failure;
    EXPECT_EQ(Reached().PatternsRun, 1);
    EXPECT_EQ(Reached().PortReturns, 1);
    const std::vector<std::string> requests = BoardRequests();
    const auto lastMotorCommand = std::find_if(requests.rbegin(), requests.rend(), [](const std::string& line) {
        return line.ends_with(" stop") || line.find(" set-speed ") != std::string::npos;
    });
    ASSERT_NE(lastMotorCommand, requests.rend());
    EXPECT_TRUE(lastMotorCommand->ends_with(" stop"))
        << "the owed Stop reached the returned board: " << *lastMotorCommand;
}

// A session's program reaches no board but the session's own. A board that goes frees its
// pseudo-terminal, and the next one opened, by any process, gets the same name: a program left
// set to that name would talk to another test's board, whose log would then hold requests no
// operator of its session made ("set-speed N that the operator never asked for" in sessions
// run side by side).
TEST_F(RandomSessionTest, ReachesNoBoardButItsOwn)
{
    std::string failure;
    ASSERT_TRUE(Replay({"start brushless-5 200"}, failure)) << failure;
    ASSERT_TRUE(Inside(Main().Session).Data.Connected);
    char line[PATH_MAX];
    ASSERT_NE(realpath(Inside(Main().Session).Data.ComPortName.c_str(), line), nullptr);
    ASSERT_TRUE(Replay({"hangup - 0"}, failure)) << failure;
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }, 3000));

    // Another board takes the freed line; its number comes back once the kernel has let it go.
    const QString otherLog = folder.filePath("other-board.log");
    std::unique_ptr<TBoardProcess> other;
    for (int attempt = 0; attempt < 100 && !other; ++attempt) {
        other = std::make_unique<TBoardProcess>(std::vector<std::string>{"--log", otherLog.toStdString()});
        if (other->FirstLine() != line) {
            other.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!other)
        GTEST_SKIP() << "another process holds the freed line " << line;

    ASSERT_TRUE(Replay({"connect - 300", "run 1500 100"}, failure)) << failure;
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
    EXPECT_EQ(ReadFile("other-board.log"), "") << "the session's program talked to another board";
}

// Sessions that found faults once, each replayed as it was found.
struct TRegression {
    const char* Fault;
    std::vector<std::string> Lines;
};

void PrintTo(const TRegression& regression, std::ostream* out) { *out << regression.Fault; }

class RegressionSessions : public RandomSessionTest, public ::testing::WithParamInterface<TRegression> {};

TEST_P(RegressionSessions, HoldEveryInvariant)
{
    std::string failure;
    EXPECT_TRUE(Replay(GetParam().Lines, failure)) << GetParam().Fault << ": " << failure;
}

INSTANTIATE_TEST_SUITE_P(
    FoundFaults, RegressionSessions,
    ::testing::Values(
        // The second configuration's setup window stayed open beside the first one's after a disconnect.
        TRegression{"two setup windows after a disconnect",
                    {"start brush-5 200", "abort - 300", "setup - 20", "connect - 300"}},
        // A failed-poll limit of 255 was never passed: a silent board kept the program connected.
        TRegression{"a silent board traps the program", {"start brushless-255 200", "silence 60000 20"}},
        // Values loaded from a file were downloaded without their ranges checked.
        TRegression{"the zero block",
                    {"start brushless-5 200", "save saved.rbs 20", "load zeros.rbs 20", "download - 300"}}),
    [](const ::testing::TestParamInfo<TRegression>& info) { return "Case" + std::to_string(info.index); });

// The Stop check itself, on sessions built to the moment that matters.
class StopCheck : public RandomSessionTest {
protected:
    void StartRunning()
    {
        std::string failure;
        ASSERT_TRUE(Replay({"start brushless-5 200", "run 1500 100"}, failure)) << failure;
        ASSERT_TRUE(Inside(Main().Session).Data.MotorMayBeRunning);
    }

    size_t StopsLogged() const
    {
        const std::vector<std::string> requests = BoardRequests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const std::string& line) { return line.ends_with(" stop"); });
    }
};

// A Stop pressed while the board has taken a stop whose acknowledge has not been read yet: the
// stop under way carries it, for the motor stopped after its last speed and nothing can be sent
// before that acknowledge. Slow runs (sanitizers) met this moment often enough.
TEST_F(StopCheck, TakesTheStopUnderWayForAStopPressedMeanwhile)
{
    StartRunning();
    const size_t before = StopsLogged();
    Main().Controls().StopVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Stop; }));
    // This tick sends the stop; its acknowledge is read at the start of the next one.
    Tick();
    for (int waited = 0; waited < 2000 && StopsLogged() == before; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(StopsLogged(), before + 1);
    ASSERT_EQ(Inside(Main().Session).Data.SequencerState, Action::Stop);

    std::string failure;
    EXPECT_TRUE(Replay({"stop - 50"}, failure)) << failure;
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    EXPECT_EQ(StopsLogged(), before + 1) << "the stop under way served; none other was needed";
}

TEST_F(StopCheck, ReportsAStopThatTheProgramDropped)
{
    StartRunning();
    std::string failure;
    ASSERT_TRUE(Replay({"stop - 0"}, failure)) << failure;
    // What a faulty program would do: the request forgotten before it went out.
    Inside(Main().Session).Data.StopRequested = false;
    Inside(Main().Session).Data.RequestedAction = Action::Idle;
    EXPECT_FALSE(Replay({"connect - 50"}, failure));
    EXPECT_NE(failure.find("a Stop never reached the board and the window did not say so"), std::string::npos)
        << failure;
}

} // namespace
