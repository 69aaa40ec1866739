// The command line of rotobench-board.
#include "board/BoardOptions.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Passes the arguments straight to ParseBoardOptions. The outcome tells whether to run, show help
// or refuse; the parsed values go into options and any reason for refusal into error.
TParseOutcome Parse(const std::vector<std::string>& args, TBoardOptions& options, std::string& error)
{
    return ParseBoardOptions(args, options, error);
}

// With no arguments the parse outcome is Run, and every field keeps the value TBoardOptions starts
// with. The empty device and state paths are the unset state, the same way the link test below
// checks LinkPath.
TEST(BoardOptions, DefaultsDescribeTheDefaultBoard)
{
    TBoardOptions options;
    std::string error;
    ASSERT_EQ(Parse({}, options, error), TParseOutcome::Run);
    const TBoardIdentity& id = options.Behaviour.Identity;
    EXPECT_EQ(id.ControlType, 19);
    EXPECT_EQ(id.DeviceType, 1);
    EXPECT_EQ(id.Firmware, 0x10);
    EXPECT_EQ(id.OscillatorMHz, 20);
    EXPECT_TRUE(options.DevicePath.empty());
    EXPECT_TRUE(options.StatePath.empty());
    EXPECT_FALSE(options.Behaviour.Silent);
}

TEST(BoardOptions, EveryOptionIsTaken)
{
    TBoardOptions options;
    std::string error;
    // Both the separated "--option value" form and the joined "--option=value" form are accepted.
    // --fault-at takes SECONDS:BITS: fractional seconds become milliseconds (1.5 gives 1500, 3
    // gives 3000), and the bits may be hex (0x81) or decimal (2). Repeating the option appends the
    // faults in the order given.
    ASSERT_EQ(Parse({"--control-type",
                     "7",
                     "--device-type=2",
                     "--firmware",
                     "0x21",
                     "--oscillator",
                     "40",
                     "--state",
                     "/tmp/board.state",
                     "--fault-at",
                     "1.5:0x81",
                     "--fault-at=3:2",
                     "--trip-temp",
                     "60.5",
                     "--drop-acks",
                     "25",
                     "--corrupt",
                     "0.5",
                     "--delay-ms",
                     "30",
                     "--silent",
                     "--hangup-after",
                     "2",
                     "--seed",
                     "42",
                     "--chatty",
                     "960",
                     "--device",
                     "/dev/ttyUSB0",
                     "--baud",
                     "19200",
                     "--log",
                     "/tmp/board.log"},
                    options, error),
              TParseOutcome::Run)
        << error;
    const TBoardBehaviour& b = options.Behaviour;
    EXPECT_EQ(b.Identity.ControlType, 7);
    EXPECT_EQ(b.Identity.DeviceType, 2);
    EXPECT_EQ(b.Identity.Firmware, 0x21);
    EXPECT_EQ(b.Identity.OscillatorMHz, 40);
    EXPECT_EQ(options.StatePath, "/tmp/board.state");
    ASSERT_EQ(b.TimedFaults.size(), 2u);
    EXPECT_EQ(b.TimedFaults[0].AtMs, 1500);
    EXPECT_EQ(b.TimedFaults[0].Bits, 0x81);
    EXPECT_EQ(b.TimedFaults[1].AtMs, 3000);
    EXPECT_EQ(b.TimedFaults[1].Bits, 2);
    // The trip temperature and the hang-up time are optional values, filled only when their option
    // appears.
    ASSERT_TRUE(b.TripCelsius.has_value());
    EXPECT_DOUBLE_EQ(*b.TripCelsius, 60.5);
    EXPECT_DOUBLE_EQ(b.DropAcknowledgePercent, 25);
    EXPECT_DOUBLE_EQ(b.CorruptBytePercent, 0.5);
    EXPECT_EQ(b.ReplyDelayMs, 30);
    EXPECT_TRUE(b.Silent);
    EXPECT_DOUBLE_EQ(b.ChattyBytesPerSecond, 960);
    ASSERT_TRUE(options.HangUpAfterSeconds.has_value());
    EXPECT_DOUBLE_EQ(*options.HangUpAfterSeconds, 2);
    EXPECT_EQ(b.Seed, 42u);
    EXPECT_EQ(options.DevicePath, "/dev/ttyUSB0");
    EXPECT_EQ(options.BaudRate, 19200);
    EXPECT_EQ(options.LogPath, "/tmp/board.log");
}

