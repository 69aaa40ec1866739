// Speed patterns through the real windows against the simulated board program: the script's
// pattern commands, what the board takes, the History marks, the telemetry, and the main
// window's controls while a pattern runs.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "history/History.h"
#include "link/Protocol.h"
#include "mainwindow/Script.h"
#include "mainwindow/UnattendedRun.h"
#include "pattern/PatternWindow.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

const char* const BenchPattern = "[Pattern]\nRepeat=2*P1\n\n[P1]\nStart Speed=600\nEnd Speed=1200\n"
                                 "Acceleration Time=1.0\nDeceleration Time=1.0\nRun Time=2.0\nIdle Time=0.5\n"
                                 "Direction=Clockwise\n";

struct TLogged {
    long AtMs = 0;
    std::string Command; // "speed", "stop", "direction"
    int Rpm = 0;
};

class MainPatternTest : public MainWindowTest {
protected:
    void StartBoardWithLog(std::vector<std::string> options = {})
    {
        logPath = folder.filePath("board.log").toStdString();
        options.insert(options.end(), {"--log", logPath});
        StartBoard(options);
        WriteFile("bench.rbp", BenchPattern);
        Start();
    }

    bool RunScript(const std::string& script)
    {
        std::string error;
        const std::vector<TScriptCommand> commands = ParseScript(script, error);
        EXPECT_TRUE(error.empty()) << error;
        // One runner follows the window's commands at a time: the last one lets go of them first.
        runner.reset();
        runner = std::make_unique<TScriptRunner>(*windows, commands, out, err);
        runner->Start();
        return TickUntil([this] { return runner->Finished(); }, 60000);
    }

    // The motor commands among the requests the board logged ("1520 set-speed DC 05 19"),
    // and with withPolls its status requests too ("status").
    std::vector<TLogged> BoardLog(bool withPolls = false) const
    {
        std::vector<TLogged> logged;
        std::ifstream log(logPath);
        const std::regex format(R"((\d+) ([a-z-]+\d*)((?: [0-9A-F]{2})*))");
        for (std::string line; std::getline(log, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, format)) << line;
            const std::string name = match[2];
            std::istringstream bytes(match[3]);
            std::vector<int> data;
            for (int byte = 0; bytes >> std::hex >> byte;)
                data.push_back(byte);
            if (name == "set-speed" && data.size() >= 2)
                logged.push_back({std::stol(match[1]), "speed", data[0] | data[1] << 8});
            else if (name == "stop" || name == "direction" || (withPolls && name == "status"))
                logged.push_back({std::stol(match[1]), name, 0});
        }
        return logged;
    }

    std::string logPath;
    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<TScriptRunner> runner;
};

TEST_F(MainPatternTest, ScriptRunsTheBenchPatternToItsEnd)
{
    StartBoardWithLog();
    std::ostringstream telemetry;
    PrintTelemetry(Main(), telemetry);
    ASSERT_TRUE(RunScript("connect; download; pattern run bench.rbp; quit"));
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_NE(out.str().find("> pattern run bench.rbp\n  running bench.rbp: 1 of 2 * P1   Running"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("  the pattern has completed\n"), std::string::npos) << out.str();

    // The board: stepped ramps within 600..1200 RPM, a stop in each idle time, no direction.
    const std::vector<TLogged> logged = BoardLog();
    ASSERT_FALSE(logged.empty());
    int stops = 0;
    int steps = 0;
    for (size_t i = 0; i < logged.size(); ++i) {
        if (logged[i].Command == "stop") {
            ++stops;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(logged[i - 1].Rpm, 600) << "the stop follows the ramp back";
            continue;
        }
        EXPECT_EQ(logged[i].Command, "speed");
        EXPECT_GE(logged[i].Rpm, 600);
        EXPECT_LE(logged[i].Rpm, 1200);
        steps += logged[i].Rpm != 600 && logged[i].Rpm != 1200;
    }
    EXPECT_EQ(stops, 2);
    EXPECT_GE(steps, 2 * 2 * 5) << "each ramp in steps";
    EXPECT_EQ(logged.back().Command, "stop");
    // 2 * 4.5 s, less the last idle time after the last stop; the machine may be slow.
    EXPECT_GE(logged.back().AtMs - logged.front().AtMs, 8000);

    // The History window marks each profile start; the telemetry tells the position.
    std::vector<std::string> commandMarks;
    const TTrendBuffer& trend = windows->frmHistory->History().Buffer();
    for (std::size_t i = 0; i < trend.MarkerCount(); ++i)
        if (trend.MarkerAt(i).Kind == TMarkerKind::Command)
            commandMarks.push_back(trend.MarkerAt(i).Text);
    EXPECT_EQ(commandMarks, (std::vector<std::string>{"download", "1/2*P1", "2/2*P1"}));
    EXPECT_NE(telemetry.str().find(" pattern=1/2*P1:run\n"), std::string::npos);
    EXPECT_NE(telemetry.str().find(" pattern=2/2*P1:"), std::string::npos);

    // Afterwards: stopped, the operator's controls back, the window says so.
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().SpeedEdit->isEnabled());
    EXPECT_EQ(windows->frmRepeat->Label56->text(), "Completed");
    EXPECT_EQ(windows->frmRepeat->RunStopButton->text(), "Run Pattern");
}

