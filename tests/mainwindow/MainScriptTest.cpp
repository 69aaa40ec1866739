// Scripted sessions through the real windows against the simulated board, and the
// telemetry lines they print.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "mainwindow/Script.h"
#include "mainwindow/UnattendedRun.h"
#include "pattern/PatternWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/HyperButton.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace {

class MainScriptTest : public MainWindowTest {
protected:
    // Runs script against the started windows until it ends; false if it never did.
    bool RunScript(const std::string& script)
    {
        std::string error;
        // ParseScript reports problems through error: a parse error fails the test, but whatever
        // commands came back still run, so one bad script cannot hang the fixture.
        const std::vector<TScriptCommand> commands = ParseScript(script, error);
        EXPECT_TRUE(error.empty()) << error;
        // One runner follows the window's commands at a time: the last one lets go of them first.
        runner.reset();
        // out and err belong to the fixture and are never cleared, so a test that calls RunScript
        // twice checks output gathered across both scripts.
        runner = std::make_unique<TScriptRunner>(*windows, commands, out, err);
        // The second argument records whether the script itself ended the program, which lets a
        // test tell a script that quit from one that only ran out of commands.
        runner->OnFinished = [this](int, bool end) { endedProgram = end; };
        runner->Start();
        // Waits up to 60000 fixture ticks for the runner; false means it had still not finished.
        return TickUntil([this] { return runner->Finished(); }, 60000);
    }

    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<TScriptRunner> runner;
    bool endedProgram = false;
};

// Splits text at newlines with getline, so a trailing newline adds no empty entry: "a\nb\n" gives
// two lines, matching the number of printed telemetry lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(MainScriptTest, SessionDownloadsRunsAndStopsTheMotor)
{
    StartBoard();
    Start();
    std::ostringstream telemetry;
    // Attached before the script runs, so every telemetry line of the session lands in telemetry
    // and each one must match the fixed format below.
    PrintTelemetry(Main(), telemetry);
    ASSERT_TRUE(RunScript("connect; download; run 1500; wait 1; stop; quit"));
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_TRUE(endedProgram);
    EXPECT_TRUE(err.str().empty()) << err.str();
    // out echoes each command as "> command", followed by its indented result line.
    EXPECT_NE(out.str().find("> run 1500\n  running at 1500 RPM\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("> stop\n  stopped\n"), std::string::npos) << out.str();
    // Run being enabled again shows the window went back to its stopped state.
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled()) << "stop mode at the end";

    // Group 1 captures the elapsed time and group 2 the speed; currents carry one decimal and the
    // fault code two upper-case hex digits.
    const std::regex format(
        R"(t=(\d+)ms speed=(-?\d+)rpm R=-?\d+\.\dA Y=-?\d+\.\dA B=-?\d+\.\dA temp=-?\d+C dir=[FR] fault=0x[0-9A-F]{2})");
    int fastest = 0;
    for (const std::string& line : Lines(telemetry.str())) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, format)) << line;
        fastest = std::max(fastest, std::stoi(match[2]));
    }
    // The fastest reported speed must land within 1400 to 1550 for the 1500 RPM request.
    EXPECT_GE(fastest, 1400);
    EXPECT_LE(fastest, 1550);
}

TEST_F(MainScriptTest, SilentBoardFailsTheConnectWithTheProgramsText)
{
    StartBoard({"--silent"});
    Start();
    // The silent board lets connect fail: the runner exits with 1, reports the 1-based index and
    // the window's own text on err, skips the rest and still ends the program.
    ASSERT_TRUE(RunScript("connect; run 1500; quit"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_EQ(runner->FailureText(), "No Response");
    EXPECT_EQ(err.str(), "rotobench: script command 1 \"connect\" failed: No Response\n");
    EXPECT_EQ(out.str().find("> run"), std::string::npos) << "nothing runs after a failure";
    EXPECT_TRUE(endedProgram);
}

TEST_F(MainScriptTest, RunIsRefusedWhileTheBoardHoldsAnotherSetup)
{
    StartBoard();
    Start();
    ASSERT_TRUE(RunScript("connect; run 1500"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_NE(runner->FailureText().find("download it first"), std::string::npos) << runner->FailureText();
    // RequestedAction staying Idle shows the run was refused in the window before anything was
    // queued for the board.
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle) << "nothing was asked of the board";
}

TEST_F(MainScriptTest, DownloadFailureReportsTheStatusBarText)
{
    StartBoard();
    Start();
    ASSERT_TRUE(RunScript("connect"));
    ASSERT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_FALSE(endedProgram) << "without quit the program goes on";
    // Waits for the sequencer to return to Idle after connecting, so the pause below meets only
    // the download.
    TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; });
    // While the board is paused the download goes unanswered, and the runner fails with the text
    // the status bar shows.
    board->Pause();
    ASSERT_TRUE(RunScript("download; quit"));
    board->Resume();
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_EQ(runner->FailureText(), "Download Error. No Response");
}

TEST_F(MainScriptTest, StoredValueOutsideItsRangeFailsTheDownload)
{
    StartBoard();
    // Stores a Motor Speed outside its range in the board profile 13.ini, so the download is
    // refused before anything is sent and SetupValid stays false.
    WriteFile("13.ini", "[Restore]\nMotor Speed=65000\n");
    Start();
    ASSERT_TRUE(RunScript("connect; download; run 100; quit"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_EQ(runner->FailureText(),
              "The setup was not downloaded: \"Motor Speed\" is 65000, outside its range of 100 to 8000.");
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid) << "the board was sent nothing";
}

TEST_F(MainScriptTest, DownloadThatCannotBeStoredEndsTheRunWithTheReason)
{
    StartBoard();
    Start();
    ASSERT_TRUE(RunScript("connect"));
    ASSERT_EQ(runner->ExitCode(), 0) << err.str();
    TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; });
    {
        // TFullDisk is scoped to the download script alone: the board takes the setup, but writing
        // the profile file then fails.
        TFullDisk full;
        ASSERT_TRUE(RunScript("download; quit"));
    }
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_EQ(runner->FailureText(), "Setup downloaded to the board, but not stored in the board profile: "
                                     "Unable to write to " +
                                         Main().Session.BoardProfilePath());
    EXPECT_TRUE(endedProgram);
}

