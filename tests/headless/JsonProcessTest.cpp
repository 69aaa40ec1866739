// `rotobench --json` as a process against the simulated board on a pseudo-terminal.
#include "JsonRunFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class JsonSessionTest : public TJsonRunTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        StartSession({});
    }

    // The board profile of the simulated board: its control type (0x13) has no name in the
    // settings, so it shares the section, and the profile, of a board not yet identified.
    void WriteProfile(const QByteArray& text)
    {
        QFile profile(folder.filePath("00.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write(text);
    }
    QString ReadProfile() const
    {
        QFile profile(folder.filePath("00.ini"));
        return profile.open(QIODevice::ReadOnly) ? QString::fromUtf8(profile.readAll()) : QString();
    }

    // This session ends well, and a new one connects to the same board, which holds the
    // setup the profile remembers.
    void ReconnectInANewSession()
    {
        run->CloseInput();
        ASSERT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
        StartSession({});
        const QJsonObject connect = Command(R"({"id": 1, "cmd": "connect"})");
        ASSERT_TRUE(connect.value("setup_valid").toBool()) << connect.value("error").toString().toStdString();
    }

    void ConnectAndDownload()
    {
        const QJsonObject connect = Command(R"({"id": 1, "cmd": "connect"})");
        ASSERT_TRUE(connect.value("ok").toBool()) << connect.value("error").toString().toStdString();
        const QJsonObject download = Command(R"({"id": 2, "cmd": "download"})");
        ASSERT_TRUE(download.value("ok").toBool()) << download.value("error").toString().toStdString();
        EXPECT_TRUE(download.value("stored").toBool());
    }
};

TEST_F(JsonSessionTest, RunsTheMotorToItsSpeedAndStopsIt)
{
    ConnectAndDownload();
    // The download was stored with its checksum: the next connection finds the setups equal.
    EXPECT_TRUE(Command(R"({"id": 10, "cmd": "disconnect"})").value("ok").toBool());
    const QJsonObject again = Command(R"({"id": 11, "cmd": "connect"})");
    EXPECT_TRUE(again.value("setup_valid").toBool()) << again.value("error").toString().toStdString();
    const QJsonObject run1500 = Command(R"({"id": 3, "cmd": "run", "rpm": 1500})");
    EXPECT_TRUE(run1500.value("ok").toBool()) << run1500.value("error").toString().toStdString();
    EXPECT_EQ(run1500.value("rpm").toInt(), 1500);
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 1500); }).isEmpty());

    const QJsonObject status = Command(R"({"id": 4, "cmd": "status"})");
    EXPECT_TRUE(status.value("ok").toBool());
    EXPECT_TRUE(status.value("connected").toBool());
    EXPECT_TRUE(status.value("running").toBool());
    EXPECT_EQ(status.value("speed_rpm").toInt(), 1500);
    EXPECT_EQ(status.value("current_a").toArray().size(), 3);
    EXPECT_GT(status.value("link_health").toObject().value("polls_answered").toInt(), 0);

    const QJsonObject fly = Command(R"({"id": 9, "cmd": "fly"})");
    EXPECT_FALSE(fly.value("ok").toBool());
    EXPECT_NE(fly.value("error").toString().indexOf("unknown command"), -1);

    const QJsonObject stop = Command(R"({"id": 5, "cmd": "stop"})");
    EXPECT_TRUE(stop.value("ok").toBool()) << stop.value("error").toString().toStdString();
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 0); }).isEmpty());
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
    // The end of the connection reports the link's health.
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return m.value("event") == "link_health"; }, 2000).isEmpty());
}

