// The motor model: ramps, reversal, currents, heating and the sample encodings.
#include "board/MotorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Steps the model in 10 ms increments. The step count is seconds * 100 rounded to the nearest
// integer, so 0.5 s gives 50 steps.
void RunFor(TMotorModel& motor, double seconds)
{
    for (int step = 0; step < static_cast<int>(std::lround(seconds * 100)); ++step)
        motor.Step(0.01);
}

TEST(MotorModel, RampsUpAtTheAccelerationRateAndDownAtTheDecelerationRate)
{
    TMotorModel motor;
    // Each rate is multiplied by 60 to give RPM per second. After 0.5 s the speed is 1500 RPM. The
    // following 1.0 s would overshoot the 3000 setpoint, so the speed is clamped exactly at 3000.
    // Decelerating at 1500 RPM/s, 1.0 s gives 1500, and 1.5 s more ends clamped at exactly 0.
    motor.SetRates(50, 25); // 3000 and 1500 RPM/s
    motor.SetSetpoint(3000);
    RunFor(motor, 0.5);
    EXPECT_NEAR(motor.VelocityRpm(), 1500, 1);
    RunFor(motor, 1.0);
    EXPECT_DOUBLE_EQ(motor.VelocityRpm(), 3000);
    motor.SetSetpoint(0);
    RunFor(motor, 1.0);
    EXPECT_NEAR(motor.VelocityRpm(), 1500, 1);
    RunFor(motor, 1.5);
    EXPECT_DOUBLE_EQ(motor.VelocityRpm(), 0);
}

TEST(MotorModel, RatesOfZeroSelectTheDefaults)
{
    TMotorModel motor;
    motor.SetRates(0, 0);
    motor.SetSetpoint(6000);
    RunFor(motor, 0.5);
    // A zero rate is replaced by DefaultAccelRate, which uses the same scaling by 60 to RPM per
    // second.
    EXPECT_NEAR(motor.VelocityRpm(), TMotorModel::DefaultAccelRate * 60 * 0.5, 1);
}

TEST(MotorModel, ReversalRunsDownThroughZeroAndUpTheOtherWay)
{
    TMotorModel motor;
    motor.SetSetpoint(1200);
    RunFor(motor, 1.0);
    ASSERT_TRUE(motor.RotatingForward());
    motor.SetForward(false);
    bool passedZero = false;
    double previous = motor.VelocityRpm();
    // The velocity must land exactly on zero at some step and never go from positive to negative
    // within a single step.
    for (int step = 0; step < 300; ++step) {
        motor.Step(0.01);
        const double now = motor.VelocityRpm();
        ASSERT_FALSE(previous > 0 && now < 0) << "jumped across zero at step " << step;
        passedZero = passedZero || now == 0;
        previous = now;
    }
    EXPECT_TRUE(passedZero);
    // The signed velocity is -1200, while SpeedSample reports the size of the speed, 1200.
    EXPECT_DOUBLE_EQ(motor.VelocityRpm(), -1200);
    EXPECT_FALSE(motor.RotatingForward());
    EXPECT_EQ(motor.SpeedSample(), 1200);
}

TEST(MotorModel, InhibitRunsTheMotorDownAndHoldsIt)
{
    TMotorModel motor;
    motor.SetSetpoint(1000);
    RunFor(motor, 1.0);
    motor.SetInhibit(true);
    RunFor(motor, 2.0);
    EXPECT_EQ(motor.VelocityRpm(), 0);
    // The inhibit brings the velocity to zero but keeps the setpoint of 1000, so the set speed is
    // not lost.
    EXPECT_EQ(motor.SetpointRpm(), 1000);
}

TEST(MotorModel, CurrentFollowsLoadAndAcceleration)
{
    TMotorModel motor;
    RunFor(motor, 0.1);
    // An idle motor draws exactly zero current.
    EXPECT_EQ(motor.CurrentAmps(), 0);

    motor.SetSetpoint(1000);
    motor.Step(0.01);
    const double accelerating = motor.CurrentAmps();
    RunFor(motor, 3.0);
    const double slow = motor.CurrentAmps();
    motor.SetSetpoint(3000);
    RunFor(motor, 3.0);
    const double fast = motor.CurrentAmps();

    // Taking a single step just after raising the setpoint gives the acceleration current, which
    // must exceed the steady current at 1000 RPM. The steady current at 3000 RPM must exceed both.
    EXPECT_GT(accelerating, slow);
    EXPECT_GT(fast, slow);
    EXPECT_GT(slow, 0);
    EXPECT_GT(motor.CurrentSample(2), motor.CurrentSample(1));
}

TEST(MotorModel, HeatsUnderLoadAndCoolsTowardAmbient)
{
    TMotorModel motor;
    motor.SetSetpoint(3000);
    RunFor(motor, 60);
    const double hot = motor.TemperatureCelsius();
    // Sixty seconds at rated speed must warm the motor noticeably while keeping it below 100 °C.
    // After that it must cool toward ambient without reaching it in 120 s, and come within 0.5 °C
    // of ambient after 600 s more.
    EXPECT_GT(hot, 45);
    EXPECT_LT(hot, 100);
    motor.SetSetpoint(0);
    RunFor(motor, 120);
    EXPECT_LT(motor.TemperatureCelsius(), hot);
    EXPECT_GT(motor.TemperatureCelsius(), TMotorModel::AmbientCelsius);
    RunFor(motor, 600);
    EXPECT_NEAR(motor.TemperatureCelsius(), TMotorModel::AmbientCelsius, 0.5);
}

TEST(MotorModel, CurrentSamplesUseTheTenAmpereScale)
{
    TMotorModel motor;
    EXPECT_EQ(motor.CurrentSample(0), 0);
    motor.SetSetpoint(3000);
    RunFor(motor, 2.0);
    // 2.5 A at rated speed: 2.5 / 10 * 255.
    EXPECT_EQ(motor.CurrentSample(0), 64);
}

TEST(TemperatureSamples, ShowWhatTheProgramComputesForTheDefaultScale)
{
    // The shown value falls as the sample rises from 0 to 130, but 200 shows 36, higher than the
    // 26 shown for 130.
    EXPECT_EQ(ShownTemperature(0), 140);
    EXPECT_EQ(ShownTemperature(100), 52);
    EXPECT_EQ(ShownTemperature(130), 26);
    EXPECT_EQ(ShownTemperature(200), 36);
}

TEST(TemperatureSamples, EncodeSoThatTheProgramShowsTheRealTemperature)
{
    // Over 5 to 140 °C, encoding and then showing the value must return the temperature within 1
    // °C. For 200 °C, beyond that range, the sample is 0.
    for (int celsius = 5; celsius <= 140; ++celsius)
        EXPECT_NEAR(ShownTemperature(TemperatureToSample(celsius)), celsius, 1) << celsius;
    EXPECT_EQ(TemperatureToSample(200), 0);
}

}
