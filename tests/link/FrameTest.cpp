// The frame encoder and the receiver's state table.
#include "link/Frame.h"
#include "FakeSerialPort.h"
#include "link/FrameReceiver.h"
#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns only the Size bytes EncodeFrame filled in.
Bytes Encode(uint8_t command, const Bytes& data)
{
    const TEncodedFrame frame = EncodeFrame(command, data.data(), static_cast<int>(data.size()));
    return Bytes(frame.Bytes, frame.Bytes + frame.Size);
}

struct TWorkedExample {
    const char* Name;
    uint8_t Command;
    Bytes Data;
    Bytes OnTheLine;
};

// Each line reads as start bytes 02 04 02, length, command, data, checksum and trailer 04 03. For
// Direction the checksum is 01 + 14 + 01 = 16. A data or checksum byte of 04 goes out as 04 04, as
// in SetSpeed1024.
const TWorkedExample WorkedExamples[] = {
    {"Stop", 17, {}, {0x02, 0x04, 0x02, 0x00, 0x11, 0x11, 0x04, 0x03}},
    {"Direction", 20, {0x01}, {0x02, 0x04, 0x02, 0x01, 0x14, 0x01, 0x16, 0x04, 0x03}},
    {"SetSpeed1024", 18, {0x00, 0x04, 0x11}, {0x02, 0x04, 0x02, 0x03, 0x12, 0x00, 0x04, 0x04, 0x11, 0x2A, 0x04, 0x03}},
    {"AcknowledgeOfStop", 6, {0x11}, {0x02, 0x04, 0x02, 0x01, 0x06, 0x11, 0x18, 0x04, 0x03}},
};

class FrameWorkedExample : public ::testing::TestWithParam<TWorkedExample> {};

TEST_P(FrameWorkedExample, SendFrameWritesTheBytesOneAtATime)
{
    const TWorkedExample& example = GetParam();
    TFakeSerialPort port;
    ASSERT_TRUE(SendFrame(port, example.Command, example.Data.data(), static_cast<int>(example.Data.size())));
    EXPECT_EQ(port.Written, example.OnTheLine);
    // One Write call per byte on the line.
    EXPECT_EQ(port.WriteCalls, static_cast<int>(example.OnTheLine.size()));
}

TEST_P(FrameWorkedExample, ReceiverDecodesIt)
{
    const TWorkedExample& example = GetParam();
    TFakeSerialPort port;
    port.Queue(example.OnTheLine);
    // The clock stands still at 0, so no time-out can occur while decoding.
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    ASSERT_TRUE(receiver.ReceiveFrame(port, reply));
    EXPECT_EQ(reply.Command, example.Command);
    // Length is compared against the data size before the data is read.
    ASSERT_EQ(reply.Length, example.Data.size());
    EXPECT_EQ(Bytes(reply.Data, reply.Data + reply.Length), example.Data);
}

INSTANTIATE_TEST_SUITE_P(Frame, FrameWorkedExample, ::testing::ValuesIn(WorkedExamples),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(FrameEncoder, EscapesLengthAndChecksumOfValueFourButNotTwoOrThree)
{
    // Length 4; data 02 03 04 F6 sum with 04 + 01 to 04.
    EXPECT_EQ(Encode(0x01, {0x02, 0x03, 0x04, 0xF6}),
              (Bytes{0x02, 0x04, 0x02, 0x04, 0x04, 0x01, 0x02, 0x03, 0x04, 0x04, 0xF6, 0x04, 0x04, 0x04, 0x03}));
}

TEST(FrameEncoder, LargestFrameFitsItsBuffer)
{
    const Bytes data(255, 0x04);
    // The command 04 and every 04 in the data are doubled, giving the largest frame the encoder
    // can produce.
    const TEncodedFrame frame = EncodeFrame(0x04, data.data(), 255);
    // Command and every data byte escaped; Length 255 and checksum FF need no escape.
    EXPECT_EQ(frame.Size, 8 + 255 + 1 + 255);
    EXPECT_LE(frame.Size, Protocol::MaxEncodedFrameSize);
}

TEST(FrameEncoder, RefusesCountsThatDoNotFitTheLengthByte)
{
    TFakeSerialPort port;
    const Bytes data(300, 0);
    // 256 does not fit in the length byte and −1 is no count; both are refused before any byte is
    // written.
    EXPECT_FALSE(SendFrame(port, 0x11, data.data(), 256));
    EXPECT_FALSE(SendFrame(port, 0x11, data.data(), -1));
    EXPECT_TRUE(port.Written.empty());
}

TEST(FrameEncoder, StopsAtTheFirstFailedWrite)
{
    TFakeSerialPort port;
    // The three start bytes go through, and the fourth single-byte write would pass the limit of
    // three.
    port.FailWritesAfter = 3;
    EXPECT_FALSE(SendFrame(port, 0x11, nullptr, 0));
    // Nothing after the failed write is attempted.
    EXPECT_EQ(port.Written, (Bytes{0x02, 0x04, 0x02}));
}

// A receiver on a fake port and a fake clock.
class Receiver : public ::testing::Test {
protected:
    bool Receive() { return receiver.ReceiveFrame(port, reply); }

    // Starts at 1000, so the tests can move the clock both forward and back.
    int64_t now = 1000;
    TFakeSerialPort port;
    // Declared after now, which its clock lambda reads on every call.
    TFrameReceiver receiver{[this] { return now; }};
    TReply reply{};
};

TEST_F(Receiver, FrameWithLengthZeroGoesFromCommandToChecksum)
{
    port.Queue(Encode(0x11, {}));
    ASSERT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x11);
    EXPECT_EQ(reply.Length, 0);
}

