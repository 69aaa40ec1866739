/*
 * Checks BuildSetupBlock and SetupBlockChecksum against a bench motor whose block is known byte
 * for byte, then changes one input at a time from that baseline and reads back single bytes or
 * little-endian words at fixed positions. Build runs the builder and checks that the checksum it
 * returns matches both the first two bytes and a separate SetupBlockChecksum of the result, then
 * hands the block back for comparison. The cases cover the checksum, whole-block matches, the
 * period and speed words, scaled currents and gains, the flag bytes, the brush layout, zero
 * divisors and out-of-range values.
 */
#include "link/SetupBlock.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using TBlock = std::array<uint8_t, SetupBlockLength>;

// 20 MHz board, 20 kHz PWM, 230 V motor on 230 V AC, 3000 RPM, 250-pulse encoder in X4,
// 4 poles: the bench motor whose block is known byte for byte.
TSetupBlockInput BenchMotor()
{
    TSetupBlockInput in;
    in.MotorVoltage = 230;
    in.MotorCurrent = 2.3f;
    in.MotorSpeed = 3000;
    in.MotorPoles = 4;
    in.OpticalEncoder = true;
    in.VelocityModeX4 = true;
    in.HallSensor120Phase = true;
    in.MfmFilterIndex = 0;
    in.EncoderPPR = 250;
    in.VelocityMode = 4;
    in.VoltageLimit = 240;
    in.CurrentLimit = 6.3f;
    in.SpeedLimit = 3500;
    in.SpeedLoopKp = 0.5f;
    in.SpeedLoopKi = 0.25f;
    in.SpeedLoopKd = 0;
    in.CurrentLoopKp = 1;
    in.CurrentLoopKi = 0.1f;
    in.CurrentLoopKd = 0.2f;
    in.CurrentLoopKdMax = 2;
    in.AccelRate = 10;
    in.DecelRate = 20;
    in.InputVoltage = 230;
    in.InputVoltageTypeIndex = 0;
    in.PwmFrequencyKHz = 20;
    in.PwmEdgeAligned = true;
    in.PwmCenterAligned = false;
    in.OscillatorMHz = 20;
    return in;
}

TBlock Build(const TSetupBlockInput& in)
{
    TBlock block;
    // Because the block is filled with 0xCC first, any byte the builder skipped would read 0xCC,
    // so the zero expectations further down show that the builder wrote those zeros.
    block.fill(0xCC);
    const uint16_t checksum = BuildSetupBlock(in, block.data());
    // The checksum is stored low byte first in bytes 0 and 1.
    EXPECT_EQ(checksum, block[0] | block[1] << 8);
    EXPECT_EQ(checksum, SetupBlockChecksum(block.data()));
    return block;
}

// Reads the little-endian 16-bit word that starts at position.
int Word(const TBlock& block, int position) { return block[position] | block[position + 1] << 8; }

} // namespace

TEST(SetupBlockChecksum, WeighsEachByteByItsPosition)
{
    TBlock block{};
    // Each byte is weighted by its position plus one: 0x18 × 3 + 0xB8 × 6 + 0x0B × 7 = 72 + 1104 +
    // 77 = 1253, which is 0x04E5.
    block[2] = 0x18;
    block[5] = 0xB8;
    block[6] = 0x0B;
    EXPECT_EQ(SetupBlockChecksum(block.data()), 0x04E5);
    block[0] = 0xFF;
    block[1] = 0xFF;
    EXPECT_EQ(SetupBlockChecksum(block.data()), 0x04E5) << "bytes 0 and 1 are not summed";
    block.fill(0xFF);
    // With every byte at 0xFF, positions 2 to 42 carry weights 3 to 43, which sum to (3 + 43) × 41
    // / 2, and the total is kept modulo 65536.
    EXPECT_EQ(SetupBlockChecksum(block.data()), (255 * (3 + 43) * 41 / 2) % 65536) << "wraps modulo 65536";
}

