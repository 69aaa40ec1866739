/*
 * Checks the shared animation clock and the widgets that animate on it. Tickets subscribe a
 * callback with a period, and advance() moves the manual time forward, firing each due callback
 * once per period with a count of 1. Widgets take a ticket only while shown and actually moving,
 * and give it back when hidden, stopped or made static. Pure helpers for the scroll offset and the
 * 12-hour clock text are checked on their own. Every test must end its subscriptions before
 * returning, because the fixture fails any test that leaves one behind.
 */
#include "widgets/AnimationClock.h"
#include "widgets/BlinkLed.h"
#include "widgets/DigitalClock.h"
#include "widgets/MatrixFont.h"
#include "widgets/MatrixText.h"
#include "widgets/ScrollText.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// Every test runs the shared clock by hand and leaves it empty and manual.
class AnimationTest : public ::testing::Test {
protected:
    // The clock is one instance shared by all tests. Manual mode keeps the real timer off, so time
    // moves only through advance().
    void SetUp() override { clock.setManual(true); }
    // TearDown runs after the test body's locals are destroyed, so destroying a ticket or widget
    // must be enough to unsubscribe it.
    void TearDown() override { EXPECT_EQ(clock.subscriberCount(), 0) << "a widget kept animating"; }

    // A reference to the singleton: state such as manual mode carries over from one test to the
    // next.
    TAnimationClock& clock = TAnimationClock::instance();
};

TEST_F(AnimationTest, SubscribersFireAtTheirOwnPeriods)
{
    QStringList fired;
    TAnimationTicket fast;
    TAnimationTicket slow;
    fast.start(40, [&](int periods) { fired.append(QString("fast%1").arg(periods)); });
    slow.start(500, [&](int periods) { fired.append(QString("slow%1").arg(periods)); });
    // At 39 ms the 40 ms subscriber is not yet due; the next millisecond reaches its first beat.
    clock.advance(39);
    EXPECT_TRUE(fired.isEmpty());
    clock.advance(1);
    EXPECT_EQ(fired, QStringList{"fast1"});
    fired.clear();
    // Time reaches 500 ms. The fast ticket fires at 80, 120 … 480, which is 11 times, each with a
    // count of 1. The slow one fires once, at 500.
    clock.advance(460);
    EXPECT_EQ(fired.count("fast1"), 11);
    EXPECT_EQ(fired.last(), "slow1");
}

// Two scrolling texts and a scrolling matrix wake the program together, not each on its own.
TEST_F(AnimationTest, AnimationsOfRelatedPeriodsShareTheirBeats)
{
    const qint64 start = clock.now();
    std::map<char, std::vector<qint64>> calls;
    // Each recorder captures its name by value and the shared map by reference. It logs the time
    // since start at every call.
    const auto recorder = [&](char name) { return [&, name](int) { calls[name].push_back(clock.now() - start); }; };
    TAnimationTicket first, second, matrix, unrelated;
    first.start(40, recorder('a'));
    clock.advance(13);
    // Started 13 ms after the first, yet this ticket fires on the first ticket's 40 ms beats
    // rather than at 53, 93 and so on.
    second.start(40, recorder('b'));
    matrix.start(80, recorder('c'));
    // 50 ms is not related to 40, so this ticket keeps its own phase: 13 + 50 = 63, then every 50
    // ms.
    unrelated.start(50, recorder('d'));
    clock.advance(240);
    EXPECT_EQ(calls['a'], (std::vector<qint64>{40, 80, 120, 160, 200, 240}));
    EXPECT_EQ(calls['b'], (std::vector<qint64>{40, 80, 120, 160, 200, 240})) << "within a period, on the beat";
    EXPECT_EQ(calls['c'], (std::vector<qint64>{80, 160, 240}));
    EXPECT_EQ(calls['d'], (std::vector<qint64>{63, 113, 163, 213})) << "one period after it began";
}

TEST_F(AnimationTest, PeriodsFasterThanTheFloorAreSlowedToIt)
{
    int calls = 0;
    TAnimationTicket ticket;
    ticket.start(5, [&](int) { ++calls; });
    // A 5 ms period would give 16 calls in 80 ms. Only two arrive, so a much longer floor period
    // was used.
    clock.advance(80);
    EXPECT_EQ(calls, 2);
}

TEST_F(AnimationTest, RealTimerRunsOnlyWhileSomethingAnimates)
{
    // Real timer mode is switched on for this test only and restored at the end, because the clock
    // is shared.
    clock.setManual(false);
    EXPECT_FALSE(clock.isTimerActive());
    {
        TAnimationTicket ticket;
        ticket.start(500, [](int) {});
        EXPECT_TRUE(clock.isTimerActive());
    }
    EXPECT_FALSE(clock.isTimerActive());
    clock.setManual(true);
}

