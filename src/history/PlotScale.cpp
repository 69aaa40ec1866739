/*
 * Picks axis ranges, tick steps and tick labels for the plots. NiceRange widens a range that is
 * too narrow and snaps it to steps of 1, 2 or 5 times a power of ten. TimeStepMs chooses a time
 * tick from a fixed table. The label functions format ticks to match the step's precision.
 */
#include "history/PlotScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace PlotScale {

TValueRange NiceRange(double low, double high, int steps, double minSpan)
{
    // Input that is not finite or is reversed collapses to 0..0, which the minimum span then
    // widens.
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        low = high = 0.0;
    minSpan = std::max(minSpan, 1e-9);
    steps = std::max(steps, 1);
    if (high - low < minSpan) {
        // Widen about the centre, but keep data that does not cross zero on its own side.
        const double wasLow = low, wasHigh = high;
        const double centre = (low + high) / 2.0;
        low = centre - minSpan / 2.0;
        high = centre + minSpan / 2.0;
        // Example: low = high = 3 with minSpan 10 gives -2..8 around the centre. The data never
        // went below zero, so the range shifts to 0..10.
        if (wasLow >= 0.0 && low < 0.0) {
            high -= low;
            low = 0.0;
        } else if (wasHigh <= 0.0 && high > 0.0) {
            low -= high;
            high = 0.0;
        }
    }
    // The finest step of 1, 2 or 5 times a power of ten that covers the data in at most
    // `steps` whole steps.
    const double power = std::pow(10.0, std::floor(std::log10((high - low) / steps)));
    constexpr double Multiples[] = {1.0, 2.0, 5.0};
    for (double decade = 1.0;; decade *= 10.0) {
        for (const double multiple : Multiples) {
            const double step = multiple * power * decade;
            // The 1e-9 slack keeps a value that lies on a multiple, apart from rounding, from
            // taking one more step.
            const double first = std::floor(low / step + 1e-9);
            const double last = std::ceil(high / step - 1e-9);
            if (last - first <= steps)
                return {first * step, last * step, step};
        }
    }
}

int64_t TimeStepMs(int64_t spanMs, int maxTicks)
{
    static constexpr std::array<int64_t, 14> Steps = {200,   500,   1000,   2000,   5000,   10000,  15000,
                                                      30000, 60000, 120000, 300000, 600000, 900000, 1800000};
    maxTicks = std::max(maxTicks, 1);
    // Returns the smallest step with at most maxTicks ticks. For example, 60 s with 8 ticks
    // rejects 5 s (12 ticks) and takes 10 s (6 ticks). Longer spans fall back to 30 minutes.
    for (const int64_t step : Steps)
        if (spanMs / step <= maxTicks)
            return step;
    return Steps.back();
}

std::string TimeLabel(int64_t ms, int64_t stepMs)
{
    const char* sign = ms < 0 ? "-" : "";
    const int64_t magnitude = ms < 0 ? -ms : ms;
    // Example: -65400 ms with a 500 ms step gives 65 s, that is 1 minute and 5 seconds, plus 4
    // tenths: "-1:05.4".
    const int64_t totalSeconds = magnitude / 1000;
    const int64_t hours = totalSeconds / 3600;
    const int64_t minutes = totalSeconds / 60 % 60;
    const int64_t seconds = totalSeconds % 60;
    char text[40];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", sign, static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
    else
        std::snprintf(text, sizeof text, "%s%lld:%02lld", sign, static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    std::string label = text;
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about "." + a string.
    if (stepMs < 1000) {
        label += '.';
        label += std::to_string(magnitude % 1000 / 100);
    }
    return label;
}

std::string ValueLabel(double value, double step)
{
    // Example: a step of 0.2 gives ceil(0.699) = 1 decimal, and the number of decimals is capped
    // at 6.
    const int decimals = step >= 1.0 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char text[48];
    // A value below a millionth of a step prints as 0, so rounding noise never shows as "-0.0".
    std::snprintf(text, sizeof text, "%.*f", decimals, std::abs(value) < step / 1e6 ? 0.0 : value);
    return text;
}

} // namespace PlotScale
