/*
 * Checks the setup rules that need no window. It covers how a typed entry is held to its bounds
 * and how a value is held to both its bounds and what the download block can carry. It also covers
 * how the speed and current meters choose their scales, and how the feedback choices, speed
 * formula, checksum text and integer parsing behave. The parameterized suites pass table rows
 * through one assertion each. The plain tests loop over local tables and stream the input when a
 * case fails. No test shares state with another, so rows can be added or reordered freely.
 */
#include "setup/SetupModel.h"
#include "config/ConfigFile.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One typed entry and the bounds it is checked against; isFloat selects the float reading with
// three-decimal bounds in the message, otherwise the integer reading with whole-number bounds.
struct RangeCase {
    const char* text;
    bool isFloat;
    float min, max;
    const char* message; // nullptr: accepted
};

class RangeViolationTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RangeViolationTest, AcceptsOrNamesTheBounds)
{
    const RangeCase& c = GetParam();
    // RangeViolation returns an empty optional for an accepted entry, else the exact message text
    // that is compared below.
    const auto violation = RangeViolation(c.text, c.isFloat, c.min, c.max);
    // value_or keeps a wrongly accepted entry readable as "<accepted>" in the failure; in the else
    // branch the streamed *violation is only evaluated when the expectation fails, that is, when a
    // message is present.
    if (c.message)
        EXPECT_EQ(violation.value_or("<accepted>"), c.message);
    else
        EXPECT_FALSE(violation) << *violation;
}

// The rows put both edges of 0.2 to 6.3 in range and one step beyond each out. "99" against a
// minimum of 100.9 is rejected and the message shows 100, since the bound is cut to 100. "-5"
// shows that a negative entry is read and compared, not refused as text.
INSTANTIATE_TEST_SUITE_P(Bounds, RangeViolationTest,
                         ::testing::Values(
                             // Both bounds are inclusive; float entries compare in single precision.
                             RangeCase{"0.2", true, 0.2f, 6.3f, nullptr}, RangeCase{"6.3", true, 0.2f, 6.3f, nullptr},
                             RangeCase{"6.4", true, 0.2f, 6.3f, "Please Enter Data between 0.200 and 6.300"},
                             RangeCase{"0.1", true, 0.2f, 6.3f, "Please Enter Data between 0.200 and 6.300"},
                             // Integer entries truncate their bounds: 400 x 0.7071... = 282.8 allows 282.
                             RangeCase{"282", false, 100, static_cast<float>(400 * AcVoltageFactor), nullptr},
                             RangeCase{"283", false, 100, static_cast<float>(400 * AcVoltageFactor),
                                       "Please Enter Data between 100 and 282"},
                             RangeCase{"99", false, 100.9f, 8000, "Please Enter Data between 100 and 8000"},
                             RangeCase{"-5", false, 0, 350, "Please Enter Data between 0 and 350"}));

// Integer entries refuse a decimal point ("1.5") as well as empty and partial text; float entries
// take a point but refuse a comma, so "1,5" throws instead of reading as 1.
TEST(RangeViolation, TextThatIsNotANumberIsAConversionError)
{
    for (const char* text : {"", "12a", ".", "1.5", "abc"})
        EXPECT_THROW(RangeViolation(text, false, 0, 100), TConversionError) << text;
    for (const char* text : {"", ".", "1,5", "x"})
        EXPECT_THROW(RangeViolation(text, true, 0, 100), TConversionError) << text;
}

// Pairs a value with the exact refusal text, or nullptr when the value may be sent. Its aggregate
// holds the name, value, float flag, optional entry bounds (std::nullopt when the entry is not in
// use) and the range the block can carry.
struct DownloadCase {
    TDownloadValue value;
    const char* message; // nullptr: may be sent
};

class DownloadViolationTest : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadViolationTest, HoldsTheValueToItsFixedBoundsAndItsRoom)
{
    const DownloadCase& c = GetParam();
    // DownloadViolation follows the same convention as RangeViolation: an empty optional lets the
    // value go, otherwise the message is the whole reason the setup was not downloaded.
    const auto violation = DownloadViolation(c.value);
    if (c.message)
        EXPECT_EQ(violation.value_or("<sent>"), c.message);
    else
        EXPECT_FALSE(violation) << *violation;
}

// Word spans the full range of an unsigned 16-bit number; Tenths is a float room ending at 25.5.
const TBounds Word{0, 65535};
const TBounds Tenths{0, 25.5};

