// The text of a scripted session: its commands, as the operator would give them with the controls.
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

// A whole number of decimal digits only (no sign, no blanks) within 0..max.
bool ParseWholeNumber(const std::string& text, int max, int& value);
