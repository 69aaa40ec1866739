// Runs the rotobench-board program for a test, with its standard output on a pipe.
#pragma once

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline const std::string BoardProgram = std::string(ROTOBENCH_BINARY_DIR) + "/src/board/rotobench-board";

// The options with the board behind a name of this test process's own (--link), unless they
// name one. A bare /dev/pts name is handed to the next terminal opened on the machine once its
// board ends, so a program reconnecting by it could reach another test's board. The name is
// short, as the program takes port names of at most 19 characters; the board removes it when
// it ends.
inline std::vector<std::string> BehindOwnName(std::vector<std::string> options)
{
    for (const std::string& option : options)
        if (option == "--link" || option == "--device")
            return options;
    static int boards = 0;
    options.insert(options.end(),
                   {"--link", "/tmp/rbt" + std::to_string(getpid()) + "-" + std::to_string(++boards % 100)});
    return options;
}

// One run of the board program; it is ended with SIGTERM when the object goes.
class TBoardProcess {
public:
    explicit TBoardProcess(const std::vector<std::string>& args)
    {
        int output[2];
        if (pipe(output) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // A test that dies (a sanitizer report) takes its board with it, so ctest never waits on it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(output[1], STDOUT_FILENO);
            close(output[0]);
            close(output[1]);
            std::vector<char*> argv{const_cast<char*>(BoardProgram.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(BoardProgram.c_str(), argv.data());
            _exit(127);
        }
        close(output[1]);
        m_output = output[0];
    }

    ~TBoardProcess()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGCONT); // a paused board must run to take its SIGTERM
            kill(m_pid, SIGTERM);
            Wait();
        }
        if (m_output >= 0)
            close(m_output);
    }

    // The first line the program printed; empty if none came within five seconds.
    std::string FirstLine()
    {
        std::string line;
        char c = 0;
        pollfd ready{m_output, POLLIN, 0};
        while (poll(&ready, 1, 5000) > 0 && read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Ends the program as a user would and returns its exit status (-1 if it did not exit).
    int Terminate()
    {
        kill(m_pid, SIGTERM);
        return Wait();
    }

    // Freezes or resumes the board, as a hung board would look on the line.
    void Pause() { kill(m_pid, SIGSTOP); }
    void Resume() { kill(m_pid, SIGCONT); }

    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ended = false;
};
