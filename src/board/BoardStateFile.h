// The simulated board's memory across runs: the last downloaded setup block and its
// checksum, so that a restarted board still reports the checksum the program remembers.
//
// Text file, one "key=value" a line: "checksum=<decimal>" and "block=<43 hex bytes>".
// Written to a temporary file beside it and renamed, so a crash never leaves half a file.
#pragma once

#include "board/SimulatedBoard.h"

#include <string>

// A missing file gives an empty setup (checksum 0) and no error. A file that cannot be
// read or parsed also gives an empty setup, with the reason in error.
TStoredSetup LoadBoardState(const std::string& path, std::string& error);

// False with the reason in error when the file could not be written.
bool SaveBoardState(const std::string& path, const TStoredSetup& setup, std::string& error);
