#include "history/TelemetryRecorder.h"

#include "history/TelemetryCsv.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {
// Room for several seconds of rows at the fastest poll rate, so rows reach the file only
// when the recorder flushes them.
constexpr std::size_t WriteBufferBytes = 64 * 1024;
} // namespace

TTelemetryRecorder::TTelemetryRecorder(Clock clock) : m_clock(std::move(clock)) {}

TTelemetryRecorder::~TTelemetryRecorder() { Stop(); }

bool TTelemetryRecorder::Start(const std::filesystem::path& path)
{
    Stop();
    m_error.clear();
    m_path = path;
    m_rows = 0;
    m_pendingCommand.clear();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        Fail("Cannot create", errno);
        return false;
    }
    m_file = file;
    std::setvbuf(m_file, nullptr, _IOFBF, WriteBufferBytes);
    const std::string header = TelemetryCsv::Header();
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size()) {
        Fail("Cannot write", errno);
        return false;
    }
    m_unflushed = true;
    return Flush();
}

void TTelemetryRecorder::Stop()
{
    if (m_file == nullptr)
        return;
    Flush();
    if (m_file != nullptr && std::fclose(m_file) != 0 && m_error.empty())
        m_error = "Cannot close " + m_path.string() + ": " + std::strerror(errno);
    m_file = nullptr;
    m_pendingCommand.clear();
}

void TTelemetryRecorder::NoteCommand(const std::string& command)
{
    if (m_file == nullptr)
        return;
    if (!m_pendingCommand.empty())
        m_pendingCommand += ';';
    m_pendingCommand += command;
}

bool TTelemetryRecorder::WriteSample(const TTrendSample& sample)
{
    if (m_file == nullptr)
        return false;
    const std::string row = TelemetryCsv::Row(sample, m_pendingCommand);
    m_pendingCommand.clear();
    if (std::fwrite(row.data(), 1, row.size(), m_file) != row.size()) {
        Fail("Cannot write", errno);
        return false;
    }
    ++m_rows;
    m_unflushed = true;
    return FlushIfDue();
}

bool TTelemetryRecorder::FlushIfDue()
{
    if (m_file == nullptr)
        return false;
    if (MsUntilFlushDue() == 0)
        return Flush();
    return true;
}

int64_t TTelemetryRecorder::MsUntilFlushDue() const
{
    if (m_file == nullptr || !m_unflushed)
        return -1;
    const int64_t due = m_lastFlushMs + FlushIntervalMs - m_clock();
    return due > 0 ? due : 0;
}

bool TTelemetryRecorder::Flush()
{
    m_lastFlushMs = m_clock();
    m_unflushed = false;
    if (std::fflush(m_file) != 0) {
        Fail("Cannot write", errno);
        return false;
    }
    // A file that cannot be synced (a pipe, a terminal) has nothing to lose in a crash
    // beyond what fflush already handed to the system.
    if (::fsync(fileno(m_file)) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        Fail("Cannot write", errno);
        return false;
    }
    return true;
}

void TTelemetryRecorder::Fail(const std::string& what, int error)
{
    m_error = what + " " + m_path.string() + ": " + std::strerror(error);
    if (m_file != nullptr) {
        // The recording is over; the close can only repeat the failure just reported.
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_pendingCommand.clear();
}
