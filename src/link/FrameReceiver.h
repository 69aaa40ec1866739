// TFrameReceiver: recognises one frame at a time in the bytes that have arrived.
//
// A state machine fed byte by byte: 0 waits for 02, 1 for 04, 2 for 02 (header), 3 Length,
// 4 Command, 5 Data, 6 Checksum, 7 and 8 the trailer 04 03. Length, Command and data go
// into the destination as they arrive; only a completed frame is announced. A partial frame
// older than 200 ms is dropped when the next call starts. Nothing here ever waits.
#pragma once

#include "link/Frame.h"
#include "link/SerialPort.h"

#include <cstdint>
#include <functional>

// Frames the receiver threw away, by reason; the link shows them as health figures.
struct TFrameDrops {
    uint32_t BadChecksum = 0;
    uint32_t BadTrailer = 0;
    uint32_t TimedOut = 0;
    uint32_t TooLong = 0;

    void Reset() { *this = TFrameDrops{}; }
};

// Where the receiver stands in a frame.
enum class ReceiverState : uint8_t {
    WaitStart = 0,
    WaitHeaderEscape = 1,
    WaitHeaderStart = 2,
    WaitLength = 3,
    WaitCommand = 4,
    WaitData = 5,
    WaitChecksum = 6,
    WaitTrailerEscape = 7,
    WaitTrailerEnd = 8,
};

class TFrameReceiver {
public:
    // clockMs: a monotonic millisecond clock, 64 bits wide so that it never wraps.
    explicit TFrameReceiver(std::function<int64_t()> clockMs);

    // Drops a stale partial frame, then reads the queued bytes one at a time until a frame
    // completes (the bytes after it stay queued) or the queue is empty.
    // True when a complete, valid frame was written into reply during this call.
    bool ReceiveFrame(ISerialPort& port, TReply& reply);

    // The two halves of ReceiveFrame, for callers that hold the bytes themselves.
    void DropStaleFrame();
    bool AcceptByte(uint8_t byte, TReply& reply);

    ReceiverState State() const { return RxState; }
    // Frames dropped since construction or the last ResetDrops.
    const TFrameDrops& Drops() const { return m_drops; }
    void ResetDrops() { m_drops.Reset(); }

private:
    bool AcceptFieldByte(uint8_t byte, TReply& reply);

    ReceiverState RxState = ReceiverState::WaitStart;
    bool RxEscape = false;
    uint8_t RxChecksum = 0;
    uint8_t RxIndex = 0;
    // Clock reading when the current frame's header began.
    int64_t RxStartTime = 0;
    TFrameDrops m_drops;

    std::function<int64_t()> m_clockMs;
    // The Length field of the frame under way, kept apart from the destination it was
    // copied into so that the state machine never depends on what a caller did to it.
    uint8_t m_length = 0;
};