TEST(SetupBlock, BenchMotorEdgeAlignedByteForByte)
{
    const TBlock expected = {0x1A, 0x0B, 0xE6, 0x16, 0x3C, 0xB8, 0x0B, 0x04, 0xEB, 0xFA, 0x00, 0xF0, 0x3F, 0xAC, 0x0D,
                             0x7F, 0x3F, 0x00, 0xFF, 0x19, 0x19, 0x0A, 0x14, 0xE6, 0x28, 0x32, 0xC0, 0x02, 0xF9, 0x00,
                             0x0E, 0x00, 0x03, 0x00, 0x00, 0x8E, 0x20, 0x40, 0x9C, 0x9A, 0x5B, 0x00, 0x00};
    // A change to any field's scaling or position shows up here as a mismatch in that byte.
    EXPECT_EQ(Build(BenchMotor()), expected);
}

TEST(SetupBlock, BenchMotorCentreAlignedByteForByte)
{
    TSetupBlockInput in = BenchMotor();
    // Compared with the edge-aligned block, only the checksum and bytes in the range 24 to 32
    // differ.
    in.PwmEdgeAligned = false;
    in.PwmCenterAligned = true;
    const TBlock expected = {0xEB, 0xF1, 0xE6, 0x16, 0x3C, 0xB8, 0x0B, 0x04, 0xEB, 0xFA, 0x00, 0xF0, 0x3F, 0xAC, 0x0D,
                             0x7F, 0x3F, 0x00, 0xFF, 0x19, 0x19, 0x0A, 0x14, 0xE6, 0x29, 0x32, 0x61, 0x01, 0x7D, 0x00,
                             0x07, 0x00, 0x01, 0x00, 0x00, 0x8E, 0x20, 0x40, 0x9C, 0x9A, 0x5B, 0x00, 0x00};
    const TBlock block = Build(in);
    EXPECT_EQ(block, expected);
    // At 20 kHz the 5 MHz cycle rate gives 250 counts per period, halved to 125 when
    // centre-aligned, while the edge-aligned block holds 249 here.
    EXPECT_EQ(Word(block, 28), 125);
}

// The PWM period is the cycle rate over the PWM frequency in hertz, times the PWM timer's
// prescaler: 5 MHz over 4 kHz is 1250 counts exactly, one less when edge-aligned, half when
// centre-aligned; a prescaler of 2 halves both.
TEST(SetupBlock, PwmPeriodCountsTheCycleRateOverTheFrequency)
{
    const struct {
        uint8_t prescaler;
        bool centre;
        int period;
    } cases[] = {{1, false, 1249}, {1, true, 625}, {2, false, 624}, {2, true, 312}};
    // With prescaler 2, edge alignment gives 1250 / 2 = 625 less one, which is 624; centre
    // alignment gives 625 / 2, which truncates to 312.
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        in.PwmFrequencyKHz = 4;
        in.PwmTimerPreScaler = c.prescaler;
        in.PwmCenterAligned = c.centre;
        // The two alignment flags are set as opposites so that each case selects exactly one.
        in.PwmEdgeAligned = !c.centre;
        EXPECT_EQ(Word(Build(in), 28), c.period) << int{c.prescaler} << (c.centre ? " centre" : " edge");
    }
}

