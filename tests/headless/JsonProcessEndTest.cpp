// `rotobench --json` as a process against the simulated board, judged by the board's request
// log: how the session ends (quit, end of input, signals), stops that come in odd lines, a
// reader that stops reading, and a connect whose files cannot be written.
#include "JsonRunFixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// A pipe of 4096 bytes that holds this much is full: a line goes in whole or not at all, and
// the longest (a status reply with the link's health) is well under 1.5 KiB.
constexpr int kFullPipe = 4096 - 1536;

class JsonEndTest : public TJsonRunTest {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The board, with its request log, and the session pointed at it.
    void StartSession(std::vector<std::string> boardOptions = {}, const std::function<void()>& inChild = {})
    {
        boardOptions.insert(boardOptions.end(), {"--log", LogPath()});
        TJsonRunTest::StartSession(std::move(boardOptions), inChild);
    }

    std::string LogPath() const { return folder.filePath("board.log").toStdString(); }

    // The requests the board took, by name, in order.
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> names;
        std::ifstream log(LogPath());
        std::string time, name, rest;
        while (log >> time >> name) {
            names.push_back(name);
            std::getline(log, rest);
        }
        return names;
    }

    static int Count(const std::vector<std::string>& requests, const std::string& name)
    {
        return static_cast<int>(std::count(requests.begin(), requests.end(), name));
    }

    // A stop after the last set-speed: the motor was stopped at the end.
    bool StoppedAfterLastSpeed() const
    {
        const std::vector<std::string> requests = Requests();
        const auto lastSpeed = std::find(requests.rbegin(), requests.rend(), "set-speed");
        return std::find(requests.rbegin(), lastSpeed, "stop") != lastSpeed;
    }

    // Waits (without reading the session's output) until the board's log satisfies wanted.
    bool AwaitLog(const std::function<bool(const std::vector<std::string>&)>& wanted, int limitMs = 10000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (wanted(Requests()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return wanted(Requests());
    }

    // Connected, the setup downloaded and the motor at rpm.
    void RunMotor(int rpm)
    {
        const QJsonObject connect = Command(R"({"id": 1, "cmd": "connect"})");
        ASSERT_TRUE(connect.value("ok").toBool()) << connect.value("error").toString().toStdString();
        const QJsonObject download = Command(R"({"id": 2, "cmd": "download"})");
        ASSERT_TRUE(download.value("ok").toBool()) << download.value("error").toString().toStdString();
        const QJsonObject started = Command(R"({"id": 3, "cmd": "run", "rpm": )" + std::to_string(rpm) + "}");
        ASSERT_TRUE(started.value("ok").toBool()) << started.value("error").toString().toStdString();
        ASSERT_FALSE(ReadUntil([rpm](const QJsonObject& m) { return SpeedReached(m, rpm); }).isEmpty());
    }
};

// A stop is never dropped for the form of its line: without an id, or with an id of the wrong
// kind, it is carried out, and the line's fault is reported all the same.
TEST_F(JsonEndTest, StopLineWithoutAUsableIdIsCarriedOut)
{
    StartSession();
    RunMotor(2000);
    int rpm = 2000;
    for (const char* line : {R"({"cmd": "stop"})", R"({"id": [7], "cmd": "stop", "extra": {}})"}) {
        const int stopsBefore = Count(Requests(), "stop");
        run->Send(line);
        const QJsonObject error = ReadUntil([](const QJsonObject& m) { return m.value("event") == "error"; });
        EXPECT_FALSE(error.value("error").toString().isEmpty()) << line;
        EXPECT_FALSE(ReadUntil([](const QJsonObject& m) { return SpeedReached(m, 0); }).isEmpty()) << line;
        EXPECT_EQ(Count(Requests(), "stop"), stopsBefore + 1) << line;
        EXPECT_TRUE(StoppedAfterLastSpeed()) << line;
        rpm += 500;
        const std::string again = R"({"id": 4, "cmd": "run", "rpm": )" + std::to_string(rpm) + "}";
        ASSERT_TRUE(Command(again).value("ok").toBool());
        ASSERT_FALSE(ReadUntil([rpm](const QJsonObject& m) { return SpeedReached(m, rpm); }).isEmpty());
    }
}

// The board goes away while the motor runs: nothing can stop it now, and neither quit nor the
// end of input may call that a success.
TEST_F(JsonEndTest, EndingAfterTheBoardWasLostWithTheMotorRunningFails)
{
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        StartSession();
        RunMotor(1500);
        board->Terminate();
        const QJsonObject lost = ReadUntil(
            [](const QJsonObject& m) { return m.value("event") == "connection" && !m.value("connected").toBool(); });
        ASSERT_TRUE(lost.value("motor_may_be_running").toBool());
        if (quit) {
            const QJsonObject reply = Command(R"({"id": 9, "cmd": "quit"})");
            EXPECT_FALSE(reply.value("ok").toBool());
            EXPECT_NE(reply.value("error").toString().indexOf("The motor may still be running."), -1)
                << reply.value("error").toString().toStdString();
        } else {
            run->CloseInput();
        }
        EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 1) << run->Errors();
        EXPECT_NE(run->Errors().find("The motor may still be running."), std::string::npos) << run->Errors();
    }
}

