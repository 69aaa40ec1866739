// The rotobench program as a process: its exit codes, signals and a reader that goes away,
// against the simulated board.
#include "support/BoardProcess.h"
#include "support/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The checksum the simulated board reports before its first download, as the profile holds it.
const char* const kFactoryChecksumProfile = "[Restore]\nDownloaded Value CheckSum=-1337\n";

class ProgramTest : public ::testing::Test {
protected:
    void WriteFile(const QString& name, const QString& text)
    {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // The simulated board, with the settings pointing at it and its setup taken as downloaded.
    void StartBoard(const std::vector<std::string>& options = {})
    {
        board = std::make_unique<TBoardProcess>(BehindOwnName(options));
        WriteFile("Rotobench.ini",
                  QString("[System]\nCom Port=%1\nAuto Connect=0\n").arg(QString::fromStdString(board->FirstLine())));
        // Started without a connection, the program names the profile of the unidentified board,
        // and the board found later shares its description.
        WriteFile("00.ini", kFactoryChecksumProfile);
    }

    static int ExitCode(int status) { return TProgramRun::ExitCode(status); }

    // The requests the board took, by name, in order (the board started with --log LogPath()).
    std::string LogPath() const { return folder.filePath("board.log").toStdString(); }
    QStringList Requests() const
    {
        QFile file(QString::fromStdString(LogPath()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            names << line.section(' ', 1, 1);
        return names;
    }
    // Waits, reading nothing of the program's output, until the board's log satisfies wanted.
    bool AwaitLog(const std::function<bool(const QStringList&)>& wanted, int limitMs = 15000) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!wanted(Requests()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return wanted(Requests());
    }

    QTemporaryDir folder;
    std::unique_ptr<TBoardProcess> board;
};

TEST_F(ProgramTest, TelemetryReaderGoingAwayLeavesTheSessionToStopTheMotor)
{
    StartBoard();
    TProgramRun run({"--telemetry", "--script", "connect; run 1500; wait 1.5; stop; quit"}, folder.path());
    ASSERT_TRUE(run.ReadLines("t=", 2));
    run.CloseOutput();
    const int status = run.Wait();
    ASSERT_NE(status, -1) << run.Errors();
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(ExitCode(status), 0) << "the script's stop was acknowledged\n" << run.Errors();
}

TEST_F(ProgramTest, SignalStopsTheRunningMotorThenEndsNonZero)
{
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        StartBoard();
        TProgramRun run({"--script", "connect; run 1500; wait 30"}, folder.path());
        ASSERT_TRUE(run.ReadLines("running at 1500 RPM")) << run.Errors();
        run.Signal(signalNumber);
        const int status = run.Wait(15000);
        EXPECT_EQ(ExitCode(status), 128 + signalNumber) << run.Errors();
        EXPECT_NE(run.Errors().find("stopping the motor before ending"), std::string::npos) << run.Errors();
        EXPECT_NE(run.Errors().find("the motor is stopped"), std::string::npos) << run.Errors();
        board.reset();
    }
}

TEST_F(ProgramTest, QuitWithTheMotorRunningPutsAStopOnTheLineBeforeTheEnd)
{
    const QString log = folder.filePath("board.log");
    StartBoard({"--log", log.toStdString()});
    TProgramRun run({"--script", "connect; run 1500; wait 0.5; quit"}, folder.path());
    ASSERT_TRUE(run.ReadLines("answered: Stop the motor and close")) << run.Errors();
    const int status = run.Wait();
    EXPECT_EQ(ExitCode(status), 0) << run.Errors();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.back().section(' ', 1, 1), "stop") << "the last request the board took\n"
                                                       << lines.join('\n').toStdString();
    EXPECT_GE(lines.filter(" set-speed ").size(), 1);
}

// Polls five seconds apart: while idle the window sleeps through the ticks between them, yet
// each command the operator gives goes out as soon as it is given, not at the next poll.
TEST_F(ProgramTest, CommandsGoOutAtOnceWhileTheIdleTicksAreSleptThrough)
{
    const QString log = folder.filePath("board.log");
    StartBoard({"--log", log.toStdString()});
    QFile settings(folder.filePath("Rotobench.ini"));
    ASSERT_TRUE(settings.open(QIODevice::Append));
    settings.write("[Information Not Available]\nStatus Refresh Rate_X10mS=500\n");
    settings.close();
    TProgramRun run({"--script", "connect; wait 1; run 1500; wait 1; direction; wait 1; stop; wait 1; quit"},
                    folder.path());
    EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Errors();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::pair<long long, QString>> requests; // board time, request
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
        if (line.section(' ', 1, 1) != "status")
            requests.emplace_back(line.section(' ', 0, 0).toLongLong(), line.section(' ', 1, 1));
    const std::vector<QString> expected{"identify", "set-speed", "direction", "stop"};
    ASSERT_EQ(requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(requests[i].second, expected[i]);
    // A second of the script between two commands, and no wait for a poll on top of it.
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_LT(requests[i].first - requests[i - 1].first, 2500)
            << requests[i].second.toStdString() << " waited for the next poll";
}

TEST_F(ProgramTest, SecondSignalEndsAtOnceWithoutTheCloseQuestion)
{
    StartBoard({"--log", LogPath()});
    TProgramRun run({"--script", "connect; run 1500; wait 30"}, folder.path());
    ASSERT_TRUE(run.ReadLines("running at 1500 RPM")) << run.Errors();
    board->Pause(); // the stop gets no answer
    run.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGTERM);
    const int status = run.Wait();
    board->Resume();
    EXPECT_EQ(ExitCode(status), 128 + SIGTERM) << run.Errors();
    EXPECT_NE(run.Errors().find("again: ending without waiting"), std::string::npos) << run.Errors();
    EXPECT_NE(run.Errors().find("a Stop frame was written to the port"), std::string::npos) << run.Errors();
    EXPECT_FALSE(run.ReadLines("[Motor Running]", 1, 500))
        << "the signal has dealt with the motor: closing asks nothing";
    // The second signal's frame reached the board whole, after the last speed (the first
    // signal's stop may still wait behind a poll the board never answered).
    EXPECT_TRUE(AwaitLog([](const QStringList& r) { return r.lastIndexOf("stop") > r.lastIndexOf("set-speed"); }))
        << Requests().join(' ').toStdString();
}

// A misspelt option must not open the window and report success.
TEST_F(ProgramTest, UnknownOptionGivesTheUsageAndExitCode2)
{
    for (const char* option : {"--scirpt", "-jsno"}) {
        TProgramRun run({option, "quit"}, folder.path());
        EXPECT_EQ(ExitCode(run.Wait()), 2) << option;
        EXPECT_NE(run.Errors().find(std::string("unknown option \"") + option + "\""), std::string::npos)
            << run.Errors();
        EXPECT_NE(run.Errors().find("Usage: rotobench [options]"), std::string::npos) << run.Errors();
    }
}

// The board goes away while the motor runs: the end of the script cannot be a success.
TEST_F(ProgramTest, ScriptThatEndsAfterTheBoardWasLostEndsNonZero)
{
    StartBoard();
    TProgramRun run({"--script", "connect; run 1500; wait 3; quit"}, folder.path());
    ASSERT_TRUE(run.ReadLines("running at 1500 RPM")) << run.Errors();
    board->Terminate();
    EXPECT_EQ(ExitCode(run.Wait()), 1) << run.Errors();
    EXPECT_NE(run.Errors().find("The motor may still be running."), std::string::npos) << run.Errors();
}

// The first connect to a board kind adds its keys to the settings; a file that refuses the
// write ends that connect once, with one box. The board is identified once, not on every tick.
TEST_F(ProgramTest, RefusedWriteDuringConnectEndsItWithOneBox)
{
    StartBoard({"--log", LogPath()});
    // A first run fills the settings with what the program reads before any board answers.
    ASSERT_EQ(ExitCode(TProgramRun({"--script", "quit"}, folder.path()).Wait()), 0);
    ASSERT_TRUE(
        QFile::setPermissions(folder.filePath("Rotobench.ini"), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    TProgramRun run({"--script", "connect; wait 1; quit"}, folder.path());
    EXPECT_EQ(ExitCode(run.Wait()), 1) << run.Errors();
    int boxes = 0;
    for (const std::string& line : run.Lines)
        boxes += line.rfind("[Connect Error]", 0) == 0;
    for (std::string line; !(line = run.NextLine(200)).empty();)
        boxes += line.rfind("[Connect Error]", 0) == 0;
    EXPECT_EQ(boxes, 1) << run.Errors();
    EXPECT_EQ(Requests().count("identify"), 1) << Requests().join(' ').toStdString();
    EXPECT_EQ(Requests().count("status"), 0);
}

// A --telemetry reader that stops reading: the status polls go on and the script's stop
// reaches the board before the reader reads again.
TEST_F(ProgramTest, TelemetryReaderThatStopsReadingHoldsUpNeitherPollsNorTheStop)
{
    StartBoard({"--log", LogPath(), "--baud", "115200"});
    // A poll every few ticks at a fast rate: the pipe of 4096 bytes is full within seconds, and
    // the telemetry held for it soon after.
    QFile settings(folder.filePath("Rotobench.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(settings.readAll());
    settings.close();
    WriteFile("Rotobench.ini", QString(text).replace("Auto Connect=0\n", "Baud Rate=115200\nAuto Connect=0\n"
                                                                         "[Information Not Available]\n"
                                                                         "Status Refresh Rate_X10mS=1\n"));
    TProgramRun run({"--telemetry", "--script", "connect; run 1500; wait 10; stop; wait 1; quit"}, folder.path(), false,
                    RotobenchProgram, [] { fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 4096); });
    ASSERT_TRUE(AwaitLog([](const QStringList& r) { return r.contains("set-speed"); }));
    const auto full = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Full: a line goes into the pipe whole or not at all, and none is near 1.5 KiB.
    constexpr int kFullPipe = 4096 - 1536;
    while (run.OutputWaiting() < kFullPipe && std::chrono::steady_clock::now() < full)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(run.OutputWaiting(), kFullPipe);
    const int polls = Requests().count("status");
    EXPECT_TRUE(AwaitLog([polls](const QStringList& r) { return r.count("status") >= polls + 10; }));
    EXPECT_TRUE(AwaitLog([](const QStringList& r) { return r.lastIndexOf("stop") > r.lastIndexOf("set-speed"); }))
        << Requests().join(' ').toStdString();
    EXPECT_GE(run.OutputWaiting(), kFullPipe); // still unread
    // The lines that could not wait were dropped and counted.
    EXPECT_TRUE(run.ReadLines(" dropped=", 1, 20000));
    EXPECT_EQ(ExitCode(run.Wait()), 0) << run.Errors();
}

TEST_F(ProgramTest, StartUpWriteFailureEndsAScriptedRunNonZero)
{
    const struct {
        const char* name;
        QString settings; // empty: none, the program must create the file
        bool readOnlyFolder;
        // A name the system cannot open is refused when it is read; a folder that cannot be
        // written, when the defaults are written.
        const char* reason;
    } cases[] = {
        {"LongProfileName",
         "[System]\nAuto Connect=0\n[Information Not Available]\nINI File Name=" + QString(300, 'x') + ".ini\n", false,
         "Unable to read"},
        {"ReadOnlyFolder", "", true, "Unable to write"},
    };
    for (const auto& c : cases) {
        QTemporaryDir caseFolder;
        ASSERT_TRUE(caseFolder.isValid());
        if (!c.settings.isEmpty()) {
            QFile file(caseFolder.filePath("Rotobench.ini"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.settings.toUtf8());
        }
        // The superuser writes into any folder: it runs as nobody for this case.
        const bool asNobody = c.readOnlyFolder && geteuid() == 0;
        if (c.readOnlyFolder) {
            ASSERT_TRUE(QFile::setPermissions(caseFolder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                     QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        TProgramRun run({"--script", "quit"}, caseFolder.path(), asNobody);
        const int status = run.Wait();
        QFile::setPermissions(caseFolder.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(ExitCode(status), 1) << c.name << "\n" << run.Errors();
        EXPECT_NE(run.Errors().find(c.reason), std::string::npos) << c.name << "\n" << run.Errors();
        EXPECT_NE(run.Errors().find("the script did not run"), std::string::npos) << c.name;
    }
}

// A Rotobench.ini that is a FIFO nobody writes, or far larger than any settings file, is
// refused at start: never waited on nor read whole, the run ends with exit 1 and says why.
TEST_F(ProgramTest, SettingsThatAreNoSettingsFileEndTheStartNonZeroAtOnce)
{
    const struct {
        const char* name;
        bool fifo;
        const char* cause;
    } files[] = {{"FIFO", true, "it is a FIFO"}, {"60 MB", false, "the file is 60000000 bytes"}};
    const std::vector<std::string> frontEnds[] = {{"--script", "quit"}, {"--json"}};
    for (const auto& file : files) {
        for (const std::vector<std::string>& arguments : frontEnds) {
            const std::string name = std::string(file.name) + " " + arguments.front();
            QTemporaryDir caseFolder;
            ASSERT_TRUE(caseFolder.isValid());
            const std::string settings = caseFolder.filePath("Rotobench.ini").toStdString();
            if (file.fifo) {
                ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
            } else {
                QFile big(QString::fromStdString(settings));
                ASSERT_TRUE(big.open(QIODevice::WriteOnly));
                ASSERT_TRUE(big.resize(60'000'000));
            }
            TProgramRun run(arguments, caseFolder.path());
            const int status = run.Wait();
            EXPECT_EQ(ExitCode(status), 1) << name << "\n" << run.Errors();
            EXPECT_NE(run.Errors().find("Unable to read " + settings + ": " + file.cause), std::string::npos)
                << name << "\n"
                << run.Errors();
        }
    }
}

TEST_F(ProgramTest, ScreenshotsThatCannotBeSavedEndTheRunNonZero)
{
    WriteFile("Rotobench.ini", "[System]\nAuto Connect=0\n");
    TProgramRun run({"--quit-after", "200", "--screenshot", "/proc/rotobench-screenshots"}, folder.path());
    const int status = run.Wait();
    EXPECT_EQ(ExitCode(status), 1) << run.Errors();
    EXPECT_NE(run.Errors().find("--screenshot"), std::string::npos) << run.Errors();
}

} // namespace
