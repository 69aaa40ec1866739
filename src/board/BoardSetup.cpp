#include "board/BoardSetup.h"

#include <algorithm>
#include <cmath>

namespace {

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

TBoardSetupReading ReadSetupBlock(const TSetupBlock& b)
{
    auto word = [&b](int low) { return b[low] | b[low + 1] << 8; };
    // The brushless block's byte 41 carries bit 8 of its three voltages; the brush block's is 0.
    auto volts = [&b](int low, int flagBit) { return b[low] | ((b[41] >> flagBit) & 1) << 8; };
    TBoardSetupReading r;
    r.MotorVoltage = volts(2, 0);
    r.MotorCurrentTenths = b[3];
    r.MotorFrequencyHz = b[4];
    r.MotorSpeed = word(5);
    r.MotorPoles = b[7];
    r.Encoder = b[8] & 0x01;
    r.EncoderX4 = b[8] & 0x02;
    r.Hall = b[8] & 0x04;
    r.Hall120 = b[8] & 0x08;
    r.EncoderPulses = word(9);
    r.VoltageLimit = volts(11, 2);
    r.CurrentLimitTenths = b[12];
    r.SpeedLimit = word(13);
    r.SpeedKp = b[15];
    r.SpeedKi = b[16];
    r.SpeedKd = b[17];
    r.CurrentKp = b[18];
    r.CurrentKi = b[19];
    r.CurrentKd = b[20];
    r.AccelerationRate = b[21];
    r.DecelerationRate = b[22];
    r.InputVoltage = volts(23, 4);
    r.PwmKiloHertz = b[24] >> 1;
    r.PwmCentreAligned = b[24] & 1;
    r.RatedRps = b[25];
    return r;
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
    const TBoardSetupReading setup = ReadSetupBlock(block);
    if (setup.Encoder)
        return TSpeedFeedback::Encoder;
    if (setup.Hall)
        return TSpeedFeedback::Hall;
    return TSpeedFeedback::Rpm;
}

uint16_t SpeedValue(uint16_t rpm, TSpeedFeedback feedback, const TSetupBlock& block, uint8_t oscillatorMHz)
{
    if (rpm == 0)
        return 0;
    const TBoardSetupReading setup = ReadSetupBlock(block);
    const double instructionHz = oscillatorMHz * 1e6 / 4;
    switch (feedback) {
    case TSpeedFeedback::Encoder: {
        // Timer counts per revolution are the instruction clock over the edges counted per
        // revolution: pulses times the edges counted per pulse (4 in X4 mode, else 2).
        const int64_t edges = setup.EncoderX4 ? 4 : 2;
        const int64_t divisor =
            std::max<int64_t>(1, setup.EncoderPulses * edges * VelocityPulseDecimation * VelocityTimerPrescaler);
        return Period(std::trunc(instructionHz / static_cast<double>(divisor)) * 60, rpm);
    }
    case TSpeedFeedback::Hall: {
        // Six Hall edges per electrical turn, one electrical turn per pole pair.
        const int64_t polePairs = std::max(1, setup.MotorPoles / 2);
        return Period(std::trunc(instructionHz) * 60 / static_cast<double>(VelocityTimerPrescaler * polePairs * 6),
                      rpm);
    }
    case TSpeedFeedback::Rpm: break;
    }
    return rpm;
}
