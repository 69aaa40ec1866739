/*
 * Checks how TTelemetry turns status replies into scaled Values, averaged over a window whose
 * length SetHistoryLength sets, and how CalcRpm turns a speed count into revolutions per minute by
 * formula number. A fixture feeds replies through ProcessStatus and then reads Values,
 * HistoryFull, HistoryIndex and StatusHistory. Scale fields such as the current maxima and the
 * temperature end points are set before the replies they should affect. With the default profile a
 * single reply already fills the window.
 */
#include "link/Telemetry.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using TReply = std::array<uint8_t, TTelemetry::StatusReplyLength>;

// direction, currents R Y B, temperature, speed low/high, faults
TReply Reply(uint8_t direction, uint8_t currentR, uint8_t temperature, uint16_t speed, uint8_t faults = 0)
{
    // Currents Y and B stay 0, and the speed is split low byte first into bytes 5 and 6.
    return {
        direction, currentR, 0, 0, temperature, static_cast<uint8_t>(speed & 0xFF), static_cast<uint8_t>(speed >> 8),
        faults};
}

class TelemetryTest : public ::testing::Test {
protected:
    TTelemetry telemetry;

    void Process(const TReply& reply) { telemetry.ProcessStatus(reply.data()); }

    int32_t TemperatureOf(uint8_t raw)
    {
        Process(Reply(1, 0, raw, 0));
        return telemetry.Values.TemperatureValue;
    }
};

} // namespace

TEST_F(TelemetryTest, DefaultProfileScalesOneReply)
{
    // 0x80 is 128, which scales to 128 × 100 / 255 = 50; 0x40 gives 25; the speed bytes 0x10 and
    // 0x27 make 0x2710, which is 10000.
    Process({0x01, 0x80, 0x40, 0x00, 0x82, 0x10, 0x27, 0x00});

    EXPECT_TRUE(telemetry.HistoryFull);
    EXPECT_TRUE(telemetry.Values.ForwardDirection);
    EXPECT_EQ(telemetry.Values.CurrentRValue, 50);
    EXPECT_EQ(telemetry.Values.CurrentYValue, 25);
    EXPECT_EQ(telemetry.Values.CurrentBValue, 0);
    EXPECT_EQ(telemetry.Values.TemperatureValue, 26) << "single-precision slope times 130 lies just below 115";
    EXPECT_EQ(telemetry.Values.SpeedValue, 10000);
    EXPECT_EQ(telemetry.Values.FaultBits, 0);
}

TEST_F(TelemetryTest, ReverseDirectionAndFaultsAreTakenAsSent)
{
    Process(Reply(0, 0, 0, 0, 0xA5));
    EXPECT_FALSE(telemetry.Values.ForwardDirection);
    EXPECT_EQ(telemetry.Values.FaultBits, 0xA5);
}

TEST_F(TelemetryTest, CurrentsUseTheirOwnFullScale)
{
    // By default a raw 255 reads 100. Here each channel uses its own maximum, so B reads 51 × 1000
    // / 255 = 200.
    telemetry.CurrentRMaxReceived = 150;
    telemetry.CurrentYMaxReceived = 40;
    telemetry.CurrentBMaxReceived = 1000;
    Process({1, 255, 255, 51, 0, 0, 0, 0});
    EXPECT_EQ(telemetry.Values.CurrentRValue, 150);
    EXPECT_EQ(telemetry.Values.CurrentYValue, 40);
    EXPECT_EQ(telemetry.Values.CurrentBValue, 200);
}

TEST_F(TelemetryTest, TemperatureFoldsNegativeResultsBackUp)
{
    const struct {
        uint8_t raw;
        int32_t celsius;
    } cases[] = {{0, 140}, {100, 52}, {130, 26}, {200, 36}, {255, 85}};
    for (const auto& c : cases)
        EXPECT_EQ(TemperatureOf(c.raw), c.celsius) << "raw " << int{c.raw};
}

TEST_F(TelemetryTest, RisingScaleReadsDirectly)
{
    // With end points 0 → 0 and 200 → 100, the reading is half the raw value.
    telemetry.TemperatureMinReceived = 0;
    telemetry.TemperatureMinValue = 0;
    telemetry.TemperatureMaxReceived = 200;
    telemetry.TemperatureMaxValue = 100;
    EXPECT_EQ(TemperatureOf(0), 0);
    EXPECT_EQ(TemperatureOf(100), 50);
    EXPECT_EQ(TemperatureOf(200), 100);
}

TEST_F(TelemetryTest, EqualReceivedTemperaturesReadTheMinimumValue)
{
    // Equal received end points leave no slope, so every raw value reads the minimum value, 25 by
    // default.
    telemetry.TemperatureMaxReceived = 77;
    telemetry.TemperatureMinReceived = 77;
    EXPECT_EQ(TemperatureOf(0), 25);
    EXPECT_EQ(TemperatureOf(255), 25);
}

