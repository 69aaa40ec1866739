/*
 * Feeds one status reply to the telemetry and copies either all its values or only the direction
 * to the shown values.
 */
#include "session/StatusReply.h"

void ApplyStatusReply(TTelemetry& telemetry, TTelemetryValues& shown, const uint8_t* data)
{
    telemetry.ProcessStatus(data);
    if (telemetry.HistoryFull)
        shown = telemetry.Values;
    else
        shown.ForwardDirection = telemetry.Values.ForwardDirection;
}
