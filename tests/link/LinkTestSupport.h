// Helpers for driving TBoardLink the way the 10 ms sequencer does, on a fake port.
#pragma once

#include "FakeSerialPort.h"
#include "link/BoardLink.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace LinkTest {

using Bytes = std::vector<uint8_t>;

inline Bytes Encode(uint8_t command, const Bytes& data)
{
    const TEncodedFrame frame = EncodeFrame(command, data.data(), static_cast<int>(data.size()));
    return Bytes(frame.Bytes, frame.Bytes + frame.Size);
}

inline Bytes Acknowledge(uint8_t command) { return Encode(Protocol::Acknowledge, {command}); }

// Every complete frame in bytes, in order.
inline std::vector<TReply> DecodeAll(const Bytes& bytes)
{
    TFakeSerialPort port;
    port.Queue(bytes);
    TFrameReceiver receiver([] { return 0; });
    std::vector<TReply> frames;
    TReply reply{};
    while (receiver.ReceiveFrame(port, reply))
        frames.push_back(reply);
    return frames;
}

// A link on a fake port; Tick runs one sequencer tick of an operation. Answer, when set,
// is asked for the board's bytes whenever the link has written a new request frame;
// OnStatusReply, when set, is given the data of every accepted status reply.
class TLinkBench {
public:
    TLinkBench()
        : Link(
              Port, [this] { return NowMs; },
              [this](const uint8_t* data) {
                  if (OnStatusReply)
                      OnStatusReply(data);
              })
    {
    }

    LinkResult Tick(const std::function<LinkResult(std::string&)>& operation)
    {
        NowMs += 10;
        if (!Link.FrameReceived() && Link.ReceiveFrame())
            Link.MarkFrameReceived();
        const LinkResult result = operation(Message);
        const std::vector<TReply> requests = DecodeAll(Port.Written);
        for (size_t i = m_answered; i < requests.size(); ++i) {
            if (Answer)
                Port.Queue(Answer(requests[i]));
        }
        m_answered = requests.size();
        return result;
    }

    // Ticks until the operation is no longer pending; Ticks counts the calls.
    LinkResult RunToEnd(const std::function<LinkResult(std::string&)>& operation)
    {
        Ticks = 0;
        LinkResult result = LinkResult::Pending;
        while (result == LinkResult::Pending && Ticks < 10000) {
            result = Tick(operation);
            ++Ticks;
        }
        return result;
    }

    std::vector<TReply> Requests() const { return DecodeAll(Port.Written); }

    int32_t NowMs = 0;
    TFakeSerialPort Port;
    TBoardLink Link;
    std::string Message;
    std::function<Bytes(const TReply& request)> Answer;
    std::function<void(const uint8_t* data)> OnStatusReply;
    int Ticks = 0;

private:
    size_t m_answered = 0;
};

}