// Traces: "Motor Voltage" 300 against 100.7 to 282.8 is refused as outside 100 to 282, with no
// extra sentence because 282.8 already fits in 0 to 511. "Motor Speed" 16000 against 100 to 20000
// has its top cut to 15359, and only then does the message add the block's own range. NaN passes
// no comparison and prints as "nan".
INSTANTIATE_TEST_SUITE_P(
    Bounds, DownloadViolationTest,
    ::testing::Values(
        DownloadCase{{"Motor Speed", 8000, false, TBounds{100, 8000}, {0, 15359}}, nullptr},
        DownloadCase{{"Motor Speed", 65000, false, TBounds{100, 8000}, {0, 15359}},
                     "The setup was not downloaded: \"Motor Speed\" is 65000, outside its range of 100 to 8000."},
        DownloadCase{{"Motor Speed", 0, false, TBounds{100, 8000}, {0, 15359}},
                     "The setup was not downloaded: \"Motor Speed\" is 0, outside its range of 100 to 8000."},
        // Not in use: only what the block carries counts.
        DownloadCase{{"Encoder PPR", 1024, false, std::nullopt, Word}, nullptr},
        DownloadCase{{"Encoder PPR", 70000, false, std::nullopt, Word},
                     "The setup was not downloaded: \"Encoder PPR\" is 70000, outside its range of 0 to 65535."},
        // Bounds beyond the room are cut to it; integer values truncate their bounds.
        DownloadCase{{"Motor Voltage", 300, false, TBounds{100.7, 282.8}, {0, 511}},
                     "The setup was not downloaded: \"Motor Voltage\" is 300, outside its range of 100 to 282."},
        DownloadCase{{"Motor Speed", 16000, false, TBounds{100, 20000}, {0, 15359}},
                     "The setup was not downloaded: \"Motor Speed\" is 16000, outside its range of 100 to 15359. The "
                     "block carries it from 0 to 15359."},
        // Floats compare in single precision, as the entry does.
        DownloadCase{{"System Current Limit", 6.3f, true, TBounds{0.2f, 6.3f}, Tenths}, nullptr},
        DownloadCase{{"System Current Limit", 999.9f, true, TBounds{0.2f, 6.3f}, Tenths},
                     "The setup was not downloaded: \"System Current Limit\" is 999.900, outside its range of 0.200 to "
                     "6.300."},
        DownloadCase{{"System Current Limit", 30, true, std::nullopt, Tenths},
                     "The setup was not downloaded: \"System Current Limit\" is 30.000, outside its range of 0.000 to "
                     "25.500."},
        DownloadCase{{"Speed Loop Kp", std::numeric_limits<double>::quiet_NaN(), true, TBounds{0, 1}, {0, 1}},
                     "The setup was not downloaded: \"Speed Loop Kp\" is nan, outside its range of 0.000 to 1.000."}));

// The scale is the first whole thousand strictly above the limit, so an exact thousand moves up a
// step: 1000 gives 2000, 999 gives 1000, and 0 still gives a scale of 1000.
TEST(SpeedMeter, ScaleIsTheNextThousandAboveTheLimit)
{
    const std::pair<int, int> cases[] = {{999, 1000}, {1000, 2000}, {2500, 3000}, {7000, 8000}, {0, 1000}};
    for (const auto& [limit, max] : cases)
        EXPECT_EQ(SpeedMeterMaximum(limit), max) << limit;
}

TEST(SpeedMeter, ZonesFollowTheMotorSpeed)
{
    // Percent1 is the speed as a truncated percentage of max: 1500 of 8000 is 18.75, giving 18;
    // 1500 of 4000 is 37.5, giving 37. A speed above max clamps to 100, and a negative speed
    // clamps to 0.
    struct Case {
        int max, speed, p1, p2;
    } const cases[] = {{8000, 1500, 18, 41},
                       {4000, 1500, 37, 31},
                       {2000, 5000, 100, 0},
                       {3000, 0, 0, 50},
                       {2000, -300, 0, 50},
                       // An empty scale (limit stored far below zero) has no zone rather than a division by zero.
                       {0, 1500, 0, 50}};
    for (const Case& c : cases) {
        const TSpeedMeterScale scale = SpeedMeterZones(c.max, c.speed);
        EXPECT_EQ(scale.Percent1, c.p1) << c.speed;
        EXPECT_EQ(scale.Percent2, c.p2) << c.speed;
    }
}

