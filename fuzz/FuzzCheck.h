// What the fuzz targets share: a failed property ends the run like a sanitizer report, so
// libFuzzer keeps the input as a finding.
#pragma once

#include "link/Frame.h"
#include "link/FrameReceiver.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

// The input under test when the corpus is replayed outside libFuzzer, named in a failure.
inline const char* FuzzInputName = nullptr;

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s%s%s\n", __FILE__, __LINE__, #condition,                   \
                         FuzzInputName ? " on input " : "", FuzzInputName ? FuzzInputName : "");                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// A frame as it came off the line.
struct TDecodedFrame {
    uint8_t Command = 0;
    std::vector<uint8_t> Data;

    bool operator==(const TDecodedFrame&) const = default;
};

// Every frame in bytes, with a receiver whose clock stands still.
inline std::vector<TDecodedFrame> DecodeFrames(const std::vector<uint8_t>& bytes, TFrameDrops* drops = nullptr)
{
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    std::vector<TDecodedFrame> frames;
    for (uint8_t byte : bytes) {
        if (receiver.AcceptByte(byte, reply))
            frames.push_back({reply.Command, std::vector<uint8_t>(reply.Data, reply.Data + reply.Length)});
    }
    if (drops)
        *drops = receiver.Drops();
    return frames;
}

inline std::vector<uint8_t> Encoded(uint8_t command, const std::vector<uint8_t>& data)
{
    const TEncodedFrame frame = EncodeFrame(command, data.data(), static_cast<int>(data.size()));
    return std::vector<uint8_t>(frame.Bytes, frame.Bytes + frame.Size);
}