// A pattern runs to its end and replies then; pattern_stop ends a second one early, and its
// pattern_run says so.
TEST_F(JsonSessionTest, PatternRunsToItsEndAndPatternStopEndsOneEarly)
{
    QFile pattern(folder.filePath("short.rbp"));
    ASSERT_TRUE(pattern.open(QIODevice::WriteOnly));
    pattern.write("[Pattern]\nRepeat=1*P1\n[P1]\nStart Speed=600\nEnd Speed=900\nAcceleration Time=0.5\n"
                  "Deceleration Time=0.5\nRun Time=0.5\nIdle Time=0.2\nDirection=Clockwise\n");
    pattern.close();
    ConnectAndDownload();
    const auto runLine = [&](int id) {
        return QString(R"({"id": %1, "cmd": "pattern_run", "file": "%2"})")
            .arg(id)
            .arg(pattern.fileName())
            .toStdString();
    };
    const QJsonObject done = Command(runLine(20));
    EXPECT_TRUE(done.value("ok").toBool()) << done.value("error").toString().toStdString();
    EXPECT_EQ(done.value("ending").toString(), "completed");

    run->Send(runLine(21));
    const QJsonObject turning = ReadUntil([](const QJsonObject& m) {
        return (m.value("event") == "telemetry" && m.value("speed_rpm").toInt() >= 300) || m.value("id").toInt() == 21;
    });
    ASSERT_EQ(turning.value("event"), "telemetry") << QJsonDocument(turning).toJson().toStdString();
    run->Send(R"({"id": 22, "cmd": "pattern_stop"})");
    // Both replies come once the stop is carried out, in the order the commands finish.
    QJsonObject early, stop;
    ReadUntil([&](const QJsonObject& m) {
        if (m.contains("ok") && m.value("id").toInt() == 21)
            early = m;
        if (m.contains("ok") && m.value("id").toInt() == 22)
            stop = m;
        return !early.isEmpty() && !stop.isEmpty();
    });
    EXPECT_TRUE(stop.value("ok").toBool()) << stop.value("error").toString().toStdString();
    EXPECT_FALSE(early.value("ok").toBool());
    EXPECT_NE(early.value("error").toString().indexOf("the pattern ended early"), -1)
        << early.value("error").toString().toStdString();

    const QJsonObject missing = Command(R"({"id": 23, "cmd": "pattern_run", "file": "/nonexistent/x.rbp"})");
    EXPECT_FALSE(missing.value("ok").toBool());
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
}

// The board's log of one pattern_run: its time in milliseconds and the request's name.
std::vector<std::pair<long, std::string>> LoggedRequests(const std::string& path)
{
    std::vector<std::pair<long, std::string>> requests;
    std::ifstream lines(path);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t blank = line.find(' ');
        const std::size_t end = line.find(' ', blank + 1);
        requests.emplace_back(std::stol(line.substr(0, blank)), line.substr(blank + 1, end - blank - 1));
    }
    return requests;
}

