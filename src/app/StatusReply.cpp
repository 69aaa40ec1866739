/*
 * Feeds one status reply into the telemetry decoder and copies the results into the displayed
 * values. The direction is copied on every reply, but measured values are copied only once the
 * telemetry's history is full, so until then the previously shown numbers stay.
 */
#include "app/StatusReply.h"

void ApplyStatusReply(TTelemetry& telemetry, TDisplayedValues& shown, const uint8_t* data)
{
    telemetry.ProcessStatus(data);
    shown.ForwardDirection = telemetry.ForwardDirection;
    if (!telemetry.HistoryFull)
        return;
    shown.CurrentRValue = telemetry.CurrentRValue;
    shown.CurrentYValue = telemetry.CurrentYValue;
    shown.CurrentBValue = telemetry.CurrentBValue;
    shown.TemperatureValue = telemetry.TemperatureValue;
    shown.SpeedValue = telemetry.SpeedValue;
    shown.FaultBits = telemetry.FaultBits;
}