// The speed words count timer-5 ticks: its prescaler and the velocity pulse decimation each
// divide the counts of a pulse (5 MHz cycle rate, 250 pulses in X4, 4 poles), words kept to
// their low 16 bits.
TEST(SetupBlock, SpeedWordsShrinkWithTheTimer5PrescalerAndTheDecimation)
{
    const struct {
        const char* name;
        uint8_t timer5;
        uint8_t decimation;
        int encoderWord; // 40e6 / (1000 * decimation * timer5)
        int hallWord;    // 5e6 / (12 * timer5), low 16 bits
    } cases[] = {
        {"bench", 1, 1, 40000, 416666 % 65536},
        {"prescaler 4", 4, 1, 10000, 104166 % 65536},
        {"prescaler 2, decimation 3", 2, 3, 6666, 208333 % 65536},
        {"decimation 8", 1, 8, 5000, 416666 % 65536},
    };
    // For prescaler 2 and decimation 3 the encoder word is 40e6 / 6000, truncated to 6666. The
    // hall word ignores the decimation, and the bench value 416666 keeps only its low 16 bits,
    // 23450.
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        in.Timer5PreScaler = c.timer5;
        in.VelocityPulseDecimation = c.decimation;
        const TBlock block = Build(in);
        EXPECT_EQ(Word(block, 37), c.encoderWord) << c.name;
        EXPECT_EQ(Word(block, 39), c.hallWord) << c.name;
    }
}

TEST(SetupBlock, AmperesAreTenthsOfTheSinglePrecisionValue)
{
    const struct {
        float amperes;
        int tenths;
    } cases[] = {{2.3f, 22}, {6.3f, 63}, {5.0f, 50}, {0.1f, 1}, {25.6f, 0}};
    // Truncation comes after scaling the float. 2.3f lies just below 2.3, so its tenths give 22,
    // while 6.3f lies just above 6.3 and gives 63. 25.6f gives 256, of which the byte keeps 0.
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        in.MotorCurrent = c.amperes;
        in.CurrentLimit = c.amperes;
        const TBlock block = Build(in);
        EXPECT_EQ(block[3], c.tenths) << c.amperes << " A";
        EXPECT_EQ(block[12], c.tenths) << c.amperes << " A";
    }
}

TEST(SetupBlock, GainsAreScaledToTheirMaximum)
{
    const struct {
        float gain;
        float maximum;
        int value;
    } cases[] = {{0.5f, 1, 127}, {1, 1, 255}, {0.713f, 10, 18}, {0, 1, 0}, {2, 1, 254}, {0.5f, 0, 0}};
    // The value is gain over maximum times 255, truncated and kept to its low byte: 0.5 gives 127,
    // 0.713 / 10 gives 18, and 2 / 1 gives 510, stored as 254. A maximum of 0 gives 0. Byte 16
    // holds SpeedLoopKi and byte 20 holds CurrentLoopKd.
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        in.SpeedLoopKi = c.gain;
        in.SpeedLoopKiMax = c.maximum;
        in.CurrentLoopKd = c.gain;
        in.CurrentLoopKdMax = c.maximum;
        const TBlock block = Build(in);
        EXPECT_EQ(block[16], c.value) << c.gain << " / " << c.maximum;
        EXPECT_EQ(block[20], c.value) << c.gain << " / " << c.maximum;
    }
}

TEST(SetupBlock, FeedbackFlags)
{
    const struct {
        bool optical, x4, hall, phase120;
        int mfmIndex;
        uint8_t flags;
    } cases[] = {
        {false, false, false, false, 0, 0xE0}, // "Filter Disabled": bit 4 clear, bits 5..7 set
        {true, false, false, false, 0, 0xE1},  {false, true, false, false, 0, 0xE2},
        {false, false, true, false, 0, 0xE4},  {false, false, false, true, 0, 0xE8},
        {false, false, false, false, 1, 0x10}, // "1:1"
        {false, false, false, false, 2, 0x30}, // "1:2"
        {true, true, true, true, 7, 0xDF},     // "1:128"
    };
    // Bits 0 to 3 are optical, X4, Hall and 120-degree phase. A filter index n above 0 sets bit 4
    // and puts n − 1 in bits 5 to 7, so index 7 gives 0xD0 plus the four low bits, which is 0xDF.
    // Index 0 clears bit 4 and sets bits 5 to 7.
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        // Every flag is set here so the bench motor's own feedback choices cannot leak into byte
        // 8.
        in.OpticalEncoder = c.optical;
        in.VelocityModeX4 = c.x4;
        in.HallSensor = c.hall;
        in.HallSensor120Phase = c.phase120;
        in.MfmFilterIndex = c.mfmIndex;
        EXPECT_EQ(Build(in)[8], c.flags) << "expected flags " << int{c.flags};
    }
}

