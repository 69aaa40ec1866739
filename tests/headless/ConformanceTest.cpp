// One table of scenarios, each run through the window (by --script), --json and the session
// alone against the simulated board with its request log: each front end must give the same
// requests at the board (status polls and times left out) and the same outcome per command.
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

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The steps a scenario is made of, each one command of every front end.
enum class TStep { Connect, Download, Run1500, Speed1800, Reverse, Stop, RunThenStopAtOnce };

struct TRow {
    const char* name;
    std::vector<std::string> boardOptions;
    std::string settings; // more of Rotobench.ini
    std::vector<TStep> steps;
    std::vector<std::string> outcomes; // per command: "done", "failed" or "cancelled"
    bool scriptable = true;            // --script has a command for every step
    const char* skipped = nullptr;     // why the row cannot be made here
};

void PrintTo(const TRow& row, std::ostream* out) { *out << row.name; }

// What a front end did with a row: the outcome of each command and the board's requests.
struct TRun {
    std::vector<std::string> Outcomes;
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
    }

    TRun Finish()
    {
        board.reset(); // the log is whole once the board has ended
        TRun run;
        run.Requests = BoardRequests(folder->filePath("board.log"));
        return run;
    }

    TRun ThroughJson(const TRow& row)
    {
        StartBoard(row);
        std::vector<std::string> outcomes;
        {
            TProgramRun program({"--json"}, folder->path());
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
                }
            }
            program.Send(R"({"id": 999, "cmd": "quit"})");
            program.Wait();
        }
        TRun run = Finish();
        run.Outcomes = outcomes;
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
            }
        }
        script += "quit";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string errors;
        {
            TProgramRun program({"--script", script}, folder->path());
            while (!program.NextLine(30000).empty()) {
            }
            program.Wait();
            errors = program.Errors();
        }
        // The script stops at its first failure, which it names by its number.
        std::vector<std::string> outcomes;
        const size_t failed = errors.find("script command ");
        const size_t failedAt =
            failed == std::string::npos ? row.steps.size() + 1 : std::stoul(errors.substr(failed + 15)) - 1;
        for (size_t i = 0; i < row.steps.size() && i <= failedAt; ++i)
            outcomes.push_back(i == failedAt ? "failed" : "done");
        TRun run = Finish();
        run.Outcomes = outcomes;
        return run;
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
        {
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
                }
            }
            // The end, as the other front ends end: a motor that may run is stopped first.
            if (session.HasMotorToStop()) {
                auto [taken, stopped] = follow([&](TCommandDone d) { return session.Stop(std::move(d)); });
                for (int i = 0; taken.Accepted() && i < 1500 && !*stopped; ++i)
                    tick();
            }
        }
        TRun run = Finish();
        run.Outcomes = outcomes;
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
    for (const auto& [frontEnd, run] : runs) {
        EXPECT_EQ(run.Outcomes, row.outcomes) << frontEnd;
        EXPECT_EQ(run.Requests, runs["session"].Requests) << frontEnd << " differs from the session alone";
    }
}

using enum TStep;

INSTANTIATE_TEST_SUITE_P(
    Rows, Conformance,
    ::testing::Values(
        TRow{"MotorCommands",
             {},
             "",
             {Connect, Download, Run1500, Speed1800, Reverse, Stop},
             {"done", "done", "done", "done", "done", "done"}},
        TRow{"StopWhileARunIsPending",
             {},
             "",
             {Connect, Download, RunThenStopAtOnce},
             {"done", "done", "cancelled", "done"},
             false},
        TRow{"VerifyMismatch",
             {"--forget-downloads"},
             "[Download]\nVerify Download=1\n",
             {Connect, Download},
             {"done", "failed"}},
        TRow{"PortLostAndReturned",
             {},
             "",
             {},
             {},
             true,
             "not made yet: a row needs the board's hang-up and return timed against each front end's commands"},
        TRow{"EncoderFeedback",
             {},
             "",
             {},
             {},
             true,
             "waits for the session to feed its own decoder from the downloaded setup (another branch)"},
        TRow{"SetupChangedNotDownloaded",
             {},
             "",
             {},
             {},
             true,
             "waits for the one remembered setup owned by the session (another branch)"},
        TRow{"WriteFailureDuringConnect",
             {},
             "",
             {},
             {},
             true,
             "waits for a refused write during connect to end the connect once (another branch); the full "
             "tmpfs it needs is also not made here"},
        TRow{"QuitAfterTheBoardWasLost",
             {},
             "",
             {},
             {},
             true,
             "waits for an ending with a motor that may run to be a failure in every front end (another branch)"}),
    [](const ::testing::TestParamInfo<TRow>& info) { return std::string(info.param.name); });

} // namespace
