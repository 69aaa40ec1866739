// The program's command-line options and the text of a scripted session. The demo switch
// is read by the main window itself and the window system's own options (-platform, -style,
// ...) by Qt; they are passed over here. Any other word that starts with "-" is an error.
#pragma once

#include <string>
#include <vector>

// One command of a scripted session, as the operator would give it with the controls.
enum class TScriptVerb {
    Connect,
    Disconnect,
    Download,
    Run, // Rpm
    Stop,
    Direction,
    Wait,         // Milliseconds
    Setup,        // Open
    Pattern,      // Open
    PatternRun,   // File: runs the pattern file to its end
    PatternStart, // File: starts the pattern file and goes on while it runs
    PatternStop,
    History,     // Open
    About,       // Open
    ComSettings, // Open
    Screenshot,  // Directory
    Quit,
};

struct TScriptCommand {
    TScriptVerb Verb = TScriptVerb::Quit;
    int Rpm = 0;
    int Milliseconds = 0;
    bool Open = false;
    std::string Directory;
    std::string File;
    std::string Text; // the command as written, for the session's output
};

// Commands are separated by ";" or line ends; words by blanks; "#" starts a comment that
// runs to the end of the line. Empty commands are skipped. On bad input the result is empty
// and error names the command, its place and what is wrong.
std::vector<TScriptCommand> ParseScript(const std::string& text, std::string& error);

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
