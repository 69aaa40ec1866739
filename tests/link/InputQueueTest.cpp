// The bounded input queue of the serial port, and its overflow in the link's health.
#include "link/InputQueue.h"
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using LinkTest::Bytes;

Bytes Sequence(std::size_t count, uint8_t first = 0)
{
    Bytes bytes(count);
    // Values count up from first and wrap past 255 in uint8_t.
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

Bytes TakeAll(TInputQueue& queue)
{
    // The buffer is sized to what the queue holds, and the check requires all of it to be taken.
    Bytes bytes(queue.Size());
    EXPECT_EQ(queue.Take(bytes.data(), bytes.size()), bytes.size());
    return bytes;
}

TEST(InputQueue, KeepsTheNewestBytesInOrderAndCountsThoseItThrowsAway)
{
    struct TCase {
        const char* Name;
        std::vector<std::size_t> Bursts;
    };
    // Each case sends a different total through bursts, measured against TInputQueue::Capacity.
    const TCase cases[] = {
        {"fits", {100, 3996}},
        {"one burst too many", {4000, 200}},
        {"in small bursts", std::vector<std::size_t>(100, 77)},
        {"one burst beyond the queue", {10, 9000}},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        TInputQueue queue;
        Bytes sent;
        for (const std::size_t burst : each.Bursts) {
            // Each burst continues the count from the bytes already sent, so the stream is
            // continuous and any lost or reordered byte would show.
            const Bytes bytes = Sequence(burst, static_cast<uint8_t>(sent.size()));
            queue.Push(bytes.data(), bytes.size());
            sent.insert(sent.end(), bytes.begin(), bytes.end());
        }
        // The queue keeps the newest Capacity bytes; the oldest are discarded and counted as
        // overflow.
        const std::size_t kept = std::min(sent.size(), TInputQueue::Capacity);
        EXPECT_EQ(queue.Overflowed(), sent.size() - kept);
        EXPECT_EQ(TakeAll(queue), Bytes(sent.end() - static_cast<std::ptrdiff_t>(kept), sent.end()));
    }
}

TEST(InputQueue, TakesAcrossTheRingsEndAndClearKeepsTheCount)
{
    TInputQueue queue;
    const Bytes first = Sequence(3000);
    // 3000 in, 2500 out, leaving 500 near the ring's end.
    queue.Push(first.data(), first.size());
    uint8_t some[2500];
    EXPECT_EQ(queue.Take(some, sizeof some), sizeof some);
    const Bytes second = Sequence(3000, 0x40);
    // These 3000 bytes wrap past the ring's end; with the 500 left they total 3500 and none is
    // lost.
    queue.Push(second.data(), second.size());
    Bytes expected(first.end() - 500, first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(TakeAll(queue), expected);
    // Taking from an empty queue yields 0 bytes.
    EXPECT_EQ(queue.Take(some, sizeof some), 0u);

    queue.Push(second.data(), second.size());
    // 6000 bytes into the empty queue overflow it by 6000 − Capacity.
    queue.Push(second.data(), second.size());
    EXPECT_EQ(queue.Overflowed(), 6000u - TInputQueue::Capacity);
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
    // Clear empties the queue but keeps the overflow count.
    EXPECT_EQ(queue.Overflowed(), 6000u - TInputQueue::Capacity);
}

TEST(InputQueue, OverflowOfThePortIsCountedInTheLinkHealthFromItsLastReset)
{
    LinkTest::TLinkBench bench;
    bench.Port.Overflowed = 500;
    bench.Link.ReceiveFrame();
    EXPECT_EQ(bench.Link.Health().InputOverflow, 500u);
    // The reset takes the port's current 500 as the new base.
    bench.Link.ResetHealth();
    bench.Port.Overflowed = 800;
    bench.Link.ReceiveFrame();
    // 800 − 500 = 300: health counts only the overflow since the last reset.
    EXPECT_EQ(bench.Link.Health().InputOverflow, 300u);
}

}
