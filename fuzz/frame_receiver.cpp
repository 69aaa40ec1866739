// The frame codec on any bytes. The encoder's frame for any command and data decodes to
// exactly that command and data (or is dropped whole when longer than a reply can hold);
// the receiver fed arbitrary bytes in arbitrary chunks and at any pace, with the clock
// anywhere including its wrap, never writes past the reply and only announces frames that
// encode back to bytes which decode to the same frame.
#include "FuzzCheck.h"
#include "link/Protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <memory>

namespace {

class TQueuePort : public ISerialPort {
public:
    bool Write(const uint8_t*, int) override { return true; }
    int BytesWaiting() override { return static_cast<int>(Queue.size()); }
    int Read(uint8_t* dest, int maxCount) override
    {
        int count = 0;
        for (; count < maxCount && !Queue.empty(); ++count) {
            dest[count] = Queue.front();
            Queue.pop_front();
        }
        return count;
    }
    std::deque<uint8_t> Queue;
};

void CheckEncoderRoundTrip(FuzzedDataProvider& input)
{
    const uint8_t command = input.ConsumeIntegral<uint8_t>();
    const std::vector<uint8_t> data = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 255));
    const std::vector<uint8_t> bytes = Encoded(command, data);

    size_t escapes = command == Protocol::FrameEscape ? 1 : 0;
    uint8_t checksum = static_cast<uint8_t>(data.size() + command);
    for (uint8_t byte : data) {
        escapes += byte == Protocol::FrameEscape ? 1 : 0;
        checksum = static_cast<uint8_t>(checksum + byte);
    }
    escapes += data.size() == Protocol::FrameEscape ? 1 : 0;
    escapes += checksum == Protocol::FrameEscape ? 1 : 0;
    FUZZ_CHECK(bytes.size() == data.size() + Protocol::FrameOverhead + escapes);
    FUZZ_CHECK(bytes.size() <= static_cast<size_t>(Protocol::MaxEncodedFrameSize));

    TFrameDrops drops;
    const std::vector<TDecodedFrame> frames = DecodeFrames(bytes, &drops);
    if (data.size() <= static_cast<size_t>(Protocol::MaxReplyData)) {
        FUZZ_CHECK(frames.size() == 1);
        FUZZ_CHECK((frames[0] == TDecodedFrame{command, data}));
    } else {
        FUZZ_CHECK(frames.empty());
        FUZZ_CHECK(drops.TooLong == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    CheckEncoderRoundTrip(input);

    // The clock is read as a signed 32-bit value that may wrap; steps are added unsigned
    // so that the wrap itself is well defined.
    uint32_t now = input.ConsumeIntegral<uint32_t>();
    TFrameReceiver receiver([&now] { return static_cast<int32_t>(now); });
    TQueuePort port;
    // Alone on the heap, so that a write past Data is caught at once.
    const auto reply = std::make_unique<TReply>();
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<uint32_t>(0, 2 * Protocol::FrameTimeoutMs);
        const std::vector<uint8_t> chunk = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 64));
        port.Queue.insert(port.Queue.end(), chunk.begin(), chunk.end());
        while (receiver.ReceiveFrame(port, *reply)) {
            FUZZ_CHECK(reply->Length <= Protocol::MaxReplyData);
            const TDecodedFrame frame{reply->Command, std::vector<uint8_t>(reply->Data, reply->Data + reply->Length)};
            const std::vector<TDecodedFrame> again = DecodeFrames(Encoded(frame.Command, frame.Data));
            FUZZ_CHECK(again.size() == 1 && again[0] == frame);
        }
        FUZZ_CHECK(port.Queue.empty());
        FUZZ_CHECK(receiver.State() <= ReceiverState::WaitTrailerEnd);
    }
    return 0;
}
