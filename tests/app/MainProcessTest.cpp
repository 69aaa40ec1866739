// The rotobench program as a process: its exit codes, signals and a reader that goes away,
// against the simulated board.
#include "support/BoardProcess.h"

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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The program under test, found under the build directory given at compile time.
const std::string kProgram = std::string(ROTOBENCH_BINARY_DIR) + "/src/app/rotobench";
// The checksum the simulated board reports before its first download, as the profile holds it.
const char* const kFactoryChecksumProfile = "[Restore]\nDownloaded Value CheckSum=-1337\n";
// The user id and group id the child takes when a case must run without the superuser's rights.
constexpr uid_t kNobody = 65534;

// One run of rotobench in a folder, its standard output and error on pipes.
class TProgramRun {
public:
    // The constructor forks. The child changes to the folder, optionally drops its rights, points
    // its standard output and error at the pipes, and runs the program. It exits with 126 when
    // that preparation fails and with 127 when execv fails. If a pipe cannot be made, m_pid stays
    // -1 and no process starts.
    TProgramRun(const std::vector<std::string>& args, const QString& folder, bool asNobody = false)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        const std::string directory = folder.toStdString();
        m_pid = fork();
        if (m_pid == 0) {
            // The child is killed if the test process dies, so no run outlives the test.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(directory.c_str()) != 0)
                _exit(126);
            // Supplementary groups and the group id are dropped while the process still has the
            // rights to do so; after setuid they could no longer be changed.
            if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(126);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            // After dup2 the original descriptors are not needed. Closing the read ends here
            // leaves the parent as the only reader, so CloseOutput really leaves the program
            // without one.
            for (int fd : {out[0], out[1], err[0], err[1]})
                close(fd);
            // argv[0] is the program path. The const_cast is needed because execv takes non-const
            // pointers; the strings live until execv replaces the process.
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(kProgram.c_str(), argv.data());
            _exit(127);
        }
        // The parent closes its copies of the write ends; otherwise its reads would never see end
        // of file once the program ends.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
        // Standard error is made non-blocking, so DrainErrors takes only what is waiting and
        // returns.
        fcntl(m_err, F_SETFL, O_NONBLOCK);
    }

    ~TProgramRun()
    {
        // A run that was never reaped is killed and waited for, so no zombie is left behind.
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CloseOutput();
        if (m_err >= 0)
            close(m_err);
    }

    // Reads standard output until count lines have held text; false after the time limit.
    bool ReadLines(const std::string& text, int count = 1, int limitMs = 15000)
    {
        // Reads one byte at a time, polling every 50 ms, and counts only complete lines that
        // contain the text. For example, ReadLines("t=", 2) succeeds on the second such line. A
        // partial last line never counts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        std::string line;
        char c = 0;
        while (count > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_out, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            // A read of 0 means the program closed its output, so the lines can no longer come.
            if (read(m_out, &c, 1) != 1)
                return false;
            if (c != '\n') {
                line += c;
                continue;
            }
            if (line.find(text) != std::string::npos)
                --count;
            line.clear();
        }
        return count == 0;
    }

    // The reader goes away, as `head` does once it has its lines.
    void CloseOutput()
    {
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

    // Sends the signal to the child; meaningful only when the fork succeeded.
    void Signal(int number) { kill(m_pid, number); }

    // The wait status, or -1 when the program did not end within the limit.
    int Wait(int limitMs = 30000)
    {
        // Polls every 20 ms without blocking and drains standard error each round, so a full error
        // pipe cannot hold the program before it exits. It drains once more after reaping to
        // collect the last output. On timeout it kills nothing; the destructor does that.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < deadline) {
            DrainErrors();
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_ended = true;
                DrainErrors();
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    const std::string& Errors() const { return m_errors; }

private:
    void DrainErrors()
    {
        // Reads until read returns 0 at end of file or -1 when nothing more is waiting on the
        // non-blocking descriptor.
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(m_err, buffer, sizeof buffer)) > 0)
            m_errors.append(buffer, static_cast<size_t>(count));
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    // Set once the child is reaped, so the destructor does not signal a process id that may have
    // been reused.
    bool m_ended = false;
    std::string m_errors;
};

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
        // The board starts first because the first line it prints is the port name written into
        // the settings.
        board = std::make_unique<TBoardProcess>(options);
        WriteFile("Rotobench.ini",
                  QString("[System]\nCom Port=%1\nAuto Connect=0\n").arg(QString::fromStdString(board->FirstLine())));
        // Started without a connection, the program names the profile of the unidentified board,
        // and the board found later shares its description.
        WriteFile("00.ini", kFactoryChecksumProfile);
    }

    // Returns -1 for a timeout (a status of -1) or an ending by signal; otherwise returns the exit
    // code.
    static int ExitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    QTemporaryDir folder;
    std::unique_ptr<TBoardProcess> board;
};

TEST_F(ProgramTest, TelemetryReaderGoingAwayLeavesTheSessionToStopTheMotor)
{
    StartBoard();
    TProgramRun run({"--telemetry", "--script", "connect; run 1500; wait 1.5; stop; quit"}, folder.path());
    // After two telemetry lines the read end is closed. The program must survive the lost reader,
    // still run the script's stop, and exit with 0.
    ASSERT_TRUE(run.ReadLines("t=", 2));
    run.CloseOutput();
    const int status = run.Wait();
    ASSERT_NE(status, -1) << run.Errors();
    // A signalled ending would mean the lost reader, or anything else, killed the program instead
    // of letting it finish.
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(ExitCode(status), 0) << "the script's stop was acknowledged\n" << run.Errors();
}

