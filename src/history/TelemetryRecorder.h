// TTelemetryRecorder: writes the telemetry to a CSV file as it arrives, one row per display
// update (format in TelemetryCsv.h).
//
// Rows wait in a buffer and reach the disk (write and fsync) at most once a second: on a row
// written a second or more after the last flush, on FlushIfDue when the caller's timer finds
// a row waiting that long, and on Stop. So a crash loses at most about a second of rows, and
// a fast poll rate costs no more than one sync a second. A write that fails part-way (a full
// disk) is cut back to the last whole row, so the file never ends in a torn row.
#pragma once

#include "history/TrendBuffer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class TTelemetryRecorder {
public:
    // A monotonic millisecond clock; tests inject their own.
    using Clock = std::function<int64_t()>;
    static constexpr int64_t FlushIntervalMs = 1000;

    explicit TTelemetryRecorder(Clock clock);
    ~TTelemetryRecorder();
    TTelemetryRecorder(const TTelemetryRecorder&) = delete;
    TTelemetryRecorder& operator=(const TTelemetryRecorder&) = delete;

    // Creates (or replaces) the file and writes the header row, which is on disk when this
    // returns. A recording under way is stopped first. False with a text in LastError when
    // the file cannot be opened or written, or is not a regular file (a pipe with no reader
    // would hold the program, a device would swallow the rows).
    bool Start(const std::filesystem::path& path);
    // Flushes, syncs and closes. Harmless when not recording.
    void Stop();

    bool IsRecording() const { return m_fd >= 0; }
    const std::filesystem::path& Path() const { return m_path; }
    // The text of the last failure ("" when none since the last Start).
    const std::string& LastError() const { return m_error; }
    uint64_t RowsWritten() const { return m_rows; }

    // An operator command for the command column of the next row; ignored when not recording.
    void NoteCommand(const std::string& command);
    // Appends one row. A failed write ends the recording: false, with the reason in LastError.
    bool WriteSample(const TTrendSample& sample);

    // Flushes when a row has waited since the last flush for FlushIntervalMs or more.
    bool FlushIfDue();
    // Milliseconds until FlushIfDue will flush (0: now), or -1 when no row waits.
    int64_t MsUntilFlushDue() const;

private:
    bool Flush();
    bool WriteBuffer();
    void Fail(const std::string& what, int error);

    Clock m_clock;
    int m_fd = -1;
    std::string m_buffer;     // whole rows not yet written
    uint64_t m_fileBytes = 0; // what the file holds: whole rows only
    std::filesystem::path m_path;
    std::string m_error;
    std::string m_pendingCommand;
    uint64_t m_rows = 0;
    bool m_unflushed = false;
    int64_t m_lastFlushMs = 0;
};
