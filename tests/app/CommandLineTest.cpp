// The command line and the text of a scripted session.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Prepends a program name, as argv[0] would hold, so each test lists only its options.
TCommandLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "rotobench");
    return ParseCommandLine(arguments);
}

TEST(CommandLineTest, ReadsEveryOptionAndLeavesOthersAlone)
{
    // Mixes both value forms, a separate value ("--quit-after 2500") and an attached one
    // ("--screenshot=shots"). The "-d" and "-platform offscreen" arguments must pass without
    // error, and the script "connect; quit" yields two commands.
    const TCommandLine options = Parse({"-d", "--telemetry", "--quit-after", "2500", "--screenshot=shots", "-platform",
                                        "offscreen", "--script", "connect; quit", "--record", "run.csv"});
    EXPECT_TRUE(options.Error.empty()) << options.Error;
    EXPECT_TRUE(options.Telemetry);
    EXPECT_EQ(options.QuitAfterMs, 2500);
    EXPECT_EQ(options.ScreenshotDir, "shots");
    EXPECT_EQ(options.RecordFile, "run.csv");
    EXPECT_TRUE(options.HasScript);
    ASSERT_EQ(options.Script.size(), 2u);
    EXPECT_EQ(options.Script[1].Verb, TScriptVerb::Quit);
    // Unattended holds here because both a script and a time limit are given.
    EXPECT_TRUE(options.Unattended());
    EXPECT_FALSE(options.Help);
    EXPECT_FALSE(options.Version);
}

TEST(CommandLineTest, UnattendedOnlyWithAScriptOrATimeLimit)
{
    EXPECT_FALSE(Parse({}).Unattended());
    EXPECT_FALSE(Parse({"--telemetry"}).Unattended());
    EXPECT_TRUE(Parse({"--script", "quit"}).Unattended());
    // Even a zero time limit counts as unattended: what matters is that the option is present.
    EXPECT_TRUE(Parse({"--quit-after", "0"}).Unattended());
    EXPECT_TRUE(Parse({"--help"}).Help);
    EXPECT_TRUE(Parse({"-h"}).Help);
    EXPECT_TRUE(Parse({"--version"}).Version);
    // --json alone is accepted, and so is --json together with --record; other options beside
    // --json are errors (see BadOptionValuesAreErrors).
    const TCommandLine json = Parse({"--json"});
    EXPECT_TRUE(json.Json);
    EXPECT_TRUE(json.Error.empty()) << json.Error;
    const TCommandLine recorded = Parse({"--json", "--record", "run.csv"});
    EXPECT_TRUE(recorded.Error.empty()) << recorded.Error;
    EXPECT_EQ(recorded.RecordFile, "run.csv");
}

TEST(CommandLineTest, BadOptionValuesAreErrors)
{
    // Cases cover a missing value, a non-numeric or negative time, an empty folder or file, a bad
    // script command reported with its number, and --json combined with another option.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--quit-after"}, "--quit-after needs a value"},
        {{"--quit-after", "soon"}, "--quit-after needs a whole number of milliseconds, not \"soon\""},
        {{"--quit-after", "-5"}, "--quit-after needs a whole number of milliseconds, not \"-5\""},
        {{"--screenshot", ""}, "--screenshot needs a folder"},
        {{"--script"}, "--script needs a value"},
        {{"--record"}, "--record needs a value"},
        {{"--record="}, "--record needs a file"},
        {{"--script", "connect; rn 1500"}, "--script: command 2 \"rn 1500\": unknown command \"rn\""},
        {{"--json", "--telemetry"}, "--json takes no other option"},
        {{"--script", "quit", "--json"}, "--json takes no other option"},
    };
    // Errors are matched as prefixes: rfind(prefix, 0) returns 0 only when Error starts with it,
    // so extra detail after the message is allowed.
    for (const auto& c : cases) {
        const TCommandLine options = Parse(c.arguments);
        EXPECT_EQ(options.Error.rfind(c.error, 0), 0u) << c.arguments[0] << ": " << options.Error;
    }
}

