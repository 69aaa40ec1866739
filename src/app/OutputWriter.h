// Standard output and standard error written without ever blocking the event loop: a reader
// that stops reading (a script busy plotting, `| less` left unscrolled) must not hold up the
// 10 ms tick, the status polls or a Stop.
//
// Each stream keeps the lines its reader has not taken yet in two bounds. Lines that may be
// dropped (telemetry, and everything on standard error) are held up to DroppableLines; past
// that they are dropped and counted, and the next line taken, of either kind, carries the count.
// Lines that may not be dropped (replies, connection, fault and error events) are held up to
// KeptBytes; a reader that lets that much pile up is gone for good, and OnOverflow is called
// once. A reader that closed its end (`| head`) only ends the writing.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

class QSocketNotifier;

class TOutputWriter : public QObject {
public:
    enum class TKind { Droppable, Kept };

    // Telemetry lines held for a slow reader: about ten seconds of status replies at the
    // default refresh rate.
    static constexpr std::size_t DroppableLines = 64;
    // Replies and events held for a reader that reads nothing: far more than a session's
    // burst of replies, far less than would matter to memory.
    static constexpr std::size_t KeptBytes = 4 * 1024 * 1024;

    // How long the end of the program waits for a reader to take what is held: long enough
    // for a reader that is busy, and a bound for one that is gone.
    static constexpr int FlushAtEndMs = 10000;
    // What an end at once (a second signal) still gives standard error's reader.
    static constexpr int ShortFlushMs = 500;

    // markDropped gives the next line taken the count of the lines dropped before it.
    TOutputWriter(int fd, std::function<std::string(const std::string& line, uint64_t dropped)> markDropped);
    ~TOutputWriter() override;
    TOutputWriter(const TOutputWriter&) = delete;
    TOutputWriter& operator=(const TOutputWriter&) = delete;

    // One line, without its line end. Written at once as far as the reader takes it.
    void Write(const std::string& line, TKind kind);
    // Line-buffered streams over Write, for code that prints with <<.
    std::ostream& Stream(TKind kind);

    // For standard error: a line of its own before line, saying how many were dropped.
    static std::string WithDroppedLinesNote(const std::string& line, uint64_t dropped);

    // Called once when the lines that may not be dropped passed KeptBytes.
    std::function<void()> OnOverflow;

    // Writes what is held, waiting at most limitMs for the reader; true when all went out.
    bool Flush(int limitMs);
    std::size_t HeldBytes() const { return m_heldBytes; }
    uint64_t DroppedLines() const { return m_droppedTotal; }

private:
    class TLineBuffer;
    struct THeld {
        std::string Text; // with its line end
        TKind Kind;
    };

    void WriteHeld();
    void Fail();

    int m_fd;
    int m_ownFd = -1;        // a descriptor of our own, opened non-blocking, or -1
    int m_restoreFlags = -1; // the inherited descriptor's flags, when we made it non-blocking
    std::function<std::string(const std::string&, uint64_t)> m_markDropped;
    std::deque<THeld> m_held;
    std::size_t m_writtenOfFront = 0;
    std::size_t m_heldBytes = 0;
    std::size_t m_heldKeptBytes = 0;
    std::size_t m_heldDroppable = 0;
    uint64_t m_dropped = 0; // since the last kept line that carried the count
    uint64_t m_droppedTotal = 0;
    bool m_failed = false;
    bool m_overflowed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<TLineBuffer> m_droppableBuffer, m_keptBuffer;
    std::unique_ptr<std::ostream> m_droppableStream, m_keptStream;
};

// Sends what is printed to stream into target's buffer for as long as it lives.
class TStreamRedirect {
public:
    TStreamRedirect(std::ostream& stream, std::ostream& target)
        : m_stream(stream), m_saved(stream.rdbuf(target.rdbuf()))
    {
    }
    ~TStreamRedirect() { m_stream.rdbuf(m_saved); }
    TStreamRedirect(const TStreamRedirect&) = delete;
    TStreamRedirect& operator=(const TStreamRedirect&) = delete;

private:
    std::ostream& m_stream;
    std::streambuf* m_saved;
};
