/*
 * Checks the caption and status texts that DisplayText builds from raw values. A speed is
 * zero-padded to five digits after its unit and a "|". A current comes in tenths of an amp and is
 * rounded to two significant digits. Fault bits become names, and the three status texts are
 * joined.
 */
#include "session/DisplayText.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayText, SpeedCaptionHasAtLeastFiveDigits)
{
    EXPECT_EQ(DisplayText::SpeedCaption("RPM", 0), "RPM|00000");
    EXPECT_EQ(DisplayText::SpeedCaption("RPM", 1450), "RPM|01450");
    EXPECT_EQ(DisplayText::SpeedCaption("RPM", 123456), "RPM|123456");
    EXPECT_EQ(DisplayText::SpeedCaption("rev/min", 7), "rev/min|00007");
}

TEST(DisplayText, CurrentCaptionRoundsToTwoSignificantDigits)
{
    const struct {
        int tenths;
        const char* text;
    } cases[] = {
        {0, "0.0 Amps"}, {35, "3.5 Amps"},      {123, "12.0 Amps"},     {100, "10.0 Amps"},     {99, "9.9 Amps"},
        {5, "0.5 Amps"}, {995, "1.0E+02 Amps"}, {1000, "1.0E+02 Amps"}, {2550, "2.6E+02 Amps"}, {-35, "-3.5 Amps"},
    };
    // With two significant digits, 123 tenths is 12.3 A and is shown as "12.0". 995 tenths is 99.5
    // A, which rounds to 100 and so switches to the exponent form "1.0E+02".
    for (const auto& c : cases)
        EXPECT_EQ(DisplayText::CurrentCaption(c.tenths), c.text) << c.tenths;
}

TEST(DisplayText, FaultTextListsSetBitsFromBitZero)
{
    const std::string names[8] = {"Undefined", "Undefined", "Over Current", "D", "E", "F", "G", "Over Temperature"};
    // 0x05 sets bits 0 and 2, so names[0] and then names[2] are listed, each after two blanks and
    // ending in a period.
    EXPECT_EQ(DisplayText::FaultText(0x05, names), "  Undefined.  Over Current.");
    EXPECT_EQ(DisplayText::FaultText(0x04, names), "  Over Current.");
    EXPECT_EQ(DisplayText::FaultText(0x80, names), "  Over Temperature.");
    EXPECT_EQ(DisplayText::FaultText(0, names), "");
}

TEST(DisplayText, StatusBarPutsTwoBlanksBeforeEachText)
{
    const std::string texts[3] = {"Connected to HX7720MCU0 on COM1 at 9600bps.", "Firmware Version: 1.0", ""};
    EXPECT_EQ(DisplayText::StatusBarText(texts),
              "  Connected to HX7720MCU0 on COM1 at 9600bps.  Firmware Version: 1.0  ");
}

} // namespace