TEST_F(MainPatternTest, AFaultEndsThePatternAndTheScriptFailsWithTheReason)
{
    StartBoardWithLog({"--fault-at", "3:0x02"});
    ASSERT_TRUE(RunScript("connect; download; pattern run bench.rbp; quit"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_NE(err.str().find("\"pattern run bench.rbp\" failed: the pattern ended early: the board reported a fault "
                             "(fault bits 0x02)"),
              std::string::npos)
        << err.str();
    const std::vector<TLogged> logged = BoardLog();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().Command, "stop");
}

// A long ramp leaves room for the status polls: the board is asked for its status between
// any two set-speeds, and the first reply that carries the fault raised at 4 s is followed by
// the stop and no other set-speed.
TEST_F(MainPatternTest, APollComesBetweenTwoStepsAndNoSpeedFollowsTheFaultedReply)
{
    StartBoardWithLog({"--fault-at", "4:0x02"});
    WriteFile("ramp.rbp", "[Pattern]\nRepeat=1*P1\n[P1]\nStart Speed=500\nEnd Speed=3000\n"
                          "Acceleration Time=10.0\nDeceleration Time=1.0\nRun Time=1.0\nIdle Time=0.5\n"
                          "Direction=Clockwise\n");
    ASSERT_TRUE(RunScript("connect; download; pattern run ramp.rbp; quit"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_NE(err.str().find("the board reported a fault (fault bits 0x02)"), std::string::npos) << err.str();

    const std::vector<TLogged> logged = BoardLog(true);
    // The program stops the motor on the tick that shows it the fault: the request before the
    // stop is the status request whose reply carried it, taken at 4000 ms or later.
    const auto stop =
        std::find_if(logged.begin(), logged.end(), [](const TLogged& entry) { return entry.Command == "stop"; });
    ASSERT_NE(stop, logged.end()) << "the motor is stopped after the fault";
    ASSERT_NE(stop, logged.begin());
    EXPECT_EQ((stop - 1)->Command, "status");
    EXPECT_GE((stop - 1)->AtMs, 4000);
    // The board raises the fault in steps of its motor model, which may lag its log's clock
    // while the machine is busy: a status request logged ten steps later surely got it.
    const auto faulted = std::find_if(logged.begin(), logged.end(), [](const TLogged& entry) {
        return entry.Command == "status" && entry.AtMs >= 4000 + 100;
    });
    const long faultedMs = faulted == logged.end() ? -1 : faulted->AtMs;
    int speedsBefore = 0;
    const TLogged* lastSpeed = nullptr;
    bool pollSince = true;
    for (auto entry = logged.begin(); entry != logged.end(); ++entry) {
        if (entry->Command == "status") {
            pollSince = true;
            continue;
        }
        if (entry->Command != "speed")
            continue;
        EXPECT_TRUE(entry < faulted) << "a set-speed at " << entry->AtMs << " ms after the faulted reply to "
                                     << faultedMs << " ms";
        EXPECT_TRUE(pollSince) << "no status request between the set-speeds at " << (lastSpeed ? lastSpeed->AtMs : 0)
                               << " and " << entry->AtMs << " ms";
        ++speedsBefore;
        lastSpeed = &*entry;
        pollSince = false;
    }
    EXPECT_GE(speedsBefore, 2) << "the ramp was under way when the fault came";
}

TEST_F(MainPatternTest, OperatorControlsAreLockedWhileAPatternRunsAndStopEndsIt)
{
    StartBoardWithLog();
    ASSERT_TRUE(RunScript("connect; download"));
    ASSERT_EQ(runner->ExitCode(), 0) << err.str();
    TfrmRepeat& pattern = *windows->frmRepeat;
    Main().Controls().PatternVrPowerButton->click();
    ASSERT_EQ(pattern.LoadPattern("bench.rbp"), "");
    pattern.RunStopButton->click();
    ASSERT_EQ(pattern.RunRefusal(), "");
    ASSERT_TRUE(TickUntil([this] { return Main().Session.Pattern.Position().Phase == TPatternPhase::Run; }, 3000));

    EXPECT_FALSE(Main().Controls().SpeedEdit->isEnabled());
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    // An entry that reaches the handler all the same sends nothing.
    Main().Controls().SpeedEdit->setText("3000");
    emit Main().Controls().SpeedEdit->keyPressed(Qt::Key_Return);
    // The set-point stays the pattern's, wherever its ramp has got to.
    EXPECT_LE(Inside(Main().Session).Data.SpeedSetpoint, 1200);

    // The main window's Stop, enabled also while the motor idles between two profiles.
    ASSERT_TRUE(Main().Controls().StopVrHyperButton->isEnabled());
    Main().Controls().StopVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return !Main().Session.Pattern.Active(); }, 3000));
    EXPECT_EQ(Main().Session.Pattern.Ending().Kind, TPatternEnd::StopRequested);
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    EXPECT_TRUE(Main().Controls().SpeedEdit->isEnabled());
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
    for (const TLogged& logged : BoardLog())
        EXPECT_TRUE(logged.Command == "stop" || (logged.Rpm >= 600 && logged.Rpm <= 1200)) << logged.Rpm;
    EXPECT_EQ(BoardLog().back().Command, "stop");
}

