// How a status reply reaches the shown values, shared by the main window and the test rigs.
#pragma once

#include "link/Telemetry.h"
#include "link/TelemetryValues.h"

#include <cstdint>

// Runs one status reply's data bytes through the telemetry. The direction is shown at once;
// the other values follow only once the averaging window is full, and keep what they were before.
void ApplyStatusReply(TTelemetry& telemetry, TTelemetryValues& shown, const uint8_t* data);
