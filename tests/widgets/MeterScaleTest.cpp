/*
 * Checks the meter's pure geometry helpers. Values map to fractions of the scale and then onto an
 * arc, pinned at both ends. Two coloured zone percentages are clamped so that together they stay
 * within 100, and turn into cumulative fractions. Major labels come from a division of the maximum
 * and always run from 0 to the maximum. Ticks are even fractions of the scale.
 */
#include "widgets/MeterScale.h"

#include <gtest/gtest.h>

namespace {

TEST(MeterScale, ValueToAngleMapsTheScaleOntoTheArcAndPinsAtTheEnds)
{
    // The arc starts at 225° and sweeps -270°, so 0 maps to 225 and the maximum to -45.
    const MeterScale::Arc arc{225.0, -270.0};
    struct Case {
        double value;
        double angle;
    };
    const Case cases[] = {
        {0, 225.0}, {3500, 90.0}, {7000, -45.0}, {1750, 157.5}, {-100, 225.0}, {9000, -45.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MeterScale::ValueToAngle(c.value, 0, 7000, arc), c.angle) << "value " << c.value;
}

TEST(MeterScale, EmptyScaleReadsZeroInsteadOfDividingByZero)
{
    // Arguments are value, minimum, maximum. When the maximum equals the minimum, or lies below
    // it, the result is 0.
    EXPECT_DOUBLE_EQ(MeterScale::ValueToFraction(5, 10, 10), 0.0);
    EXPECT_DOUBLE_EQ(MeterScale::ValueToFraction(5, 10, 0), 0.0);
}

TEST(MeterScale, ZonePercentKeepsTheSumAtMostOneHundred)
{
    struct Case {
        int requested, other, kept;
    };
    const Case cases[] = {
        {18, 0, 18}, {18, 41, 18}, {80, 41, 59}, {100, 0, 100}, {120, 0, 100}, {-5, 0, 0}, {30, 150, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeterScale::ClampZonePercent(c.requested, c.other), c.kept) << c.requested << " beside " << c.other;
}

TEST(MeterScale, ZoneLimitsAreCumulativeFractions)
{
    const MeterScale::ZoneLimits limits = MeterScale::ZoneLimitsOf(18, 41);
    EXPECT_DOUBLE_EQ(limits.firstEnd, 0.18);
    EXPECT_DOUBLE_EQ(limits.secondEnd, 0.59);
    // Cumulative ends are capped at 1.0: 100 + 20 would pass the full scale.
    const MeterScale::ZoneLimits full = MeterScale::ZoneLimitsOf(100, 20);
    EXPECT_DOUBLE_EQ(full.firstEnd, 1.0);
    EXPECT_DOUBLE_EQ(full.secondEnd, 1.0);
}

TEST(MeterScale, ScaleLabelsRunFromZeroToTheMaximumInRoundSteps)
{
    struct Case {
        int maximum;
        std::vector<int> labels;
    };
    const Case cases[] = {
        {8000, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}},
        {3000, {0, 500, 1000, 1500, 2000, 2500, 3000}},
        {2000, {0, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000}},
        {7000, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeterScale::MajorValues(c.maximum, MeterScale::DivideScale(c.maximum)), c.labels)
            << "maximum " << c.maximum;
}

TEST(MeterScale, OddMaximumStillEndsItsLabelsAtTheMaximum)
{
    // Odd maxima are not multiples of a round step, yet the last label must still be the maximum
    // itself.
    for (int maximum : {1, 3, 7, 99999, 149998}) {
        const std::vector<int> labels = MeterScale::MajorValues(maximum, MeterScale::DivideScale(maximum));
        ASSERT_GE(labels.size(), 2u);
        EXPECT_EQ(labels.front(), 0);
        EXPECT_EQ(labels.back(), maximum);
    }
}

TEST(MeterScale, FiftyOneTicksSpanTheScaleEvenly)
{
    // 51 ticks means 50 gaps, so tick i is i/50 and tick 25 falls at 0.5.
    const std::vector<double> ticks = MeterScale::TickFractions(51);
    ASSERT_EQ(ticks.size(), 51u);
    EXPECT_DOUBLE_EQ(ticks.front(), 0.0);
    EXPECT_DOUBLE_EQ(ticks[25], 0.5);
    EXPECT_DOUBLE_EQ(ticks.back(), 1.0);
}

} // namespace
