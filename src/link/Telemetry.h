// TTelemetry: turns the board's raw status samples into displayed values.
//
// Each status data reply carries one sample of direction, three phase currents,
// temperature, speed and fault bits. The samples of every channel go into a circular
// window; once the window is full, every reply recomputes moving averages, scales the
// currents to tenths of an ampere and the temperature to degrees Celsius, and converts
// the speed value into RPM by the formula the board profile (or a setup window) selects.
#pragma once

#include "link/Protocol.h"
#include "link/TelemetryValues.h"

#include <cstdint>

class TTelemetry {
public:
    static constexpr int ChannelCount = 6;
    static constexpr int MaxHistoryLength = 255;
    static constexpr int StatusReplyLength = Protocol::StatusReplyLength;

    // Speed value formulas selected by "RPM Formula Type".
    enum : uint8_t {
        RpmDirect = 0,         // the board sends RPM
        RpmPerSecond = 1,      // the board sends revolutions per second
        RpmOpticalEncoder = 2, // the board sends an encoder period in timer counts
        RpmHallSensor = 3,     // the board sends a Hall sensor period in timer counts
    };

    // Averaging window: channel c holds samples of reply byte c + 1.
    uint8_t StatusHistory[ChannelCount][MaxHistoryLength] = {};
    uint8_t HistoryIndex = 0;
    uint8_t HistoryLength = 1;
    bool HistoryFull = false;

    // Inputs from the board profile, at the profile's defaults until it is read.
    int32_t CurrentRMaxReceived = 100;
    int32_t CurrentYMaxReceived = 100;
    int32_t CurrentBMaxReceived = 100;
    int32_t TemperatureMaxValue = 140;
    int32_t TemperatureMinValue = 25;
    int32_t TemperatureMaxReceived = 0;
    int32_t TemperatureMinReceived = 130;
    uint8_t VelocityPulseDecimation = 1;
    uint8_t Timer5PreScaler = 1;
    uint8_t RpmFormulaType = RpmDirect;
    // From the identify reply.
    uint8_t OscillatorMHz = 0;
    // Copies of the setup window's values; 0 until a setup window sets them.
    int32_t EncoderPPR = 0;
    int32_t VelocityMode = 0;
    int32_t MotorPoles = 0;

    // Results, as the main window holds them at start. The direction follows every reply;
    // the rest only replies that find the window full.
    TTelemetryValues Values;

    // Takes one accepted status data reply (its 8 data bytes).
    void ProcessStatus(const uint8_t* data);
    // Converts a speed value into RPM by RpmFormulaType.
    int32_t CalcRpm(int32_t value) const;
    // Empties the window: index 0, the first HistoryLength slots zeroed, not full.
    void ClearStatusHistory();
    // Sets the window length from the low 8 bits of a profile value; 0 is held as 1,
    // since an empty window has no average.
    void SetHistoryLength(int lengthLow8Bits);

private:
    int32_t ScaleTemperature(int32_t raw) const;
};
