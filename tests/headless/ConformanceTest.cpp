// One table of scenarios, each run through the window (by --script), --json and the session
// alone against the simulated board with its request log: each front end must give the same
// requests at the board (status polls and times left out) and the same outcome per command.
#include "config/AppSettings.h"
#include "config/BoardProfile.h"
#include "headless/JsonProtocol.h"
#include "link/Serial.h"
#include "session/BoardSession.h"
#include "setup/SetupDocument.h"
#include "support/BoardProcess.h"
#include "support/ProgramRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The steps a scenario is made of, each one command of every front end. BoardGone is no
// command: the board ends there (its line closes), and the front end sees it go.
// ShowsSpeed is no command either: the speed the front end shows once the motor has reached
// 1500 RPM, as "shows 1500" (the nearest hundred); a row's last step.
// PortReturns is no command: the board's line closes and opens again (its own timing), and
// the front end waits until it is connected once more.
enum class TStep {
    Connect,
    Download,
    Run1500,
    Speed1800,
    Reverse,
    Stop,
    RunThenStopAtOnce,
    BoardGone,
    ShowsSpeed,
    PortReturns,
    EditSpeeds, // the remembered setup's "Motor Speed" set to 8000, not downloaded
    Run99999
};

// What a front end shows of the motor's speed, to the nearest hundred.
std::string Shows(int rpm) { return "shows " + std::to_string((rpm + 50) / 100 * 100); }
// Near enough to 1500 RPM to say the motor got there.
bool AtSpeed(int rpm) { return rpm >= 1450 && rpm <= 1550; }

// A file the front end writes can grow no larger than this: to the program the disk is full.
constexpr rlim_t kFullDiskBytes = 256;

struct TRow {
    const char* name;
    std::vector<std::string> boardOptions;
    std::string settings; // more of Rotobench.ini
    std::string profile;  // the board's profile (00.ini, the settings naming no board) before the first start
    std::vector<TStep> steps;
    std::vector<std::string> outcomes; // per command: "done", "failed" or "cancelled"
    bool scriptable = true;            // --script has a command for every step
    const char* skipped = nullptr;     // why the row cannot be made here
    // The end (quit, the script's end, the session's Finish) when every step was taken:
    // "done", or "failed" when a motor may still run. Empty: a step fails first.
    std::string end = "done";
    bool fullDisk = false; // the settings and the default profile exist; nothing more can be written
    // A request every front end must have sent (as the board logs it, without its time).
    std::string mustSend = "";
};

void PrintTo(const TRow& row, std::ostream* out) { *out << row.name; }

// What a front end did with a row: the outcome of each command and the board's requests.
struct TRun {
    std::vector<std::string> Outcomes;
    std::string End;
    std::vector<std::string> Requests;
};

// The board's log without the status polls and the times.
std::vector<std::string> BoardRequests(const QString& logPath)
{
    std::vector<std::string> requests;
    std::ifstream log(logPath.toStdString());
    std::string line;
    while (std::getline(log, line)) {
        const std::string request = line.substr(line.find(' ') + 1);
        if (request.rfind("status", 0) != 0)
            requests.push_back(request);
    }
    return requests;
}

std::string OutcomeWord(const TCommandOutcome& outcome)
{
    switch (outcome.End) {
    case CommandEnd::Done: return "done";
    case CommandEnd::Cancelled: return "cancelled";
    case CommandEnd::Failed: break;
    }
    return "failed";
}