// A ten-second ramp leaves room for the status polls: the board is asked for its status
// between any two set-speeds, and the reply that carries the fault raised at 4 s is followed
// by the stop and no other set-speed.
TEST_F(JsonSessionTest, PatternRampPollsBetweenStepsAndSendsNoSpeedAfterTheFaultedReply)
{
    const std::string log = folder.filePath("board.log").toStdString();
    StartSession({"--log", log, "--fault-at", "4:0x02"});
    QFile pattern(folder.filePath("ramp.rbp"));
    ASSERT_TRUE(pattern.open(QIODevice::WriteOnly));
    pattern.write("[Pattern]\nRepeat=1*P1\n[P1]\nStart Speed=500\nEnd Speed=3000\nAcceleration Time=10.0\n"
                  "Deceleration Time=1.0\nRun Time=1.0\nIdle Time=0.5\nDirection=Clockwise\n");
    pattern.close();
    ConnectAndDownload();
    const QJsonObject ended =
        Command(QString(R"({"id": 40, "cmd": "pattern_run", "file": "%1"})").arg(pattern.fileName()).toStdString());
    EXPECT_FALSE(ended.value("ok").toBool());
    EXPECT_NE(ended.value("error").toString().indexOf("the board reported a fault (fault bits 0x02)"), -1)
        << ended.value("error").toString().toStdString();
    run->CloseInput();
    run->Wait();

    const std::vector<std::pair<long, std::string>> logged = LoggedRequests(log);
    // The program stops the motor on the tick that shows it the fault: the request before the
    // stop is the status request whose reply carried it, taken at 4000 ms or later.
    const auto stop = std::find_if(logged.begin(), logged.end(), [](const auto& r) { return r.second == "stop"; });
    ASSERT_NE(stop, logged.end()) << "the motor is stopped after the fault";
    ASSERT_NE(stop, logged.begin());
    EXPECT_EQ((stop - 1)->second, "status");
    EXPECT_GE((stop - 1)->first, 4000);
    // The board raises the fault in steps of its motor model, which may lag its log's clock
    // while the machine is busy: a status request logged ten steps later surely got it.
    const auto faulted = std::find_if(logged.begin(), logged.end(),
                                      [](const auto& r) { return r.second == "status" && r.first >= 4000 + 100; });
    int speeds = 0;
    bool pollSince = true;
    long lastSpeedMs = 0;
    for (auto request = logged.begin(); request != logged.end(); ++request) {
        if (request->second == "status")
            pollSince = true;
        if (request->second != "set-speed")
            continue;
        EXPECT_TRUE(request < faulted) << "a set-speed at " << request->first << " ms after a faulted reply";
        EXPECT_TRUE(pollSince) << "no status request between the set-speeds at " << lastSpeedMs << " and "
                               << request->first << " ms";
        ++speeds;
        lastSpeedMs = request->first;
        pollSince = false;
    }
    EXPECT_GE(speeds, 2) << "the ramp was under way when the fault came";
}

// A pattern file far larger than any real one is refused before it is read, so the status
// polls go on: telemetry follows the refusal, and the board keeps being asked for its status.
TEST_F(JsonSessionTest, AHugePatternFileIsRefusedBeforeItIsReadAndPollsGoOn)
{
    const std::string log = folder.filePath("board.log").toStdString();
    StartSession({"--log", log});
    QFile big(folder.filePath("big.rbp"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(60'000'000));
    big.close();
    ConnectAndDownload();

    run->Send(QString(R"({"id": 30, "cmd": "pattern_run", "file": "%1"})").arg(big.fileName()).toStdString());
    int telemetryAfter = 0;
    QJsonObject refused;
    ReadUntil([&](const QJsonObject& m) {
        if (m.contains("ok") && m.value("id").toInt() == 30)
            refused = m;
        else if (!refused.isEmpty() && m.value("event") == "telemetry")
            ++telemetryAfter;
        return telemetryAfter == 3;
    });
    ASSERT_FALSE(refused.isEmpty()) << "no reply to pattern_run";
    EXPECT_FALSE(refused.value("ok").toBool());
    const std::string error = refused.value("error").toString().toStdString();
    EXPECT_NE(error.find("the file is 60000000 bytes, more than the 256 KiB"), std::string::npos) << error;
    EXPECT_EQ(telemetryAfter, 3) << "the polls went on";

    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
    std::ifstream lines(log);
    std::vector<std::string> requests;
    for (std::string line; std::getline(lines, line);)
        requests.push_back(line.substr(line.find(' ') + 1));
    const auto download = std::find_if(requests.begin(), requests.end(),
                                       [](const std::string& r) { return r.rfind("download", 0) == 0; });
    ASSERT_NE(download, requests.end());
    EXPECT_GE(std::count(download, requests.end(), "status"), 3) << "the board kept being asked";
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const std::string& r) { return r.rfind("set-speed", 0) == 0; }),
              0)
        << "nothing of the file reached the board";
}