// A misspelt option would otherwise open the window and report success.
TEST(CommandLineTest, UnknownOptionsAreErrorsAndTheWindowSystemsAreNot)
{
    // Each of these must be rejected with exactly this message. Putting "-d" first shows that a
    // valid option earlier does not hide a later unknown one. "-json" with one dash and
    // "-platformx" next to a window-system name are rejected too.
    for (const char* unknown :
         {"--scirpt", "--jsno", "--telemetry-all", "-x", "-json", "-platformx", "--", "-reverse=1"}) {
        const TCommandLine options = Parse({"-d", unknown});
        EXPECT_EQ(options.Error, std::string("unknown option \"") + unknown + "\"") << unknown;
    }
    // Window-system options, with the value separate or after "=", are accepted, as are "/d",
    // "-D", a bare word and a lone "-".
    const std::vector<std::vector<std::string>> accepted = {{"-platform", "offscreen"},
                                                            {"--platform", "offscreen"},
                                                            {"-style=fusion"},
                                                            {"-style", "fusion", "-reverse"},
                                                            {"-qwindowgeometry", "640x480"},
                                                            {"/d"},
                                                            {"-D"},
                                                            {"notes.txt"},
                                                            {"-"}};
    for (const std::vector<std::string>& arguments : accepted) {
        const TCommandLine options = Parse(arguments);
        EXPECT_TRUE(options.Error.empty()) << arguments[0] << ": " << options.Error;
    }
    // The value of a window-system option is taken as its value, never as an option.
    EXPECT_TRUE(Parse({"-title", "--odd-title"}).Error.empty());
    EXPECT_EQ(CommandLineUsage("rotobench"), "Usage: rotobench [options]");
    // The help text begins with the usage line followed by a newline.
    EXPECT_EQ(CommandLineHelp("rotobench").rfind(CommandLineUsage("rotobench") + "\n", 0), 0u);
}

TEST(CommandLineTest, HelpNamesEveryOptionAndCommand)
{
    const std::string help = CommandLineHelp("rotobench");
    // Each string must appear somewhere in the help, including argument placeholders such as RPM
    // and SECONDS, the key names, and the wording about stopping.
    for (const char* name : {"-d",
                             "--script",
                             "--json",
                             "--telemetry",
                             "--record FILE",
                             "--quit-after",
                             "--screenshot",
                             "--version",
                             "--help",
                             "connect",
                             "disconnect",
                             "download",
                             "run RPM",
                             "stop",
                             "direction",
                             "wait SECONDS",
                             "setup open|close",
                             "pattern open|close",
                             "history open|close",
                             "about open|close",
                             "comsettings open|close",
                             "screenshot DIR",
                             "quit",
                             "Ctrl+Space",
                             "Esc",
                             "asks whether to stop"})
        EXPECT_NE(help.find(name), std::string::npos) << name;
}

TEST(ScriptTest, ReadsEveryCommandWithItsArgument)
{
    std::string error;
    // Twelve commands separated by ";". The screenshot folder keeps its inner space as "my shots".
    const auto commands =
        ParseScript("connect; download; run 1500; wait 5; direction; wait 0.25; stop; setup open; pattern close; "
                    "screenshot my shots; disconnect; quit",
                    error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(commands.size(), 12u);
    const TScriptVerb verbs[] = {TScriptVerb::Connect,    TScriptVerb::Download,   TScriptVerb::Run,
                                 TScriptVerb::Wait,       TScriptVerb::Direction,  TScriptVerb::Wait,
                                 TScriptVerb::Stop,       TScriptVerb::Setup,      TScriptVerb::Pattern,
                                 TScriptVerb::Screenshot, TScriptVerb::Disconnect, TScriptVerb::Quit};
    for (size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(commands[i].Verb, verbs[i]) << i;
    // Text keeps the command as written. Wait times are stored in milliseconds: 5 gives 5000 and
    // 0.25 gives 250.
    EXPECT_EQ(commands[2].Rpm, 1500);
    EXPECT_EQ(commands[2].Text, "run 1500");
    EXPECT_EQ(commands[3].Milliseconds, 5000);
    EXPECT_EQ(commands[5].Milliseconds, 250);
    EXPECT_TRUE(commands[7].Open);
    EXPECT_FALSE(commands[8].Open);
    EXPECT_EQ(commands[9].Directory, "my shots");
}

TEST(ScriptTest, ReadsTheWindowCommands)
{
    std::string error;
    const auto commands =
        ParseScript("history open; about open; about close; comsettings open; comsettings close", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(commands.size(), 5u);
    const TScriptVerb verbs[] = {TScriptVerb::History, TScriptVerb::About, TScriptVerb::About, TScriptVerb::ComSettings,
                                 TScriptVerb::ComSettings};
    const bool open[] = {true, true, false, true, false};
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].Verb, verbs[i]) << i;
        EXPECT_EQ(commands[i].Open, open[i]) << i;
    }
    // A failed parse returns an empty list and fills error.
    EXPECT_TRUE(ParseScript("about", error).empty());
    EXPECT_NE(error.find("about takes \"open\" or \"close\""), std::string::npos) << error;
}