TEST_F(MainScriptTest, CommandsThatFindNothingToDoSucceed)
{
    StartBoard();
    // The checksum in the profile makes the board's factory setup count as known, so no download
    // is demanded first.
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=-1337\n");
    Start();
    // Every command here is repeated or has nothing to do: a second connect, stop while stopped,
    // closing a closed setup window, disconnecting twice. All must succeed.
    ASSERT_TRUE(RunScript("connect; connect; stop; setup close; setup close; pattern open; disconnect; disconnect"));
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_NE(out.str().find("> stop\n  already stopped\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("> disconnect\n  not connected\n"), std::string::npos) << out.str();
    EXPECT_FALSE(Main().ActiveSetupWindow()->isVisible());
    EXPECT_TRUE(windows->frmRepeat->isVisible());
}

TEST_F(MainScriptTest, TelemetryPrintsALinePerStatusReplyAndAfterADisconnectOnlyChanges)
{
    StartBoard();
    Start();
    std::ostringstream telemetry;
    PrintTelemetry(Main(), telemetry);
    auto lines = [&telemetry] { return static_cast<long>(Lines(telemetry.str()).size()); };
    ASSERT_TRUE(RunScript("connect"));
    // Twenty ticks let the connection settle before the baseline counts are taken.
    Tick(20);
    const long linesConnected = lines();
    const uint64_t repliesConnected = Main().Session.StatusReplies();
    Tick(300);
    EXPECT_GE(Main().Session.StatusReplies() - repliesConnected, 10u);
    // Each status reply prints one line; the tolerance of 1 allows for a reply that arrives
    // between the two counts being read.
    EXPECT_NEAR(lines() - linesConnected, static_cast<long>(Main().Session.StatusReplies() - repliesConnected), 1);

    ASSERT_TRUE(RunScript("disconnect"));
    Tick(20);
    const long linesDisconnected = lines();
    Tick(200);
    // After the disconnect the displayed values no longer change, so no line may be added.
    EXPECT_EQ(lines(), linesDisconnected) << "the display refreshes unchanged values: nothing new to print";
}

TEST(TelemetryLineTest, FieldsInTheirFixedForm)
{
    TTelemetrySample sample;
    sample.ElapsedMs = 1234;
    // Speed 1500, temperature 31, and currents 25, 24 and 26 in tenths of an amp print as 2.5A,
    // 2.4A and 2.6A; true prints dir=F.
    sample.Values = {1500, 31, 25, 24, 26, true, 0x00};
    EXPECT_EQ(TelemetryLine(sample), "t=1234ms speed=1500rpm R=2.5A Y=2.4A B=2.6A temp=31C dir=F fault=0x00");
    sample.Values = {-20, -5, 0, -3, 107, false, 0x8A};
    sample.ElapsedMs = 0;
    // -3 prints as -0.3A and 107 as 10.7A; false prints dir=R, and fault 0x8A keeps upper-case
    // hex.
    EXPECT_EQ(TelemetryLine(sample), "t=0ms speed=-20rpm R=0.0A Y=-0.3A B=10.7A temp=-5C dir=R fault=0x8A");
    // A pattern position is appended as " pattern=…" only once it is set.
    sample.PatternPosition = "3/20*P2:dec.";
    EXPECT_EQ(TelemetryLine(sample),
              "t=0ms speed=-20rpm R=0.0A Y=-0.3A B=10.7A temp=-5C dir=R fault=0x8A pattern=3/20*P2:dec.");
}

} // namespace