TEST(SetupBlock, VoltageFlags)
{
    TSetupBlockInput in = BenchMotor();
    // 300 does not fit in a byte. Byte 2 keeps its low byte, 300 − 256 = 44 = 0x2C, and byte 41
    // gets bit 0.
    in.MotorVoltage = 300;
    TBlock block = Build(in);
    EXPECT_EQ(block[2], 0x2C);
    EXPECT_EQ(block[41], 0x01);

    const struct {
        void (*change)(TSetupBlockInput&);
        uint8_t flags;
    } cases[] = {
        {[](TSetupBlockInput& i) { i.MotorVoltageTypeDC = true; }, 0x02},
        {[](TSetupBlockInput& i) { i.VoltageLimit = 300; }, 0x04},
        {[](TSetupBlockInput& i) { i.VoltageLimitTypeDC = true; }, 0x08},
        {[](TSetupBlockInput& i) { i.InputVoltage = 256; }, 0x10},
        {[](TSetupBlockInput& i) { i.InputVoltageTypeIndex = 1; }, 0x20},
    };
    // Each case starts from a fresh bench motor, so exactly one bit is expected. Voltages above
    // 255 set bits 0, 2 and 4, and the DC types set bits 1, 3 and 5.
    for (const auto& c : cases) {
        in = BenchMotor();
        c.change(in);
        EXPECT_EQ(Build(in)[41], c.flags) << "expected flags " << int{c.flags};
    }
}

TEST(SetupBlock, DcInputKeepsTheFractionOfTheVoltageRatio)
{
    TSetupBlockInput in = BenchMotor();
    in.MotorVoltage = 24;
    in.InputVoltage = 48;
    in.InputVoltageTypeIndex = 1;
    const TBlock block = Build(in);
    // 24 V over 48 V is a ratio of 0.5, which the word keeps instead of truncating it to 0.
    EXPECT_EQ(Word(block, 26), 498) << "249 x 4 x 0.5";
    EXPECT_EQ(block[41], 0x20);
}

TEST(SetupBlock, BrushConfigurationFillsOnlyItsBytes)
{
    TSetupBlockInput in = BenchMotor();
    // In the brush configuration only the listed bytes carry values and every other checked
    // position must be 0. Byte 8 also drops the filter bits, even with a filter index of 3.
    in.Configuration = TSetupConfiguration::Brush;
    in.MfmFilterIndex = 3;
    in.MotorFreq50 = true;
    const TBlock block = Build(in);

    EXPECT_EQ(block[2], 0xE6);
    EXPECT_EQ(block[3], 22);
    EXPECT_EQ(Word(block, 5), 3000);
    EXPECT_EQ(block[8], 0x0B) << "feedback bits 0..3 only";
    EXPECT_EQ(Word(block, 9), 250);
    EXPECT_EQ(block[11], 240);
    EXPECT_EQ(block[12], 63);
    EXPECT_EQ(Word(block, 13), 3500);
    EXPECT_EQ(block[15], 127);
    EXPECT_EQ(block[16], 63);
    // MotorFreq50 puts 50 in byte 25.
    EXPECT_EQ(block[25], 50);
    std::vector<int> nonZeroOutside;
    for (int position :
         {4, 7, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42})
        if (block[position] != 0)
            nonZeroOutside.push_back(position);
    // gtest streams the message only when the expectation fails, which is when the vector is not
    // empty, so front() is only read then.
    EXPECT_TRUE(nonZeroOutside.empty()) << "first non-zero byte " << nonZeroOutside.front();
}

