// TMotorModel: a small physical stand-in for the motor on the simulated board.
//
// Speed ramps toward the set-point at the acceleration rate while it grows and at the
// deceleration rate while it falls; a change of direction runs down through zero and up
// again. Phase currents follow the load (rising with speed) plus a share for the
// acceleration; the temperature rises with the square of the current and cools toward
// the ambient. Samples are encoded for the default board description: speed in RPM (the
// board converts it for its feedback device), currents 255 = 10.0 A, temperature on the
// default received-value scale.
#pragma once

#include <cstdint>

class TMotorModel {
public:
    static constexpr double AmbientCelsius = 25.0;
    // Rates in revolutions per second per second, as the setup block carries them.
    static constexpr int DefaultAccelRate = 120;
    static constexpr int DefaultDecelRate = 40;

    // Advances the model by dtSeconds.
    void Step(double dtSeconds);

    // rpm: the requested speed, 0 to stop; the motor holds 0 while Inhibit is set.
    void SetSetpoint(int rpm) { m_setpointRpm = rpm < 0 ? 0 : rpm; }
    void SetForward(bool forward) { m_forwardRequested = forward; }
    // Rates of 0 select the defaults.
    void SetRates(int accelRps, int decelRps);
    // A fault keeps the motor from running; it runs down at the deceleration rate.
    void SetInhibit(bool inhibit) { m_inhibit = inhibit; }

    int SetpointRpm() const { return m_setpointRpm; }
    // Signed speed: positive forward.
    double VelocityRpm() const { return m_velocityRpm; }
    // The direction of rotation; at standstill the direction last requested.
    bool RotatingForward() const;
    double CurrentAmps() const { return m_currentAmps; }
    double TemperatureCelsius() const { return m_temperature; }
    void SetTemperature(double celsius) { m_temperature = celsius; }

    // Raw samples of the status reply.
    uint16_t SpeedSample() const;
    // phase 0, 1, 2: R, Y, B; the phases differ a little, as a real winding's do.
    uint8_t CurrentSample(int phase) const;
    uint8_t TemperatureSample() const;

private:
    int m_setpointRpm = 0;
    bool m_forwardRequested = true;
    bool m_inhibit = false;
    double m_accelRpmPerSecond = DefaultAccelRate * 60.0;
    double m_decelRpmPerSecond = DefaultDecelRate * 60.0;
    double m_velocityRpm = 0;
    double m_accelerationRpmPerSecond = 0;
    double m_currentAmps = 0;
    double m_temperature = AmbientCelsius;
};

// The temperature the program shows for a raw sample with the default scale
// (140 °C at raw 0, 25 °C at raw 130), computed as the program computes it.
int ShownTemperature(uint8_t raw);
// The raw sample whose shown temperature is nearest to celsius.
uint8_t TemperatureToSample(double celsius);
