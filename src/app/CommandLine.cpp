#include "app/CommandLine.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace {

constexpr int kMaxScriptRpm = 99999;            // the speed box holds five digits
constexpr double kMaxWaitSeconds = 24 * 3600.0; // a day: anything longer is a typing error

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text + ' ') {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A whole number of decimal digits only (no sign, no blanks) within 0..max.
bool ParseWholeNumber(const std::string& text, int max, int& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::stoi(text);
    return value <= max;
}

// Seconds as digits with at most one "." (never the locale's separator), within 0..max.
bool ParseSeconds(const std::string& text, double max, double& seconds)
{
    bool point = false, digit = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else
            return false;
    }
    if (!digit)
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return result.ec == std::errc() && seconds <= max;
}

const std::map<std::string, TScriptVerb>& Verbs()
{
    static const std::map<std::string, TScriptVerb> verbs = {
        {"connect", TScriptVerb::Connect},
        {"disconnect", TScriptVerb::Disconnect},
        {"download", TScriptVerb::Download},
        {"run", TScriptVerb::Run},
        {"stop", TScriptVerb::Stop},
        {"direction", TScriptVerb::Direction},
        {"wait", TScriptVerb::Wait},
        {"setup", TScriptVerb::Setup},
        {"pattern", TScriptVerb::Pattern},
        {"history", TScriptVerb::History},
        {"about", TScriptVerb::About},
        {"comsettings", TScriptVerb::ComSettings},
        {"screenshot", TScriptVerb::Screenshot},
        {"quit", TScriptVerb::Quit},
    };
    return verbs;
}

// One command's words into command; a text saying what is wrong, or empty.
std::string ParseCommand(const std::string& text, TScriptCommand& command)
{
    const std::vector<std::string> words = Words(text);
    const std::string verb = Lower(words[0]);
    const auto found = Verbs().find(verb);
    if (found == Verbs().end())
        return "unknown command \"" + words[0] +
               "\"; the commands are connect, disconnect, download, run RPM, stop, direction, wait SECONDS, "
               "setup open|close, pattern open|close|run FILE|start FILE|stop, history open|close, about open|close, "
               "comsettings open|close, "
               "screenshot DIR, quit";
    command.Verb = found->second;
    command.Text = text;
    const size_t arguments = words.size() - 1;

    switch (command.Verb) {
    case TScriptVerb::Run:
        if (arguments != 1)
            return "run takes one speed in RPM, for example \"run 1500\"";
        if (!ParseWholeNumber(words[1], kMaxScriptRpm, command.Rpm))
            return "\"" + words[1] + "\" is not a speed in RPM (a whole number from 0 to 99999)";
        return {};
    case TScriptVerb::Wait: {
        double seconds = 0;
        if (arguments != 1)
            return "wait takes one time in seconds, for example \"wait 5\" or \"wait 0.5\"";
        if (!ParseSeconds(words[1], kMaxWaitSeconds, seconds))
            return "\"" + words[1] + "\" is not a time in seconds (a number from 0 to 86400, with \".\" for decimals)";
        command.Milliseconds = static_cast<int>(std::lround(seconds * 1000));
        return {};
    }
    case TScriptVerb::Pattern:
        if (arguments >= 1 && (Lower(words[1]) == "run" || Lower(words[1]) == "start")) {
            const std::string how = Lower(words[1]);
            command.Verb = how == "run" ? TScriptVerb::PatternRun : TScriptVerb::PatternStart;
            // The rest of the command, so a file name may hold blanks.
            const std::string rest = Trim(Trim(text).substr(words[0].size()));
            command.File = Trim(rest.substr(words[1].size()));
            if (command.File.empty())
                return "pattern " + how + " takes the pattern file to run, for example \"pattern " + how +
                       " bench.rbp\"";
            return {};
        }
        if (arguments == 1 && Lower(words[1]) == "stop") {
            command.Verb = TScriptVerb::PatternStop;
            return {};
        }
        [[fallthrough]];
    case TScriptVerb::Setup:
    case TScriptVerb::History:
    case TScriptVerb::About:
    case TScriptVerb::ComSettings: {
        const std::string what = arguments == 1 ? Lower(words[1]) : std::string();
        if (what != "open" && what != "close")
            return verb + (command.Verb == TScriptVerb::Pattern
                               ? " takes \"open\" or \"close\", or \"run FILE\", \"start FILE\" or \"stop\""
                               : " takes \"open\" or \"close\"");
        command.Open = what == "open";
        return {};
    }
    case TScriptVerb::Screenshot:
        // The rest of the command, so a folder name may hold blanks.
        command.Directory = Trim(Trim(text).substr(words[0].size()));
        if (command.Directory.empty())
            return "screenshot takes the folder to save the pictures in, for example \"screenshot shots\"";
        return {};
    default:
        if (arguments != 0)
            return verb + " takes nothing after it";
        return {};
    }
}

} // namespace

std::vector<TScriptCommand> ParseScript(const std::string& text, std::string& error)
{
    std::vector<TScriptCommand> commands;
    std::string current;
    bool comment = false;
    int number = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n')
            comment = false;
        else if (comment)
            continue;
        else if (c == '#')
            comment = true;
        if (c != ';' && c != '\n') {
            if (!comment)
                current += c;
            continue;
        }
        const std::string trimmed = Trim(current);
        current.clear();
        if (trimmed.empty())
            continue;
        ++number;
        TScriptCommand command;
        const std::string problem = ParseCommand(trimmed, command);
        if (!problem.empty()) {
            error = "command " + std::to_string(number) + " \"" + trimmed + "\": " + problem;
            return {};
        }
        commands.push_back(command);
    }
    error.clear();
    return commands;
}

