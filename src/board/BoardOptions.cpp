/*
 * Turns the simulated board's command line into board options. Bare flags set behaviour switches,
 * and every other option is looked up in a table of setters that parse and range-check its value.
 * A value is given either as "--name value" or as "--name=value". The first failure stops parsing
 * and fills error, and after the loop rules spanning several options are checked. BoardUsage
 * returns the help text printed for --help.
 */
#include "board/BoardOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// Whole number in decimal, or hexadecimal with 0x, within [low, high].
bool ParseInteger(const std::string& text, long low, long high, long& value)
{
    // strtol on "" returns 0 with end at the start, so "*end == '\0'" would accept an empty value
    // without this check.
    if (text.empty())
        return false;
    char* end = nullptr;
    // errno is cleared so that only an ERANGE from this call can reject the value.
    errno = 0;
    // Base 0 takes "0x10" as 16. It also reads a leading 0 as octal ("010" is 8) and allows
    // leading blanks and a sign.
    value = std::strtol(text.c_str(), &end, 0);
    // The whole text must be consumed, so "12abc" fails at 'a'. A value outside [low, high] fails
    // even when it parsed cleanly.
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

bool ParseReal(const std::string& text, double low, double high, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // strtod accepts "inf" and "nan"; isfinite turns them away along with overflowing values.
    return errno == 0 && *end == '\0' && std::isfinite(value) && value >= low && value <= high;
}

template <typename TInteger>
bool ParseIntegerInto(const std::string& text, long low, long high, TInteger& target)
{
    long value = 0;
    if (!ParseInteger(text, low, high, value))
        return false;
    // The target is written only on success. Callers pass bounds that fit the target type, e.g.
    // 0..255 for a byte, so the cast keeps the value.
    target = static_cast<TInteger>(value);
    return true;
}

bool ParseByte(const std::string& text, uint8_t& value) { return ParseIntegerInto(text, 0, 255, value); }

bool ParseOptionalReal(const std::string& text, double low, double high, std::optional<double>& target)
{
    double value = 0;
    if (!ParseReal(text, low, high, value))
        return false;
    // The value is parsed into a local first, so a rejected value leaves the optional as it was.
    target = value;
    return true;
}

bool ParseTimedFault(const std::string& text, TTimedFault& fault)
{
    // The text is split at the first colon. For example, "2.5:0x04" gives 2.5 s and bits 4, so
    // AtMs is 2500. A missing colon, or an empty side, fails.
    const size_t colon = text.find(':');
    double seconds = 0;
    if (colon == std::string::npos || !ParseReal(text.substr(0, colon), 0, 1e6, seconds) ||
        !ParseByte(text.substr(colon + 1), fault.Bits))
        return false;
    // lround rounds halves away from zero, so 0.0015 s becomes 2 ms.
    fault.AtMs = static_cast<int32_t>(std::lround(seconds * 1000));
    return true;
}

}

