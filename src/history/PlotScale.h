// Axis arithmetic of the trend plots: round value ranges with steps of 1, 2 or 5 times a
// power of ten, time steps that read well on a clock, and the labels of both.
#pragma once

#include <cstdint>
#include <string>

namespace PlotScale {

struct TValueRange {
    double Low = 0.0;
    double High = 1.0;
    double Step = 0.2;
};

// The smallest range of whole steps that holds [low, high] with about `steps` steps
// (at least minSpan wide, centred on the data when it is narrower).
TValueRange NiceRange(double low, double high, int steps, double minSpan);

// A time step (200 ms up to 30 minutes) giving at most maxTicks ticks over spanMs.
int64_t TimeStepMs(int64_t spanMs, int maxTicks);

// "m:ss" ("h:mm:ss" from one hour on), with tenths when the step is below a second; a time
// before the connection started carries a minus sign.
std::string TimeLabel(int64_t ms, int64_t stepMs);

// The value with as many decimals as the step needs.
std::string ValueLabel(double value, double step);

} // namespace PlotScale
