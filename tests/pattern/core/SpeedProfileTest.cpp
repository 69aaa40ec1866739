/*
 * Checks the strict readers for the speed and time entries of a speed profile, and CheckPattern,
 * which lists each profile value that falls outside a board's bounds. Speeds are whole RPM from 0
 * to 9999. Times are kept as tenths of a second from 0 to 9999, and SecondsText writes tenths back
 * with one decimal.
 */
#include "pattern/core/SpeedProfile.h"

#include <gtest/gtest.h>

TEST(SpeedProfileTest, EntryTextsReadStrictlySoNoGarbageBecomesASpeedOrATime)
{
    // ParseSeconds accepts trailing zeros after the tenths, so "1.500000" reads as 15, but refuses
    // a nonzero hundredth such as "1.05". Both readers trim blanks and refuse signs, commas,
    // suffixes and empty text.
    const struct {
        const char* text;
        std::optional<int> speed;
        std::optional<int> tenths;
    } cases[] = {
        {"600", 600, 6000},
        {" 12 ", 12, 120},
        {"0", 0, 0},
        {"9999", 9999, std::nullopt},
        {"1.5", std::nullopt, 15},
        {"0.5", std::nullopt, 5},
        {"999.9", std::nullopt, 9999},
        {"1.500000", std::nullopt, 15}, // six decimals, as defaults are written
        {"1.05", std::nullopt, std::nullopt},
        {"1000.0", std::nullopt, std::nullopt},
        {"10000", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"12abc", std::nullopt, std::nullopt},
        {"1,5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(ParseSpeed(c.text), c.speed);
        EXPECT_EQ(ParseSeconds(c.text), c.tenths);
    }
    EXPECT_EQ(SecondsText(0), "0.0");
    EXPECT_EQ(SecondsText(15), "1.5");
    EXPECT_EQ(SecondsText(9999), "999.9");
    // Rotation names are matched without regard to case or outer blanks, but "Counterclockwise",
    // with no blank between its words, is refused.
    EXPECT_EQ(ParseRotation(" counter CLOCKWISE "), TRotation::CounterClockwise);
    EXPECT_EQ(ParseRotation(RotationText(TRotation::Clockwise)), TRotation::Clockwise);
    EXPECT_EQ(ParseRotation("Counterclockwise"), std::nullopt);
}

TEST(SpeedProfileTest, CheckNamesEveryProfileAndEntryOutsideTheBoardsBounds)
{
    TSpeedPattern pattern;
    pattern.RepeatLine = "1*P1 + 1*P2";
    pattern.Profiles[0] = TSpeedProfile{600, 1200, 10, 10, 20, 5, TRotation::Clockwise};
    pattern.Profiles[1] = TSpeedProfile{50, 5000, 10, 10, 20, 5, TRotation::Clockwise};
    // The third profile value is the acceleration time in tenths: 10001 is 1000.1 s, one tenth
    // past 999.9. It is reported for P4, so CheckPattern reads every defined profile.
    pattern.Profiles[3] = TSpeedProfile{600, 700, 10001, 10, 20, 5, TRotation::Clockwise}; // defined, not named
    // Read against the messages, the bounds are a speed limit of 4000, then a motor range of 100
    // to 6000. P2's end speed of 5000 fits the motor range but not the limit.
    const TSpeedBounds bounds{4000, 100, 6000};

    EXPECT_EQ(CheckPattern(pattern, bounds),
              (std::vector<std::string>{
                  "P2 \"Start Speed\": 50 RPM is below the motor speed range of 100 to 6000 RPM",
                  "P2 \"End Speed\": 5000 RPM is above the speed limit of 4000 RPM",
                  "P4 \"Acceleration Time\": 1000.1 s is not a time of 0.0 to 999.9 seconds",
              }));
    pattern.Profiles[1]->StartSpeed = 100;
    pattern.Profiles[1]->EndSpeed = 4000;
    pattern.Profiles[3].reset();
    EXPECT_TRUE(CheckPattern(pattern, bounds).empty()) << "the limits themselves are allowed";
}