// The end of input and a signal at the same moment: the exit tells of the signal, and the
// motor is stopped first all the same.
TEST_F(JsonEndTest, SignalTogetherWithTheEndOfInputGivesTheSignalsExitCode)
{
    StartSession();
    RunMotor(1000);
    // Held while both arrive, so that the stop the end of input asks for is still under way.
    board->Pause();
    run->CloseInput();
    run->Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    board->Resume();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 128 + SIGTERM) << run->Errors();
    EXPECT_NE(run->Errors().find("the motor is stopped"), std::string::npos) << run->Errors();
    EXPECT_TRUE(StoppedAfterLastSpeed());
}

// A second signal while the first one's stop waits for a board that does not answer: the Stop
// frame goes to the port at once, once, and the program ends without waiting.
TEST_F(JsonEndTest, SecondSignalWritesTheStopFrameAndEndsAtOnce)
{
    StartSession();
    RunMotor(1000);
    const int stopsBefore = Count(Requests(), "stop");
    board->Pause();
    run->Signal(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run->Errors().find("stopping the motor before ending") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run->Signal(SIGINT);
    // Well inside the first stop's own wait for its acknowledge.
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait(3000)), 128 + SIGTERM) << run->Errors();
    EXPECT_NE(run->Errors().find("a Stop frame was written to the port"), std::string::npos) << run->Errors();
    EXPECT_NE(run->Errors().find("The motor may still be running."), std::string::npos) << run->Errors();
    board->Resume();
    // The sequencer's own stop may still wait behind a poll the board never answered; the
    // second signal's frame reached the board whole, after the last speed.
    EXPECT_TRUE(AwaitLog([stopsBefore](const std::vector<std::string>& r) { return Count(r, "stop") > stopsBefore; }));
    EXPECT_TRUE(StoppedAfterLastSpeed());
}

