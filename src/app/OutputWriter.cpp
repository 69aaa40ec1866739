#include "app/OutputWriter.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

// Collects what is printed with << into lines and hands each whole line to the writer.
class TOutputWriter::TLineBuffer : public std::streambuf {
public:
    TLineBuffer(TOutputWriter& writer, TKind kind) : m_writer(writer), m_kind(kind) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        Put(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            Put(text[i]);
        return count;
    }

private:
    void Put(char c)
    {
        if (c != '\n') {
            m_line += c;
            return;
        }
        m_writer.Write(m_line, m_kind);
        m_line.clear();
    }

    TOutputWriter& m_writer;
    TKind m_kind;
    std::string m_line;
};

TOutputWriter::TOutputWriter(int fd, std::function<std::string(const std::string&, uint64_t)> markDropped)
    : m_fd(fd), m_markDropped(std::move(markDropped))
{
    m_droppableBuffer = std::make_unique<TLineBuffer>(*this, TKind::Droppable);
    m_keptBuffer = std::make_unique<TLineBuffer>(*this, TKind::Kept);
    m_droppableStream = std::make_unique<std::ostream>(m_droppableBuffer.get());
    m_keptStream = std::make_unique<std::ostream>(m_keptBuffer.get());

    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISREG(info.st_mode)) {
        // A file takes what is written without waiting for anybody; a full disk fails the write.
        return;
    }
    // A descriptor of our own, non-blocking, on the same pipe or terminal: setting the flag on
    // the inherited one would change it for standard input too where both are one terminal,
    // and for whoever shares it after we end.
    m_ownFd = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_ownFd >= 0) {
        m_fd = m_ownFd;
    } else if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        // A socket cannot be opened again by its /proc name: its own flag is set, and put back at the end.
        m_restoreFlags = flags;
    } else {
        return; // written as it comes, waiting for the reader as before
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    m_notifier->setEnabled(false);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { WriteHeld(); });
}

TOutputWriter::~TOutputWriter()
{
    m_notifier.reset();
    if (m_ownFd >= 0)
        ::close(m_ownFd);
    if (m_restoreFlags >= 0)
        ::fcntl(m_fd, F_SETFL, m_restoreFlags);
}

std::string TOutputWriter::WithDroppedLinesNote(const std::string& line, uint64_t dropped)
{
    return "rotobench: " + std::to_string(dropped) +
           " lines of standard error were dropped (its reader was not reading)\n" + line;
}

std::ostream& TOutputWriter::Stream(TKind kind) { return kind == TKind::Kept ? *m_keptStream : *m_droppableStream; }

void TOutputWriter::Write(const std::string& line, TKind kind)
{
    if (m_failed)
        return; // the reader went away: nobody is left to read it
    if (kind == TKind::Droppable && m_heldDroppable >= DroppableLines) {
        ++m_dropped;
        ++m_droppedTotal;
        return;
    }
    // The first line taken after a drop, of either kind, tells the reader how many went.
    std::string text = m_dropped > 0 && m_markDropped ? m_markDropped(line, m_dropped) : line;
    m_dropped = 0;
    text += '\n';
    if (kind == TKind::Droppable)
        ++m_heldDroppable;
    else
        m_heldKeptBytes += text.size();
    m_heldBytes += text.size();
    m_held.push_back({std::move(text), kind});
    WriteHeld();
    if (!m_overflowed && m_heldKeptBytes > KeptBytes) {
        m_overflowed = true;
        // Not from inside the caller's print: the caller may be the session itself.
        QTimer::singleShot(0, this, [this] {
            if (OnOverflow)
                OnOverflow();
        });
    }
}

void TOutputWriter::WriteHeld()
{
    while (!m_held.empty()) {
        THeld& front = m_held.front();
        const ssize_t written =
            ::write(m_fd, front.Text.data() + m_writtenOfFront, front.Text.size() - m_writtenOfFront);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (written <= 0) {
            Fail();
            return;
        }
        m_writtenOfFront += static_cast<std::size_t>(written);
        if (m_writtenOfFront < front.Text.size())
            continue;
        m_heldBytes -= front.Text.size();
        if (front.Kind == TKind::Droppable)
            --m_heldDroppable;
        else
            m_heldKeptBytes -= front.Text.size();
        m_writtenOfFront = 0;
        m_held.pop_front();
    }
    if (m_notifier)
        m_notifier->setEnabled(!m_held.empty());
}

void TOutputWriter::Fail()
{
    // The reader closed its end, or the file cannot take more: what is held can never go out.
    m_failed = true;
    m_held.clear();
    m_heldBytes = m_heldKeptBytes = m_heldDroppable = 0;
    m_writtenOfFront = 0;
    if (m_notifier)
        m_notifier->setEnabled(false);
}

bool TOutputWriter::Flush(int limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        WriteHeld();
        if (m_held.empty())
            return !m_failed;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{m_fd, POLLOUT, 0};
        if (::poll(&ready, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
    }
}
