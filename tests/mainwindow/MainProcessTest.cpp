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
#include <grp.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

TEST_F(ProgramTest, SecondSignalEndsAtOnceWithoutTheCloseQuestion)
{
    StartBoard();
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
    EXPECT_FALSE(run.ReadLines("[Motor Running]", 1, 500))
        << "the signal has dealt with the motor: closing asks nothing";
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
