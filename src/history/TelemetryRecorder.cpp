#include "history/TelemetryRecorder.h"

#include "history/TelemetryCsv.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Room for several seconds of rows at the fastest poll rate: beyond it rows are written
// before their second is up.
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
    m_buffer.clear();
    m_fileBytes = 0;
    // Checked before the open, which would wait for a pipe's reader, and again on what was
    // opened (without waiting), in case the name changed hands in between.
    // A regular file ignores O_NONBLOCK; it only keeps the open from waiting on a pipe.
    const std::string notRegular = "Cannot record to " + path.string() + ": not a regular file";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        m_error = notRegular;
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("Cannot create", errno);
        return false;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd); // nothing was written to it
        m_error = notRegular;
        return false;
    }
    m_fd = fd;
    m_buffer = TelemetryCsv::Header();
    m_unflushed = true;
    return Flush();
}

void TTelemetryRecorder::Stop()
{
    if (m_fd < 0)
        return;
    if (!Flush())
        return; // Flush has closed the file and kept the reason
    if (::close(m_fd) != 0 && m_error.empty())
        m_error = "Cannot close " + m_path.string() + ": " + std::strerror(errno);
    m_fd = -1;
    m_pendingCommand.clear();
}

void TTelemetryRecorder::NoteCommand(const std::string& command)
{
    if (m_fd < 0)
        return;
    if (!m_pendingCommand.empty())
        m_pendingCommand += ';';
    m_pendingCommand += command;
}

bool TTelemetryRecorder::WriteSample(const TTrendSample& sample)
{
    if (m_fd < 0)
        return false;
    m_buffer += TelemetryCsv::Row(sample, m_pendingCommand);
    m_pendingCommand.clear();
    ++m_rows;
    m_unflushed = true;
    if (m_buffer.size() >= WriteBufferBytes && !WriteBuffer())
        return false;
    return FlushIfDue();
}

bool TTelemetryRecorder::FlushIfDue()
{
    if (m_fd < 0)
        return false;
    if (MsUntilFlushDue() == 0)
        return Flush();
    return true;
}

int64_t TTelemetryRecorder::MsUntilFlushDue() const
{
    if (m_fd < 0 || !m_unflushed)
        return -1;
    const int64_t due = m_lastFlushMs + FlushIntervalMs - m_clock();
    return due > 0 ? due : 0;
}

bool TTelemetryRecorder::WriteBuffer()
{
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t written = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // Keep the whole rows that made it; the torn one goes.
            const std::size_t lastRowEnd = done == 0 ? std::string::npos : m_buffer.rfind('\n', done - 1);
            const uint64_t whole = m_fileBytes + (lastRowEnd == std::string::npos ? 0 : lastRowEnd + 1);
            if (::ftruncate(m_fd, static_cast<off_t>(whole)) != 0) {
                // The file keeps a torn last row; the failure reported below says why it ends.
            }
            Fail("Cannot write", error);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    m_fileBytes += m_buffer.size();
    m_buffer.clear();
    return true;
}

bool TTelemetryRecorder::Flush()
{
    m_lastFlushMs = m_clock();
    m_unflushed = false;
    if (!WriteBuffer())
        return false;
    // A file that cannot be synced (on some file systems) has nothing to lose in a crash
    // beyond what the write already handed to the system.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        Fail("Cannot write", errno);
        return false;
    }
    return true;
}

void TTelemetryRecorder::Fail(const std::string& what, int error)
{
    m_error = what + " " + m_path.string() + ": " + std::strerror(error);
    if (m_fd >= 0) {
        // The recording is over; the close can only repeat the failure just reported.
        ::close(m_fd);
        m_fd = -1;
    }
    m_buffer.clear();
    m_pendingCommand.clear();
}