// Polls five seconds apart: while idle the program sleeps through the ticks between them, yet
// every command goes out as soon as it is given, not at the next poll.
TEST_F(JsonSessionTest, CommandsGoOutAtOnceWhileTheIdleTicksAreSleptThrough)
{
    QFile settings(folder.filePath("Rotobench.ini"));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write("[Information Not Available]\nStatus Refresh Rate_X10mS=500\n");
    settings.close();
    ConnectAndDownload();
    int id = 20;
    for (const std::string command :
         {R"("cmd": "run", "rpm": 1500)", R"("cmd": "direction", "to": "reverse")", R"("cmd": "stop")"}) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto given = std::chrono::steady_clock::now();
        const QJsonObject reply = Command(R"({"id": )" + std::to_string(++id) + ", " + command + "}");
        const auto waited = std::chrono::steady_clock::now() - given;
        EXPECT_TRUE(reply.value("ok").toBool()) << command << ": " << reply.value("error").toString().toStdString();
        EXPECT_LT(waited, std::chrono::milliseconds(2500)) << command << " waited for the next poll";
    }
}

TEST_F(JsonSessionTest, MalformedLinesBetweenGoodOnesLeaveTheGoodOnesDone)
{
    run->Send("connect please");
    const QJsonObject connect = Command(R"({"id": 1, "cmd": "connect"})");
    EXPECT_TRUE(connect.value("ok").toBool());
    // (A stop without an id would be carried out: the id-less line here asks for something else.)
    run->Send(R"({"cmd": "status"})");
    run->Send("{\"id\": 21, \"cmd\": \"download\"");
    const QJsonObject download = Command(R"({"id": 2, "cmd": "download"})");
    EXPECT_TRUE(download.value("ok").toBool());
    run->Send(R"({"id": 20, "cmd": "run", "rpm": "fast"})");
    run->Send(R"({"id": 22, "cmd": "direction", "to": "up"})");
    const QJsonObject direction = Command(R"({"id": 3, "cmd": "direction", "to": "reverse"})");
    EXPECT_TRUE(direction.value("ok").toBool()) << direction.value("error").toString().toStdString();
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) {
                     return m.value("event") == "telemetry" && m.value("direction") == "reverse";
                 }).isEmpty());
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();

    // Each bad line got its one answer, in the order the lines came.
    std::vector<std::string> answers;
    for (const std::string& line : run->Lines) {
        const QJsonObject m = Parse(line);
        if (m.value("event") == "error")
            answers.push_back("event: " + m.value("error").toString().toStdString());
        else if (m.contains("ok") && !m.value("ok").toBool())
            answers.push_back(std::to_string(m.value("id").toInt()) + ": " + m.value("error").toString().toStdString());
    }
    ASSERT_EQ(answers.size(), 5u) << run->Errors();
    EXPECT_EQ(answers[0].rfind("event: not JSON", 0), 0u);
    EXPECT_EQ(answers[1], "event: the field \"id\" is missing");
    EXPECT_EQ(answers[2].rfind("event: not JSON", 0), 0u);
    EXPECT_EQ(answers[3], "20: the field \"rpm\" must be a number");
    EXPECT_EQ(answers[4], "22: the field \"to\" must be \"forward\" or \"reverse\"");
}

// Lines written in one go are carried out one after the other, each once the reply to the one
// before it is out; a stop goes first and cancels the motion lines still waiting.
TEST_F(JsonSessionTest, LinesWrittenInOneGoAreTakenInOrder)
{
    run->Send(R"({"id": 1, "cmd": "connect"})"
              "\n"
              R"({"id": 2, "cmd": "download"})"
              "\n"
              R"({"id": 3, "cmd": "run", "rpm": 1000})"
              "\n"
              R"({"id": 4, "cmd": "direction", "to": "reverse"})");
    std::vector<int> order;
    ReadUntil([&](const QJsonObject& m) {
        if (m.contains("ok")) {
            order.push_back(m.value("id").toInt());
            EXPECT_TRUE(m.value("ok").toBool()) << QJsonDocument(m).toJson().toStdString();
        }
        return order.size() == 4;
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    run->Send(R"({"id": 5, "cmd": "wait", "seconds": 2})"
              "\n"
              R"({"id": 6, "cmd": "speed", "rpm": 1500})"
              "\n"
              R"({"id": 7, "cmd": "stop", "until_rest": true, "timeout": 60})");
    const QJsonObject cancelled = ReadUntil([](const QJsonObject& m) { return m.value("id").toInt() == 6; });
    EXPECT_EQ(cancelled.value("code").toString(), "cancelled");
    QJsonObject atRest, stop;
    ReadUntil([&](const QJsonObject& m) {
        if (m.value("event") == "at_rest")
            atRest = m;
        if (m.value("id").toInt() == 7)
            stop = m;
        return !stop.isEmpty();
    });
    EXPECT_TRUE(stop.value("ok").toBool()) << stop.value("error").toString().toStdString();
    EXPECT_TRUE(stop.value("at_rest").toBool());
    EXPECT_FALSE(atRest.isEmpty()) << "the at_rest event comes before the stop's reply";
}

TEST_F(JsonSessionTest, EndOfInputWhileTheMotorRunsStopsItFirst)
{
    ConnectAndDownload();
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "run", "rpm": 2000})").value("ok").toBool());
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 2000); }).isEmpty());
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
    EXPECT_NE(run->Errors().find("the motor is stopped"), std::string::npos) << run->Errors();
}