TParseOutcome ParseBoardOptions(const std::vector<std::string>& args, TBoardOptions& options, std::string& error)
{
    // Every setter below captures options and behaviour by reference and writes straight into
    // them. A repeated option therefore overwrites the earlier value, except --fault-at, which
    // appends.
    TBoardBehaviour& behaviour = options.Behaviour;
    // Each option with a value: how to take it; false when the value is not acceptable.
    const std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--device",
         [&](const std::string& v) {
             options.DevicePath = v;
             // The path is stored even when empty, but an empty path rejects the whole command
             // line.
             return !v.empty();
         }},
        {"--baud", [&](const std::string& v) { return ParseIntegerInto(v, 50, 4000000, options.BaudRate); }},
        {"--state",
         [&](const std::string& v) {
             options.StatePath = v;
             return !v.empty();
         }},
        {"--log",
         [&](const std::string& v) {
             options.LogPath = v;
             return !v.empty();
         }},
        {"--control-type", [&](const std::string& v) { return ParseByte(v, behaviour.Identity.ControlType); }},
        {"--device-type", [&](const std::string& v) { return ParseByte(v, behaviour.Identity.DeviceType); }},
        {"--firmware", [&](const std::string& v) { return ParseByte(v, behaviour.Identity.Firmware); }},
        {"--oscillator", [&](const std::string& v) { return ParseByte(v, behaviour.Identity.OscillatorMHz); }},
        {"--fault-at",
         [&](const std::string& v) {
             TTimedFault fault;
             if (!ParseTimedFault(v, fault))
                 return false;
             // Each accepted --fault-at is appended in command-line order.
             behaviour.TimedFaults.push_back(fault);
             return true;
         }},
        {"--trip-temp", [&](const std::string& v) { return ParseOptionalReal(v, -50, 500, behaviour.TripCelsius); }},
        {"--drop-acks", [&](const std::string& v) { return ParseReal(v, 0, 100, behaviour.DropAcknowledgePercent); }},
        {"--corrupt", [&](const std::string& v) { return ParseReal(v, 0, 100, behaviour.CorruptBytePercent); }},
        {"--chatty", [&](const std::string& v) { return ParseReal(v, 0, 1e6, behaviour.ChattyBytesPerSecond); }},
        {"--delay-ms", [&](const std::string& v) { return ParseIntegerInto(v, 0, 600000, behaviour.ReplyDelayMs); }},
        {"--hangup-after",
         [&](const std::string& v) { return ParseOptionalReal(v, 0, 1e6, options.HangUpAfterSeconds); }},
        {"--return-after",
         [&](const std::string& v) { return ParseOptionalReal(v, 0, 1e6, options.ReturnAfterSeconds); }},
        {"--link",
         [&](const std::string& v) {
             options.LinkPath = v;
             return !v.empty();
         }},
        {"--seed", [&](const std::string& v) { return ParseIntegerInto(v, 0, 0xFFFFFFFFL, behaviour.Seed); }},
    };

    // i is advanced inside the loop as well, when a value is taken from the next argument.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // Help wins only when nothing before it failed. "--help --bogus" gives Help, while
        // "--bogus --help" gives Invalid.
        if (name == "--help" || name == "-h")
            return TParseOutcome::Help;
        // Flags are compared against the whole argument, so "--silent=1" reaches the table lookup
        // and is reported as unknown.
        if (name == "--silent") {
            behaviour.Silent = true;
            continue;
        }
        if (name == "--forget-downloads") {
            behaviour.ForgetDownloads = true;
            continue;
        }
        std::optional<std::string> value;
        // The split is at the first '='. "--device=/dev/a=b" gives the name --device and the value
        // "/dev/a=b", and "--seed=" passes an empty value that the setter rejects.
        const size_t equals = name.find('=');
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        const auto option = valued.find(name);
        if (option == valued.end()) {
            error = "unknown option " + name;
            return TParseOutcome::Invalid;
        }
        if (!value) {
            // A separated value is always the next argument, even if it looks like an option:
            // "--log --silent" logs to a file named "--silent".
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return TParseOutcome::Invalid;
            }
            value = args[++i];
        }
        // Each setter reports only acceptance, so the error quotes the raw value as given.
        if (!option->second(*value)) {
            error = "bad value for " + name + ": " + *value;
            return TParseOutcome::Invalid;
        }
    }
    // A return time only makes sense once a hang-up time exists.
    if (options.ReturnAfterSeconds && !options.HangUpAfterSeconds) {
        error = "--return-after needs --hangup-after";
        return TParseOutcome::Invalid;
    }
    // A given serial device cannot be combined with the options that create pseudo-terminals.
    if (!options.DevicePath.empty() && (options.ReturnAfterSeconds || !options.LinkPath.empty())) {
        error = "--return-after and --link make pseudo-terminals, not --device";
        return TParseOutcome::Invalid;
    }
    return TParseOutcome::Run;
}

std::string BoardUsage()
{
    // The raw string is printed as is, line breaks and alignment included.
    return R"(Usage: rotobench-board [options]

A simulated motor-control board for Rotobench. Without --device it creates a
pseudo-terminal and prints the path of the side to connect to (for example
/dev/pts/3) on one line; give that path as the program's "Com Port". It runs
until SIGTERM or SIGINT (Ctrl+C).

Line:
  --device PATH          serve this serial device instead of a pseudo-terminal
  --baud RATE            line rate with --device (default 9600)
  --link PATH            make PATH a symbolic link to the pseudo-terminal and print
                         PATH instead of the terminal's own path

Log:
  --log FILE             append one line per request received to FILE: the
                         board's time in ms, the request and its data bytes

Board identity (reported by identify):
  --control-type N       control type code (default 19)
  --device-type N        device type code (default 1)
  --firmware N           firmware version, major in the high nibble (default 0x10)
  --oscillator N         oscillator frequency in MHz (default 20)

Memory:
  --state FILE           keep the last downloaded setup block and its checksum in
                         FILE, so the checksum survives a restart

Faults:
  --fault-at SECONDS:BITS  set fault bits BITS (0..255) SECONDS after start;
                         repeatable. A Stop command clears the fault bits.
  --trip-temp C          over-temperature trip at C degrees Celsius: sets fault
                         bit 2 (0x04) and stops the motor; a Stop clears it once
                         the motor has cooled 5 degrees below the trip point
  --drop-acks PERCENT    leave out this share of acknowledges
  --corrupt PERCENT      damage this share of the bytes sent
  --delay-ms MS          send every answer MS milliseconds late
  --silent               read requests but never answer
  --chatty BYTES         send unasked status frames, about BYTES bytes a second
  --hangup-after SECONDS close the line after SECONDS and end
  --return-after SECONDS with --hangup-after: do not end, but open a new
                         pseudo-terminal SECONDS after the hang-up and serve there,
                         the motor as it was (an adapter pulled and plugged again);
                         with --link the link is gone meanwhile, then points there
  --forget-downloads     acknowledge setup downloads but keep the old setup and
                         its checksum, as a board whose setup memory fails
  --seed N               seed of the random faults (default 1)

Numbers may be given in decimal or, with 0x, in hexadecimal.
  -h, --help             show this text
)";
}
