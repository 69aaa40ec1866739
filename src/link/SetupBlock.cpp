/*
 * Turns a TSetupBlockInput into the board's setup block. The Fields table names, for each carried
 * value, its input member, its offset, its encoding and the configurations that carry it.
 * BuildSetupBlock zeroes the block, writes every field the configuration carries, then the
 * feedback flags, and for a brushless block the motor frequency, the derived timing quantities and
 * the voltage flags. It stamps the checksum last, because the checksum covers every byte after it.
 * All conversions truncate, saturate and keep low bits, so no input value makes the build fail.
 */
#include "link/SetupBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using I = TSetupBlockInput;
using E = TBlockEncoding;
constexpr TBlockScope Both = TBlockScope::Both;
constexpr TBlockScope Brushless = TBlockScope::BrushlessOnly;

// The three voltage rows put their bit 8 into flag bits 0, 2 and 4. These lie between the type
// bits 1, 3 and 5 that VoltageFlags sets, so no two share a bit. Each row sets exactly one of
// Whole or Real.
const TBlockField Fields[] = {
    {"Motor Voltage", 2, E::Byte, Both, 0, &I::MotorVoltage, nullptr, nullptr, 1},
    {"Motor Current", 3, E::Tenths, Both, -1, nullptr, &I::MotorCurrent, nullptr, 0},
    {"Motor Speed", 5, E::RatedSpeed, Both, -1, &I::MotorSpeed, nullptr, nullptr, 1},
    {"Motor Poles Selection Index", 7, E::Byte, Brushless, -1, &I::MotorPoles, nullptr, nullptr, 0},
    {"Encoder PPR", 9, E::Word, Both, -1, &I::EncoderPPR, nullptr, nullptr, 0},
    {"System Voltage Limit", 11, E::Byte, Both, 2, &I::VoltageLimit, nullptr, nullptr, 1},
    {"System Current Limit", 12, E::Tenths, Both, -1, nullptr, &I::CurrentLimit, nullptr, 0},
    {"System Speed Limit", 13, E::Word, Both, -1, &I::SpeedLimit, nullptr, nullptr, 1},
    {"Speed Loop Kp", 15, E::Gain, Both, -1, nullptr, &I::SpeedLoopKp, &I::SpeedLoopKpMax, 0},
    {"Speed Loop Ki", 16, E::Gain, Both, -1, nullptr, &I::SpeedLoopKi, &I::SpeedLoopKiMax, 0},
    {"Speed Loop Kd", 17, E::Gain, Both, -1, nullptr, &I::SpeedLoopKd, &I::SpeedLoopKdMax, 0},
    {"Current Loop Kp", 18, E::Gain, Brushless, -1, nullptr, &I::CurrentLoopKp, &I::CurrentLoopKpMax, 0},
    {"Current Loop Ki", 19, E::Gain, Brushless, -1, nullptr, &I::CurrentLoopKi, &I::CurrentLoopKiMax, 0},
    {"Current Loop Kd", 20, E::Gain, Brushless, -1, nullptr, &I::CurrentLoopKd, &I::CurrentLoopKdMax, 0},
    {"Accelaration Rate", 21, E::Byte, Brushless, -1, &I::AccelRate, nullptr, nullptr, 0},
    {"Deceleration Rate", 22, E::Byte, Brushless, -1, &I::DecelRate, nullptr, nullptr, 0},
    {"Input Voltage", 23, E::Byte, Brushless, 4, &I::InputVoltage, nullptr, nullptr, 0},
    {"PWM Frequency", 24, E::PwmSetting, Brushless, -1, &I::PwmFrequencyKHz, nullptr, nullptr, 0},
};

// Real to integer, truncated toward zero. Values beyond 64 bits saturate and NaN reads as
// 0, so an extreme setup can never make the conversion undefined; only low bits travel.
int64_t Trunc(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is one past the int64 maximum, so anything from there up saturates. -2^63 itself is
    // representable and converts exactly.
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
    // INT64_MIN / -1 would overflow. Negating in unsigned wraps instead, leaving INT64_MIN as it
    // is.
    if (divisor == -1)
        return static_cast<int64_t>(0 - static_cast<uint64_t>(dividend));
    return dividend / divisor;
}

// Two's complement low byte: -1 gives 0xFF, 300 gives 44.
uint8_t Low8(int64_t value) { return static_cast<uint8_t>(static_cast<uint64_t>(value) & 0xFF); }

