#include "link/SetupBlock.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Real to integer, truncated toward zero. Values beyond 64 bits saturate and NaN reads as
// 0, so an extreme setup can never make the conversion undefined; only low bits travel.
int64_t Trunc(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 0x1p63)
        return std::numeric_limits<int64_t>::max();
    if (value < -0x1p63)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Integer division where a zero divisor gives 0: the block then carries 0 for every
// quantity the missing setting would have defined.
int64_t Quotient(int64_t dividend, int64_t divisor)
{
    if (divisor == 0)
        return 0;
    if (divisor == -1)
        return static_cast<int64_t>(0 - static_cast<uint64_t>(dividend));
    return dividend / divisor;
}

uint8_t Low8(int64_t value) { return static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF); }

void Put16(uint8_t* out, int position, int64_t value)
{
    out[position] = Low8(value);
    out[position + 1] = Low8(static_cast<int64_t>(static_cast<uint64_t>(value) >> 8));
}

uint8_t GainByte(float gain, float maximum)
{
    if (maximum == 0)
        return 0;
    return Low8(Trunc(static_cast<double>(gain) / static_cast<double>(maximum) * 255));
}

uint8_t Bit(bool set, int position) { return set ? static_cast<uint8_t>(1u << position) : 0; }

uint8_t FeedbackFlags(const TSetupBlockInput& in)
{
    uint8_t flags =
        Bit(in.OpticalEncoder, 0) | Bit(in.VelocityModeX4, 1) | Bit(in.HallSensor, 2) | Bit(in.HallSensor120Phase, 3);
    if (in.Configuration == TSetupConfiguration::Brushless) {
        // Bits 5..7 hold the prescaler step below the list item: "Filter Disabled" wraps to 7.
        const auto prescalerStep = static_cast<uint8_t>(static_cast<uint32_t>(in.MfmFilterIndex - 1) & 7);
        flags |= Bit(in.MfmFilterIndex != 0, 4) | static_cast<uint8_t>(prescalerStep << 5);
    }
    return flags;
}

uint8_t VoltageFlags(const TSetupBlockInput& in)
{
    auto bit8 = [](int32_t value) { return ((static_cast<uint32_t>(value) >> 8) & 1) != 0; };
    return Bit(bit8(in.MotorVoltage), 0) | Bit(in.MotorVoltageTypeDC, 1) | Bit(bit8(in.VoltageLimit), 2) |
           Bit(in.VoltageLimitTypeDC, 3) | Bit(bit8(in.InputVoltage), 4) | Bit(in.InputVoltageTypeIndex == 1, 5);
}

// PWM period in timer counts, held as single precision.
float PwmPeriod(const TSetupBlockInput& in, float cycleRate)
{
    const double kiloHertz = static_cast<double>(in.PwmFrequencyKHz) * 1000 * in.PwmTimerPreScaler;
    if (kiloHertz == 0)
        return 0;
    if (in.PwmEdgeAligned)
        return static_cast<float>(Trunc(cycleRate / kiloHertz) - 1);
    return static_cast<float>(Trunc(cycleRate / (2 * kiloHertz)));
}

// Motor voltage over input voltage (peak of an AC input), single precision. A DC input
// keeps its fraction just as an AC one does.
float VoltageRatio(const TSetupBlockInput& in)
{
    const bool dcInput = in.InputVoltageTypeIndex == 1;
    const double inputPeak = dcInput ? static_cast<double>(in.InputVoltage) : in.InputVoltage * 1.414;
    if (inputPeak == 0)
        return 0;
    return static_cast<float>(in.MotorVoltage / inputPeak);
}

void PutDerivedQuantities(const TSetupBlockInput& in, uint8_t* out)
{
    const auto cycleRate = static_cast<float>(in.OscillatorMHz * 1000000.0 * 0.25);
    const float period = PwmPeriod(in, cycleRate);
    const float ratio = VoltageRatio(in);
    const double dutyScale = static_cast<double>(period) * 4 * static_cast<double>(ratio);
    const int64_t maxDuty = Trunc(dutyScale);
    const int64_t ratedRps = in.MotorSpeed / 60;

    Put16(out, 26, maxDuty);
    Put16(out, 28, Trunc(period));
    Put16(out, 30, Quotient(maxDuty, ratedRps));
    out[32] = Low8(Quotient(Trunc(dutyScale * 16), in.MotorSpeed));
    Put16(out, 33, Quotient(int64_t{out[32]} * 256, in.MotorSpeed));
    if (in.MotorSpeed != 0)
        Put16(out, 35, Trunc(60 * static_cast<double>(cycleRate) / (12.0 * in.MotorSpeed)) + 1);

    const auto pulseDivisor = static_cast<float>(static_cast<double>(in.EncoderPPR) * in.VelocityMode *
                                                 in.VelocityPulseDecimation * in.Timer5PreScaler);
    if (pulseDivisor != 0)
        Put16(out, 37, Trunc(static_cast<float>(static_cast<double>(cycleRate) * 8 / pulseDivisor)));

    const double hallDivisor = static_cast<double>(in.MotorPoles / 2) * in.Timer5PreScaler * 6;
    if (hallDivisor != 0)
        Put16(out, 39, Trunc(cycleRate / hallDivisor));
}

} // namespace

uint16_t SetupBlockChecksum(const uint8_t block[SetupBlockLength])
{
    uint32_t sum = 0;
    for (int position = 2; position < SetupBlockLength; ++position)
        sum += block[position] * static_cast<uint32_t>(position + 1);
    return static_cast<uint16_t>(sum);
}

uint16_t BuildSetupBlock(const TSetupBlockInput& in, uint8_t out[SetupBlockLength])
{
    std::memset(out, 0, SetupBlockLength);
    const bool brushless = in.Configuration == TSetupConfiguration::Brushless;

    out[2] = Low8(in.MotorVoltage);
    // Ten times the single-precision value, taken in double: 2.3 A gives 22.
    out[3] = Low8(Trunc(static_cast<double>(in.MotorCurrent) * 10));
    Put16(out, 5, in.MotorSpeed);
    out[8] = FeedbackFlags(in);
    Put16(out, 9, in.EncoderPPR);
    out[11] = Low8(in.VoltageLimit);
    out[12] = Low8(Trunc(static_cast<double>(in.CurrentLimit) * 10));
    Put16(out, 13, in.SpeedLimit);
    out[15] = GainByte(in.SpeedLoopKp, in.SpeedLoopKpMax);
    out[16] = GainByte(in.SpeedLoopKi, in.SpeedLoopKiMax);
    out[17] = GainByte(in.SpeedLoopKd, in.SpeedLoopKdMax);
    out[25] = Low8(in.MotorSpeed / 60);

    if (brushless) {
        out[4] = in.MotorFreq50 ? 50 : 60;
        out[7] = Low8(in.MotorPoles);
        out[18] = GainByte(in.CurrentLoopKp, in.CurrentLoopKpMax);
        out[19] = GainByte(in.CurrentLoopKi, in.CurrentLoopKiMax);
        out[20] = GainByte(in.CurrentLoopKd, in.CurrentLoopKdMax);
        out[21] = Low8(in.AccelRate);
        out[22] = Low8(in.DecelRate);
        out[23] = Low8(in.InputVoltage);
        out[24] = Low8(int64_t{in.PwmFrequencyKHz} * 2 + (in.PwmCenterAligned ? 1 : 0));
        PutDerivedQuantities(in, out);
        out[41] = VoltageFlags(in);
    }

    const uint16_t checksum = SetupBlockChecksum(out);
    Put16(out, 0, checksum);
    return checksum;
}
