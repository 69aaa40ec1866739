// rotobench-board: a simulated motor-control board on a pseudo-terminal or serial device.
#include "board/BoardOptions.h"
#include "board/BoardServer.h"
#include "board/BoardStateFile.h"
#include "board/PseudoTerminal.h"
#include "board/RequestLog.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Written only by the signal handler and read by the serving loops and Pause; sig_atomic_t keeps
// each access whole.
volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int) { StopRequested = 1; }

void InstallStopHandlers()
{
    // Zero-initialized, so no flags are set.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: poll returns at once and the loop sees the request.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Only the eight listed rates are known; any other rate returns false and leaves speed as it was.
bool LineSpeed(int rate, speed_t& speed)
{
    static const struct {
        int Rate;
        speed_t Speed;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const auto& entry : speeds) {
        if (entry.Rate == rate) {
            speed = entry.Speed;
            return true;
        }
    }
    return false;
}

// Opens a serial device raw at the rate, 8N1; -1 with a message on failure.
int OpenDevice(const std::string& path, int rate)
{
    speed_t speed = B9600;
    if (!LineSpeed(rate, speed)) {
        std::fprintf(stderr, "rotobench-board: unsupported rate %d\n", rate);
        return -1;
    }
    // O_NONBLOCK keeps open from waiting for a carrier.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "rotobench-board: %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    termios settings{};
    // A device that is not a terminal keeps its settings as they are.
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        // CLOCAL ignores the modem lines and CREAD enables the receiver; clearing CSTOPB, PARENB
        // and CRTSCTS gives one stop bit, no parity and no hardware flow control, while cfmakeraw
        // has already set 8 data bits.
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

std::optional<int64_t> HangUpAtMs(const TBoardOptions& options)
{
    if (!options.HangUpAfterSeconds)
        return std::nullopt;
    // Seconds to milliseconds, rounded: 2.5 gives 2500.
    return std::llround(*options.HangUpAfterSeconds * 1000);
}

int ReportEnd(TBoardServer::TEnd end)
{
    // Only a lost line makes the exit status 1.
    if (end == TBoardServer::TEnd::LineLost) {
        std::fprintf(stderr, "rotobench-board: the line has failed\n");
        return 1;
    }
    return 0;
}

int Serve(int fd, TSimulatedBoard& board, const TBoardOptions& options)
{
    TBoardServer server(fd, board);
    return ReportEnd(server.Run([] { return StopRequested != 0; }, HangUpAtMs(options)));
}

// Points the link at target in one step: a new link beside it renamed over the old one.
bool PointLink(const std::string& link, const std::string& target)
{
    const std::string fresh = link + ".new";
    // A leftover link from an earlier failed run would make symlink fail.
    unlink(fresh.c_str());
    // rename replaces the old link in one step, so a program opening the path never finds it
    // missing.
    if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "rotobench-board: %s: %s\n", link.c_str(), std::strerror(errno));
        unlink(fresh.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<TPseudoTerminal> OpenTerminal(const TBoardOptions& options)
{
    try {
        auto terminal = std::make_unique<TPseudoTerminal>();
        // When the link fails, the terminal is destroyed on return, which closes its descriptors.
        if (!options.LinkPath.empty() && !PointLink(options.LinkPath, terminal->SlavePath()))
            return nullptr;
        return terminal;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "rotobench-board: %s\n", failure.what());
        return nullptr;
    }
}

// Waits, woken early by a stop request; false when one came.
bool Pause(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // poll on no descriptors works as a 10 ms sleep that a signal cuts short.
    while (StopRequested == 0 && std::chrono::steady_clock::now() < end)
        poll(nullptr, 0, 10);
    return StopRequested == 0;
}

// On pseudo-terminals: one, or with --return-after a second one after the hang-up.
int ServeTerminals(TSimulatedBoard& board, const TBoardOptions& options)
{
    std::unique_ptr<TPseudoTerminal> terminal = OpenTerminal(options);
    if (!terminal)
        return 1;
    // The path goes to stdout for whoever started the board; the flush sends it out even when
    // stdout is a pipe.
    std::printf("%s\n", options.LinkPath.empty() ? terminal->SlavePath().c_str() : options.LinkPath.c_str());
    std::fflush(stdout);
    // The same server serves the second terminal, through ReplaceLine.
    TBoardServer server(terminal->MasterFd(), board);
    TBoardServer::TEnd end = server.Run([] { return StopRequested != 0; }, HangUpAtMs(options));
    // A second terminal follows only a due hang-up with --return-after; any other end is reported
    // at once.
    if (end == TBoardServer::TEnd::HangUpDue && options.ReturnAfterSeconds) {
        // The program sees the line end, and the link stays gone while the board is away.
        terminal->HangUp();
        if (!options.LinkPath.empty())
            unlink(options.LinkPath.c_str());
        if (!Pause(*options.ReturnAfterSeconds))
            return 0;
        terminal = OpenTerminal(options);
        if (!terminal)
            return 1;
        server.ReplaceLine(terminal->MasterFd());
        // The second run has no hang-up time.
        end = server.Run([] { return StopRequested != 0; }, std::nullopt);
    }
    if (!options.LinkPath.empty())
        unlink(options.LinkPath.c_str());
    return ReportEnd(end);
}

}

int main(int argc, char** argv)
{
    TBoardOptions options;
    std::string error;
    switch (ParseBoardOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case TParseOutcome::Help: std::fputs(BoardUsage().c_str(), stdout); return 0;
    // Bad options exit with 2, and failures to start exit with 1.
    case TParseOutcome::Invalid: std::fprintf(stderr, "rotobench-board: %s (see --help)\n", error.c_str()); return 2;
    case TParseOutcome::Run: break;
    }

    // Without a state file, the board starts from the default setup, which is not Present.
    TStoredSetup setup;
    if (!options.StatePath.empty()) {
        setup = LoadBoardState(options.StatePath, error);
        // A damaged state file is reported and the board starts without a setup, as a
        // board with an empty memory would.
        if (!error.empty())
            std::fprintf(stderr, "rotobench-board: %s; starting without a setup\n", error.c_str());
    }
    TSimulatedBoard board(options.Behaviour, setup);
    // options lives until the end of main, so the captured reference outlasts every call; each
    // stored download is saved at once.
    board.OnSetupDownloaded = [&options](const TStoredSetup& downloaded) {
        std::string saveError;
        if (!options.StatePath.empty() && !SaveBoardState(options.StatePath, downloaded, saveError))
            std::fprintf(stderr, "rotobench-board: %s\n", saveError.c_str());
    };
    // fclose runs on any return from main once a file is set; a null pointer is never passed to
    // it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
    if (!options.LogPath.empty()) {
        // Appends, so successive runs add to the same log.
        log.reset(std::fopen(options.LogPath.c_str(), "a"));
        if (!log) {
            std::fprintf(stderr, "rotobench-board: %s: %s\n", options.LogPath.c_str(), std::strerror(errno));
            return 1;
        }
        // Each line goes out at once: the log is read while the board runs.
        board.OnRequest = [file = log.get()](int64_t nowMs, const TReply& request) {
            // A line the disk refuses is lost: the log only witnesses, the board goes on serving.
            std::fprintf(file, "%s\n", RequestLogLine(nowMs, request).c_str());
            std::fflush(file);
        };
    }
    // Until this point, SIGINT and SIGTERM still end the process at once.
    InstallStopHandlers();

    if (!options.DevicePath.empty()) {
        const int fd = OpenDevice(options.DevicePath, options.BaudRate);
        if (fd < 0)
            return 1;
        // The device path is printed just as the terminal path would be.
        std::printf("%s\n", options.DevicePath.c_str());
        std::fflush(stdout);
        const int status = Serve(fd, board, options);
        close(fd);
        return status;
    }

    // With no device given, the board serves pseudo-terminals.
    return ServeTerminals(board, options);
}