TEST(SetupBlock, ZeroDivisorsLeaveTheirBytesZero)
{
    // Each case sets one divisor to 0. It lists the bytes that must then be 0 and the bytes that
    // must stay non-zero, which confines the effect to the values that divide by it. A speed of 59
    // truncates to 0 when divided by 60, so bytes 25, 30 and 31 go to 0 as with a zero speed, but
    // bytes 32 and 35 keep their values, unlike with a speed of exactly 0.
    const struct {
        const char* what;
        void (*change)(TSetupBlockInput&);
        std::vector<int> zeroBytes;
        std::vector<int> untouchedBytes;
    } cases[] = {
        {"PWM frequency 0",
         [](TSetupBlockInput& i) { i.PwmFrequencyKHz = 0; },
         {26, 27, 28, 29, 30, 31, 32},
         {35, 37, 39}},
        {"PWM prescaler 0", [](TSetupBlockInput& i) { i.PwmTimerPreScaler = 0; }, {26, 27, 28, 29, 30, 32}, {35}},
        {"input voltage 0", [](TSetupBlockInput& i) { i.InputVoltage = 0; }, {26, 27, 30, 32}, {28, 35}},
        {"rated speed 0", [](TSetupBlockInput& i) { i.MotorSpeed = 0; }, {25, 30, 31, 32, 33, 34, 35, 36}, {26, 28}},
        {"rated speed below 60", [](TSetupBlockInput& i) { i.MotorSpeed = 59; }, {25, 30, 31}, {26, 32, 35}},
        {"encoder 0 pulses", [](TSetupBlockInput& i) { i.EncoderPPR = 0; }, {37, 38}, {35, 39}},
        {"decimation 0", [](TSetupBlockInput& i) { i.VelocityPulseDecimation = 0; }, {37, 38}, {39}},
        {"one pole", [](TSetupBlockInput& i) { i.MotorPoles = 1; }, {39, 40}, {37}},
        {"timer 5 prescaler 0", [](TSetupBlockInput& i) { i.Timer5PreScaler = 0; }, {37, 38, 39, 40}, {35}},
        {"gain maxima 0",
         [](TSetupBlockInput& i) {
             // The chained assignments set all six gain maxima to 0 together.
             i.SpeedLoopKpMax = i.SpeedLoopKiMax = i.SpeedLoopKdMax = 0;
             i.CurrentLoopKpMax = i.CurrentLoopKiMax = i.CurrentLoopKdMax = 0;
         },
         {15, 16, 17, 18, 19, 20},
         {26}},
    };
    for (const auto& c : cases) {
        TSetupBlockInput in = BenchMotor();
        c.change(in);
        const TBlock block = Build(in);
        for (int position : c.zeroBytes)
            EXPECT_EQ(block[position], 0) << c.what << ", byte " << position;
        for (int position : c.untouchedBytes)
            EXPECT_NE(block[position], 0) << c.what << ", byte " << position << " does not depend on it";
    }
}

TEST(SetupBlock, ExtremeValuesKeepLowBitsWithoutUndefinedConversions)
{
    TSetupBlockInput in = BenchMotor();
    // Each field below lies outside what its byte can hold. The checks fix which bits survive:
    // overflowing floats saturate and NaN reads as 0.
    in.MotorVoltage = -1;
    in.MotorCurrent = 1e30f;
    in.CurrentLimit = std::numeric_limits<float>::quiet_NaN();
    in.SpeedLoopKp = std::numeric_limits<float>::infinity();
    // An infinite gain over a tiny maximum only has to build; its byte is not checked.
    in.SpeedLoopKpMax = 1e-38f;
    in.MotorSpeed = -120;
    const TBlock block = Build(in);
    // A motor voltage of −1 keeps its low byte, 0xFF.
    EXPECT_EQ(block[2], 0xFF);
    EXPECT_EQ(block[3], 0xFF) << "saturated, low byte of the largest 64-bit value";
    EXPECT_EQ(block[12], 0) << "NaN reads as 0";
    // A speed of −120 keeps its low 16 bits, 0xFF88.
    EXPECT_EQ(Word(block, 5), 0xFF88);
    EXPECT_EQ(block[25], 0xFE) << "-120 / 60 = -2";
}