TEST_F(Receiver, BodyBytesTwoAndThreeAreDataAndEscapedBytesAreTakenAsData)
{
    // 04 03 in the body stores 03; 04 04 stores 04.
    port.Queue({0x02, 0x04, 0x02, 0x04, 0x04, 0x21, 0x02, 0x03, 0x04, 0x03, 0x04, 0x04, 0x31, 0x04, 0x03});
    ASSERT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x21);
    EXPECT_EQ(Bytes(reply.Data, reply.Data + 4), (Bytes{0x02, 0x03, 0x03, 0x04}));
}

TEST_F(Receiver, SecondStartByteSendsTheHeaderBackToTheBeginning)
{
    Bytes line{0x02};
    const Bytes frame = Encode(0x11, {});
    line.insert(line.end(), frame.begin(), frame.end());
    port.Queue(line);
    // 02 02 04 02 ...: the second 02 is not looked at again as a start, so the frame is lost.
    EXPECT_FALSE(Receive());
    // Every byte is consumed even though no frame comes out.
    EXPECT_TRUE(port.Incoming.empty());
}

TEST_F(Receiver, WrongLastByteDropsTheFrameAndIsNotANewStart)
{
    Bytes line = Encode(0x11, {});
    // The final 03 of the trailer becomes 02.
    line.back() = 0x02;
    const Bytes next = {0x04, 0x02, 0x00, 0x12, 0x12, 0x04, 0x03};
    line.insert(line.end(), next.begin(), next.end());
    port.Queue(line);
    // The following bytes lack the first 02 of a header; since the bad trailer byte is not taken
    // as a new start, they are not received.
    EXPECT_FALSE(Receive());
    EXPECT_EQ(receiver.Drops().BadTrailer, 1u);
}

TEST_F(Receiver, BadChecksumDropsTheFrameAndTheNextOneIsReceived)
{
    Bytes line = Encode(0x14, {0x01});
    // Index 6 is the checksum 16 of the Direction frame; flipping its low bit breaks only the
    // checksum.
    line[6] ^= 0x01;
    const Bytes good = Encode(0x11, {});
    line.insert(line.end(), good.begin(), good.end());
    port.Queue(line);
    // The good frame after the bad one comes out of the same call.
    ASSERT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x11);
    EXPECT_EQ(receiver.Drops().BadChecksum, 1u);
}

TEST_F(Receiver, TwoQueuedFramesComeOnePerCall)
{
    Bytes line = Encode(0x06, {0x15});
    const Bytes second = Encode(0x15, {1, 2, 3, 4, 5, 6, 7, 8});
    line.insert(line.end(), second.begin(), second.end());
    port.Queue(line);

    ASSERT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x06);
    // The second frame's bytes stay queued, unread, after the first is returned.
    EXPECT_EQ(port.Incoming.size(), second.size());
    ASSERT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x15);
    EXPECT_EQ(reply.Data[7], 8);
    // Nothing is left to decode.
    EXPECT_FALSE(Receive());
}

