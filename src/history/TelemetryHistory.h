// TTelemetryHistory: what the History window keeps of the telemetry, without the window.
//
// It stamps each display update with the time since the connection started, keeps it in the
// trend buffer, marks fault changes and operator commands on the time axis and hands the
// sample to the recorder. Samples between connections are not taken: the display then
// repeats the reset values, not telemetry.
#pragma once

#include "history/TelemetryRecorder.h"
#include "history/TrendBuffer.h"
#include "link/TelemetryValues.h"

#include <cstdint>
#include <functional>
#include <string>

struct THistoryClocks {
    std::function<int64_t()> SteadyMs; // monotonic
    std::function<int64_t()> WallMs;   // since the Unix epoch

    static THistoryClocks System();
};

class TTelemetryHistory {
public:
    explicit TTelemetryHistory(THistoryClocks clocks = THistoryClocks::System());

    // A new connection: the plots start again from time 0 with a "connected" marker. The
    // recorder goes on in the same file; its millisecond column restarts.
    void ConnectionStarted();
    // Marks the end; later samples are ignored until the next ConnectionStarted.
    void ConnectionEnded();
    bool Connected() const { return m_connected; }

    // The values as the display shows them after an update. False when the sample was not
    // taken (no connection).
    bool AddSample(const TTelemetryValues& values);
    // An operator command ("run", "stop", "direction", "download"): a marker, and the command
    // column of the recorder's next row.
    void AddCommand(const std::string& command);

    // Milliseconds since the connection started.
    int64_t NowMs() const;

    const TTrendBuffer& Buffer() const { return m_buffer; }
    TTelemetryRecorder& Recorder() { return m_recorder; }
    const TTelemetryRecorder& Recorder() const { return m_recorder; }
    const THistoryClocks& Clocks() const { return m_clocks; }

    // The text of a fault-change marker: "fault 05" or "no fault".
    static std::string FaultMarkerText(uint8_t faultBits);

private:
    THistoryClocks m_clocks;
    TTrendBuffer m_buffer;
    TTelemetryRecorder m_recorder;
    bool m_connected = false;
    int64_t m_connectedAtMs = 0;
    uint8_t m_lastFaultBits = 0;
};