TEST_F(AnimationTest, ManualModeNeverStartsTheRealTimer)
{
    TAnimationTicket ticket;
    ticket.start(40, [](int) {});
    EXPECT_FALSE(clock.isTimerActive());
}

TEST_F(AnimationTest, CallbackMayEndItsOwnSubscription)
{
    int calls = 0;
    TAnimationTicket ticket;
    ticket.start(40, [&](int) {
        ++calls;
        // Without this stop, 400 ms would give ten calls at 40 ms.
        ticket.stop();
    });
    clock.advance(400);
    EXPECT_EQ(calls, 1);
}

TEST_F(AnimationTest, BlinkingLedAlternatesEvery500msOnlyWhileShownAndTwoColoured)
{
    TBlinkLed led;
    // Index 2 shows red in its high phase and black in its low phase. The LED is not shown yet, so
    // nothing subscribes.
    led.setColorIndex(2);
    EXPECT_EQ(clock.subscriberCount(), 0) << "hidden LEDs do not animate";
    led.show();
    ASSERT_EQ(clock.subscriberCount(), 1);
    EXPECT_TRUE(led.isHighPhase());
    clock.advance(500);
    EXPECT_FALSE(led.isHighPhase());
    EXPECT_EQ(led.currentColor(), QColor(Qt::black));
    clock.advance(500);
    EXPECT_EQ(led.currentColor(), QColor(255, 0, 0));

    // Changing the colour index alone decides whether the LED needs a subscription, with no show
    // or hide needed.
    led.setColorIndex(3); // steady green: nothing to animate
    EXPECT_EQ(clock.subscriberCount(), 0);
    EXPECT_EQ(led.currentColor(), QColor(0, 255, 0));
    led.setColorIndex(1);
    EXPECT_EQ(clock.subscriberCount(), 1);
    led.setBlinkEnabled(false);
    EXPECT_EQ(clock.subscriberCount(), 0);
    led.setBlinkEnabled(true);
    // Blink is enabled again while hiding, and the hidden LED still holds no subscription.
    led.hide();
    EXPECT_EQ(clock.subscriberCount(), 0);
}

TEST_F(AnimationTest, ScrollTextMovesOneStepPer40ms)
{
    TScrollText text;
    text.resize(345, 33);
    text.setStep(2);
    text.setText("Not connected");
    text.show();
    const qreal start = text.offset();
    clock.advance(400);
    // 400 ms is ten 40 ms periods of step 2, so the offset falls by 20.
    EXPECT_DOUBLE_EQ(text.offset(), start - 20);
    text.setActive(false);
    EXPECT_EQ(clock.subscriberCount(), 0);
}

TEST(ScrollTextArithmetic, TextComesRoundAfterLeavingOnTheLeft)
{
    // View 100 wide, text 30 wide, gap 40: a cycle is 100 (the view is longer than text + gap).
    EXPECT_DOUBLE_EQ(TScrollText::NextOffset(100, 2, 30, 100, 40), 98);
    // Parameters follow the comment above: offset, step, text width, view width, gap. -98 - 2 =
    // -100 reaches minus one cycle, so the offset wraps to 0.
    EXPECT_DOUBLE_EQ(TScrollText::NextOffset(-98, 2, 30, 100, 40), 0);
    // A long text: the cycle is text + gap.
    EXPECT_DOUBLE_EQ(TScrollText::NextOffset(-539, 2, 500, 100, 40), -1);
    // For the long text the cycle is 500 + 40 = 540. From -539 the step gives -541, which wraps to
    // -1. From -538 it gives -540, which wraps to 0.
    EXPECT_DOUBLE_EQ(TScrollText::NextOffset(-538, 2, 500, 100, 40), 0);
}

TEST_F(AnimationTest, MatrixScrollsOnlyTextsLongerThanItsCells)
{
    TMatrixText matrix;
    matrix.resize(380, 31);
    matrix.show();
    matrix.setText("HX7720");
    // At 380 × 31 the six characters fit the cells, so there is no scrolling and no subscription.
    EXPECT_FALSE(matrix.isScrolling());
    EXPECT_EQ(clock.subscriberCount(), 0);
    matrix.setText("Information Not Available");
    EXPECT_TRUE(matrix.isScrolling());
    // Each interval moves the scroll by one dot column.
    clock.advance(matrix.interval() * 3);
    EXPECT_EQ(matrix.scrollColumn(), 3);
    matrix.hide();
    EXPECT_EQ(clock.subscriberCount(), 0);
}