TEST_F(Receiver, FrameSplitOverCallsWithinTheTimeOutIsPutTogether)
{
    const Bytes frame = Encode(0x15, {1, 2, 3, 4, 5, 6, 7, 8});
    port.Queue(Bytes(frame.begin(), frame.begin() + 5));
    EXPECT_FALSE(Receive());
    // 200 ms is still within the time-out; FrameOlderThanTheTimeOut shows 201 is not.
    now += 200;
    port.Queue(Bytes(frame.begin() + 5, frame.end()));
    EXPECT_TRUE(Receive());
    EXPECT_EQ(reply.Data[0], 1);
}

// A header whose first two bytes came long before the rest is timed from its own start byte,
// the third: the frame that follows it is whole.
TEST_F(Receiver, FrameIsTimedFromTheStartByteOfItsHeader)
{
    const Bytes frame = Encode(0x15, {1, 2, 3});
    port.Queue(Bytes(frame.begin(), frame.begin() + 2));
    EXPECT_FALSE(Receive());
    // The first two bytes have waited 200 ms when the third, the header's start byte, arrives.
    now += 200;
    port.Queue(Bytes(frame.begin() + 2, frame.begin() + 5));
    EXPECT_FALSE(Receive());
    // 150 ms after that start byte, though 350 ms after the frame's first byte.
    now += 150;
    port.Queue(Bytes(frame.begin() + 5, frame.end()));
    EXPECT_TRUE(Receive());
    EXPECT_EQ(receiver.Drops().TimedOut, 0u);
}

TEST_F(Receiver, FrameOlderThanTheTimeOutIsDroppedBeforeAnyByteIsRead)
{
    const Bytes frame = Encode(0x15, {1, 2, 3});
    port.Queue(Bytes(frame.begin(), frame.begin() + 5));
    EXPECT_FALSE(Receive());
    // 201 ms after its start, the partial frame has just passed the time-out.
    now += 201;
    port.Queue(Bytes(frame.begin() + 5, frame.end()));
    EXPECT_FALSE(Receive());
    EXPECT_EQ(receiver.Drops().TimedOut, 1u);
    // The rest of the stale frame is read and thrown away, and it gives no frame.
    EXPECT_TRUE(port.Incoming.empty());
}

// After 24.8 days a 32-bit millisecond count turns negative; the clock counts on past it.
TEST_F(Receiver, TimeOutHoldsWhereA32BitMillisecondCountWouldWrap)
{
    // 2^31 is where a signed 32-bit count turns negative; 2^32 is where an unsigned one returns to
    // 0.
    const int64_t wraps[] = {int64_t{1} << 31, int64_t{1} << 32};
    const Bytes frame = Encode(0x11, {});
    for (const int64_t wrap : wraps) {
        now = wrap - 50;
        port.Queue(Bytes(frame.begin(), frame.begin() + 4));
        EXPECT_FALSE(Receive());
        now = wrap + 140; // 190 ms later
        port.Queue(Bytes(frame.begin() + 4, frame.end()));
        EXPECT_TRUE(Receive()) << wrap;

        now = wrap - 50;
        port.Queue(Bytes(frame.begin(), frame.begin() + 4));
        EXPECT_FALSE(Receive());
        now = wrap + 160; // 210 ms later: the partial frame is stale and the next one comes whole
        Bytes rest(frame.begin() + 4, frame.end());
        rest.insert(rest.end(), frame.begin(), frame.end());
        port.Queue(rest);
        // The stale bytes are discarded, and a whole frame following them in the same queue is
        // still received.
        EXPECT_TRUE(Receive()) << wrap;
        EXPECT_TRUE(port.Incoming.empty());
    }
    // One time-out for each wrap value.
    EXPECT_EQ(receiver.Drops().TimedOut, 2u);
}

TEST_F(Receiver, ClockRunningBackwardsDropsThePartialFrame)
{
    const Bytes frame = Encode(0x11, {});
    port.Queue(Bytes(frame.begin(), frame.begin() + 4));
    EXPECT_FALSE(Receive());
    // A clock 1 ms behind the frame's start counts as a time-out for the partial frame.
    now -= 1;
    Bytes rest(frame.begin() + 4, frame.end());
    rest.insert(rest.end(), frame.begin(), frame.end());
    port.Queue(rest);
    EXPECT_TRUE(Receive());
    EXPECT_EQ(receiver.Drops().TimedOut, 1u);
}

