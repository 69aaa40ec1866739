// The trend buffer: a bounded ring that keeps exactly the newest samples, and the min/max
// decimation that the plots draw from.
#include "history/TrendBuffer.h"
#include "history/TelemetryHistory.h"

#include <gtest/gtest.h>

namespace {

// Only the time and the speed are set; every other value keeps the default of TTrendSample, which
// the decimation test below relies on for the series it does not set.
TTrendSample SampleAt(int64_t timeMs, int32_t speed = 0)
{
    TTrendSample sample;
    sample.TimeMs = timeMs;
    sample.Values.SpeedValue = speed;
    return sample;
}

TEST(TrendBuffer, WrapsAndKeepsExactlyTheNewestSamples)
{
    // The assertions below show the first argument as the sample count it keeps (8) and the second
    // as the marker count (4).
    TTrendBuffer buffer(8, 4);
    // Twenty-one samples at 0, 100, …, 2000 ms overrun eight slots more than twice, so only
    // samples 13 to 20 (times 1300 to 2000) remain.
    for (int i = 0; i < 21; ++i)
        buffer.Add(SampleAt(i * 100, i));
    ASSERT_EQ(buffer.Size(), 8u);
    for (std::size_t i = 0; i < buffer.Size(); ++i)
        EXPECT_EQ(buffer.At(i).Values.SpeedValue, static_cast<int32_t>(13 + i)) << "slot " << i;
    EXPECT_EQ(buffer.Newest().TimeMs, 2000);
    // Kept times run 1300, 1400, …; the first at or after 1350 is 1400 at index 1, and the first
    // after 1400 is 1500 at index 2. The searches need times in non-decreasing order across the
    // wrap.
    EXPECT_EQ(buffer.LowerBound(1350), 1u) << "binary search across the wrap";
    EXPECT_EQ(buffer.UpperBound(1400), 2u);

    // Six markers into four slots: m0 and m1 are pushed out, and MarkerAt counts from the oldest
    // one kept.
    for (int i = 0; i < 6; ++i)
        buffer.AddMarker({i * 100, TMarkerKind::Command, "m" + std::to_string(i)});
    ASSERT_EQ(buffer.MarkerCount(), 4u);
    EXPECT_EQ(buffer.MarkerAt(0).Text, "m2");
    EXPECT_EQ(buffer.MarkerAt(3).Text, "m5");
}

// A read past the count is a caller's fault: it ends the program with the place named, in
// release builds too, instead of reading a stale slot.
TEST(TrendBufferDeathTest, AReadPastTheCountEndsTheProgramNamingThePlace)
{
    TTrendBuffer buffer(8, 4);
    buffer.Add(SampleAt(0, 1));
    // With one sample stored, index 1 is the first index past the count.
    EXPECT_DEATH(buffer.At(1), "Assertion failed: index < m_count, file TrendBuffer, line [0-9]+");
    // No marker has been added, so even index 0 is past the marker count.
    EXPECT_DEATH(buffer.MarkerAt(0), "Assertion failed: index < m_markerCount, file TrendBuffer");
}

TEST(TrendBuffer, DefaultCapacityHoldsTenMinutesAtTheFastestPollRate)
{
    // Refresh rate 1: a poll every 6 ticks of 10 ms.
    const double fastestPerSecond = 1000.0 / 60.0;
    // Ten minutes at one poll per 60 ms is 600 × 1000 / 60 = 10000 samples, so the default must
    // hold at least that many.
    EXPECT_GE(TTrendBuffer::DefaultCapacity, static_cast<std::size_t>(600 * fastestPerSecond));
}

TEST(TrendBuffer, KeepsTimesInOrderWhenASampleComesLate)
{
    TTrendBuffer buffer(4);
    buffer.Add(SampleAt(500));
    // The late sample keeps its slot but is stamped with the newest time so far, 500, so the times
    // stay in order for LowerBound and UpperBound.
    buffer.Add(SampleAt(400));
    EXPECT_EQ(buffer.At(1).TimeMs, 500);
}

TEST(TrendBuffer, DecimationGivesMinAndMaxPerColumn)
{
    TTrendBuffer buffer(64);
    // Columns of 100 ms over [0, 400): speeds 10, 50, 30 | none | 7 | -20 (reverse), 40.
    buffer.Add(SampleAt(0, 10));
    buffer.Add(SampleAt(40, 50));
    buffer.Add(SampleAt(99, 30));
    buffer.Add(SampleAt(250, 7));
    // A reverse sample's speed enters the Speed series negated: 20 becomes −20 in column 3.
    TTrendSample reverse = SampleAt(300, 20);
    reverse.Values.ForwardDirection = false;
    // CurrentRValue is stored in tenths: 35 comes out as 3.5 in the CurrentR series.
    reverse.Values.CurrentRValue = 35;
    buffer.Add(reverse);
    buffer.Add(SampleAt(399, 40));
    buffer.Add(SampleAt(400, 999)); // outside the span

    std::vector<TTrendColumn> columns;
    // Four columns over [0, 400) are 100 ms wide; the span is half-open, so the sample at 400
    // falls in no column.
    buffer.Decimate(0, 400, 4, columns);
    ASSERT_EQ(columns.size(), 4u);
    // Columns index their Min and Max arrays by the numeric value of the series enum.
    const int speed = static_cast<int>(TTrendSeries::Speed);
    EXPECT_TRUE(columns[0].HasData);
    EXPECT_EQ(columns[0].Min[speed], 10);
    EXPECT_EQ(columns[0].Max[speed], 50);
    // No sample lies in [100, 200), so that column reports no data rather than a zero range.
    EXPECT_FALSE(columns[1].HasData);
    EXPECT_EQ(columns[2].Min[speed], 7);
    EXPECT_EQ(columns[2].Max[speed], 7);
    EXPECT_EQ(columns[3].Min[speed], -20);
    EXPECT_EQ(columns[3].Max[speed], 40);
    EXPECT_DOUBLE_EQ(columns[3].Max[static_cast<int>(TTrendSeries::CurrentR)], 3.5);
}

TEST(TrendBuffer, DecimationOutputIsBoundedByTheColumnCount)
{
    TTrendBuffer buffer(10000);
    // One sample per millisecond with speeds cycling 0 to 99. Each of the 50 columns below spans
    // 200 ms, two full cycles, so every column sees the whole range.
    for (int i = 0; i < 10000; ++i)
        buffer.Add(SampleAt(i, i % 100));
    std::vector<TTrendColumn> columns;
    buffer.Decimate(0, 10000, 50, columns);
    ASSERT_EQ(columns.size(), 50u);
    for (const TTrendColumn& column : columns) {
        EXPECT_TRUE(column.HasData);
        EXPECT_EQ(column.Min[0], 0);
        EXPECT_EQ(column.Max[0], 99);
    }
    // A zero column count leaves the output empty, clearing the 50 columns from the previous call.
    buffer.Decimate(0, 10000, 0, columns);
    EXPECT_TRUE(columns.empty());
    // An empty span still yields columns, indexed here at 0, and none of them holds data.
    buffer.Decimate(500, 500, 10, columns);
    EXPECT_FALSE(columns[0].HasData) << "an empty span";
}

// The history's clocks are under the test's control.
struct ManualClocks {
    int64_t steady = 5000;
    int64_t wall = 1700000000000;
    THistoryClocks Clocks()
    {
        // Both lambdas capture this: the clocks object must outlive the history, and each change
        // to steady or wall is seen on the next read.
        return {[this] { return steady; }, [this] { return wall; }};
    }
};

TEST(TelemetryHistory, StampsSamplesFromTheConnectionAndMarksFaultsAndCommands)
{
    ManualClocks clocks;
    TTelemetryHistory history(clocks.Clocks());
    // Before ConnectionStarted, samples are refused and nothing is stored.
    EXPECT_FALSE(history.AddSample({})) << "no connection yet";

    // The connection starts at steady 5000, which becomes time 0 for samples and markers.
    history.ConnectionStarted();
    clocks.steady += 150;
    // Stamped 150 ms after the connection started. The last field is the fault code that drives
    // the fault markers below.
    EXPECT_TRUE(history.AddSample({1200, 40, 30, 31, 32, true, 0}));
    clocks.steady += 100;
    history.AddCommand("stop");
    // The fault code changes from 0 to 05, giving "fault 05" at 250, after the "stop" marker of
    // the same moment.
    history.AddSample({1100, 41, 30, 31, 32, true, 0x05});
    clocks.steady += 100;
    history.AddSample({1000, 41, 30, 31, 32, true, 0x05}); // unchanged faults: no marker
    clocks.steady += 100;
    // The fault clears at 450, giving "no fault". The disconnect below also falls at 450 because
    // the steady clock does not move again.
    history.AddSample({900, 41, 30, 31, 32, true, 0});
    history.ConnectionEnded();
    EXPECT_FALSE(history.AddSample({})) << "ignored after the connection ended";

    const TTrendBuffer& buffer = history.Buffer();
    ASSERT_EQ(buffer.Size(), 4u);
    EXPECT_EQ(buffer.At(0).TimeMs, 150);
    // WallMs takes the wall clock at the time the sample was added; here it never changes.
    EXPECT_EQ(buffer.At(0).WallMs, clocks.wall);
    std::vector<std::string> markers;
    for (std::size_t i = 0; i < buffer.MarkerCount(); ++i)
        markers.push_back(std::to_string(buffer.MarkerAt(i).TimeMs) + " " + buffer.MarkerAt(i).Text);
    EXPECT_EQ(markers, (std::vector<std::string>{"0 connected", "250 stop", "250 fault 05", "450 no fault",
                                                 "450 disconnected"}));

    clocks.steady += 10000;
    history.ConnectionStarted();
    // A new connection drops the old samples and markers, leaving only its own "connected" marker.
    EXPECT_TRUE(history.Buffer().Empty()) << "each connection starts its own time line";
    EXPECT_EQ(history.Buffer().MarkerCount(), 1u);
}

} // namespace
