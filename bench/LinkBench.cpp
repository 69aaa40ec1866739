// Frame encode and receive throughput, in bytes per second on the line.
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/Protocol.h"
#include "link/SerialPort.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A port that reads from a prepared byte sequence and throws written bytes away.
class TMemoryPort : public ISerialPort {
public:
    bool Write(const uint8_t*, int) override { return true; }
    // Everything after Position is still waiting, so the count falls to zero once the prepared
    // bytes are used up, and a receive loop over this port ends there.
    int BytesWaiting() override { return static_cast<int>(Bytes.size() - Position); }
    int Read(uint8_t* dest, int maxCount) override
    {
        // Copies at most what is left. Once the sequence is exhausted the count is zero and
        // nothing moves.
        const int count = std::min(maxCount, BytesWaiting());
        std::memcpy(dest, Bytes.data() + Position, static_cast<size_t>(count));
        Position += static_cast<size_t>(count);
        return count;
    }

    std::vector<uint8_t> Bytes;
    // ReceiveFrames sets this back to zero on every iteration so that the same bytes are read
    // again.
    size_t Position = 0;
};

std::vector<uint8_t> Payload(int count)
{
    std::vector<uint8_t> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 1);
    return data;
}

void EncodeFrames(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(static_cast<int>(state.range(0)));
    int64_t bytes = 0;
    for (auto _ : state) {
        const TEncodedFrame frame = EncodeFrame(Protocol::Download, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(frame.Bytes);
        // The encoded frame's size is counted, not the payload's, so the reported rate is in bytes
        // on the line, framing included.
        bytes += frame.Size;
    }
    state.SetBytesProcessed(bytes);
}

void SendFrames(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(static_cast<int>(state.range(0)));
    // The payload is fixed, so the line bytes per send come from one encoding made before the
    // timed loop.
    const int frameSize = EncodeFrame(Protocol::Download, data.data(), static_cast<int>(data.size())).Size;
    TMemoryPort port;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendFrame(port, Protocol::Download, data.data(), static_cast<int>(data.size())));
    state.SetBytesProcessed(static_cast<int64_t>(frameSize) * state.iterations());
}

void ReceiveFrames(benchmark::State& state)
{
    const std::vector<uint8_t> data = Payload(static_cast<int>(state.range(0)));
    const TEncodedFrame frame = EncodeFrame(Protocol::Status, data.data(), static_cast<int>(data.size()));
    TMemoryPort port;
    // The frame is laid down 256 times back to back, so one pass over the port should yield 256
    // frames.
    for (int i = 0; i < 256; ++i)
        port.Bytes.insert(port.Bytes.end(), frame.Bytes, frame.Bytes + frame.Size);
    // The receiver's clock stands still at zero.
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    int64_t frames = 0;
    for (auto _ : state) {
        // Rewinding replays all 256 frames in every iteration, while the same receiver carries on
        // between iterations.
        port.Position = 0;
        while (receiver.ReceiveFrame(port, reply))
            ++frames;
    }
    // Any iteration that yields fewer than 256 frames marks the whole run as failed, rather than
    // reporting a rate that looks too good.
    if (frames != 256 * static_cast<int64_t>(state.iterations()))
        state.SkipWithError("frames were lost");
    state.SetBytesProcessed(static_cast<int64_t>(port.Bytes.size()) * state.iterations());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

}

// The arguments are payload lengths, ranging from an empty frame up to 255 data bytes.
BENCHMARK(EncodeFrames)->Arg(0)->Arg(8)->Arg(Protocol::SetupBlockLength)->Arg(255);
BENCHMARK(SendFrames)->Arg(8)->Arg(Protocol::SetupBlockLength);
BENCHMARK(ReceiveFrames)->Arg(1)->Arg(8)->Arg(64);

BENCHMARK_MAIN();