// A file-size limit is met as a full disk is: the output ends, the session goes on, and the
// motor is stopped when asked. The default action of SIGXFSZ would end the program at once.
TEST_F(JsonEndTest, FileSizeLimitOnTheOutputLeavesTheSessionRunning)
{
    const std::string output = folder.filePath("output.jsonl").toStdString();
    StartSession({}, [output] {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    });
    // Each command once the one before has its reply in the file.
    const auto replied = [&output](int id) {
        const std::string reply = "\"id\":" + std::to_string(id) + ",\"ok\":true";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (; std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
            std::ifstream file(output);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (text.find(reply) != std::string::npos)
                return true;
        }
        return false;
    };
    run->Send(R"({"id": 1, "cmd": "connect"})");
    ASSERT_TRUE(replied(1));
    run->Send(R"({"id": 2, "cmd": "download"})");
    ASSERT_TRUE(replied(2));
    run->Send(R"({"id": 3, "cmd": "run", "rpm": 1500})");
    ASSERT_TRUE(replied(3));
    // From now on (the settings and profile written) the output may grow by 1 KiB only;
    // the telemetry of every poll soon passes that.
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    const rlimit limit{static_cast<rlim_t>(info.st_size) + 1024, static_cast<rlim_t>(info.st_size) + 1024};
    ASSERT_EQ(prlimit(run->Pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
    const int polls = Count(Requests(), "status");
    EXPECT_TRUE(AwaitLog([polls](const std::vector<std::string>& r) { return Count(r, "status") >= polls + 20; }));
    run->Send(R"({"id": 4, "cmd": "stop"})");
    EXPECT_TRUE(AwaitLog([this](const std::vector<std::string>&) { return StoppedAfterLastSpeed(); }));
    run->CloseInput();
    const int status = run->Wait();
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(TProgramRun::ExitCode(status), 0) << run->Errors();
}

// A reader that stops reading: the status polls go on, and a stop written meanwhile reaches the
// board before the reader reads again. Replies are all kept; telemetry that could not wait is
// dropped and counted.
TEST_F(JsonEndTest, ReaderThatStopsReadingHoldsUpNeitherPollsNorAStop)
{
    StartSession({}, [] { fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096); });
    RunMotor(1500);
    // Far more than the pipe holds: the reader is not reading now.
    constexpr int kStatusCommands = 60;
    for (int i = 0; i < kStatusCommands; ++i)
        run->Send(R"({"id": )" + std::to_string(100 + i) + R"(, "cmd": "status"})");
    const auto full = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (run->OutputWaiting() < kFullPipe && std::chrono::steady_clock::now() < full)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(run->OutputWaiting(), kFullPipe);
    const int polls = Count(Requests(), "status");
    EXPECT_TRUE(AwaitLog([polls](const std::vector<std::string>& r) { return Count(r, "status") >= polls + 10; }))
        << "no polls while the output waits";
    run->Send(R"({"id": 5, "cmd": "stop"})");
    EXPECT_TRUE(AwaitLog([this](const std::vector<std::string>&) { return StoppedAfterLastSpeed(); }))
        << "the stop did not reach the board while the output waited";
    EXPECT_GE(run->OutputWaiting(), kFullPipe); // still unread

    int replies = 0;
    bool droppedCounted = false;
    const QJsonObject stop = ReadUntil([&](const QJsonObject& m) {
        if (m.value("id").toInt() >= 100 && m.value("ok").toBool())
            ++replies;
        droppedCounted = droppedCounted || (m.value("event") == "telemetry" && m.value("dropped").toInt() > 0);
        return m.value("id").toInt() == 5;
    });
    EXPECT_TRUE(stop.value("ok").toBool());
    EXPECT_EQ(replies, kStatusCommands);
    // Telemetry after the pause says how many of its lines were dropped, if any were.
    ReadUntil(
        [&](const QJsonObject& m) {
            droppedCounted = droppedCounted || (m.value("event") == "telemetry" && m.value("dropped").toInt() > 0);
            return droppedCounted;
        },
        3000);
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
}

// A reader gone for good: once more replies wait for it than the stated cap, the motor is
// stopped and the program ends with exit code 1, saying why.
TEST_F(JsonEndTest, ReaderGoneForGoodStopsTheMotorAndEndsNonZero)
{
    StartSession();
    RunMotor(1500);
    // Their replies pass the cap of 4 MiB kept for the reader, who reads no more.
    std::string statusLines;
    for (int i = 0; i < 20000; ++i)
        statusLines += std::string(i ? "\n" : "") + R"({"id": 7, "cmd": "status"})";
    // The program may end before it has read them all: its input then breaks, which is no fault here.
    std::signal(SIGPIPE, SIG_IGN);
    run->Send(statusLines);
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait(60000)), 1) << run->Errors();
    EXPECT_NE(run->Errors().find("standard output is not being read"), std::string::npos) << run->Errors();
    EXPECT_NE(run->Errors().find("the motor is stopped"), std::string::npos) << run->Errors();
    EXPECT_TRUE(StoppedAfterLastSpeed());
}

// The first connect to a board kind adds its keys to the settings; a file that refuses the
// write ends that connect once, with a reply that says why. The board is identified once: no
// retry on every tick, and the program does not abort.
TEST_F(JsonEndTest, RefusedWriteDuringConnectEndsItOnce)
{
    StartSession();
    // Once the session has started (and filled the settings with its defaults), the file is read-only.
    ASSERT_TRUE(Command(R"({"id": 9, "cmd": "status"})").value("ok").toBool());
    ASSERT_EQ(chmod(folder.filePath("Rotobench.ini").toStdString().c_str(), 0444), 0);
    const QJsonObject connect = Command(R"({"id": 1, "cmd": "connect"})");
    EXPECT_FALSE(connect.value("ok").toBool());
    EXPECT_NE(connect.value("error").toString().indexOf("Unable to write to"), -1)
        << connect.value("error").toString().toStdString();
    const QJsonObject status = Command(R"({"id": 2, "cmd": "status"})");
    EXPECT_FALSE(status.value("connected").toBool());
    EXPECT_EQ(Count(Requests(), "identify"), 1);
    EXPECT_EQ(Count(Requests(), "status"), 0);
    run->CloseInput();
    EXPECT_EQ(TProgramRun::ExitCode(run->Wait()), 0) << run->Errors();
    EXPECT_EQ(Count(Requests(), "identify"), 1);
}

} // namespace
