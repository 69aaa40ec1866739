#include "board/MotorModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Current at rated load (3000 RPM) and without load, in amperes.
constexpr double RatedLoadAmps = 2.5;
constexpr double NoLoadAmps = 0.3;
constexpr double RatedSpeedRpm = 3000.0;
// Extra current per RPM/s of acceleration: the default 7200 RPM/s asks about 2 A.
constexpr double AmpsPerAcceleration = 2.0 / 7200.0;
// Heating per A² and the cooling time constant: about 60 °C at rated load.
constexpr double HeatingCelsiusPerAmpSquaredSecond = 0.19;
constexpr double CoolingSeconds = 30.0;
constexpr double FullScaleAmps = 10.0;
const double PhaseShare[3] = {1.0, 0.96, 1.03};

}

void TMotorModel::SetRates(int accelRps, int decelRps)
{
    m_accelRpmPerSecond = (accelRps > 0 ? accelRps : DefaultAccelRate) * 60.0;
    m_decelRpmPerSecond = (decelRps > 0 ? decelRps : DefaultDecelRate) * 60.0;
}

bool TMotorModel::RotatingForward() const
{
    if (m_velocityRpm == 0)
        return m_forwardRequested;
    return m_velocityRpm > 0;
}

void TMotorModel::Step(double dtSeconds)
{
    if (dtSeconds <= 0)
        return;
    const double magnitude = m_inhibit ? 0.0 : m_setpointRpm;
    const double target = m_forwardRequested ? magnitude : -magnitude;
    const double before = m_velocityRpm;
    const double difference = target - m_velocityRpm;
    // Growing away from zero uses the acceleration rate; slowing toward zero the deceleration.
    const bool speedingUp = m_velocityRpm == 0 || (difference > 0) == (m_velocityRpm > 0);
    const double change = (speedingUp ? m_accelRpmPerSecond : m_decelRpmPerSecond) * dtSeconds;
    if (std::abs(difference) <= change)
        m_velocityRpm = target;
    else
        m_velocityRpm += difference > 0 ? change : -change;
    // Slowing down stops at zero; the next step speeds up the other way.
    if (!speedingUp && ((before > 0 && m_velocityRpm < 0) || (before < 0 && m_velocityRpm > 0)))
        m_velocityRpm = 0;
    m_accelerationRpmPerSecond = (m_velocityRpm - before) / dtSeconds;

    const double speedShare = std::abs(m_velocityRpm) / RatedSpeedRpm;
    const bool turning = m_velocityRpm != 0 || m_accelerationRpmPerSecond != 0;
    const double load = turning ? NoLoadAmps + (RatedLoadAmps - NoLoadAmps) * speedShare * speedShare : 0.0;
    m_currentAmps = load + AmpsPerAcceleration * std::abs(m_accelerationRpmPerSecond);

    const double heating = HeatingCelsiusPerAmpSquaredSecond * m_currentAmps * m_currentAmps;
    const double cooling = (m_temperature - AmbientCelsius) / CoolingSeconds;
    m_temperature += (heating - cooling) * dtSeconds;
}

uint16_t TMotorModel::SpeedSample() const { return static_cast<uint16_t>(std::min(65535.0, std::abs(m_velocityRpm))); }

uint8_t TMotorModel::CurrentSample(int phase) const
{
    const double amps = m_currentAmps * PhaseShare[std::clamp(phase, 0, 2)];
    return static_cast<uint8_t>(std::clamp(std::lround(amps / FullScaleAmps * 255.0), 0L, 255L));
}

uint8_t TMotorModel::TemperatureSample() const { return TemperatureToSample(m_temperature); }

namespace {

// The program's default scale: slope (140 - 25) / (0 - 130) as a single-precision float,
// offset 0 * slope - 140, value trunc(|slope| * raw) + offset; it shows the magnitude.
int SignedShownTemperature(int raw)
{
    // The products are taken in double, as the program takes them.
    const float slope = static_cast<float>(static_cast<double>(140 - 25) / (0 - 130));
    const int offset = static_cast<int>(0 * static_cast<double>(slope) - 140);
    return static_cast<int>(std::fabs(static_cast<double>(slope)) * raw) + offset;
}

}

int ShownTemperature(uint8_t raw) { return std::abs(SignedShownTemperature(raw)); }

uint8_t TemperatureToSample(double celsius)
{
    // Beyond the raw value where the scale crosses zero the shown value folds back up;
    // those raw values are never used.
    uint8_t best = 0;
    double bestError = 1e9;
    for (int raw = 0; raw <= 255 && SignedShownTemperature(raw) <= 0; ++raw) {
        const double error = std::abs(ShownTemperature(static_cast<uint8_t>(raw)) - celsius);
        if (error < bestError) {
            bestError = error;
            best = static_cast<uint8_t>(raw);
        }
    }
    return best;
}
