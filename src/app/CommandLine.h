// The program's command-line options. The demo switch is read by the main window itself and
// the window system's own options (-platform, -style, ...) by Qt; they are passed over here.
// Any other word that starts with "-" is an error.
#pragma once

#include "headless/ScriptText.h"

#include <string>
#include <vector>

struct TCommandLine {
    bool Help = false;
    bool Version = false;
    bool Telemetry = false;    // one line per display update on standard output
    bool Json = false;         // JSON lines on standard input and output, no window
    std::string RecordFile;    // record the telemetry to this CSV file from the start
    int QuitAfterMs = -1;      // end the program cleanly after this many milliseconds
    std::string ScreenshotDir; // save a PNG of every visible window here when an unattended run ends
    std::vector<TScriptCommand> Script;
    bool HasScript = false; // --script was given (its commands may still be none)
    std::string Error;      // an option that lacks its value or has a bad one

    // True when the program runs unattended: boxes are answered, never waited on.
    bool Unattended() const { return QuitAfterMs >= 0 || HasScript; }
};

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// "Usage: rotobench [options]", the first line of the help.
std::string CommandLineUsage(const std::string& programName);

// One line per option, for --help.
std::string CommandLineHelp(const std::string& programName);
