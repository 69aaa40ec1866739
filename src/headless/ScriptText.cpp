/*
 * Turns a script's text into the list of commands it gives. ParseScript splits the text on ";" and
 * line ends, drops "#" comments and blank commands, and hands each command to ParseCommand.
 * ParseCommand looks up the first word in the verb table regardless of case, then checks the
 * arguments by verb. The first bad command stops the parse; its error gives the command's place,
 * its text and the reason, and no commands are returned.
 */
#include "headless/ScriptText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace {

constexpr int kMaxScriptRpm = 99999;            // the speed box holds five digits
constexpr double kMaxWaitSeconds = 24 * 3600.0; // a day: anything longer is a typing error

std::string Lower(std::string text)
{
    // Cast to unsigned char first, since std::tolower takes only values of unsigned char or EOF.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text)
{
    // A line end is not trimmed here, because ParseScript has already split on line ends.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // For example, "  run 5 " gives first 2 and last 6, so the result is "run 5".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // The appended blank flushes the last word without a check after the loop.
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

// Seconds as digits with at most one "." (never the locale's separator), within 0..max.
bool ParseSeconds(const std::string& text, double max, double& seconds)
{
    // Accepts "5", "0.5", ".5" and "5."; refuses "-1", "1e3" and "1.2.3". With no sign allowed,
    // the value is never below 0.
    bool point = false, digit = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (std::isdigit(static_cast<unsigned char>(c)))
            digit = true;
        else
            return false;
    }
    // Refuses "." alone, and the empty text.
    if (!digit)
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // A text that parses but exceeds max is refused: "86400.5" fails against 86400.
    return result.ec == std::errc() && seconds <= max;
}

const std::map<std::string, TScriptVerb>& Verbs()
{
    // Keys are lower case and matched after Lower, so "RUN 1500" works too.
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
    // ParseScript passes only trimmed, non-empty text, and Words splits on the same blanks, so
    // words[0] always exists.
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
        // "wait 0.5" gives 500; "wait 0.0004" rounds to 0. The largest value, 86400000, fits in an
        // int.
        command.Milliseconds = static_cast<int>(std::lround(seconds * 1000));
        return {};
    }
    case TScriptVerb::Pattern:
        // "run" and "start" take the rest of the command as the file, so any number of words may
        // follow.
        if (arguments >= 1 && (Lower(words[1]) == "run" || Lower(words[1]) == "start")) {
            const std::string how = Lower(words[1]);
            command.Verb = how == "run" ? TScriptVerb::PatternRun : TScriptVerb::PatternStart;
            // The rest of the command, so a file name may hold blanks.
            const std::string rest = Trim(Trim(text).substr(words[0].size()));
            // Cutting by the words' lengths keeps inner blanks: "pattern run my bench.rbp" gives
            // the file "my bench.rbp".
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
        // Every other pattern form reaches the open/close check with Verb still Pattern, which
        // picks the longer message.
        [[fallthrough]];
    case TScriptVerb::Setup:
    case TScriptVerb::History:
    case TScriptVerb::About:
    case TScriptVerb::ComSettings: {
        // Any argument count but one gives an empty word here, and so the refusal.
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
        // Reached by the verbs that take no arguments: connect, disconnect, download, stop,
        // direction and quit.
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
    // Runs one position past the end and reads a "\n" there, so a last command without a line end
    // is still taken.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\n')
            comment = false;
        else if (comment)
            continue;
        else if (c == '#')
            comment = true;
        // Characters inside a comment are dropped. A ";" inside a comment never reaches this
        // point, because the comment branch continues first.
        if (c != ';' && c != '\n') {
            if (!comment)
                current += c;
            continue;
        }
        const std::string trimmed = Trim(current);
        current.clear();
        if (trimmed.empty())
            continue;
        // Counts only non-empty commands: in "connect;; run x" the error names command 2, "run x".
        ++number;
        TScriptCommand command;
        const std::string problem = ParseCommand(trimmed, command);
        if (!problem.empty()) {
            error = "command " + std::to_string(number) + " \"" + trimmed + "\": " + problem;
            return {};
        }
        commands.push_back(command);
    }
    // Cleared on success, so no message is left over from an earlier call.
    error.clear();
    return commands;
}

bool ParseWholeNumber(const std::string& text, int max, int& value)
{
    // At most nine digits, so std::stoi never exceeds int; leading zeros are allowed, as in
    // "0001500".
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::stoi(text);
    return value <= max;
}