// Low byte first: 1500 puts 220 at position and 5 at position + 1.
void Put16(uint8_t* out, int position, int64_t value)
{
    out[position] = Low8(value);
    out[position + 1] = Low8(static_cast<int64_t>(static_cast<uint64_t>(value) >> 8));
}

uint8_t GainByte(float gain, float maximum)
{
    if (maximum == 0)
        return 0;
    // Gain 0.5 of maximum 1 gives 127.5, stored as 127. A gain above its maximum wraps: 2.0 gives
    // 510, stored as 254.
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
        // Index 3 gives step 2 and bit 4, so 0x50. Index 0 gives 0xE0 with bit 4 clear.
        flags |= Bit(in.MfmFilterIndex != 0, 4) | static_cast<uint8_t>(prescalerStep << 5);
    }
    return flags;
}

uint8_t VoltageFlags(const TSetupBlockInput& in)
{
    uint8_t flags =
        Bit(in.MotorVoltageTypeDC, 1) | Bit(in.VoltageLimitTypeDC, 3) | Bit(in.InputVoltageTypeIndex == 1, 5);
    for (const TBlockField& field : Fields)
        if (field.Bit8Flag >= 0)
            flags |= Bit(((static_cast<uint32_t>(in.*field.Whole) >> 8) & 1) != 0, field.Bit8Flag);
    return flags;
}

// PWM period in timer counts, held as single precision.
float PwmPeriod(const TSetupBlockInput& in, float cycleRate)
{
    // This is the PWM frequency in hertz times the timer prescaler. A zero in either returns
    // period 0, which zeroes the quantities built on it.
    const double kiloHertz = static_cast<double>(in.PwmFrequencyKHz) * 1000 * in.PwmTimerPreScaler;
    if (kiloHertz == 0)
        return 0;
    // With a 20 MHz oscillator (cycle rate 5,000,000) and 20 kHz at prescaler 1, edge-aligned
    // gives 249. Otherwise it gives the half period, 125.
    if (in.PwmEdgeAligned)
        return static_cast<float>(Trunc(cycleRate / kiloHertz) - 1);
    return static_cast<float>(Trunc(cycleRate / (2 * kiloHertz)));
}

// Motor voltage over input voltage (peak of an AC input), single precision. A DC input
// keeps its fraction just as an AC one does.
float VoltageRatio(const TSetupBlockInput& in)
{
    const bool dcInput = in.InputVoltageTypeIndex == 1;
    // An AC input of 230 V peaks at 325.22 V, so a 200 V motor gives a ratio of about 0.615.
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
    // Continuing the example: 249 × 4 × 0.615 gives a maximum duty of 612.
    const int64_t maxDuty = Trunc(dutyScale);
    // Integer division: 3000 RPM gives 50, and anything under 60 gives 0, which Quotient turns
    // into 0 at byte 30.
    const int64_t ratedRps = in.MotorSpeed / 60;

    Put16(out, 26, maxDuty);
    Put16(out, 28, Trunc(period));
    Put16(out, 30, Quotient(maxDuty, ratedRps));
    // With 3000 RPM: 9800 / 3000 gives 3 in byte 32. Byte 33 then reuses that truncated byte,
    // giving 3 × 256 / 3000 = 0.
    out[32] = Low8(Quotient(Trunc(dutyScale * 16), in.MotorSpeed));
    Put16(out, 33, Quotient(int64_t{out[32]} * 256, in.MotorSpeed));
    // A zero speed leaves bytes 35 and 36 at the memset's 0. At 3000 RPM they get 3e8 / 36000
    // truncated, plus 1, which is 8334.
    if (in.MotorSpeed != 0)
        Put16(out, 35, Trunc(60 * static_cast<double>(cycleRate) / (12.0 * in.MotorSpeed)) + 1);

    const auto pulseDivisor = static_cast<float>(static_cast<double>(in.EncoderPPR) * in.VelocityMode *
                                                 in.VelocityPulseDecimation * in.Timer5PreScaler);
    if (pulseDivisor != 0)
        Put16(out, 37, Trunc(static_cast<float>(static_cast<double>(cycleRate) * 8 / pulseDivisor)));

    // MotorPoles / 2 is integer division, so 1 pole skips the field. With 8 poles, 5e6 / 24 =
    // 208333 exceeds a word and only its low 16 bits travel.
    const double hallDivisor = static_cast<double>(in.MotorPoles / 2) * in.Timer5PreScaler * 6;
    if (hallDivisor != 0)
        Put16(out, 39, Trunc(cycleRate / hallDivisor));
}

