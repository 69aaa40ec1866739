/*
 * Turns the program's arguments into a TCommandLine and supplies the usage and help texts.
 * Arguments are read from index 1. Flags set their fields, and the four value options take
 * "--name=value" or the next argument. Any other word starting with "-" must be the demo switch or
 * a window-system option, whose value is skipped too; otherwise it is an error. Only the first
 * error is kept, and after the loop --json is refused alongside options that need a window or a
 * script.
 */
#include "app/CommandLine.h"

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
    // Strips one or two leading dashes and splits off "=". "--style=fusion" matches with a value,
    // so nothing more is skipped; "-style" takes the next argument as its value.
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
    // Keeps only the first error, so later failures do not hide the earliest one.
    auto fail = [&options](const std::string& text) {
        if (options.Error.empty())
            options.Error = text;
    };
    for (size_t i = 1; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        // Only double-dash options are split at "=", and the split runs before the flag tests, so
        // "--help=x" counts as --help.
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
            // A lone "-" and any word not starting with "-" pass silently.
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
            // The next argument is taken even if it starts with "-": "--record --json" records to
            // a file named "--json".
            value = arguments[++i];
        }
        if (name == "--quit-after") {
            // The value must satisfy ParseWholeNumber with the limit 1000000000.
            if (!ParseWholeNumber(value, 1000000000, options.QuitAfterMs))
                fail("--quit-after needs a whole number of milliseconds, not \"" + value + "\"");
        } else if (name == "--record") {
            if (value.empty())
                fail("--record needs a file");
            // The file is stored even when it is empty; the error above still marks the options as
            // failed.
            options.RecordFile = value;
        } else if (name == "--screenshot") {
            if (value.empty())
                fail("--screenshot needs a folder");
            options.ScreenshotDir = value;
        } else {
            // The remaining case is --script; an empty script still sets HasScript.
            std::string error;
            options.Script = ParseScript(value, error);
            options.HasScript = true;
            if (!error.empty())
                fail("--script: " + error);
        }
    }
    // The JSON session has no window to script or picture, and prints only its lines; it records.
    if (options.Json &&
        (options.HasScript || options.Telemetry || options.QuitAfterMs >= 0 || !options.ScreenshotDir.empty()))
        fail("--json takes no other option but --record: the session is driven by its input lines");
    return options;
}

std::string CommandLineHelp(const std::string& programName)
{
    // The help starts with the same line CommandLineUsage gives.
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
           "  --record FILE         record the telemetry to the CSV file FILE (History window: Record);\n"
           "                        also with --json\n"
           "  --quit-after MS       end the program after MS milliseconds, answering every box\n"
           "  --screenshot DIR      save a PNG of every visible window into DIR when an unattended run ends\n"
           "  --version             print the version and exit\n"
           "  -h, --help            print this help and exit\n"
           "\n"
           "Keys: while the motor runs, Ctrl+Space in any window acts as the Stop button, and so does Esc\n"
           "where it has no use of its own (the speed and setup boxes restore their text with it, dialogs\n"
           "and boxes cancel with it).\n"
           "Main window: Alt+R Run, Alt+S Stop, Alt+D Direction, Alt+C Connect (also while it reads Abort),\n"
           "Alt+M COM Setup, Alt+E Setup, Alt+P Pattern, Alt+H History, F1 About.\n"
           "Setup window: Alt+L Load, Alt+S Save, Alt+F Default, Alt+D Download, Alt+V V/F Curve.\n"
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
