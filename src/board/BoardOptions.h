// Command line of rotobench-board.
#pragma once

#include "board/SimulatedBoard.h"

#include <optional>
#include <string>
#include <vector>

struct TBoardOptions {
    TBoardBehaviour Behaviour;
    // Serve this serial device instead of creating a pseudo-terminal.
    std::string DevicePath;
    // Line rate used with DevicePath.
    int BaudRate = 9600;
    // Keeps the downloaded setup across runs; empty: kept only while running.
    std::string StatePath;
    // Each request received is appended to this file as a line; empty: no log.
    std::string RequestLogPath;
    // Hang up the line and end after this many seconds.
    std::optional<double> HangUpAfterSeconds;
};

enum class TParseOutcome { Run, Help, Invalid };

// args without the program name. On Invalid, error says what is wrong.
TParseOutcome ParseBoardOptions(const std::vector<std::string>& args, TBoardOptions& options, std::string& error);

std::string BoardUsage();
