/*
 * Stamps telemetry with time since the connection started: steady-clock milliseconds minus the
 * moment ConnectionStarted ran, with wall time carried along for the CSV. Samples and commands are
 * dropped until ConnectionStarted has run and after ConnectionEnded. Fault-change markers come
 * from comparing each sample's fault bits with the last ones seen.
 */
#include "history/TelemetryHistory.h"

#include <chrono>
#include <cstdio>

THistoryClocks THistoryClocks::System()
{
    using namespace std::chrono;
    return {
        [] { return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count(); },
        [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); },
    };
}

// m_clocks is declared before m_recorder, so it is already built when SteadyMs is handed to the
// recorder.
TTelemetryHistory::TTelemetryHistory(THistoryClocks clocks) : m_clocks(std::move(clocks)), m_recorder(m_clocks.SteadyMs)
{
}

void TTelemetryHistory::ConnectionStarted()
{
    m_connected = true;
    m_connectedAtMs = m_clocks.SteadyMs();
    // After this reset, a first sample with no fault adds no marker; one already faulted adds
    // "fault XX" at its time.
    m_lastFaultBits = 0;
    m_buffer.Clear();
    m_buffer.AddMarker({0, TMarkerKind::Connection, "connected"});
}

void TTelemetryHistory::ConnectionEnded()
{
    // A repeated end adds no second "disconnected" marker.
    if (!m_connected)
        return;
    m_buffer.AddMarker({NowMs(), TMarkerKind::Connection, "disconnected"});
    m_connected = false;
}

int64_t TTelemetryHistory::NowMs() const { return m_clocks.SteadyMs() - m_connectedAtMs; }

std::string TTelemetryHistory::FaultMarkerText(uint8_t faultBits)
{
    if (faultBits == 0)
        return "no fault";
    char text[16];
    std::snprintf(text, sizeof text, "fault %02X", static_cast<unsigned>(faultBits));
    return text;
}

bool TTelemetryHistory::AddSample(const TTelemetryValues& values)
{
    if (!m_connected)
        return false;
    // The buffer, the fault marker and the recorder all get the same relative time.
    const TTrendSample sample{NowMs(), m_clocks.WallMs(), values};
    if (values.FaultBits != m_lastFaultBits) {
        m_buffer.AddMarker({sample.TimeMs, TMarkerKind::Fault, FaultMarkerText(values.FaultBits)});
        m_lastFaultBits = values.FaultBits;
    }
    m_buffer.Add(sample);
    // A failed write ends the recording; the window reads the reason from the recorder.
    m_recorder.WriteSample(sample);
    return true;
}

void TTelemetryHistory::AddCommand(const std::string& command)
{
    // Without a connection the sequencer drops the command unsent.
    if (!m_connected)
        return;
    m_buffer.AddMarker({NowMs(), TMarkerKind::Command, command});
    m_recorder.NoteCommand(command);
}