namespace {
// The matrix drawn dot by dot, as its frames looked before they were copied a column at a time
// and then made of each column's dots on the ground.
class TDotByDotMatrix : public TMatrixText {
public:
    QImage Reference() const
    {
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(backgroundColor());
        QPainter painter(&image);
        // Columns span every cell except the last cell's trailing spacing column.
        const int columns = cellCount() * CellColumns - 1;
        // The pitch leaves half a pitch of margin on each side in both directions, and the tighter
        // of the two directions sets it.
        const qreal pitch = std::min(width() / (columns + 1.0), height() / (CellRows + 1.0));
        const qreal left = (width() - pitch * columns) / 2.0;
        const qreal top = (height() - pitch * CellRows) / 2.0;
        QColor unlit = dotColor();
        unlit.setAlpha(40);
        // Lit and unlit dots share one sprite size. The unlit dot is the dot colour at alpha 40.
        const QPixmap litDot = DotSprite(dotColor(), pitch * 0.38, 1.0);
        const QPixmap unlitDot = DotSprite(unlit, pitch * 0.38, 1.0);
        const qreal half = litDot.width() / 2.0;
        // The scroll loop is the text plus three blank cells, so a gap passes before the text
        // comes round again.
        const int loop = (static_cast<int>(text().size()) + 3) * CellColumns;
        for (int column = 0; column < columns; ++column) {
            // Only a scrolling matrix shifts and wraps its columns. A fitting text maps columns
            // straight to cells.
            const int textColumn = isScrolling() ? (column + scrollColumn()) % loop : column;
            const int cell = textColumn / CellColumns;
            const int dotColumn = textColumn % CellColumns;
            for (int row = 0; row < CellRows; ++row) {
                // Only the first five columns of each cell carry glyph dots, and cells past the
                // text end stay unlit.
                const bool lit =
                    cell < text().size() && dotColumn < 5 && MatrixFont::IsDotLit(text().at(cell), dotColumn, row);
                painter.drawPixmap(QPointF(left + pitch * (column + 0.5) - half, top + pitch * (row + 0.5) - half),
                                   lit ? litDot : unlitDot);
            }
        }
        return image;
    }
};
} // namespace

TEST_F(AnimationTest, MatrixFramesShowTheSameDotsAsDrawnOneByOne)
{
    // The main window's matrix, and a larger one. (Where dots are so small and close that
    // their soft edges meet, the copy may differ from single dots by one step of a colour.)
    for (const QSize size : {QSize(380, 31), QSize(500, 40)}) {
        TDotByDotMatrix matrix;
        matrix.resize(size);
        matrix.show();
        matrix.setText("Information Not Available");
        // Forty frames, each seven intervals apart, so the comparison covers many scroll
        // positions, including the wrap.
        for (int frame = 0; frame < 40; ++frame) {
            // Grabbed and reference images are compared in one pixel format, since QImage equality
            // depends on the format.
            const QImage shown = matrix.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // ASSERT stops at the first differing frame and reports the size and scroll column.
            ASSERT_EQ(shown, matrix.Reference())
                << size.width() << " x " << size.height() << ", column " << matrix.scrollColumn();
            clock.advance(matrix.interval() * 7);
        }
        // Dots and ground of other colours: nothing drawn for the old ones is shown again.
        matrix.setDotColor(Qt::red);
        EXPECT_EQ(matrix.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), matrix.Reference());
        matrix.setBackgroundColor(QColor(0, 0, 96));
        EXPECT_EQ(matrix.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), matrix.Reference());
    }
}

TEST_F(AnimationTest, DigitalClockFollowsItsTimeSourceOncePerSecond)
{
    QTime now(13, 45, 8, 600);
    TDigitalClock digital;
    digital.setTimeSource([&] { return now; });
    digital.show();
    EXPECT_EQ(digital.displayText(), "01:45:08 PM");
    now = QTime(13, 45, 9, 5);
    // The source now reads 09.005. An advance of 405 ms is just past the 400 ms that were left of
    // second 08 at .600, and the display has picked up the new time.
    clock.advance(405);
    EXPECT_EQ(digital.displayText(), "01:45:09 PM");
    digital.hide();
}

TEST(DigitalClockFormat, TwelveHourTexts)
{
    // Hour 0 is shown as 12 AM and hour 12 as 12 PM. Other hours are taken modulo 12.
    EXPECT_EQ(TDigitalClock::Format(QTime(0, 5, 0)), "12:05:00 AM");
    EXPECT_EQ(TDigitalClock::Format(QTime(11, 59, 59)), "11:59:59 AM");
    EXPECT_EQ(TDigitalClock::Format(QTime(12, 0, 0)), "12:00:00 PM");
    EXPECT_EQ(TDigitalClock::Format(QTime(23, 1, 2)), "11:01:02 PM");
}

} // namespace