TEST_F(MainPatternTest, ClosingThePatternWindowEndsThePatternAndStopsTheMotor)
{
    StartBoardWithLog();
    ASSERT_TRUE(RunScript("connect; download"));
    TfrmRepeat& pattern = *windows->frmRepeat;
    Main().Controls().PatternVrPowerButton->click();
    ASSERT_EQ(pattern.LoadPattern("bench.rbp"), "");
    pattern.RunStopButton->click();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.MotorMayBeRunning; }, 3000));
    pattern.close();
    ASSERT_TRUE(TickUntil([this] { return !Main().Session.Pattern.Active(); }, 3000));
    EXPECT_EQ(Main().Session.Pattern.Ending().Kind, TPatternEnd::Closed);
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    EXPECT_FALSE(Main().Controls().PatternVrPowerButton->isActive());
}

TEST_F(MainPatternTest, SpeedsBeyondTheSetupsLimitAreRefusedNamingProfileAndEntry)
{
    StartBoardWithLog();
    WriteFile("fast.rbp", QString(BenchPattern).replace("End Speed=1200", "End Speed=9999"));
    ASSERT_TRUE(RunScript("connect; download; pattern run fast.rbp"));
    EXPECT_EQ(runner->ExitCode(), 1);
    EXPECT_NE(err.str().find("the pattern was not started: P1 \"End Speed\": 9999 RPM is above the motor speed range"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("P1 \"End Speed\": 9999 RPM is above the speed limit"), std::string::npos) << err.str();
    EXPECT_TRUE(BoardLog().empty()) << "nothing reached the board";
}

TEST_F(MainPatternTest, ScriptStartsAPatternGoesOnAndStopsIt)
{
    StartBoardWithLog();
    ASSERT_TRUE(RunScript("connect; download; pattern start bench.rbp; wait 1.5; pattern stop; quit"));
    EXPECT_EQ(runner->ExitCode(), 0) << err.str();
    EXPECT_NE(out.str().find("> pattern start bench.rbp\n  running bench.rbp: 1 of 2 * P1   Running"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("> pattern stop\n  the pattern has ended: Stop was requested\n"), std::string::npos)
        << out.str();
    EXPECT_EQ(Main().Session.Pattern.Ending().Kind, TPatternEnd::StopRequested);
    EXPECT_EQ(BoardLog().back().Command, "stop");
}

TEST(ScriptPatternCommands, ParseWithTheirFileAndTellWhatIsWrong)
{
    std::string error;
    const std::vector<TScriptCommand> commands =
        ParseScript("pattern run my bench.rbp; pattern stop; Pattern START  b.rbp ", error);
    ASSERT_EQ(commands.size(), 3u) << error;
    EXPECT_EQ(commands[0].Verb, TScriptVerb::PatternRun);
    EXPECT_EQ(commands[0].File, "my bench.rbp");
    EXPECT_EQ(commands[1].Verb, TScriptVerb::PatternStop);
    EXPECT_EQ(commands[2].Verb, TScriptVerb::PatternStart);
    EXPECT_EQ(commands[2].File, "b.rbp");
    for (const char* bad : {"pattern run", "pattern start", "pattern stop now", "pattern go"}) {
        EXPECT_TRUE(ParseScript(bad, error).empty()) << bad;
        EXPECT_NE(error.find("pattern"), std::string::npos) << error;
    }
}

} // namespace
