// Runs a program (rotobench by default) for a test in a folder, with its standard input,
// output and error on pipes.
#pragma once

#include <QString>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

inline const std::string RotobenchProgram = std::string(ROTOBENCH_BINARY_DIR) + "/src/app/rotobench";

class TProgramRun {
public:
    // asNobody: the program runs as the user nobody, to meet files it may not write.
    // inChild runs in the new process just before the program starts (its standard input,
    // output and error already in place), to set limits or replace a stream.
    TProgramRun(const std::vector<std::string>& args, const QString& folder, bool asNobody = false,
                const std::string& program = RotobenchProgram, const std::function<void()>& inChild = {})
    {
        constexpr uid_t kNobody = 65534;
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
            return;
        const std::string directory = folder.toStdString();
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (chdir(directory.c_str()) != 0)
                _exit(126);
            if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(126);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            if (inChild)
                inChild();
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        fcntl(m_err, F_SETFL, O_NONBLOCK);
    }

    ~TProgramRun()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        CloseInput();
        CloseOutput();
        if (m_err >= 0)
            close(m_err);
    }

    // A line on standard input.
    bool Send(const std::string& line)
    {
        const std::string text = line + "\n";
        return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The end of standard input.
    void CloseInput()
    {
        if (m_in >= 0)
            close(m_in);
        m_in = -1;
    }

    // The next line of standard output; empty after the time limit or at its end.
    std::string NextLine(int limitMs = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        std::string line;
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_out, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            if (read(m_out, &c, 1) != 1) {
                m_outputEnded = true;
                return {};
            }
            if (c == '\n') {
                Lines.push_back(line);
                return line;
            }
            line += c;
        }
        return {};
    }

    // Reads standard output until count lines have held text; false after the time limit.
    bool ReadLines(const std::string& text, int count = 1, int limitMs = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (count > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            const std::string line = NextLine(static_cast<int>(left.count()));
            if (m_outputEnded)
                return false;
            if (line.find(text) != std::string::npos)
                --count;
        }
        return true;
    }

    // The reader goes away, as `head` does once it has its lines.
    void CloseOutput()
    {
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

    void Signal(int number) { kill(m_pid, number); }
    pid_t Pid() const { return m_pid; }

    // Bytes written to standard output that the test has not read yet.
    int OutputWaiting() const
    {
        int count = 0;
        return m_out >= 0 && ioctl(m_out, FIONREAD, &count) == 0 ? count : -1;
    }

    // The wait status, or -1 when the program did not end within the limit.
    int Wait(int limitMs = 30000)
    {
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

    static int ExitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    const std::string& Errors()
    {
        DrainErrors();
        return m_errors;
    }

    std::vector<std::string> Lines; // every line of standard output read so far

private:
    void DrainErrors()
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(m_err, buffer, sizeof buffer)) > 0)
            m_errors.append(buffer, static_cast<size_t>(count));
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    bool m_ended = false;
    bool m_outputEnded = false;
    std::string m_errors;
};