TEST_F(ProgramTest, SignalStopsTheRunningMotorThenEndsNonZero)
{
    // Each signal gets a fresh board and run. The exit code must be 128 plus the signal number,
    // 130 for SIGINT and 143 for SIGTERM, and standard error must report the motor being stopped.
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        StartBoard();
        TProgramRun run({"--script", "connect; run 1500; wait 30"}, folder.path());
        ASSERT_TRUE(run.ReadLines("running at 1500 RPM")) << run.Errors();
        run.Signal(signalNumber);
        const int status = run.Wait(15000);
        EXPECT_EQ(ExitCode(status), 128 + signalNumber) << run.Errors();
        EXPECT_NE(run.Errors().find("stopping the motor before ending"), std::string::npos) << run.Errors();
        EXPECT_NE(run.Errors().find("the motor is stopped"), std::string::npos) << run.Errors();
        // The board is reset at the end of each round, so the next StartBoard begins a new one;
        // the run ends with its scope.
        board.reset();
    }
}

TEST_F(ProgramTest, QuitWithTheMotorRunningPutsAStopOnTheLineBeforeTheEnd)
{
    const QString log = folder.filePath("board.log");
    // The board logs each request it takes as a line whose second word is the request's name.
    StartBoard({"--log", log.toStdString()});
    TProgramRun run({"--script", "connect; run 1500; wait 0.5; quit"}, folder.path());
    ASSERT_TRUE(run.ReadLines("answered: Stop the motor and close")) << run.Errors();
    const int status = run.Wait();
    EXPECT_EQ(ExitCode(status), 0) << run.Errors();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // section(' ', 1, 1) takes the second space-separated word of the last line, which must be the
    // stop sent before the program ends.
    EXPECT_EQ(lines.back().section(' ', 1, 1), "stop") << "the last request the board took\n"
                                                       << lines.join('\n').toStdString();
    EXPECT_GE(lines.filter(" set-speed ").size(), 1);
}

TEST_F(ProgramTest, SecondSignalEndsAtOnceWithoutTheCloseQuestion)
{
    StartBoard();
    TProgramRun run({"--script", "connect; run 1500; wait 30"}, folder.path());
    ASSERT_TRUE(run.ReadLines("running at 1500 RPM")) << run.Errors();
    // With the board paused, the first SIGTERM starts a stop that waits for an acknowledgement.
    // The second SIGTERM, 300 ms later, must end the program at once.
    board->Pause(); // the stop gets no answer
    run.Signal(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGTERM);
    const int status = run.Wait();
    // The board is resumed before the checks, so it is not left paused when the fixture ends it.
    board->Resume();
    EXPECT_EQ(ExitCode(status), 128 + SIGTERM) << run.Errors();
    EXPECT_NE(run.Errors().find("again: ending without waiting"), std::string::npos) << run.Errors();
    // A short read confirms the close question never appeared; the program had already ended, so
    // its output runs out.
    EXPECT_FALSE(run.ReadLines("[Motor Running]", 1, 500)) << "the signal has dealt with the motor: closing asks nothing";
}

TEST_F(ProgramTest, StartUpWriteFailureEndsAScriptedRunNonZero)
{
    const struct {
        const char* name;
        // One case names a profile file of 300 characters, longer than common Linux file systems
        // allow in a file name. The other leaves out the settings file in a folder without write
        // permission, so the program must create it and cannot. Both must exit with 1 and explain
        // why.
        QString settings; // empty: none, the program must create the file
        bool readOnlyFolder;
    } cases[] = {
        {"LongProfileName",
         "[System]\nAuto Connect=0\n[Information Not Available]\nINI File Name=" + QString(300, 'x') + ".ini\n", false},
        {"ReadOnlyFolder", "", true},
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
            // Read and search permission only, with no write bit for anyone.
            ASSERT_TRUE(QFile::setPermissions(caseFolder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                     QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        TProgramRun run({"--script", "quit"}, caseFolder.path(), asNobody);
        const int status = run.Wait();
        // Write permission is restored right after the run, so QTemporaryDir can remove the
        // folder.
        QFile::setPermissions(caseFolder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
        EXPECT_EQ(ExitCode(status), 1) << c.name << "\n" << run.Errors();
        EXPECT_NE(run.Errors().find("Unable to write"), std::string::npos) << c.name << "\n" << run.Errors();
        EXPECT_NE(run.Errors().find("the script did not run"), std::string::npos) << c.name;
    }
}

TEST_F(ProgramTest, ScreenshotsThatCannotBeSavedEndTheRunNonZero)
{
    WriteFile("Rotobench.ini", "[System]\nAuto Connect=0\n");
    // Nothing can be created under /proc, so the screenshots cannot be saved. --quit-after makes
    // the run end on its own, and the error must name the option.
    TProgramRun run({"--quit-after", "200", "--screenshot", "/proc/rotobench-screenshots"}, folder.path());
    const int status = run.Wait();
    EXPECT_EQ(ExitCode(status), 1) << run.Errors();
    EXPECT_NE(run.Errors().find("--screenshot"), std::string::npos) << run.Errors();
}

} // namespace