TEST(ScriptTest, LinesCommentsBlanksAndLetterCase)
{
    std::string error;
    // Newlines separate commands like ";", and empty commands are skipped. "#" starts a comment to
    // the end of the line, hiding even a ";". Verbs and open/close are case-blind, and blanks
    // around a command are trimmed while the inner spacing of Text is kept. ".5" reads as half a
    // second.
    const auto commands = ParseScript("  # a session\nCONNECT ;; \n\tRun   800 # speed; not a command\n"
                                      "Setup Open;\n\n wait .5;",
                                      error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].Verb, TScriptVerb::Connect);
    EXPECT_EQ(commands[1].Rpm, 800);
    EXPECT_EQ(commands[1].Text, "Run   800");
    EXPECT_TRUE(commands[2].Open);
    EXPECT_EQ(commands[3].Milliseconds, 500);
    // A script of only blanks and comments gives no commands and no error, which sets it apart
    // from a failed parse that also returns an empty list.
    EXPECT_TRUE(ParseScript(" ; # nothing\n", error).empty());
    EXPECT_TRUE(error.empty());
}

TEST(ScriptTest, BadCommandsAreNamedWithTheirPlace)
{
    // Speeds must be plain whole numbers, with no sign or exponent and within a limit that 100000
    // exceeds. Times take one "." as the decimal mark, no sign, and must be below 90000. Commands
    // that take no argument or a fixed word reject anything else.
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"jump", "command 1 \"jump\": unknown command \"jump\""},
        {"connect\nrun", "command 2 \"run\": run takes one speed in RPM"},
        {"run fast", "command 1 \"run fast\": \"fast\" is not a speed in RPM"},
        {"run -5", "command 1 \"run -5\": \"-5\" is not a speed in RPM"},
        {"run 1e3", "command 1 \"run 1e3\": \"1e3\" is not a speed in RPM"},
        {"run 100000", "command 1 \"run 100000\": \"100000\" is not a speed in RPM"},
        {"run 15 00", "command 1 \"run 15 00\": run takes one speed in RPM"},
        {"wait", "command 1 \"wait\": wait takes one time in seconds"},
        {"wait 1,5", "command 1 \"wait 1,5\": \"1,5\" is not a time in seconds"},
        {"wait -1", "command 1 \"wait -1\": \"-1\" is not a time in seconds"},
        {"wait 1.2.3", "command 1 \"wait 1.2.3\": \"1.2.3\" is not a time in seconds"},
        {"wait 90000", "command 1 \"wait 90000\": \"90000\" is not a time in seconds"},
        {"setup", "command 1 \"setup\": setup takes \"open\" or \"close\""},
        {"pattern show", "command 1 \"pattern show\": pattern takes \"open\" or \"close\""},
        {"stop now", "command 1 \"stop now\": stop takes nothing after it"},
        {"screenshot", "command 1 \"screenshot\": screenshot takes the folder"},
    };
    // Commands are counted from 1 in the message, and commands split by newlines count too, so in
    // "connect\nrun" the second is command 2.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(ParseScript(c.script, error).empty()) << c.script;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.script << ": " << error;
    }
}

} // namespace
