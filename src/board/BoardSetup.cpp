#include "board/BoardSetup.h"

#include <algorithm>
#include <cmath>

namespace {

// Feedback flags of block byte 8.
constexpr int FeedbackFlagsByte = 8;
constexpr uint8_t EncoderFlag = 0x01;
constexpr uint8_t EncoderX4Flag = 0x02;
constexpr uint8_t HallFlag = 0x04;
constexpr int MotorPolesByte = 7;
constexpr int EncoderPulsesLowByte = 9;
constexpr int EncoderPulsesHighByte = 10;

// This board's velocity timer runs undivided: no pulse decimation, timer prescaler 1, which
// is what a board description without other values tells the program.
constexpr int64_t VelocityPulseDecimation = 1;
constexpr int64_t VelocityTimerPrescaler = 1;

uint16_t Period(double countsPerMinute, uint16_t rpm)
{
    const double period = std::round(countsPerMinute / rpm);
    return static_cast<uint16_t>(std::clamp(period, 1.0, 65535.0));
}

}

uint16_t ComputeSetupChecksum(const TSetupBlock& block)
{
    uint32_t sum = 0;
    for (size_t position = 2; position < block.size(); ++position)
        sum += block[position] * static_cast<uint32_t>(position + 1);
    return static_cast<uint16_t>(sum);
}

TSpeedFeedback SpeedFeedbackOf(const TSetupBlock& block)
{
    const uint8_t flags = block[FeedbackFlagsByte];
    if (flags & EncoderFlag)
        return TSpeedFeedback::Encoder;
    if (flags & HallFlag)
        return TSpeedFeedback::Hall;
    return TSpeedFeedback::Rpm;
}

uint16_t SpeedValue(uint16_t rpm, TSpeedFeedback feedback, const TSetupBlock& block, uint8_t oscillatorMHz)
{
    if (rpm == 0)
        return 0;
    const double instructionHz = oscillatorMHz * 1e6 / 4;
    switch (feedback) {
    case TSpeedFeedback::Encoder: {
        // Timer counts per revolution are the instruction clock over the edges counted per
        // revolution: pulses times the edges counted per pulse (4 in X4 mode, else 2).
        const int64_t pulses = block[EncoderPulsesLowByte] | (block[EncoderPulsesHighByte] << 8);
        const int64_t edges = (block[FeedbackFlagsByte] & EncoderX4Flag) ? 4 : 2;
        const int64_t divisor = std::max<int64_t>(1, pulses * edges * VelocityPulseDecimation * VelocityTimerPrescaler);
        return Period(std::trunc(instructionHz / static_cast<double>(divisor)) * 60, rpm);
    }
    case TSpeedFeedback::Hall: {
        // Six Hall edges per electrical turn, one electrical turn per pole pair.
        const int64_t polePairs = std::max(1, block[MotorPolesByte] / 2);
        return Period(std::trunc(instructionHz) * 60 / static_cast<double>(VelocityTimerPrescaler * polePairs * 6),
                      rpm);
    }
    case TSpeedFeedback::Rpm: break;
    }
    return rpm;
}
