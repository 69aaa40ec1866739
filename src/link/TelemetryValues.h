// TTelemetryValues: one reading of the board's telemetry, as the status replies give it.
//
// The same record is what TTelemetry computes, what the session shows, what the History
// window plots and records, and what --telemetry and --json print. It lives in the link,
// beside its decoder, because that is the lowest layer all of them may include.
#pragma once

#include <array>
#include <cstdint>

struct TTelemetryValues {
    int32_t SpeedValue = 0;        // RPM, without sign: the direction says which way
    int32_t TemperatureValue = 25; // degrees Celsius; 25 before the first reply and after an abort
    int32_t CurrentRValue = 0;     // phase currents in tenths of an ampere
    int32_t CurrentYValue = 0;
    int32_t CurrentBValue = 0;
    bool ForwardDirection = true;
    uint8_t FaultBits = 0; // one bit per fault the board reports

    // The phase currents R, Y, B, for code that treats the three alike.
    std::array<int32_t, 3> Currents() const { return {CurrentRValue, CurrentYValue, CurrentBValue}; }

    bool operator==(const TTelemetryValues&) const = default;
};