class Conformance : public ::testing::TestWithParam<TRow> {
protected:
    // A fresh folder and board for one front end's run of the row.
    void StartBoard(const TRow& row)
    {
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        std::vector<std::string> options = row.boardOptions;
        options.insert(options.end(), {"--state", folder->filePath("board.state").toStdString(), "--log",
                                       folder->filePath("board.log").toStdString()});
        board = std::make_unique<TBoardProcess>(BehindOwnName(options));
        device = board->FirstLine();
        ASSERT_FALSE(device.empty());
        QFile settings(folder->filePath("Rotobench.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(("[System]\nCom Port=" + device + "\nAuto Connect=0\n" + row.settings).c_str());
        settings.close();
        if (!row.profile.empty()) {
            QFile profile(folder->filePath("00.ini"));
            ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
            profile.write(row.profile.c_str());
        }
        if (row.fullDisk) {
            // What every start reads is there in full, so that only the connect's first write
            // to the board's own profile meets the full disk.
            ReadSystemSettings(folder->filePath("Rotobench.ini").toStdString());
            ReadBoardDescription(folder->path().toStdString(), 0, 0, {});
        }
    }

    // In the front end's process: the disk is full for it alone, not for the board.
    static std::function<void()> InChild(const TRow& row)
    {
        if (!row.fullDisk)
            return {};
        return [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{kFullDiskBytes, kFullDiskBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        };
    }

    // The board ends and its log is whole; the front end sees the line close.
    void EndBoard() { board.reset(); }

    TRun Finish()
    {
        EndBoard();
        TRun run;
        run.Requests = BoardRequests(folder->filePath("board.log"));
        return run;
    }

    TRun ThroughJson(const TRow& row)
    {
        StartBoard(row);
        std::vector<std::string> outcomes;
        std::string end;
        {
            TProgramRun program({"--json"}, folder->path(), false, RotobenchProgram, InChild(row));
            int id = 0;
            const auto reply = [&](int wanted) {
                for (int lines = 0; lines < 2000; ++lines) {
                    const std::string line = program.NextLine(20000);
                    if (line.empty())
                        return std::string("failed");
                    const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
                    if (!message.contains("ok") || message.value("id").toInt() != wanted)
                        continue;
                    if (message.value("ok").toBool())
                        return std::string("done");
                    return message.value("error").toString().contains("a stop came first") ? std::string("cancelled")
                                                                                           : std::string("failed");
                }
                return std::string("failed");
            };
            const auto command = [&](const std::string& fields) {
                program.Send("{\"id\": " + std::to_string(++id) + ", " + fields + "}");
                outcomes.push_back(reply(id));
            };
            for (const TStep step : row.steps) {
                switch (step) {
                case TStep::Connect: command(R"("cmd": "connect")"); break;
                case TStep::Download: command(R"("cmd": "download")"); break;
                case TStep::Run1500: command(R"("cmd": "run", "rpm": 1500)"); break;
                case TStep::Run99999: command(R"("cmd": "run", "rpm": 99999)"); break;
                case TStep::EditSpeeds: command(R"("cmd": "setup_set", "values": {"Motor Speed": 8000})"); break;
                case TStep::Speed1800: command(R"("cmd": "speed", "rpm": 1800)"); break;
                case TStep::Reverse: command(R"("cmd": "direction", "to": "reverse")"); break;
                case TStep::Stop: command(R"("cmd": "stop")"); break;
                case TStep::RunThenStopAtOnce: {
                    // One write: both lines are taken before the next tick.
                    const int run = ++id, stop = ++id;
                    program.Send("{\"id\": " + std::to_string(run) + R"(, "cmd": "run", "rpm": 1500})" + "\n" +
                                 "{\"id\": " + std::to_string(stop) + R"(, "cmd": "stop"})");
                    outcomes.push_back(reply(run));
                    outcomes.push_back(reply(stop));
                    break;
                }
                case TStep::ShowsSpeed: {
                    int rpm = -1;
                    for (int i = 0; i < 40 && !AtSpeed(rpm); ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(250));
                        program.Send("{\"id\": " + std::to_string(++id) + R"(, "cmd": "status"})");
                        for (int lines = 0; lines < 2000; ++lines) {
                            const QJsonObject message =
                                QJsonDocument::fromJson(QByteArray::fromStdString(program.NextLine(20000))).object();
                            if (message.isEmpty())
                                break;
                            if (message.value("id").toInt() == id) {
                                rpm = message.value("speed_rpm").toInt(-1);
                                break;
                            }
                        }
                    }
                    outcomes.push_back(Shows(rpm));
                    break;
                }
                case TStep::PortReturns:
                    for (int lines = 0; lines < 2000; ++lines) {
                        const QJsonObject message =
                            QJsonDocument::fromJson(QByteArray::fromStdString(program.NextLine(20000))).object();
                        if (message.isEmpty() ||
                            (message.value("event") == "connection" && message.value("connected").toBool()))
                            break;
                    }
                    break;
                case TStep::BoardGone:
                    EndBoard();
                    for (int lines = 0; lines < 2000; ++lines) {
                        const QJsonObject message =
                            QJsonDocument::fromJson(QByteArray::fromStdString(program.NextLine(20000))).object();
                        if (message.isEmpty() ||
                            (message.value("event") == "connection" && !message.value("connected").toBool()))
                            break;
                    }
                    break;
                }
            }
            program.Send(R"({"id": 999, "cmd": "quit"})");
            end = reply(999);
            program.Wait();
        }
        TRun run = Finish();
        run.Outcomes = outcomes;
        if (AllDone(outcomes, row))
            run.End = end;
        return run;
    }

    TRun ThroughScript(const TRow& row)
    {
        StartBoard(row);
        std::string script;
        for (const TStep step : row.steps) {
            switch (step) {
            case TStep::Connect: script += "connect; "; break;
            case TStep::Download: script += "download; "; break;
            case TStep::Run1500: script += "run 1500; "; break;
            case TStep::Speed1800: script += "run 1800; "; break; // running: the speed box and Enter
            case TStep::Reverse: script += "direction; "; break;
            case TStep::Stop: script += "stop; "; break;
            case TStep::RunThenStopAtOnce: break;
            case TStep::BoardGone: script += "wait 5; "; break;    // the board ends during the wait
            case TStep::ShowsSpeed: script += "wait 5; "; break;   // the speed printed last before quit
            case TStep::PortReturns: script += "wait 10; "; break; // past the line's return
            case TStep::Run99999: script += "run 99999; "; break;
            case TStep::EditSpeeds: break; // no script command edits the setup
            }
        }
        script += "quit";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string errors;
        int exitCode = -1;
        int shownRpm = -1;
        {
            TProgramRun program({"--script", script, "--telemetry"}, folder->path(), false, RotobenchProgram,
                                InChild(row));
            bool quitting = false;
            for (std::string line = program.NextLine(30000); !line.empty(); line = program.NextLine(30000)) {
                if (line.rfind("> wait", 0) == 0 && row.steps.back() == TStep::BoardGone)
                    EndBoard();
                quitting = quitting || line.rfind("> quit", 0) == 0;
                if (const size_t at = line.find(" speed="); at != std::string::npos && !quitting)
                    shownRpm = std::atoi(line.c_str() + at + 7);
            }
            exitCode = TProgramRun::ExitCode(program.Wait());
            errors = program.Errors();
        }
        // The script stops at its first failure, which it names by its number.
        std::vector<std::string> outcomes;
        const size_t failed = errors.find("script command ");
        const size_t failedAt =
            failed == std::string::npos ? row.steps.size() + 1 : std::stoul(errors.substr(failed + 15)) - 1;
        for (size_t i = 0; i < row.steps.size() && i <= failedAt; ++i)
            if (row.steps[i] == TStep::ShowsSpeed && i != failedAt)
                outcomes.push_back(Shows(shownRpm));
            else if (row.steps[i] != TStep::BoardGone && row.steps[i] != TStep::PortReturns)
                outcomes.push_back(i == failedAt ? "failed" : "done");
        TRun run = Finish();
        run.Outcomes = outcomes;
        if (AllDone(outcomes, row))
            run.End = exitCode == 0 ? "done" : "failed";
        return run;
    }

    // Every step was taken as the row has it, so that the end is reached the same way.
    static bool AllDone(const std::vector<std::string>& outcomes, const TRow& row)
    {
        return !row.end.empty() && outcomes == row.outcomes;
    }

    TRun ThroughSession(const TRow& row)
    {
        StartBoard(row);
        int argc = 1;
        char name[] = "conformance";
        char* argv[] = {name, nullptr};
        std::unique_ptr<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        std::vector<std::string> outcomes;
        std::string end;
        {
            // The disk is full for the session's own writes here; the board was started before.
            struct TLimit {
                rlimit previous{};
                void (*handler)(int) = nullptr;
                bool set = false;
                explicit TLimit(bool full)
                {
                    if (!full)
                        return;
                    getrlimit(RLIMIT_FSIZE, &previous);
                    handler = std::signal(SIGXFSZ, SIG_IGN);
                    rlimit limit = previous;
                    limit.rlim_cur = kFullDiskBytes;
                    set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
                }
                ~TLimit()
                {
                    if (!set)
                        return;
                    setrlimit(RLIMIT_FSIZE, &previous);
                    std::signal(SIGXFSZ, handler);
                }
            } fullDisk(row.fullDisk);
            CSerial port;
            const auto start = std::chrono::steady_clock::now();
            const auto clock = [start] {
                return static_cast<int64_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
            };
            TQuietView view;
            TBoardSession session(
                port, clock, [&port] { port.Close(); }, view);
            view.Session = &session;
            session.SetAppDirectory(folder->path().toStdString());
            session.LoadSettings();
            session.LoadBoardProfile();
            session.OpenPort = [&port](const std::string& device, int rate) -> std::optional<std::string> {
                if (port.Open(device, rate, 8, 'N', 1.0f))
                    return std::nullopt;
                return port.LastErrorText();
            };
            const auto tick = [&] {
                QCoreApplication::processEvents();
                session.Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            };
            const auto follow = [&](const std::function<TCommandTaken(TCommandDone)>& give) {
                auto told = std::make_shared<std::optional<TCommandOutcome>>();
                const TCommandTaken taken = give([told](const TCommandOutcome& outcome) { *told = outcome; });
                return std::make_pair(taken, told);
            };
            const auto command = [&](const std::function<TCommandTaken(TCommandDone)>& give) {
                auto [taken, told] = follow(give);
                if (!taken.Accepted()) {
                    outcomes.push_back("failed");
                    return;
                }
                for (int i = 0; i < 1500 && !*told; ++i)
                    tick();
                outcomes.push_back(*told ? OutcomeWord(**told) : "failed");
            };
            for (const TStep step : row.steps) {
                switch (step) {
                case TStep::Connect: command([&](TCommandDone d) { return session.Connect(std::move(d)); }); break;
                case TStep::Download: command([&](TCommandDone d) { return session.Download(std::move(d)); }); break;
                case TStep::Run1500: command([&](TCommandDone d) { return session.Run(1500, std::move(d)); }); break;
                case TStep::Run99999: command([&](TCommandDone d) { return session.Run(99999, std::move(d)); }); break;
                case TStep::EditSpeeds:
                    outcomes.push_back(session.Setup().Change({{"Motor Speed", "8000"}}) ? "failed" : "done");
                    break;
                case TStep::Speed1800:
                    command([&](TCommandDone d) { return session.SetSpeed(1800, std::move(d)); });
                    break;
                case TStep::Reverse:
                    command([&](TCommandDone d) { return session.Direction(false, std::move(d)); });
                    break;
                case TStep::Stop: command([&](TCommandDone d) { return session.Stop(std::move(d)); }); break;
                case TStep::RunThenStopAtOnce: {
                    auto [runTaken, run] = follow([&](TCommandDone d) { return session.Run(1500, std::move(d)); });
                    auto [stopTaken, stop] = follow([&](TCommandDone d) { return session.Stop(std::move(d)); });
                    for (int i = 0; i < 1500 && !(*run && *stop); ++i)
                        tick();
                    outcomes.push_back(runTaken.Accepted() && *run ? OutcomeWord(**run) : "failed");
                    outcomes.push_back(stopTaken.Accepted() && *stop ? OutcomeWord(**stop) : "failed");
                    break;
                }
                case TStep::BoardGone:
                    EndBoard();
                    for (int i = 0; i < 1500 && session.Connected(); ++i)
                        tick();
                    break;
                case TStep::PortReturns:
                    for (int i = 0; i < 1500 && !session.AwaitingPort(); ++i)
                        tick();
                    for (int i = 0; i < 1500 && (session.AwaitingPort() || !session.Connected()); ++i)
                        tick();
                    break;
                case TStep::ShowsSpeed:
                    for (int i = 0; i < 1000 && !AtSpeed(session.Readings().SpeedValue); ++i)
                        tick();
                    outcomes.push_back(Shows(session.Readings().SpeedValue));
                    break;
                }
            }
            // The end, as every front end ends.
            auto [taken, ended] = follow([&](TCommandDone d) { return session.Finish(std::move(d)); });
            for (int i = 0; taken.Accepted() && i < 1500 && !*ended; ++i)
                tick();
            end = taken.Accepted() && *ended ? OutcomeWord(**ended) : "failed";
        }
        TRun run = Finish();
        run.Outcomes = outcomes;
        if (AllDone(outcomes, row))
            run.End = end;
        return run;
    }

    // Shows nothing; the session stores what was downloaded.
    class TQuietView : public TSessionView {
    public:
        TBoardSession* Session = nullptr;
        void SetRunModeCtrls() override {}
        void SetStopModeCtrls() override {}
        void ShowStatusDisplay() override {}
        void UpdateStatusBarText() override {}
        void ShowSetupForm(bool) override {}
        void ShowConnectedControls() override {}
        void SetupStored(const std::string&) override {}
        std::string SpeedEditText() const override { return std::to_string(Session->SpeedSetpoint()); }
        void SetSpeedEditText(const std::string&) override {}
        std::string SetupMotorSpeedText() const override { return "0"; }
        void ShowDisconnected() override {}
        void ReopenSetupForm() override {}
        void ConnectionEnded() override {}
        void ShowBoardDescription() override {}
    };

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<TBoardProcess> board;
    std::string device;
};

TEST_P(Conformance, EveryFrontEndGivesTheSameRequestsAndOutcomes)
{
    const TRow& row = GetParam();
    if (row.skipped)
        GTEST_SKIP() << row.skipped;
    std::map<std::string, TRun> runs;
    runs["session"] = ThroughSession(row);
    runs["--json"] = ThroughJson(row);
    if (row.scriptable)
        runs["--script"] = ThroughScript(row);
    // Every row reaches the board: an empty log would make every front end agree.
    EXPECT_FALSE(runs["session"].Requests.empty());
    if (!row.mustSend.empty()) {
        for (const auto& [frontEnd, run] : runs) {
            EXPECT_NE(std::find(run.Requests.begin(), run.Requests.end(), row.mustSend), run.Requests.end())
                << frontEnd << " never sent " << row.mustSend
                << "; it sent: " << ::testing::PrintToString(run.Requests);
        }
    }
    for (const auto& [frontEnd, run] : runs) {
        EXPECT_EQ(run.Outcomes, row.outcomes) << frontEnd;
        EXPECT_EQ(run.End, row.end) << frontEnd << ": the end";
        EXPECT_EQ(run.Requests, runs["session"].Requests) << frontEnd << " differs from the session alone";
    }
}

using enum TStep;

INSTANTIATE_TEST_SUITE_P(
    Rows, Conformance,
    ::testing::Values(TRow{"MotorCommands",
                           {},
                           "",
                           "",
                           {Connect, Download, Run1500, Speed1800, Reverse, Stop},
                           {"done", "done", "done", "done", "done", "done"}},
                      TRow{"StopWhileARunIsPending",
                           {},
                           "",
                           "",
                           {Connect, Download, RunThenStopAtOnce},
                           {"done", "done", "cancelled", "done"},
                           false},
                      TRow{"VerifyMismatch",
                           {"--forget-downloads"},
                           "[Download]\nVerify Download=1\n",
                           "",
                           {Connect, Download},
                           {"done", "failed"},
                           true,
                           nullptr,
                           ""},
                      // The line closes 5 s after the board started, with the motor running, and opens again
                      // a second later: the session waits for it, identifies the board again and sends nothing
                      // that starts the motor; the operator's Stop then reaches it.
                      TRow{"PortLostAndReturned",
                           {"--hangup-after", "5", "--return-after", "1"},
                           "[Port Loss]\nReconnect Seconds=10\n",
                           "",
                           {Connect, Download, Run1500, PortReturns, Stop},
                           {"done", "done", "done", "done"}},
                      // The board's profile remembers a setup with an optical encoder of 500 pulses a turn:
                      // every front end decodes the board's speed by it, windows opened or not.
                      TRow{"EncoderFeedback",
                           {},
                           "",
                           "[Restore]\nFeedback Type None=0\nFeedback Type Optical Encoder=1\nEncoder PPR=500\n",
                           {Connect, Download, Run1500, ShowsSpeed},
                           {"done", "done", "done", "shows 1500"}},
                      // An edit that was never downloaded does not raise what the board is asked to do: a run
                      // is held to the downloaded setup's limit (1500 x 1.5). No --script command edits the setup.
                      TRow{"SetupChangedNotDownloaded",
                           {},
                           "",
                           "",
                           {Connect, Download, EditSpeeds, Run99999},
                           {"done", "done", "done", "done"},
                           false,
                           nullptr,
                           "done",
                           false,
                           "set-speed 58 1B 74"},
                      TRow{"WriteFailureDuringConnect", {}, "", "", {Connect}, {"failed"}, true, nullptr, "", true},
                      TRow{"QuitAfterTheBoardWasLost",
                           {},
                           "",
                           "",
                           {Connect, Download, Run1500, BoardGone},
                           {"done", "done", "done"},
                           true,
                           nullptr,
                           "failed"}),
    [](const ::testing::TestParamInfo<TRow>& info) { return std::string(info.param.name); });

} // namespace
