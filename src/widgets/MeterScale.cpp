/*
 * Pure arithmetic for the meters: it maps a value to a fraction of the scale and then to an angle,
 * turns zone percents into scale fractions, and picks label and tick divisions for a maximum.
 */
#include "widgets/MeterScale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MeterScale {

double ValueToFraction(double value, double minimum, double maximum)
{
    // The negated test also gives 0 when either bound is NaN.
    if (!(maximum > minimum))
        return 0.0;
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

double FractionToAngle(double fraction, const Arc& arc)
{
    return arc.startDegrees + std::clamp(fraction, 0.0, 1.0) * arc.spanDegrees;
}

double ValueToAngle(double value, double minimum, double maximum, const Arc& arc)
{
    return FractionToAngle(ValueToFraction(value, minimum, maximum), arc);
}

int ClampZonePercent(int requested, int otherZonePercent)
{
    const int room = 100 - std::clamp(otherZonePercent, 0, 100);
    return std::clamp(requested, 0, room);
}

ZoneLimits ZoneLimitsOf(int percent1, int percent2)
{
    const int first = std::clamp(percent1, 0, 100);
    // Example: ZoneLimitsOf(60, 50) keeps the first zone at 60, cuts the second to 40, and returns
    // 0.6 and 1.0.
    const int second = ClampZonePercent(percent2, first);
    return {first / 100.0, (first + second) / 100.0};
}

namespace {
// A step reads well when it is 1, 2, 2.5 or 5 times a power of ten.
bool IsRoundStep(int step)
{
    if (step <= 0)
        return false;
    // Trailing zeros are stripped: 250 becomes 25, which is round, and 40 becomes 4, which is not.
    while (step % 10 == 0)
        step /= 10;
    return step == 1 || step == 2 || step == 5 || step == 25;
}

int MinorStepsFor(double step)
{
    const int whole = static_cast<int>(std::lround(step));
    // Steps that are fractional or at most 1 get two minor intervals. Otherwise: 20 gives 5, 8
    // gives 4, 6 gives 2 and 3 gives 1.
    if (std::abs(step - whole) > 1e-9 || whole <= 1)
        return 2;
    if (whole % 5 == 0)
        return 5;
    if (whole % 4 == 0)
        return 4;
    return whole % 2 == 0 ? 2 : 1;
}
} // namespace

Division DivideScale(int maximum)
{
    if (maximum <= 0)
        return {1, 1};
    // Prefer round label steps, then any whole step, then ten plain divisions.
    constexpr std::array<int, 7> counts{10, 8, 7, 6, 5, 4, 9};
    // Example: for 60, counts 10, 8 and 7 fail, then 6 gives step 10, so the result is {6, 5}.
    for (int count : counts)
        if (maximum % count == 0 && IsRoundStep(maximum / count))
            return {count, MinorStepsFor(maximum / count)};
    for (int count = 10; count >= 4; --count)
        if (maximum % count == 0)
            return {count, MinorStepsFor(maximum / count)};
    // For 1 to 3 there is no divisor from 4 to 10, so there is one label per unit.
    if (maximum < 4)
        return {maximum, 5};
    // For a prime such as 11, this gives ten fractional steps of 1.1 with two minor intervals
    // each; MajorValues rounds the labels.
    return {10, MinorStepsFor(maximum / 10.0)};
}

std::vector<int> MajorValues(int maximum, const Division& division)
{
    std::vector<int> values;
    const int count = std::max(division.majorCount, 1);
    values.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i)
        values.push_back(static_cast<int>(std::lround(static_cast<double>(maximum) * i / count)));
    return values;
}

std::vector<double> TickFractions(int count)
{
    if (count < 2)
        return {0.0, 1.0};
    std::vector<double> fractions;
    fractions.reserve(static_cast<size_t>(count));
    // Example: a count of 51 gives 0, 0.02, … 1.
    for (int i = 0; i < count; ++i)
        fractions.push_back(static_cast<double>(i) / (count - 1));
    return fractions;
}

} // namespace MeterScale