// The value of a field as the input holds it, widened without change.
double FieldValue(const TBlockField& field, const TSetupBlockInput& in)
{
    return field.Whole ? static_cast<double>(in.*field.Whole) : static_cast<double>(in.*field.Real);
}

void PutField(const TBlockField& field, const TSetupBlockInput& in, uint8_t* out)
{
    uint8_t* at = out + field.Offset;
    switch (field.Encoding) {
    case TBlockEncoding::Byte: *at = Low8(Trunc(FieldValue(field, in))); break;
    case TBlockEncoding::Word: Put16(out, field.Offset, Trunc(FieldValue(field, in))); break;
    // Ten times the single-precision value, taken in double: 2.3 A gives 22.
    case TBlockEncoding::Tenths: *at = Low8(Trunc(FieldValue(field, in) * 10)); break;
    case TBlockEncoding::Gain: *at = GainByte(in.*field.Real, in.*field.GainMaximum); break;
    case TBlockEncoding::RatedSpeed:
        // 3000 RPM puts 3000 in the word and 50 in byte 25.
        Put16(out, field.Offset, in.*field.Whole);
        out[RatedRpsOffset] = Low8(in.*field.Whole / 60);
        break;
    // 20 kHz centre-aligned gives 41.
    case TBlockEncoding::PwmSetting: *at = Low8(int64_t{in.*field.Whole} * 2 + (in.PwmCenterAligned ? 1 : 0)); break;
    }
}

} // namespace

std::span<const TBlockField> SetupBlockFields() { return Fields; }

const TBlockField* BlockFieldOf(const char* key)
{
    // First match by string content. Rows without a key never match.
    for (const TBlockField& field : Fields)
        if (field.Key && std::strcmp(field.Key, key) == 0)
            return &field;
    return nullptr;
}

double BlockFieldRoom(const TBlockField& field, TSetupConfiguration configuration, const TSetupBlockInput& maxima)
{
    switch (field.Encoding) {
    case TBlockEncoding::Byte:
        // The ninth bit travels only where VoltageFlags is written, which happens only in the
        // brushless block.
        return field.Bit8Flag >= 0 && configuration == TSetupConfiguration::Brushless ? BlockRoom::NineBits
                                                                                      : BlockRoom::Byte;
    case TBlockEncoding::Word: return BlockRoom::Word;
    case TBlockEncoding::Tenths: return BlockRoom::Tenths;
    // A negative maximum gives no room rather than a negative one.
    case TBlockEncoding::Gain: return std::max(static_cast<double>(maxima.*field.GainMaximum), 0.0);
    // 15359 is the largest speed whose whole revolutions per second (255) still fit the byte.
    case TBlockEncoding::RatedSpeed: return BlockRoom::RatedSpeed;
    // The kilohertz that the byte carries doubled, beside the alignment bit.
    case TBlockEncoding::PwmSetting: return 127;
    }
    return 0;
}

uint16_t SetupBlockChecksum(const uint8_t block[SetupBlockLength])
{
    uint32_t sum = 0;
    // Bytes 0 and 1 hold the checksum itself, so they are skipped. Each byte is weighted by its
    // position + 1: byte 2 holding 10 adds 30. The largest sum, 255 × 943, fits in 32 bits before
    // truncation to 16.
    for (int position = 2; position < SetupBlockLength; ++position)
        sum += block[position] * static_cast<uint32_t>(position + 1);
    return static_cast<uint16_t>(sum);
}

uint16_t BuildSetupBlock(const TSetupBlockInput& in, uint8_t out[SetupBlockLength])
{
    // The brush block and the guarded derived quantities leave bytes unwritten, and those bytes
    // must read 0.
    std::memset(out, 0, SetupBlockLength);
    const bool brushless = in.Configuration == TSetupConfiguration::Brushless;

    for (const TBlockField& field : Fields)
        if (field.Carries(in.Configuration))
            PutField(field, in, out);
    // Written after the field loop; no field occupies byte 8.
    out[FeedbackFlagsOffset] = FeedbackFlags(in);
    if (brushless) {
        out[MotorFrequencyOffset] = in.MotorFreq50 ? 50 : 60;
        PutDerivedQuantities(in, out);
        out[VoltageFlagsOffset] = VoltageFlags(in);
    }

    // Computed only once every other byte is final, since it covers them all.
    const uint16_t checksum = SetupBlockChecksum(out);
    Put16(out, 0, checksum);
    return checksum;
}
