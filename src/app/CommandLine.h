// The program's command-line options. The demo switch is read by the main window itself;
// unknown arguments are ignored, never an error.
#pragma once

#include <string>
#include <vector>

struct TCommandLine {
    bool Help = false;
    bool Version = false;
    int QuitAfterMs = -1;       // end the program cleanly after this many milliseconds
    std::string ScreenshotDir;  // save a PNG of every visible window here when the program ends
    std::string Error;          // an option that lacks its value

    // True when the program runs unattended: boxes are answered, never waited on.
    bool Unattended() const { return QuitAfterMs >= 0; }
};

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// One line per option, for --help.
std::string CommandLineHelp(const std::string& programName);