namespace {

// The window system's own options (Qt reads them from the command line itself), with one or
// two dashes; those that take a value take the next argument unless written with "=".
bool IsWindowSystemOption(const std::string& argument, bool& takesValue)
{
    static const char* const withValue[] = {
        "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
        "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
        "style",       "stylesheet",         "name",          "title",   "qmljsdebugger"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    std::string name = argument.substr(argument.rfind("--", 0) == 0 ? 2 : 1);
    const size_t equals = name.find('=');
    const bool hasValue = equals != std::string::npos;
    name = name.substr(0, equals);
    for (const char* option : withValue)
        if (name == option) {
            takesValue = !hasValue;
            return true;
        }
    for (const char* option : flags)
        if (name == option && !hasValue) {
            takesValue = false;
            return true;
        }
    return false;
}

bool IsDemoSwitch(const std::string& argument)
{
    return argument == "/d" || argument == "-d" || argument == "/D" || argument == "-D";
}

} // namespace

std::string CommandLineUsage(const std::string& programName) { return "Usage: " + programName + " [options]"; }

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine options;
    auto fail = [&options](const std::string& text) {
        if (options.Error.empty())
            options.Error = text;
    };
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            options.Help = true;
            continue;
        }
        if (name == "--version") {
            options.Version = true;
            continue;
        }
        if (name == "--telemetry") {
            options.Telemetry = true;
            continue;
        }
        if (name == "--json") {
            options.Json = true;
            continue;
        }
        if (name != "--quit-after" && name != "--screenshot" && name != "--script" && name != "--record") {
            // A misspelt option must not open the window and report success.
            bool takesValue = false;
            if (arguments[i].size() < 2 || arguments[i][0] != '-' || IsDemoSwitch(arguments[i]))
                continue; // a word that is no option, or the demo switch
            if (!IsWindowSystemOption(arguments[i], takesValue))
                fail("unknown option \"" + arguments[i] + "\"");
            else if (takesValue)
                ++i;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                fail(name + " needs a value");
                continue;
            }
            value = arguments[++i];
        }
        if (name == "--quit-after") {
            if (!ParseWholeNumber(value, 1000000000, options.QuitAfterMs))
                fail("--quit-after needs a whole number of milliseconds, not \"" + value + "\"");
        } else if (name == "--record") {
            if (value.empty())
                fail("--record needs a file");
            options.RecordFile = value;
        } else if (name == "--screenshot") {
            if (value.empty())
                fail("--screenshot needs a folder");
            options.ScreenshotDir = value;
        } else {
            std::string error;
            options.Script = ParseScript(value, error);
            options.HasScript = true;
            if (!error.empty())
                fail("--script: " + error);
        }
    }
    // The JSON session has no window to script, record or picture, and prints only its lines.
    if (options.Json && (options.HasScript || options.Telemetry || options.QuitAfterMs >= 0 ||
                         !options.RecordFile.empty() || !options.ScreenshotDir.empty()))
        fail("--json takes no other option: the session is driven by its input lines");
    return options;
}

std::string CommandLineHelp(const std::string& programName)
{
    return CommandLineUsage(programName) +
           "\n"
           "Rotobench, the front-end of the motor-control demonstration board.\n"
           "Settings are read from Rotobench.ini in the current directory.\n\n"
           "  -d, /d, -D, /D        demo mode: simulate the board's answers\n"
           "  -platform NAME, -style NAME, ...  the window system's own options (Qt's)\n"
           "  --script \"CMD; ...\"   run a session unattended, command by command; exit code 1 if one fails\n"
           "  --json                no window: one JSON command per line on standard input, replies and\n"
           "                        events as JSON lines on standard output (see the user guide)\n"
           "  --telemetry           print one line of telemetry per status reply (and when a shown value\n"
           "                        changes), and the link's health\n"
           "  --record FILE         record the telemetry to the CSV file FILE (History window: Record)\n"
           "  --quit-after MS       end the program after MS milliseconds, answering every box\n"
           "  --screenshot DIR      save a PNG of every visible window into DIR when an unattended run ends\n"
           "  --version             print the version and exit\n"
           "  -h, --help            print this help and exit\n"
           "\n"
           "Keys: while the motor runs, Ctrl+Space in any window acts as the Stop button, and so does Esc\n"
           "where it has no use of its own (the speed and setup boxes restore their text with it, dialogs\n"
           "and boxes cancel with it).\n"
           "Closing the main window while the motor runs asks whether to stop it first; an unattended run\n"
           "stops it, and ends with exit code 1 if the board does not acknowledge the stop.\n"
           "\n"
           "Script commands, separated by \";\" or line ends (\"#\" starts a comment):\n"
           "  connect, disconnect, download, run RPM, stop, direction, wait SECONDS,\n"
           "  setup open|close, pattern open|close, history open|close, about open|close,\n"
           "  comsettings open|close, screenshot DIR, quit,\n"
           "  pattern run FILE (runs the pattern file to its end; fails when it ends early),\n"
           "  pattern start FILE (starts it and goes on), pattern stop\n";
}