TEST_F(TelemetryTest, WindowOfFourAveragesOnlyOnceFull)
{
    telemetry.SetHistoryLength(4);
    // Clearing after the length change starts the window empty.
    telemetry.ClearStatusHistory();
    const uint8_t currents[] = {10, 20, 30, 40};
    const uint16_t speeds[] = {1000, 2000, 3000, 4000};

    // Until the window fills, the direction follows each reply, but the currents, speed,
    // temperature and faults keep their starting values, so the 0xFF faults never appear.
    for (int i = 0; i < 3; ++i) {
        const uint8_t direction = i % 2;
        Process(Reply(direction, currents[i], 0, speeds[i], 0xFF));
        EXPECT_EQ(telemetry.Values.ForwardDirection, direction != 0);
        EXPECT_FALSE(telemetry.HistoryFull);
        EXPECT_EQ(telemetry.Values.CurrentRValue, 0);
        EXPECT_EQ(telemetry.Values.SpeedValue, 0);
        EXPECT_EQ(telemetry.Values.TemperatureValue, 25);
        EXPECT_EQ(telemetry.Values.FaultBits, 0) << "faults show only once the window is full";
    }
    Process(Reply(1, currents[3], 0, speeds[3], 0x02));
    EXPECT_TRUE(telemetry.HistoryFull);
    // The average of 10, 20, 30 and 40 is 25, scaled to 25 × 100 / 255 = 9. The faults come from
    // the newest reply alone, not from the earlier 0xFF ones.
    EXPECT_EQ(telemetry.Values.CurrentRValue, 25 * 100 / 255);
    EXPECT_EQ(telemetry.Values.SpeedValue, 2500);
    EXPECT_EQ(telemetry.Values.FaultBits, 0x02);

    // The fifth sample replaces the oldest one.
    Process(Reply(1, 50, 0, 5000));
    // (50 + 20 + 30 + 40) / 4 = 35, which scales to 13.
    EXPECT_EQ(telemetry.Values.CurrentRValue, (50 + 20 + 30 + 40) / 4 * 100 / 255);
    EXPECT_EQ(telemetry.Values.SpeedValue, (5000 + 2000 + 3000 + 4000) / 4);
}

TEST_F(TelemetryTest, SpeedAveragesWholeSixteenBitValues)
{
    telemetry.SetHistoryLength(2);
    Process(Reply(1, 0, 0, 0x00FF));
    Process(Reply(1, 0, 0, 0x0101));
    // 0x00FF and 0x0101 average to 256. Averaging the low and high bytes separately would give
    // (255 + 1) / 2 = 128 and (0 + 1) / 2 = 0, which is 128.
    EXPECT_EQ(telemetry.Values.SpeedValue, 256);
}

TEST_F(TelemetryTest, ClearEmptiesTheWindow)
{
    telemetry.SetHistoryLength(2);
    Process(Reply(1, 200, 0, 9000));
    Process(Reply(1, 200, 0, 9000));
    ASSERT_TRUE(telemetry.HistoryFull);

    telemetry.ClearStatusHistory();
    EXPECT_FALSE(telemetry.HistoryFull);
    EXPECT_EQ(telemetry.HistoryIndex, 0);
    // With a window of two, clearing must zero both stored samples of every channel as well as the
    // index and the full flag.
    for (const auto& channel : telemetry.StatusHistory)
        EXPECT_EQ(channel[0] + channel[1], 0);

    Process(Reply(1, 100, 0, 1000));
    EXPECT_FALSE(telemetry.HistoryFull);
    Process(Reply(1, 100, 0, 3000));
    // (1000 + 3000) / 2 = 2000; a leftover 9000 would have shifted this.
    EXPECT_EQ(telemetry.Values.SpeedValue, 2000) << "no sample from before the clear";
}

TEST(TelemetryWindow, LengthKeepsLowEightBitsAndNeverZero)
{
    const struct {
        int value;
        int held;
    } cases[] = {{1, 1}, {4, 4}, {255, 255}, {0, 1}, {256, 1}, {300, 44}, {-1, 255}};
    // Only the low eight bits of the value are kept, and a result of 0 becomes 1: 300 keeps 44,
    // 256 keeps 0 and so becomes 1, and −1 keeps 255.
    for (const auto& c : cases) {
        TTelemetry telemetry;
        telemetry.SetHistoryLength(c.value);
        EXPECT_EQ(telemetry.HistoryLength, c.held) << c.value;
    }
}

