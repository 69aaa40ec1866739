// rotobench-board: a simulated motor-control board on a pseudo-terminal or serial device.
#include "board/BoardOptions.h"
#include "board/BoardServer.h"
#include "board/BoardStateFile.h"
#include "board/PseudoTerminal.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t StopRequested = 0;

void RequestStop(int)
{
    StopRequested = 1;
}

void InstallStopHandlers()
{
    struct sigaction action{};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: poll returns at once and the loop sees the request.
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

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
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "rotobench-board: %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    termios settings{};
    if (tcgetattr(fd, &settings) == 0) {
        cfmakeraw(&settings);
        settings.c_cflag |= CLOCAL | CREAD;
        settings.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        tcsetattr(fd, TCSANOW, &settings);
    }
    return fd;
}

// One line per request: "CC DD DD ...", command code then data, in hex. Flushed at once so a
// reader sees every request that has reached the board.
void LogRequest(std::FILE* log, const TReply& request)
{
    std::fprintf(log, "%02X", request.Command);
    for (int i = 0; i < request.Length; ++i)
        std::fprintf(log, " %02X", request.Data[i]);
    std::fputc('\n', log);
    std::fflush(log);
}

int Serve(int fd, TSimulatedBoard& board, const TBoardOptions& options)
{
    TBoardServer server(fd, board);
    std::optional<int64_t> hangUpAtMs;
    if (options.HangUpAfterSeconds)
        hangUpAtMs = std::llround(*options.HangUpAfterSeconds * 1000);
    const TBoardServer::TEnd end = server.Run([] { return StopRequested != 0; }, hangUpAtMs);
    if (end == TBoardServer::TEnd::LineLost) {
        std::fprintf(stderr, "rotobench-board: the line has failed\n");
        return 1;
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    TBoardOptions options;
    std::string error;
    switch (ParseBoardOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    case TParseOutcome::Help:
        std::fputs(BoardUsage().c_str(), stdout);
        return 0;
    case TParseOutcome::Invalid:
        std::fprintf(stderr, "rotobench-board: %s (see --help)\n", error.c_str());
        return 2;
    case TParseOutcome::Run:
        break;
    }

    TStoredSetup setup;
    if (!options.StatePath.empty()) {
        setup = LoadBoardState(options.StatePath, error);
        // A damaged state file is reported and the board starts without a setup, as a
        // board with an empty memory would.
        if (!error.empty())
            std::fprintf(stderr, "rotobench-board: %s; starting without a setup\n", error.c_str());
    }
    TSimulatedBoard board(options.Behaviour, setup);
    board.OnSetupDownloaded = [&options](const TStoredSetup& downloaded) {
        std::string saveError;
        if (!options.StatePath.empty() && !SaveBoardState(options.StatePath, downloaded, saveError))
            std::fprintf(stderr, "rotobench-board: %s\n", saveError.c_str());
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> requestLog(nullptr, std::fclose);
    if (!options.RequestLogPath.empty()) {
        requestLog.reset(std::fopen(options.RequestLogPath.c_str(), "a"));
        if (!requestLog) {
            std::fprintf(stderr, "rotobench-board: %s: %s\n", options.RequestLogPath.c_str(), std::strerror(errno));
            return 1;
        }
        board.OnRequest = [log = requestLog.get()](const TReply& request) { LogRequest(log, request); };
    }
    InstallStopHandlers();

    if (!options.DevicePath.empty()) {
        const int fd = OpenDevice(options.DevicePath, options.BaudRate);
        if (fd < 0)
            return 1;
        std::printf("%s\n", options.DevicePath.c_str());
        std::fflush(stdout);
        const int status = Serve(fd, board, options);
        close(fd);
        return status;
    }

    std::unique_ptr<TPseudoTerminal> terminal;
    try {
        terminal = std::make_unique<TPseudoTerminal>();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "rotobench-board: %s\n", failure.what());
        return 1;
    }
    std::printf("%s\n", terminal->SlavePath().c_str());
    std::fflush(stdout);
    return Serve(terminal->MasterFd(), board, options);
}
