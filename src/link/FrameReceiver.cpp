#include "link/FrameReceiver.h"

#include <utility>

namespace {

using enum ReceiverState;

// A clock that ran backwards cannot time the frame, so it counts as stale rather than
// holding the receiver in the frame for good.
bool Stale(int64_t start, int64_t now) { return now < start || now - start > Protocol::FrameTimeoutMs; }

}

TFrameReceiver::TFrameReceiver(std::function<int64_t()> clockMs) : m_clockMs(std::move(clockMs)) {}

bool TFrameReceiver::ReceiveFrame(ISerialPort& port, TReply& reply)
{
    DropStaleFrame();
    while (port.BytesWaiting() > 0) {
        uint8_t byte = 0;
        if (port.Read(&byte, 1) != 1)
            return false;
        if (AcceptByte(byte, reply))
            return true;
    }
    return false;
}

void TFrameReceiver::DropStaleFrame()
{
    // The start time is taken at the first header byte as well as at the third, so a
    // header split across calls is timed from its own start, not from the previous frame's.
    if (RxState == WaitStart)
        return;
    if (!Stale(RxStartTime, m_clockMs()))
        return;
    if (RxState >= WaitLength)
        ++m_drops.TimedOut;
    RxState = WaitStart;
}

bool TFrameReceiver::AcceptByte(uint8_t byte, TReply& reply)
{
    switch (RxState) {
    case WaitStart:
        if (byte == Protocol::FrameStart) {
            RxStartTime = m_clockMs();
            RxState = WaitHeaderEscape;
        }
        return false;
    case WaitHeaderEscape:
        if (byte == Protocol::FrameEscape) {
            RxEscape = false;
            RxState = WaitHeaderStart;
        } else {
            RxState = WaitStart;
        }
        return false;
    case WaitHeaderStart:
        if (byte == Protocol::FrameStart) {
            RxStartTime = m_clockMs();
            RxChecksum = 0;
            RxEscape = false;
            RxState = WaitLength;
        } else {
            RxState = WaitStart;
        }
        return false;
    case WaitLength:
    case WaitCommand:
    case WaitData:
    case WaitChecksum:
        if (byte == Protocol::FrameEscape && !RxEscape) {
            RxEscape = true;
            return false;
        }
        RxEscape = false;
        return AcceptFieldByte(byte, reply);
    case WaitTrailerEscape:
        if (byte == Protocol::FrameEscape) {
            RxState = WaitTrailerEnd;
        } else {
            ++m_drops.BadTrailer;
            RxState = WaitStart;
        }
        return false;
    case WaitTrailerEnd:
        RxState = WaitStart;
        if (byte != Protocol::FrameEnd) {
            ++m_drops.BadTrailer;
            return false;
        }
        // Only the first 64 data bytes were kept; a longer frame is dropped whole.
        if (m_length > Protocol::MaxReplyData) {
            ++m_drops.TooLong;
            return false;
        }
        return true;
    default:
        // Not reachable through bytes; only a caller writing RxState can put it here.
        RxState = WaitStart;
        return false;
    }
}

bool TFrameReceiver::AcceptFieldByte(uint8_t byte, TReply& reply)
{
    switch (RxState) {
    case WaitLength:
        m_length = byte;
        reply.Length = byte;
        RxChecksum = static_cast<uint8_t>(RxChecksum + byte);
        RxState = WaitCommand;
        break;
    case WaitCommand:
        reply.Command = byte;
        RxChecksum = static_cast<uint8_t>(RxChecksum + byte);
        RxIndex = 0;
        RxState = m_length != 0 ? WaitData : WaitChecksum;
        break;
    case WaitData:
        if (RxIndex < Protocol::MaxReplyData)
            reply.Data[RxIndex] = byte;
        ++RxIndex;
        RxChecksum = static_cast<uint8_t>(RxChecksum + byte);
        if (RxIndex >= m_length)
            RxState = WaitChecksum;
        break;
    default:
        // WaitChecksum, the last field.
        if (byte == RxChecksum) {
            RxState = WaitTrailerEscape;
        } else {
            ++m_drops.BadChecksum;
            RxState = WaitStart;
        }
        break;
    }
    return false;
}