TEST(BoardOptions, PortThatComesBackAndForgetfulBoardAreTaken)
{
    TBoardOptions options;
    std::string error;
    // --hangup-after comes before --return-after here. The bad-input cases show that
    // --return-after on its own, or together with --device, is refused.
    ASSERT_EQ(Parse({"--link", "/tmp/rotobench", "--hangup-after", "2", "--return-after=3", "--forget-downloads"},
                    options, error),
              TParseOutcome::Run)
        << error;
    EXPECT_EQ(options.LinkPath, "/tmp/rotobench");
    ASSERT_TRUE(options.ReturnAfterSeconds.has_value());
    EXPECT_DOUBLE_EQ(*options.ReturnAfterSeconds, 3);
    EXPECT_TRUE(options.Behaviour.ForgetDownloads);
    // The defaults are checked on a fresh options object, because the first parse has already
    // filled the other one.
    TBoardOptions defaults;
    ASSERT_EQ(Parse({}, defaults, error), TParseOutcome::Run);
    EXPECT_TRUE(defaults.LinkPath.empty());
    EXPECT_FALSE(defaults.ReturnAfterSeconds.has_value());
    EXPECT_FALSE(defaults.Behaviour.ForgetDownloads);
}

TEST(BoardOptions, HelpWins)
{
    TBoardOptions options;
    std::string error;
    // --help gives the Help outcome even after other valid options, and -h is the short form of
    // the same request.
    EXPECT_EQ(Parse({"--seed", "1", "--help"}, options, error), TParseOutcome::Help);
    EXPECT_EQ(Parse({"-h"}, options, error), TParseOutcome::Help);
    EXPECT_NE(BoardUsage().find("--fault-at SECONDS:BITS"), std::string::npos);
}

// Each option is described once: a second description of one option told the reader a log
// format the board does not write.
TEST(BoardOptions, HelpDescribesEachOptionOnce)
{
    // Collects option names from the usage text. Only lines that start with two spaces and then
    // "--" count. The name runs from index 2 to the next space, so "  --seed N" gives "--seed". A
    // line with no later space has find return npos, and substr then takes the rest of the line.
    std::map<std::string, int> described;
    std::istringstream lines(BoardUsage());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  --", 0) == 0)
            ++described[line.substr(2, line.find(' ', 2) - 2)];
    // Requiring more than ten names keeps the count check from passing without checking anything
    // if the usage layout stops matching the two-space pattern.
    EXPECT_GT(described.size(), 10u);
    for (const auto& [option, count] : described)
        EXPECT_EQ(count, 1) << option;
    EXPECT_NE(BoardUsage().find("the request and its data bytes"), std::string::npos);
}

TEST(BoardOptions, BadInputIsRefusedWithAReason)
{
    // Each case breaks one rule. They are: an unknown option, control type above 255, trailing
    // characters after a number, a percentage over 100 or below 0, --fault-at without a colon,
    // with non-numeric seconds or with bits above a byte, a missing value, a negative seed, empty
    // paths, baud 0, a NaN time, --return-after without --hangup-after or with a negative value,
    // --device combined with --link, and --device combined with --return-after.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--control-type", "256"},
        {"--firmware", "1x"},
        {"--drop-acks", "101"},
        {"--corrupt", "-1"},
        {"--fault-at", "2"},
        {"--fault-at", "x:1"},
        {"--fault-at", "1:300"},
        {"--trip-temp", "hot"},
        {"--delay-ms"},
        {"--seed", "-5"},
        {"--state", ""},
        {"--log", ""},
        {"--baud", "0"},
        {"--hangup-after", "nan"},
        {"--chatty", "-1"},
        {"--return-after", "1"},
        {"--hangup-after", "1", "--return-after", "-1"},
        {"--link", ""},
        {"--device", "/dev/ttyS0", "--link", "/tmp/rotobench"},
        {"--device", "/dev/ttyS0", "--hangup-after", "1", "--return-after", "1"},
    };
    for (const auto& args : cases) {
        TBoardOptions options;
        std::string error;
        // Only the first argument is printed on failure. Several cases share a first argument, so
        // a failure there needs the case list to tell them apart.
        EXPECT_EQ(Parse(args, options, error), TParseOutcome::Invalid) << args.front();
        EXPECT_FALSE(error.empty()) << args.front();
    }
}

}
