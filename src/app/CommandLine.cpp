#include "app/CommandLine.h"

#include "config/ConfigFile.h"

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    TCommandLine options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--help" || argument == "-h") {
            options.Help = true;
        } else if (argument == "--version") {
            options.Version = true;
        } else if (argument == "--quit-after" || argument == "--screenshot") {
            if (!hasValue) {
                options.Error = argument + " needs a value";
                continue;
            }
            const std::string& value = arguments[++i];
            if (argument == "--quit-after")
                options.QuitAfterMs = ConfigText::ParseInteger(value) < 0 ? 0 : ConfigText::ParseInteger(value);
            else
                options.ScreenshotDir = value;
        }
    }
    return options;
}

std::string CommandLineHelp(const std::string& programName)
{
    return "Usage: " + programName +
           " [options]\n"
           "Rotobench, the front-end of the motor-control demonstration board.\n"
           "Settings are read from Rotobench.ini in the current directory.\n\n"
           "  -d, /d, -D, /D        demo mode: simulate the board's answers\n"
           "  --quit-after MS       end the program after MS milliseconds\n"
           "  --screenshot DIR      save a PNG of every visible window into DIR when the program ends\n"
           "  --version             print the version and exit\n"
           "  -h, --help            print this help and exit\n";
}
