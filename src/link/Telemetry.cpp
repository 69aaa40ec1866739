#include "link/Telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Real to integer, truncated toward zero; values beyond 32 bits saturate and NaN reads
// as 0, so no profile value can make the conversion undefined.
int32_t TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double Lowest = std::numeric_limits<int32_t>::min();
    constexpr double Highest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(std::trunc(value), Lowest, Highest));
}

// Results are 32-bit; products are formed in 64 bits so that they cannot overflow, and a
// result too wide for 32 bits saturates rather than wrapping to a wrong sign.
int32_t Saturate32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

void TTelemetry::ProcessStatus(const uint8_t* data)
{
    Values.ForwardDirection = data[0] != 0;
    for (int channel = 0; channel < ChannelCount; ++channel)
        StatusHistory[channel][HistoryIndex] = data[channel + 1];

    // HistoryLength is public; a 0 written directly is held as 1 here as well.
    const int length = std::max<int>(HistoryLength, 1);
    if (++HistoryIndex >= length) {
        HistoryIndex = 0;
        HistoryFull = true;
    }
    if (!HistoryFull)
        return;

    int32_t sums[4] = {};
    int32_t speedSum = 0;
    for (int slot = 0; slot < length; ++slot) {
        for (int channel = 0; channel < 4; ++channel)
            sums[channel] += StatusHistory[channel][slot];
        speedSum += StatusHistory[4][slot] + 256 * StatusHistory[5][slot];
    }
    Values.CurrentRValue = Saturate32(int64_t{sums[0] / length} * CurrentRMaxReceived / 255);
    Values.CurrentYValue = Saturate32(int64_t{sums[1] / length} * CurrentYMaxReceived / 255);
    Values.CurrentBValue = Saturate32(int64_t{sums[2] / length} * CurrentBMaxReceived / 255);
    Values.SpeedValue = CalcRpm(speedSum / length);
    Values.FaultBits = data[7];
    Values.TemperatureValue = ScaleTemperature(sums[3] / length);
}

int32_t TTelemetry::ScaleTemperature(int32_t raw) const
{
    const int64_t receivedSpan = int64_t{TemperatureMaxReceived} - TemperatureMinReceived;
    // Equal received values give no slope; the profile's minimum temperature is the only
    // value that still means something.
    if (receivedSpan == 0)
        return TemperatureMinValue;
    const int64_t valueSpan = int64_t{TemperatureMaxValue} - TemperatureMinValue;
    const float slope = static_cast<float>(static_cast<double>(valueSpan) / static_cast<double>(receivedSpan));
    // The products are taken in double: in single precision |slope| x 130 would round up
    // to exactly 115 for the default profile and read one degree low.
    const int32_t offset = TruncToInt32(TemperatureMaxReceived * static_cast<double>(slope) - TemperatureMaxValue);
    const int64_t t = int64_t{TruncToInt32(std::fabs(static_cast<double>(slope)) * raw)} + offset;
    return Saturate32(std::llabs(t));
}

int32_t TTelemetry::CalcRpm(int32_t value) const
{
    if (value == 0)
        return 0;
    switch (RpmFormulaType) {
    case RpmDirect: return value;
    case RpmPerSecond: return Saturate32(int64_t{value} * 60);
    case RpmOpticalEncoder: {
        // In double the product never wraps, so only a zero factor makes it 0.
        double pulses = static_cast<double>(EncoderPPR) * VelocityMode * VelocityPulseDecimation * Timer5PreScaler;
        if (pulses == 0)
            pulses = 1;
        const int32_t countsPerSecond = TruncToInt32(OscillatorMHz * 1000000.0 / (4 * pulses));
        return Saturate32(int64_t{countsPerSecond} * 60 / value);
    }
    case RpmHallSensor: {
        const int64_t cycleRate = TruncToInt32(OscillatorMHz * 1000000.0 * 0.25);
        const int64_t dividend = cycleRate * 60;
        // Integer factors in double: exact while small enough to matter, never wrapping.
        double divisor = static_cast<double>(Timer5PreScaler) * value * (MotorPoles / 2) * 6;
        if (divisor == 0)
            divisor = 1;
        if (std::fabs(divisor) > static_cast<double>(dividend))
            return 0;
        return Saturate32(dividend / static_cast<int64_t>(divisor));
    }
    default: return 0;
    }
}

void TTelemetry::ClearStatusHistory()
{
    HistoryIndex = 0;
    for (auto& channel : StatusHistory)
        std::fill_n(channel, HistoryLength, uint8_t{0});
    HistoryFull = false;
}

void TTelemetry::SetHistoryLength(int lengthLow8Bits)
{
    const auto length = static_cast<uint8_t>(lengthLow8Bits & 0xFF);
    HistoryLength = length == 0 ? 1 : length;
}