TEST_F(Receiver, HeaderSplitAfterTwoBytesIsTimedFromItsOwnStart)
{
    // The previous frame began long ago; the new one's header arrives across two calls.
    port.Queue(Encode(0x11, {}));
    ASSERT_TRUE(Receive());
    // The previous frame's start is now 5 s old and must not time the new header.
    now += 5000;
    const Bytes frame = Encode(0x06, {0x11});
    port.Queue(Bytes(frame.begin(), frame.begin() + 2));
    EXPECT_FALSE(Receive());
    now += 10;
    port.Queue(Bytes(frame.begin() + 2, frame.end()));
    EXPECT_TRUE(Receive());
    EXPECT_EQ(reply.Command, 0x06);
}

TEST_F(Receiver, StaleHeaderFragmentDoesNotSwallowTheNextFrame)
{
    // Only the first two bytes of a header, never completed.
    port.Queue({0x02, 0x04});
    EXPECT_FALSE(Receive());
    now += 1000;
    port.Queue(Encode(0x11, {}));
    // After 1000 ms the fragment does not combine with the new frame's bytes, and the frame comes
    // out whole.
    EXPECT_TRUE(Receive());
}

TEST_F(Receiver, OverLongFrameIsDroppedWithoutWritingPastTheReplyBuffer)
{
    struct TGuardedReply {
        // Guard sits directly after the reply in memory; any write past the reply's data would
        // change its 0xA5 bytes.
        TReply Reply;
        uint8_t Guard[256];
    } guarded{};
    std::memset(guarded.Guard, 0xA5, sizeof guarded.Guard);

    Bytes data(200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(0x80 + i);
    // 200 data bytes, more than the reply buffer takes.
    Bytes line = Encode(0x15, data);
    const Bytes next = Encode(0x11, {});
    line.insert(line.end(), next.begin(), next.end());
    port.Queue(line);

    // The too-long frame is dropped, and the next frame is received in the same call.
    ASSERT_TRUE(receiver.ReceiveFrame(port, guarded.Reply));
    EXPECT_EQ(guarded.Reply.Command, 0x11);
    EXPECT_EQ(receiver.Drops().TooLong, 1u);
    for (uint8_t byte : guarded.Guard)
        ASSERT_EQ(byte, 0xA5);
}

TEST_F(Receiver, FrameOfExactlySixtyFourBytesIsAccepted)
{
    const Bytes data(64, 0x55);
    port.Queue(Encode(0x16, data));
    ASSERT_TRUE(Receive());
    // A 64-byte frame is accepted whole, its last byte at index 63.
    EXPECT_EQ(reply.Length, 64);
    EXPECT_EQ(reply.Data[63], 0x55);
}

// Feeding a valid frame in chunks of any size, one chunk per call, gives the same frame.
TEST(ReceiverChunks, EveryChunkSizeGivesTheSameFrame)
{
    // The data holds 04, 02 and 03, so escapes and start-like bytes fall on every chunk boundary
    // in turn.
    Bytes data{0x04, 0x02, 0x03, 0x00, 0xFF, 0x04, 0x10, 0x27};
    // The encoded frame is 17 bytes, escaping only the data 04; the checksum 0x60 needs no escape.
    const Bytes line = Encode(0x15, data);
    for (size_t chunk = 1; chunk <= line.size(); ++chunk) {
        SCOPED_TRACE(chunk);
        int32_t now = 0;
        TFakeSerialPort port;
        TFrameReceiver receiver([&now] { return now; });
        TReply reply{};
        int frames = 0;
        for (size_t at = 0; at < line.size(); at += chunk) {
            port.Queue(Bytes(line.begin() + at, line.begin() + std::min(line.size(), at + chunk)));
            // At one byte per call the frame spans at most 17 calls of 10 ms, under the time-out
            // seen above.
            now += 10;
            // Counted over all calls, so a frame returned twice or lost would both fail the check.
            frames += receiver.ReceiveFrame(port, reply) ? 1 : 0;
        }
        ASSERT_EQ(frames, 1);
        EXPECT_EQ(reply.Command, 0x15);
        EXPECT_EQ(Bytes(reply.Data, reply.Data + reply.Length), data);
    }
}

}
