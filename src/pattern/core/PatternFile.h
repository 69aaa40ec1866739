// Pattern files (.rbp): INI text with the rules of the settings files.
//
//   [Pattern]
//   Repeat=2*P1 + 1*P3
//   [P1]
//   Start Speed=600          RPM
//   End Speed=1200           RPM
//   Acceleration Time=1.0    seconds, one decimal
//   Deceleration Time=1.0
//   Run Time=2.0
//   Idle Time=0.5
//   Direction=Clockwise      or Counter Clockwise
//
// A missing [Pk] section means that profile is unused.
#pragma once

#include "pattern/core/SpeedProfile.h"

#include <stdexcept>
#include <string>

// A pattern file that could not be read or written, or whose values are not a pattern. The
// text names the file and, one line each, every bad value with its section and key.
class TPatternFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the pattern at path without changing the file. Every value must be readable, the
// repeat line well formed and every profile it names present; the board's bounds are
// checked only before a run (CheckPattern). Throws TPatternFileError.
TSpeedPattern LoadPatternFile(const std::string& path);

// Writes the whole pattern, replacing any file at path in one step: the file afterwards
// holds exactly this pattern, or is left as it was. Throws TPatternFileError.
void SavePatternFile(const std::string& path, const TSpeedPattern& pattern);
