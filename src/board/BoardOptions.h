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
    // Append a line for each request received to this file; empty: no log.
    std::string LogPath;
    // Hang up the line and end after this many seconds.
    std::optional<double> HangUpAfterSeconds;
    // With HangUpAfterSeconds: a new pseudo-terminal this many seconds after the hang-up, and
    // the board goes on serving there instead of ending (an adapter pulled and plugged again).
    std::optional<double> ReturnAfterSeconds;
    // A symbolic link to the pseudo-terminal, made at start and pointed at each new one; it is
    // gone while the line is hung up, as the name a udev rule gives a pulled adapter.
    std::string LinkPath;
};

enum class TParseOutcome { Run, Help, Invalid };

// args without the program name. On Invalid, error says what is wrong.
TParseOutcome ParseBoardOptions(const std::vector<std::string>& args, TBoardOptions& options, std::string& error);

std::string BoardUsage();