TEST_F(JsonSessionTest, EndOfInputWithAStopThatIsNotAcknowledgedEndsNonZero)
{
    ConnectAndDownload();
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "run", "rpm": 1000})").value("ok").toBool());
    board->Pause();
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 1) << run->Errors();
    EXPECT_NE(run->Errors().find("The motor may still be running."), std::string::npos) << run->Errors();
    board->Resume();
}

TEST_F(JsonSessionTest, SignalStopsTheMotorAndAnswersWhatWasPending)
{
    ConnectAndDownload();
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "run", "rpm": 1000})").value("ok").toBool());
    run->Send(R"({"id": 4, "cmd": "wait", "seconds": 60})");
    run->Signal(SIGTERM);
    const QJsonObject wait = ReadUntil([](const QJsonObject& m) { return m.value("id").toInt() == 4; });
    EXPECT_EQ(wait.value("error").toString().toStdString(), "the program was interrupted before the command finished");
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 128 + SIGTERM) << run->Errors();
    EXPECT_NE(run->Errors().find("the motor is stopped"), std::string::npos) << run->Errors();
}

TEST_F(JsonSessionTest, FaultChangesAreEventsWithTheirNames)
{
    StartSession({"--fault-at", "0.5:4"});
    EXPECT_TRUE(Command(R"({"id": 1, "cmd": "connect"})").value("ok").toBool());
    const QJsonObject fault = ReadUntil([](const QJsonObject& m) { return m.value("event") == "fault"; });
    EXPECT_EQ(fault.value("faults").toInt(), 4);
    ASSERT_EQ(fault.value("names").toArray().size(), 1);
    EXPECT_FALSE(fault.value("names").toArray().at(0).toString().isEmpty());
    EXPECT_EQ(Command(R"({"id": 2, "cmd": "status"})").value("faults").toInt(), 4);
}

TEST_F(JsonSessionTest, ExampleSweepPrintsARowForEachSpeedReached)
{
#ifndef ROTOBENCH_PYTHON3
    GTEST_SKIP() << "no Python 3 found when the tests were built";
#else
    run.reset(); // the example starts its own session
    TProgramRun sweep({std::string(ROTOBENCH_SOURCE_DIR) + "/docs/examples/sweep.py", "--rotobench", RotobenchProgram},
                      folder.path(), false, ROTOBENCH_PYTHON3);
    sweep.CloseInput();
    std::vector<std::string> rows;
    for (std::string line = sweep.NextLine(120000); !line.empty(); line = sweep.NextLine(120000))
        rows.push_back(line);
    ASSERT_EQ(TProgramRun::ExitCode(sweep.Wait()), 0) << sweep.Errors();
    ASSERT_EQ(rows.size(), 7u) << sweep.Errors();
    for (int row = 1; row <= 6; ++row) {
        int set = 0, reached = 0;
        double current = 0;
        ASSERT_EQ(std::sscanf(rows[static_cast<size_t>(row)].c_str(), "%d %d %lf", &set, &reached, &current), 3)
            << rows[static_cast<size_t>(row)];
        EXPECT_EQ(set, 500 * row);
        EXPECT_NEAR(reached, set, set * 0.02 + 20);
        EXPECT_GT(current, 0);
    }
#endif
}