// MaxTenths is the next whole ten amperes strictly above the limit, in tenths: 6.3 and 9.9 give
// 100, an exact 10.0 moves up to 200, and 95.0 gives 1000. MidLabel is half of MaxLabel, both with
// one decimal.
TEST(CurrentMeter, ScaleIsTheNextTenAmperesAboveTheLimit)
{
    struct Case {
        double limit;
        int tenths;
        const char *maxLabel, *midLabel;
    } const cases[] = {{6.3, 100, "10.0", "5.0"},
                       {9.9, 100, "10.0", "5.0"},
                       {10.0, 200, "20.0", "10.0"},
                       {30.0, 400, "40.0", "20.0"},
                       {95.0, 1000, "100.0", "50.0"}};
    for (const Case& c : cases) {
        const TCurrentMeterScale scale = CurrentMeterScale(c.limit);
        EXPECT_EQ(scale.MaxTenths, c.tenths) << c.limit;
        EXPECT_EQ(scale.MaxLabel, c.maxLabel) << c.limit;
        EXPECT_EQ(scale.MidLabel, c.midLabel) << c.limit;
    }
}

TEST(CurrentMeter, LimitBeyondAnyMeterKeepsAPositiveScale)
{
    // 3e8 A would be 3e9 tenths, beyond int, so the scale saturates at the largest int; 2.2e10
    // must not wrap to a negative value either.
    EXPECT_EQ(CurrentMeterScale(3e8).MaxTenths, std::numeric_limits<int>::max());
    EXPECT_GT(CurrentMeterScale(2.2e10).MaxTenths, 0);
}

TEST(SpeedLimit, FollowsTheMotorSpeedTruncated)
{
    // 1333 x 1.5 is 1999.5, truncated to 1999, not rounded to 2000.
    EXPECT_EQ(SpeedLimitForMotorSpeed(1333, 1.5f), 1999);
    EXPECT_EQ(SpeedLimitForMotorSpeed(1500, 1.5f), 2250);
}

TEST(Feedback, NoneAndTheDevicesExcludeEachOtherTheNewerWinning)
{
    struct Case {
        TFeedbackChecks before;
        // noneChecked is the state of "None" before the click; the call returns the ticks after
        // resolving the conflict and rewrites the flag through its reference.
        bool noneChecked;
        TFeedbackChecks after;
        bool noneAfter;
    } const cases[] = {
        // "None" was the choice; ticking a device unticks "None".
        {{true, true, false}, true, {false, true, false}, false},
        // A device was the choice; ticking "None" unticks every device.
        {{true, true, true}, false, {true, false, false}, true},
        // The two devices may be ticked together.
        {{false, true, true}, false, {false, true, true}, false},
        // Nothing ticked stays so.
        {{false, false, false}, false, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        // A mutable copy, because c is const and ResolveFeedbackClick writes the new "None" state
        // back into it.
        bool none = c.noneChecked;
        const TFeedbackChecks after = ResolveFeedbackClick(c.before, none);
        EXPECT_EQ(after.None, c.after.None);
        EXPECT_EQ(after.OpticalEncoder, c.after.OpticalEncoder);
        EXPECT_EQ(after.HallSensor, c.after.HallSensor);
        EXPECT_EQ(none, c.noneAfter);
    }
}

TEST(Feedback, EncoderWinsTheSpeedFormula)
{
    // With both devices ticked the encoder's formula 2 wins over the Hall sensor's 3. With no
    // device ticked, the second argument (7 here) comes back unchanged.
    EXPECT_EQ(RpmFormulaFor({false, true, true}, 0), 2);
    EXPECT_EQ(RpmFormulaFor({false, false, true}, 0), 3);
    EXPECT_EQ(RpmFormulaFor({true, false, false}, 7), 7);
}

TEST(Checksum, IsKeptAsASignedSixteenBitNumber)
{
    // The sum is stored as a signed 16-bit number: 40000 - 65536 = -25536, and 0x8000 is the
    // lowest value, -32768.
    EXPECT_EQ(ChecksumText(40000), "-25536");
    EXPECT_EQ(ChecksumText(1253), "1253");
    EXPECT_EQ(ChecksumText(0x8000), "-32768");
}

TEST(SetupText, IntegerEntriesAreWholeNumbersOnly)
{
    // Surrounding spaces are trimmed, text mixed with letters throws, and 99999999999 throws
    // because it is beyond int rather than being cut down.
    EXPECT_EQ(SetupText::ToInteger(" 42 "), 42);
    EXPECT_EQ(SetupText::ToInteger("-7"), -7);
    EXPECT_THROW(SetupText::ToInteger("2x0"), TConversionError);
    EXPECT_THROW(SetupText::ToInteger("99999999999"), TConversionError);
    // An empty box counts as 0 for BoxValue, while ToInteger("") would throw.
    EXPECT_DOUBLE_EQ(SetupText::BoxValue(""), 0.0);
}

} // namespace
