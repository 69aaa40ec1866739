// The plots' time span: following the newest data, zoom about a point, pan within the data,
// pause holding back later data, and "Live"; and the axis arithmetic.
#include "history/TimeView.h"
#include "history/PlotScale.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeView, FollowsTheNewestDataAndFillsFromTheLeftAtFirst)
{
    TTimeView view;
    view.SetData(0, 12'000);
    EXPECT_EQ(view.StartMs(), 0) << "less than a span of data: the plot fills from the left";
    EXPECT_EQ(view.EndMs(), TTimeView::DefaultSpanMs);
    view.SetData(0, 95'000);
    EXPECT_EQ(view.EndMs(), 95'000);
    // The default span here is 95 000 − 35 000 = 60 s, ending at the newest sample.
    EXPECT_EQ(view.StartMs(), 35'000);
}

TEST(TimeView, ZoomKeepsTheAnchorOrTheLiveEnd)
{
    TTimeView view;
    view.SetData(0, 100'000);
    // Factor 0.5 halves the 60 s span to 30 s; live, the end stays at the newest data whatever the
    // anchor.
    view.Zoom(0.5, 0.0);
    EXPECT_TRUE(view.IsFollowing()) << "zooming while live stays live";
    EXPECT_EQ(view.EndMs(), 100'000);
    EXPECT_EQ(view.SpanMs(), 30'000);

    // Panning back 40 s moves [70 s, 100 s] to [30 s, 60 s].
    view.Pan(-40'000); // [30 s, 60 s]
    ASSERT_FALSE(view.IsFollowing());
    // Doubling to 60 s about 45 s gives [15 s, 75 s].
    view.Zoom(2.0, 0.5); // the middle (45 s) stays put
    EXPECT_EQ(view.StartMs(), 15'000);
    EXPECT_EQ(view.EndMs(), 75'000);

    // Extreme factors are held between MinSpanMs and MaxSpanMs.
    view.Zoom(0.0001, 0.5);
    EXPECT_EQ(view.SpanMs(), TTimeView::MinSpanMs);
    view.Zoom(1e9, 0.5);
    EXPECT_EQ(view.SpanMs(), TTimeView::MaxSpanMs);
}

TEST(TimeView, PanStaysWithinTheDataAndFollowsAgainAtTheNewestEnd)
{
    TTimeView view;
    view.SetData(10'000, 200'000);
    // The view starts at [140 s, 200 s]; a huge pan back stops at the oldest sample, giving [10 s,
    // 70 s], and the 30 s pan then gives [40 s, 100 s].
    view.Pan(-1'000'000);
    EXPECT_EQ(view.StartMs(), 10'000) << "not before the oldest sample";
    view.Pan(30'000);
    EXPECT_FALSE(view.IsFollowing());
    view.SetData(10'000, 260'000);
    EXPECT_EQ(view.StartMs(), 40'000) << "a scrolled-back view stays where it is";
    view.Pan(1'000'000);
    EXPECT_TRUE(view.IsFollowing());
    EXPECT_EQ(view.EndMs(), 260'000);

    view.SetData(0, 0);
    EXPECT_EQ(view.StartMs(), 0) << "an emptied buffer (new connection) starts again at 0";
}

TEST(TimeView, PauseHoldsBackLaterDataUntilResumeOrLive)
{
    TTimeView view;
    view.SetData(0, 70'000);
    view.Pause();
    view.SetData(0, 90'000);
    EXPECT_EQ(view.DataLimitMs(), 70'000);
    EXPECT_EQ(view.EndMs(), 70'000) << "the paused view does not move on";
    // The paused view moves from [10 s, 70 s] back to [0 s, 60 s].
    view.Pan(-10'000);
    view.Resume();
    EXPECT_EQ(view.EndMs(), 60'000) << "resume keeps a scrolled-back position";
    EXPECT_EQ(view.DataLimitMs(), 90'000);
    view.Pause();
    // GoLive ends the pause and jumps to the newest data in one step.
    view.GoLive();
    EXPECT_FALSE(view.IsPaused());
    EXPECT_EQ(view.EndMs(), 90'000);
}

TEST(PlotScale, RangesAreWholeStepsHoldingTheData)
{
    struct Case {
        double low, high, minSpan;
        double wantLow, wantHigh, wantStep;
    };
    // −1480..1520 widens to whole thousands, −2000..2000; 25..25 grows to the 10 wide minimum,
    // centred, 20..30; 0..0.3 becomes 0..1 rather than centring below zero.
    const Case cases[] = {
        {0, 1500, 100, 0, 1500, 500}, {-1480, 1520, 100, -2000, 2000, 1000},
        {0, 3.7, 1, 0, 4, 1},         {25, 25, 10, 20, 30, 2},
        {0, 0.3, 1, 0, 1, 0.2}, // widened upwards: currents never read below zero
        {-40, -40, 10, -45, -35, 5},
    };
    for (const Case& c : cases) {
        const PlotScale::TValueRange range = PlotScale::NiceRange(c.low, c.high, 5, c.minSpan);
        EXPECT_DOUBLE_EQ(range.Low, c.wantLow) << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(range.High, c.wantHigh) << c.low << ".." << c.high;
        EXPECT_DOUBLE_EQ(range.Step, c.wantStep) << c.low << ".." << c.high;
    }
}

TEST(PlotScale, TimeStepsAndLabels)
{
    // Each step is at least span / 8: 7.5 s rounds up to 10 s, 0.25 s to 0.5 s, 225 s to 5 min.
    EXPECT_EQ(PlotScale::TimeStepMs(60'000, 8), 10'000);
    EXPECT_EQ(PlotScale::TimeStepMs(2'000, 8), 500);
    EXPECT_EQ(PlotScale::TimeStepMs(30 * 60'000, 8), 300'000);
    EXPECT_EQ(PlotScale::TimeLabel(75'000, 5'000), "1:15");
    // Past an hour the label adds hours: 3725 s is 1 h 2 min 5 s.
    EXPECT_EQ(PlotScale::TimeLabel(3'725'000, 60'000), "1:02:05");
    // A step under a second adds tenths to the label.
    EXPECT_EQ(PlotScale::TimeLabel(1'500, 500), "0:01.5");
    EXPECT_EQ(PlotScale::ValueLabel(2.5, 0.5), "2.5");
    EXPECT_EQ(PlotScale::ValueLabel(1500, 500), "1500");
    // A tiny negative value rounds to "0.0", without a minus sign.
    EXPECT_EQ(PlotScale::ValueLabel(-0.0000001, 0.2), "0.0");
}

} // namespace