TEST(TelemetryWindow, FullWindowOf255Samples)
{
    TTelemetry telemetry;
    telemetry.SetHistoryLength(255);
    for (int i = 0; i < 255; ++i) {
        EXPECT_FALSE(telemetry.HistoryFull);
        const TReply reply = Reply(1, 255, 0, 65535);
        telemetry.ProcessStatus(reply.data());
    }
    EXPECT_TRUE(telemetry.HistoryFull);
    // After exactly 255 samples the index has wrapped to 0. All-255 currents read 100 and
    // all-65535 speeds average to 65535, so the sums do not overflow.
    EXPECT_EQ(telemetry.HistoryIndex, 0);
    EXPECT_EQ(telemetry.Values.CurrentRValue, 100);
    EXPECT_EQ(telemetry.Values.SpeedValue, 65535);
}

TEST(TelemetryWindow, ZeroLengthWrittenDirectlyActsAsOne)
{
    TTelemetry telemetry;
    // Writing the field directly bypasses SetHistoryLength, yet ProcessStatus still treats 0 as a
    // window of one.
    telemetry.HistoryLength = 0;
    const TReply reply = Reply(1, 0, 0, 1234);
    telemetry.ProcessStatus(reply.data());
    EXPECT_EQ(telemetry.Values.SpeedValue, 1234);
}

namespace {

struct TRpmCase {
    uint8_t formula;
    int32_t value;
    int32_t rpm;
};

class CalcRpmTest : public ::testing::TestWithParam<TRpmCase> {};

TTelemetry BenchBoard(uint8_t formula)
{
    // The comments below take the bench board's 20 MHz oscillator as a 5 MHz count rate, with 250
    // pulses, velocity mode 4 and 4 poles.
    TTelemetry telemetry;
    telemetry.RpmFormulaType = formula;
    telemetry.OscillatorMHz = 20;
    telemetry.EncoderPPR = 250;
    telemetry.VelocityMode = 4;
    telemetry.VelocityPulseDecimation = 1;
    telemetry.Timer5PreScaler = 1;
    telemetry.MotorPoles = 4;
    return telemetry;
}

} // namespace

TEST_P(CalcRpmTest, ConvertsBySelectedFormula)
{
    const TRpmCase c = GetParam();
    EXPECT_EQ(BenchBoard(c.formula).CalcRpm(c.value), c.rpm);
}

// Formula 0 passes the value through and formula 1 multiplies a per-second value by 60. Formulas 5
// and 255 give 0, and a value of 0 gives 0 under every formula.
INSTANTIATE_TEST_SUITE_P(Formulas, CalcRpmTest,
                         ::testing::Values(TRpmCase{0, 1234, 1234}, TRpmCase{1, 50, 3000},
                                           TRpmCase{2, 100, 3000},   // q = 5000 counts per second
                                           TRpmCase{3, 10000, 2500}, // 5 MHz x 60 / (10000 x 2 x 6)
                                           TRpmCase{5, 1234, 0}, TRpmCase{255, 1234, 0}, TRpmCase{0, 0, 0},
                                           TRpmCase{1, 0, 0}, TRpmCase{2, 0, 0}, TRpmCase{3, 0, 0}, TRpmCase{5, 0, 0}));

TEST(CalcRpm, ZeroFactorsCountAsOne)
{
    TTelemetry encoder = BenchBoard(2);
    encoder.EncoderPPR = 0;
    // With no pulse count, the result is 5 MHz × 60 over the value alone.
    EXPECT_EQ(encoder.CalcRpm(100), 5000000 * 60 / 100);

    for (int poles : {0, 1}) {
        TTelemetry hall = BenchBoard(3);
        hall.MotorPoles = poles;
        // Both 0 and 1 poles give 5 MHz × 60 for a value of 100.
        EXPECT_EQ(hall.CalcRpm(100), 5000000 * 60) << poles << " poles";
    }
    TTelemetry noClock = BenchBoard(3);
    noClock.Timer5PreScaler = 0;
    // With a timer-5 prescaler of 0, a value of 7 still gives 5 MHz × 60.
    EXPECT_EQ(noClock.CalcRpm(7), 300000000);
}

TEST(CalcRpm, ResultsBeyondThirtyTwoBitsSaturate)
{
    TTelemetry fast = BenchBoard(2);
    fast.OscillatorMHz = 255;
    fast.EncoderPPR = 0;
    // 255 MHz gives 63.75 MHz counts, and 60 times that exceeds the int32 range, so the result
    // clamps to the maximum.
    EXPECT_EQ(fast.CalcRpm(1), std::numeric_limits<int32_t>::max()) << "63.75 MHz counts x 60";

    TTelemetry perSecond = BenchBoard(1);
    // INT32_MIN times 60 under formula 1 clamps to INT32_MIN instead of wrapping.
    EXPECT_EQ(perSecond.CalcRpm(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());

    TTelemetry hall = BenchBoard(3);
    hall.MotorPoles = std::numeric_limits<int32_t>::max();
    hall.Timer5PreScaler = 255;
    EXPECT_EQ(hall.CalcRpm(65535), 0) << "a huge divisor truncates to 0";
}
