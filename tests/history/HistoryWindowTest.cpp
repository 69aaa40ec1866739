// The History window driven offscreen: it paints the data, series check LEDs hide series,
// the exports hold the span in view, the recorder button records, zoom, pan, pause and Live
// move the view, nothing is painted while the window is hidden, and on a small screen the window
// fits and its content scrolls.
#include "HistoryTestSupport.h"

#include "history/TrendChart.h"
#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/PowerButton.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/WidgetTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace HistoryTest;

namespace {

// Counts the paint events that reach the widget it is installed on; returning false from the
// filter lets each paint go through as usual, so counting never changes what is drawn.
class PaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Runs the event loop for ms of real time (for checking that nothing happens).
void SpinEvents(int ms)
{
    // A busy loop: each pass handles the events pending now, so timers fire as their time comes;
    // it ends up to one pass after ms have passed.
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Gives an empty list when the file cannot be opened. SkipEmptyParts drops the empty piece after
// the final newline, so a file holding "mine\n" reads back as {"mine"}.
QStringList CsvLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

class HistoryWindowTest : public ::testing::Test {
protected:
    // Dialogs never open here. Each message is noted and answered with replaceAnswer, and each
    // file request is noted and answered with nextPath; an empty nextPath plays a cancelled file
    // dialog.
    void SetUp() override
    {
        Dialogs::SetResponders(
            [this](const Dialogs::MessageRequest& request) {
                messages.push_back(request.text);
                return replaceAnswer;
            },
            [this](const Dialogs::FileRequest& request) {
                fileRequests.push_back(request);
                return nextPath;
            });
        window.resize(1060, 660);
    }
    // The responders capture this, so they are cleared before the fixture goes away.
    void TearDown() override { Dialogs::SetResponders({}, {}); }

    QString TempPath(const QString& name) const { return directory.filePath(name); }
    QImage ChartImage() { return window.TrendChart->grab().toImage(); }

    QTemporaryDir directory;
    TManualClocks clocks;
    // clocks is declared before window, so it is built first; the window reads both of its times
    // through lambdas that hold a pointer to it.
    TfrmHistory window{clocks.Clocks()};
    QString nextPath;
    Dialogs::Answer replaceAnswer = Dialogs::Answer::Yes;
    std::vector<QString> messages;
    std::vector<Dialogs::FileRequest> fileRequests;
};

TEST_F(HistoryWindowTest, PaintsTheTrendsOfTheData)
{
    window.show();
    FeedRamp(window, clocks);
    // The chart takes up the new samples only when told, so this comes before the grab.
    window.TrendChart->DataChanged();
    const QImage image = ChartImage();
    EXPECT_GT(CountPixels(image, IsSpeedYellow), 300);
    EXPECT_GT(CountPixels(image, IsPhaseRed), 200);
    EXPECT_GT(CountPixels(image, IsTemperatureOrange), 200);
}

TEST_F(HistoryWindowTest, ASeriesCheckLedHidesItsSeries)
{
    window.show();
    FeedRamp(window, clocks);
    window.TrendChart->DataChanged();
    ASSERT_GT(CountPixels(ChartImage(), IsPhaseRed), 200);

    // The series enum, cast to int, indexes the LEDs.
    TCheckLed* phaseR = window.SeriesCheckLeds[static_cast<int>(TTrendSeries::CurrentR)];
    WidgetTest::Click(phaseR);
    EXPECT_FALSE(phaseR->isChecked());
    const QImage image = ChartImage();
    EXPECT_EQ(CountPixels(image, IsPhaseRed), 0);
    EXPECT_GT(CountPixels(image, IsTemperatureOrange), 200) << "the other series stay";

    WidgetTest::Click(phaseR);
    EXPECT_GT(CountPixels(ChartImage(), IsPhaseRed), 200);
}

TEST_F(HistoryWindowTest, ExportCsvHoldsTheSpanInViewOnly)
{
    window.show();
    window.ConnectionStarted();
    // 1200 samples, one every 100 ms, span 120 s after the connect.
    for (int step = 1; step <= 1200; ++step) {
        clocks.Advance(100);
        if (step == 450) {
            // Puts the marker 50 ms before the sample at 45 000 ms; the export must still file it
            // in that sample's row.
            clocks.Advance(-50);
            window.AddMarker("direction");
            clocks.Advance(50);
        }
        // The first value of each sample is its step, so the second and third CSV columns read
        // back as ms_since_connect and the step.
        window.AddSample({step, 30, 10, 11, 12, true, 0});
    }
    window.TrendChart->DataChanged();
    window.TrendChart->View().Pan(-30'000); // the view is now [30 s, 90 s)

    nextPath = TempPath("span.csv");
    WidgetTest::Click(window.ExportCsvButton);
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].mode, Dialogs::FileMode::Save);
    EXPECT_EQ(fileRequests[0].defaultSuffix, "csv");

    const QStringList lines = CsvLines(nextPath);
    // 60 s of view at one row per 100 ms gives 600 rows, plus the header. The first row is the
    // sample at 30 000 ms; the row at 90 000 ms is left out because the end is open.
    ASSERT_EQ(lines.size(), 1 + 600);
    EXPECT_TRUE(lines[0].startsWith("time,ms_since_connect,"));
    EXPECT_EQ(lines[1].section(',', 1, 2), "30000,300");
    EXPECT_EQ(lines.last().section(',', 1, 2), "89900,899");
    EXPECT_TRUE(lines.filter(",45000,450,").value(0).endsWith(",direction")) << "the command is in its row";
}

TEST_F(HistoryWindowTest, ExportPngWritesThePlot)
{
    window.show();
    FeedRamp(window, clocks);
    nextPath = TempPath("plot.png");
    WidgetTest::Click(window.ExportPngButton);
    QImage image;
    ASSERT_TRUE(image.load(nextPath));
    // The image is the chart as grabbed, at the same size.
    EXPECT_EQ(image.size(), window.TrendChart->grab().size());
    EXPECT_GT(CountPixels(image, IsSpeedYellow), 300);
}

TEST_F(HistoryWindowTest, AnExistingFileIsKeptWhenTheOperatorSaysNo)
{
    window.show();
    FeedRamp(window, clocks);
    nextPath = TempPath("keep.csv");
    {
        QFile file(nextPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine\n");
    }
    // The replace question is answered No, so the file keeps its one line.
    replaceAnswer = Dialogs::Answer::No;
    WidgetTest::Click(window.ExportCsvButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("already exists"));
    EXPECT_EQ(CsvLines(nextPath), QStringList{"mine"});
}

TEST_F(HistoryWindowTest, TheRecordButtonRecordsUntilClickedAgain)
{
    window.show();
    nextPath = TempPath("record.csv");
    // With nextPath set, the first click asks for the file and starts recording.
    WidgetTest::Click(window.RecordPowerButton);
    ASSERT_TRUE(window.IsRecording());
    EXPECT_TRUE(window.RecordPowerButton->isActive());

    FeedRamp(window, clocks);
    WidgetTest::Click(window.RecordPowerButton);
    EXPECT_FALSE(window.IsRecording());
    EXPECT_FALSE(window.RecordPowerButton->isActive());
    const QStringList lines = CsvLines(nextPath);
    // FeedRamp's 900 samples give 900 rows after the header; its three markers each end one of
    // them.
    ASSERT_EQ(lines.size(), 1 + 900);
    EXPECT_EQ(lines.filter(QRegularExpression(",(run|direction|stop)$")).size(), 3);
    EXPECT_TRUE(window.RecordStatusLabel->text().contains("900 rows"));
}

TEST_F(HistoryWindowTest, TheRecordButtonReportsAFileThatCannotBeCreated)
{
    window.show();
    // The folder does not exist, so the file cannot be created.
    nextPath = TempPath("no-such-folder/record.csv");
    WidgetTest::Click(window.RecordPowerButton);
    EXPECT_FALSE(window.IsRecording());
    EXPECT_FALSE(window.RecordPowerButton->isActive());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("record.csv"));
    // The status label shows the same text as the message.
    EXPECT_EQ(window.RecordStatusLabel->text(), messages[0]);

    nextPath.clear(); // the operator cancels the file dialog
    // An empty path cancels, so the button stays inactive.
    WidgetTest::Click(window.RecordPowerButton);
    EXPECT_FALSE(window.RecordPowerButton->isActive());
}

TEST_F(HistoryWindowTest, ARecordingThatFailsMidRunIsReportedOnce)
{
    window.show();
    nextPath = TempPath("record.csv");
    std::vector<QString> failures;
    QObject::connect(&window, &TfrmHistory::recordingFailed,
                     [&](const QString& reason) { failures.push_back(reason); });
    WidgetTest::Click(window.RecordPowerButton);
    ASSERT_TRUE(window.IsRecording());
    {
        // While this object lives, writes past 4096 bytes fail with EFBIG instead of raising
        // SIGXFSZ. The old limit comes back when the block ends, before anything is checked.
        TFileSizeLimit full(4096);
        FeedRamp(window, clocks);
    }
    EXPECT_FALSE(window.IsRecording());
    EXPECT_FALSE(window.RecordPowerButton->isActive());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].contains("record.csv")) << failures[0].toStdString();
    EXPECT_EQ(window.RecordStatusLabel->text(), failures[0]);
    const QStringList lines = CsvLines(nextPath);
    ASSERT_GT(lines.size(), 1);
    // A cut-off last row would have fewer commas than the header.
    EXPECT_EQ(lines.back().count(','), lines.front().count(',')) << "the last row is whole";

    // A flush that was due when the recording failed finds it over and reports nothing more.
    SpinEvents(static_cast<int>(TTelemetryRecorder::FlushIntervalMs) + 200);
    EXPECT_EQ(failures.size(), 1u);
    window.StopRecording(); // stopping what already ended reports nothing more
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(HistoryWindowTest, WheelZoomsDragPansAndLiveReturns)
{
    window.show();
    FeedRamp(window, clocks);
    window.TrendChart->DataChanged();
    TTrendChart* chart = window.TrendChart;
    const TTimeView& view = chart->View();
    EXPECT_FALSE(window.LiveButton->isEnabled());

    const QPointF middle(chart->width() / 2.0, chart->height() / 2.0);
    // One notch of the wheel (angle delta 120) over the middle of the chart.
    QWheelEvent wheel(middle, chart->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &wheel);
    // Zooming keeps the view following the newest data.
    EXPECT_EQ(view.SpanMs(), 48'000);
    EXPECT_TRUE(view.IsFollowing());

    const QPointF from(chart->width() / 2.0, 100), to(chart->width() / 2.0 + 200, 100);
    // The drag needs press, move and release in turn. Moving 200 px to the right pulls earlier
    // data into view and stops the following.
    QMouseEvent press(QEvent::MouseButtonPress, from, chart->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, chart->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, chart->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    QApplication::sendEvent(chart, &move);
    QApplication::sendEvent(chart, &release);
    EXPECT_FALSE(view.IsFollowing());
    EXPECT_LT(view.EndMs(), 90'000) << "dragging to the right shows earlier data";
    EXPECT_TRUE(window.LiveButton->isEnabled());

    // Live puts the view back on the newest sample. FeedRamp's 900 steps of 100 ms end at 90 000
    // ms.
    WidgetTest::Click(window.LiveButton);
    EXPECT_TRUE(view.IsFollowing());
    EXPECT_EQ(view.EndMs(), 90'000);
    EXPECT_FALSE(window.LiveButton->isEnabled());
}

TEST_F(HistoryWindowTest, PauseHoldsTheViewWhileSamplesKeepComing)
{
    window.show();
    FeedRamp(window, clocks);
    WidgetTest::Click(window.PauseButton);
    EXPECT_EQ(window.PauseButton->caption(), "Resume");
    // 50 samples more, 100 ms apart: the newest is at 90 000 + 5 000 = 95 000 ms.
    for (int i = 0; i < 50; ++i) {
        clocks.Advance(100);
        window.AddSample({700, 40, 20, 20, 20, true, 0});
    }
    EXPECT_EQ(window.History().Buffer().Newest().TimeMs, 95'000) << "samples are still kept";
    window.TrendChart->DataChanged();
    // While paused, the view still ends where it stood.
    EXPECT_EQ(window.TrendChart->View().EndMs(), 90'000);

    WidgetTest::Click(window.PauseButton);
    EXPECT_EQ(window.PauseButton->caption(), "Pause");
    window.TrendChart->DataChanged();
    // Once resumed, the view jumps to the newest sample.
    EXPECT_EQ(window.TrendChart->View().EndMs(), 95'000);
}

TEST_F(HistoryWindowTest, MarkersAfterTheLastSampleStayInView)
{
    window.show();
    window.ConnectionStarted();
    for (int i = 0; i < 700; ++i) {
        clocks.Advance(100);
        window.AddSample({1000, 30, 10, 10, 10, true, 0});
    }
    // The last sample is at 70 000 ms, the marker at 70 050 ms and the disconnect at 70 100 ms.
    clocks.Advance(50);
    window.AddMarker("stop");
    clocks.Advance(50);
    window.ConnectionEnded();
    window.TrendChart->DataChanged();
    EXPECT_EQ(window.TrendChart->View().EndMs(), 70'100) << "the view reaches the disconnect";
}

// A steady 1500 RPM: the line stays below the pane's top and its title; a run one second after
// a download keeps its own label; no label lies over another.
TEST_F(HistoryWindowTest, HeadroomTitlesClearOfDataAndMarkersNeverHidden)
{
    window.show();
    window.ConnectionStarted();
    // The clock moves before each sample, so step i falls at (i+1)*100 ms. The download marker is
    // at 10 100 ms, the run at 11 100 ms and the stop 100 ms after the run. From i = 200 on, the
    // fault bits add a fault marker.
    for (int i = 0; i < 300; ++i) {
        clocks.Advance(100);
        if (i == 100)
            window.AddMarker("download");
        if (i == 110)
            window.AddMarker("run");
        if (i == 111)
            window.AddMarker("stop");
        window.AddSample({1500, 30, 10, 10, 10, true, static_cast<uint8_t>(i >= 200 ? 4 : 0)});
    }
    window.TrendChart->DataChanged();
    // The grab forces a paint, which fills in what Painted() reports.
    window.TrendChart->grab(); // a paint
    const TTrendChart::TPainted& painted = window.TrendChart->Painted();
    ASSERT_EQ(painted.Panes.size(), 3u);
    const TTrendChart::TPaintedPane& speed = painted.Panes[0];
    EXPECT_EQ(speed.HighestValue, 1500);
    // 5 % above 1500 is 1575; the axis must reach past that.
    EXPECT_GT(speed.AxisHigh, 1500 * 1.05) << "headroom above the highest value";
    for (const TTrendChart::TPaintedPane& pane : painted.Panes)
        EXPECT_LE(pane.Title.bottom(), pane.DataArea.top()) << "the title stands clear of the data";
    EXPECT_GE(painted.MarkersInView, 4) << "download, run, stop and the fault";
    ASSERT_EQ(static_cast<int>(painted.MarkerLabels.size()), painted.MarkersInView);
    // Each pair of labels is checked once, so every overlap is reported with both indexes.
    for (std::size_t a = 0; a < painted.MarkerLabels.size(); ++a)
        for (std::size_t b = a + 1; b < painted.MarkerLabels.size(); ++b)
            EXPECT_FALSE(painted.MarkerLabels[a].intersects(painted.MarkerLabels[b])) << a << " and " << b;
}

TEST_F(HistoryWindowTest, NothingIsPaintedWhileHiddenAndBurstsAreCoalesced)
{
    // The window is never shown before this point.
    PaintCounter counter;
    window.TrendChart->installEventFilter(&counter);
    window.ConnectionStarted();
    for (int i = 0; i < 200; ++i) {
        clocks.Advance(100);
        window.AddSample({i, 30, 10, 10, 10, true, 0});
    }
    // Three repaint intervals give a pending repaint time to fire, had one been scheduled.
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);
    EXPECT_EQ(counter.Paints, 0);
    EXPECT_EQ(window.History().Buffer().Size(), 200u) << "buffered all the same";

    window.show();
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);
    ASSERT_GE(counter.Paints, 1);
    counter.Paints = 0;
    // All 200 samples arrive with no event processing between them, so a coalescing repaint paints
    // them once, or twice if a timer happened to fall due.
    for (int i = 0; i < 200; ++i) {
        clocks.Advance(100);
        window.AddSample({i, 30, 10, 10, 10, true, 0});
    }
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);
    EXPECT_GE(counter.Paints, 1);
    EXPECT_LE(counter.Paints, 2) << "one repaint for a burst of samples";
}

TEST_F(HistoryWindowTest, ShowsTheLinkHealthFigures)
{
    window.show();
    TRoundTripMeter meter;
    // One poll, answered 40 ms after it started.
    meter.NotePollStarted(0);
    meter.NotePollAnswered(40);
    TLinkHealth health;
    health.TimeOuts = 3;
    window.SetLinkHealth(MakeLinkHealthFigures(health, {}, meter, 10, 40));
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);
    // The expected labels are built again from the same inputs and compared line by line, the
    // line's name showing in the failure.
    const auto lines = MakeLinkHealthFigures(health, {}, meter, 10, 40).Lines();
    ASSERT_EQ(window.LinkHealthValueLabels.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(window.LinkHealthValueLabels[i]->text().toStdString(), lines[i].second) << lines[i].first;
}

TEST_F(HistoryWindowTest, LinkHealthRowsAreWholeAtTheSmallestSize)
{
    const QWidget* client = window.findChild<QWidget*>("ScrolledClient");
    ASSERT_NE(client, nullptr);
    // The smallest size the scrolled content asks for.
    window.resize(client->minimumSize());
    window.show();
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);
    ASSERT_FALSE(window.LinkHealthValueLabels.empty());
    for (const QLabel* label : window.LinkHealthValueLabels) {
        // A label cut shorter than its size hint, or sticking out of its parent or the window,
        // would show a row only in part.
        EXPECT_GE(label->height(), label->minimumSizeHint().height()) << label->text().toStdString();
        const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << label->text().toStdString();
        EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry())) << label->text().toStdString();
    }
}

// On a screen smaller than the size its rows need, the window fits the available area and its
// content scrolls: every row can still be brought into view.
TEST_F(HistoryWindowTest, OnASmallScreenTheWindowFitsAndItsContentScrolls)
{
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    window.show();
    QCoreApplication::processEvents();
    // At the fixture's size of 1060 × 660 the content fits.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "at its own size nothing scrolls";
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    ASSERT_FALSE(window.LinkHealthValueLabels.empty());
    const QLabel* lastRow = window.LinkHealthValueLabels.back();
    // Both areas are smaller than the window, so FitInto must shrink it, and the content then has
    // to scroll.
    for (const QRect& area : {QRect(0, 0, 800, 500), QRect(0, 0, 640, 400)}) {
        SCOPED_TRACE(area.width());
        ScreenPlacement::FitInto(&window, area, window.frameGeometry().topLeft());
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(window.frameGeometry()));
        ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
        // Scrolling to the end in both directions must bring the last row fully into the viewport.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        const QRect inViewport(lastRow->mapTo(scroll->viewport(), QPoint(0, 0)), lastRow->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport));
    }
    // Returning to the first size must hide the scroll bars again.
    window.resize(1060, 660);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "grown again, nothing scrolls";
}

// The window with the synthetic run, as the documentation shows it. With
// ROTOBENCH_SCREENSHOT_DIR set, the picture is saved there as history.png.
TEST_F(HistoryWindowTest, RampScreenshot)
{
    window.show();
    FeedRamp(window, clocks);
    TRoundTripMeter meter;
    // 600 polls, 150 ms apart, whose answers take 30, 40 and 50 ms in turn. For example, t = 300
    // gives (300 / 150) % 3 = 2, so that poll is answered 50 ms later.
    for (int64_t t = 0; t < 90'000; t += 150) {
        meter.NotePollStarted(t);
        meter.NotePollAnswered(t + 30 + (t / 150) % 3 * 10);
    }
    TLinkHealth health;
    health.RequestsSent = 608;
    health.Resends = 1;
    health.WrongAnswers = 1;
    TFrameDrops drops;
    drops.BadChecksum = 1;
    window.SetLinkHealth(MakeLinkHealthFigures(health, drops, meter, 10, 90'000));
    window.TrendChart->View().Zoom(1.5, 1.0); // the whole 90 s run
    window.TrendChart->DataChanged();
    SpinEvents(3 * TfrmHistory::RepaintIntervalMs);

    const QImage image = window.grab().toImage();
    EXPECT_GT(CountPixels(image, IsSpeedYellow), 300);
    // The picture is saved only when the variable is set; without it, the test still checks the
    // yellow speed pixels.
    if (const char* directory = std::getenv("ROTOBENCH_SCREENSHOT_DIR")) {
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(directory) + "/history.png"));
    }
}

} // namespace