// The setup the board holds feeds the speed formula, with no window: the profile ticks the
// optical encoder (500 pulses, X4), whose period the board reports for 1500 RPM as 100 counts.
TEST_F(JsonSessionTest, EncoderFeedbackOfTheDownloadedSetupGivesTheSpeedInRpm)
{
    WriteProfile("[Restore]\nFeedback Type None=0\nFeedback Type Optical Encoder=-1\nEncoder PPR=500\n");
    ConnectAndDownload();
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "run", "rpm": 1500})").value("ok").toBool());
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 1500); }).isEmpty());
    EXPECT_TRUE(Command(R"({"id": 4, "cmd": "stop"})").value("ok").toBool());
    // A new session takes the formula from the profile's setup, which the board holds.
    ASSERT_NO_FATAL_FAILURE(ReconnectInANewSession());
    EXPECT_TRUE(Command(R"({"id": 2, "cmd": "run", "rpm": 1500})").value("ok").toBool());
    EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 1500); }).isEmpty());
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "stop"})").value("ok").toBool());
}

// An edit that was never downloaded changes neither the profile nor what the board is asked to
// do: a run is held to the downloaded speed limit, in this session and the next.
TEST_F(JsonSessionTest, SetupChangedAndNotDownloadedNeverRaisesTheSpeedSent)
{
    WriteProfile("[Restore]\nSystem Speed Limit=2250\n");
    ConnectAndDownload();
    const QString downloaded = ReadProfile();
    const QJsonObject set = Command(R"({"id": 3, "cmd": "setup_set", "values": {"Motor Speed": 8000}})");
    ASSERT_TRUE(set.value("ok").toBool()) << set.value("error").toString().toStdString();
    EXPECT_EQ(set.value("speed_limit").toInt(), 12000);
    EXPECT_EQ(ReadProfile(), downloaded);
    const QJsonObject fast = Command(R"({"id": 4, "cmd": "run", "rpm": 99999})");
    EXPECT_EQ(fast.value("rpm").toInt(), 2250) << QJsonDocument(fast).toJson().toStdString();
    EXPECT_TRUE(Command(R"({"id": 5, "cmd": "stop"})").value("ok").toBool());
    ASSERT_NO_FATAL_FAILURE(ReconnectInANewSession());
    EXPECT_EQ(Command(R"({"id": 2, "cmd": "run", "rpm": 99999})").value("rpm").toInt(), 2250);
    EXPECT_TRUE(Command(R"({"id": 3, "cmd": "stop"})").value("ok").toBool());
}

// A download stores the values it sent, with their checksum, whichever way they were edited.
TEST_F(JsonSessionTest, DownloadStoresTheValuesItSent)
{
    ASSERT_TRUE(Command(R"({"id": 1, "cmd": "connect"})").value("ok").toBool());
    ASSERT_TRUE(Command(R"({"id": 2, "cmd": "setup_set", "values": {"Motor Speed": 2000}})").value("ok").toBool());
    const QJsonObject download = Command(R"({"id": 3, "cmd": "download"})");
    ASSERT_TRUE(download.value("ok").toBool()) << download.value("error").toString().toStdString();
    const QString profile = ReadProfile();
    EXPECT_TRUE(profile.contains("\nMotor Speed=2000\n")) << profile.toStdString();
    EXPECT_TRUE(profile.contains("\nSystem Speed Limit=3000\n")) << profile.toStdString();
    EXPECT_TRUE(profile.contains("\nDownloaded Value CheckSum=" + download.value("checksum").toString() + "\n"))
        << profile.toStdString();
    EXPECT_TRUE(Command(R"({"id": 4, "cmd": "disconnect"})").value("ok").toBool());
    EXPECT_TRUE(Command(R"({"id": 5, "cmd": "connect"})").value("setup_valid").toBool());
}

} // namespace
