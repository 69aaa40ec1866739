/*
 * Checks the pattern window's fixed layout, start texts, masked entries and diagram by looking at
 * the widget tree, sending key events and sampling pixels from a grab of the window. Each fixture
 * test builds its own hidden TfrmRepeat, so no state carries from one test to the next. Placement
 * is checked twice: once through the pure PatternWindowPosition rule, and once through the
 * window's reaction to activation combined with ScreenPlacement. The diagram tests compare pixels
 * in RGB32, so a colour check depends only on what was drawn, not on the platform's image format.
 */
#include "pattern/PatternWindow.h"
#include "widgets/ScreenPlacement.h"

#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Corners are inclusive, so this spans x 2 to 734 and y 2 to 263, the drawn diagram without the
// window's edge, which lets two grabs be compared on the diagram alone.
const QRect DiagramArea(QPoint(2, 2), QPoint(734, 263));

// The window is created hidden and never shown here unless a test shows it; grab() still paints
// it.
class PatternWindowTest : public ::testing::Test {
protected:
    TfrmRepeat window;

    // Looks an entry up by object name, so a renamed widget fails here with its name rather than
    // crashing on a null pointer.
    QLineEdit* Edit(const char* name) const
    {
        auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(name));
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    }

    // Converting to one format lets pixel() and pixelColor() be compared with exact QColor values.
    QImage Picture() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Types text as the keyboard would, one character at a time (also characters outside ASCII).
void Type(QWidget* target, const QString& text)
{
    // Each character is sent as text with Key_unknown, so the entry's mask sees only the
    // character, including non-ASCII ones that have no key code.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

TEST_F(PatternWindowTest, IsAFixedSizeTopLevelWindowWithItsCaption)
{
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Rotobench - Pattern Window"));
    EXPECT_EQ(window.minimumSize(), QSize(736, 642));
    EXPECT_EQ(window.maximumSize(), QSize(736, 642));
    EXPECT_FALSE(window.isVisible()); // created hidden; the main window shows it
}

// The expected points fit (screen minus window) halved and truncated, plus 45; for 1024 x 768 with
// 744 x 654 that is 140 + 45 = 185 and 57 + 45 = 102, and on 640 x 480 the results go negative.
TEST(PatternWindowPosition, SitsFortyFivePixelsRightOfAndBelowTheScreenCentre)
{
    struct Case {
        int screenWidth, screenHeight;
        QPoint expected;
    };
    const Case cases[] = {
        {1024, 768, {185, 102}},
        {1025, 769, {185, 102}}, // halves truncate
        {1920, 1080, {633, 258}},
        {640, 480, {-7, -42}}, // a screen smaller than the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatternWindowPosition(c.screenWidth, c.screenHeight, 744, 654), c.expected)
            << c.screenWidth << " x " << c.screenHeight;
}

// Moving to (3, 4) first makes sure the activation, not the start place, decides where the window
// ends up.
TEST_F(PatternWindowTest, ActivationPlacesTheWindowOnItsScreen)
{
    window.move(3, 4);
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activation);

    // The place of the pattern window's rule, moved into the screen's available area.
    const QRect screenArea = window.screen()->geometry();
    // Expected place: the rule's point offset by the screen's origin, then pulled into the
    // available area the same way ScreenPlacement::Place does it for the frame size.
    const QPoint wanted =
        screenArea.topLeft() + PatternWindowPosition(screenArea.width(), screenArea.height(), 744, 654);
    EXPECT_EQ(window.pos(),
              ScreenPlacement::Place(QRect(wanted, window.frameGeometry().size()), window.screen()->availableGeometry())
                  .topLeft());
}

// Whether widget lies wholly inside the part of the scroll area's content now in view.
bool InView(const QScrollArea& scroll, const QWidget* widget)
{
    // Maps the widget's origin into viewport coordinates and requires its whole rectangle to fit
    // in the viewport's rectangle.
    return scroll.viewport()->rect().contains(QRect(widget->mapTo(scroll.viewport(), QPoint()), widget->size()));
}

// An 800 x 500 area is smaller than the 736 x 642 window, so the content must scroll; a 1366 x 736
// area gives the full size back and the scroll bar goes away.
TEST_F(PatternWindowTest, OnASmallScreenTheContentScrollsToRunPattern)
{
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    window.show();
    QCoreApplication::processEvents(); // its activation places it on the screen first
    const QRect small(0, 0, 800, 500);
    ScreenPlacement::FitInto(&window, small, window.frameGeometry().topLeft());
    QCoreApplication::processEvents();
    EXPECT_TRUE(small.contains(window.frameGeometry()));
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(InView(*scroll, window.RunStopButton));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_TRUE(InView(*scroll, window.RunStopButton));

    ScreenPlacement::FitInto(&window, QRect(0, 0, 1366, 736), window.frameGeometry().topLeft());
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(736, 642));
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_TRUE(InView(*scroll, window.RunStopButton));
    // A pixel of the diagram's green background shows that the diagram is still painted inside the
    // scrolled content after the resize.
    EXPECT_EQ(Picture().pixel(6, 258), QColor(0, 128, 0).rgb()) << "the diagram drawn on the content";
    window.hide();
}

// The first profile starts clockwise and the other three start counter-clockwise; every tab starts
// with the same six texts.
TEST_F(PatternWindowTest, ProfileTabsStartWithTheirTextsAndDirections)
{
    ASSERT_EQ(window.PageControl1->count(), 4);
    // The object names are looked up exactly as the window sets them, including P1EndtSpeedEdit
    // and P4DirectionCombo.
    const char* endSpeedNames[] = {"P1EndtSpeedEdit", "P2EndSpeedEdit", "P3EndSpeedEdit", "P4EndSpeedEdit"};
    const char* directionNames[] = {"P1DirectionComboBox", "P2DirectionComboBox", "P3DirectionComboBox",
                                    "P4DirectionCombo"};
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab + 1);
        EXPECT_EQ(window.PageControl1->tabText(tab), QStringLiteral("Pattern%1 (P%1)").arg(tab + 1));
        const QString p = QStringLiteral("P%1").arg(tab + 1);
        const struct {
            QString name;
            QString text;
        } entries[] = {
            {p + "StartSpeedEdit", "1200"}, {QString::fromLatin1(endSpeedNames[tab]), "1500"},
            {p + "AccTimeEdit", "20 .5"},   {p + "DecelTimeEdit", "40 .5"},
            {p + "RunTimeEdit", "100.5"},   {p + "IdleTimeEdit", "10 .5"},
        };
        for (const auto& entry : entries) {
            auto* edit = window.findChild<QLineEdit*>(entry.name);
            ASSERT_NE(edit, nullptr) << qPrintable(entry.name);
            EXPECT_EQ(edit->displayText(), entry.text) << qPrintable(entry.name);
        }
        auto* direction = window.findChild<QComboBox*>(QString::fromLatin1(directionNames[tab]));
        ASSERT_NE(direction, nullptr);
        EXPECT_EQ(direction, window.Profiles[tab].DirectionComboBox);
        ASSERT_EQ(direction->count(), 2);
        EXPECT_EQ(direction->itemText(0), QStringLiteral("Clockwise"));
        EXPECT_EQ(direction->itemText(1), QStringLiteral("Counter Clockwise"));
        // The combo box found by name must be the very one held in Profiles, so code reading
        // Profiles reads what the operator sets.
        EXPECT_EQ(direction->currentText(),
                  tab == 0 ? QStringLiteral("Clockwise") : QStringLiteral("Counter Clockwise"));
    }
}

// The speed entries hold four digits, and the time entries hold three digits, a fixed point and a
// tenths digit; blanks stand in for unentered digits, and a typed character overwrites the one at
// the cursor.
TEST_F(PatternWindowTest, MaskedEntriesTakeOnlyWhatTheirMasksAllow)
{
    struct Case {
        const char* edit;
        int cursor; // -1: the whole text selected
        QString typed;
        QString expected;
    };
    const Case cases[] = {
        {"P1StartSpeedEdit", -1, "ab12x3456", "1234"},                           // letters refused, four digits at most
        {"P2EndSpeedEdit", 4, "5", "1500"},                                      // a full entry takes no more
        {"P3StartSpeedEdit", 0, "9", "9200"},                                    // typing overwrites
        {"P1AccTimeEdit", -1, "12345", "123.4"},                                 // digits flow over the fixed point
        {"P2DecelTimeEdit", -1, "7.25", "7  .2"},                                // the point jumps to the tenths
        {"P3RunTimeEdit", -1, "-1,5e+", "15 . "},                                // signs, commas and exponents refused
        {"P4IdleTimeEdit", 0, QString::fromUtf8("\u0663\u00b2\u00bd"), "10 .5"}, // only 0 to 9 are digits
        {"P4StartSpeedEdit", 0, QString::fromUtf8("\uff11"), "1200"},            // full-width digit refused
    };
    for (const Case& c : cases) {
        QLineEdit* edit = Edit(c.edit);
        ASSERT_NE(edit, nullptr);
        // With the whole text selected, typing replaces it from the start, for example "12345"
        // becomes "123.4" because the fourth digit lands after the fixed point.
        if (c.cursor < 0)
            edit->selectAll();
        else
            edit->setCursorPosition(c.cursor);
        Type(edit, c.typed);
        EXPECT_EQ(edit->displayText(), c.expected) << c.edit << " typed " << qPrintable(c.typed);
    }
}

// Deleting a digit leaves a blank in its place and never removes the point, so the text keeps its
// five positions.
TEST_F(PatternWindowTest, DeletingLeavesBlanksAndKeepsThePoint)
{
    QLineEdit* runTime = Edit("P1RunTimeEdit");
    runTime->setCursorPosition(4); // just after the point
    QTest::keyClick(runTime, Qt::Key_Backspace);
    EXPECT_EQ(runTime->displayText(), QStringLiteral("10 .5"));

    runTime->selectAll();
    QTest::keyClick(runTime, Qt::Key_Delete);
    EXPECT_EQ(runTime->displayText(), QStringLiteral("   . "));
}

// The panels stack down the window: 265 + 278 = 543, 543 + 42 = 585, and 601 + 41 = 642, the
// window's full height.
TEST_F(PatternWindowTest, LinePanelsCarryTheirTextsAndHeadings)
{
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Repeat Pattern   = "));
    EXPECT_EQ(window.Label2->text(), QStringLiteral("20 * P1 + 10* P2 + 10*P3 + 12*P2 + 10 * P3"));
    EXPECT_EQ(window.Button1->text(), QStringLiteral("Change..."));
    EXPECT_EQ(window.Button2->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(window.Label55->text(), QStringLiteral("Pattern Status    = "));
    EXPECT_EQ(window.Label56->text(), QStringLiteral("1 * P1    Running"));
    for (const QLabel* heading : {window.Label1, window.Label55}) {
        EXPECT_TRUE(heading->font().bold());
        EXPECT_EQ(heading->font().pixelSize(), 16);
    }
    EXPECT_EQ(window.PatternPagePanel->geometry(), QRect(0, 265, 736, 278));
    EXPECT_EQ(window.RepeatPatternPanel->geometry(), QRect(0, 543, 736, 42));
    EXPECT_EQ(window.PatternStatusPanel->geometry(), QRect(0, 601, 736, 41));
}

// Every probe is a single pixel, so the checks rely on exact drawing positions and exact colours,
// except the ball and the text, which are judged by thresholds.
TEST_F(PatternWindowTest, DiagramShowsTheCycleOnGreen)
{
    const QImage picture = Picture();
    const QColor green(0, 128, 0), yellow(255, 255, 0), black(0, 0, 0);
    const struct {
        QPoint at;
        QColor colour;
        const char* what;
    } probes[] = {
        {{300, 120}, green, "background"},
        {{250, 50}, yellow, "run at end speed"},
        {{130, 125}, yellow, "acceleration ramp"},
        {{400, 125}, yellow, "deceleration ramp"},
        {{590, 175}, yellow, "next cycle's ramp"},
        {{520, 150}, green, "no line over the idle time"},
        {{300, 200}, black, "time axis"},
        {{628, 200}, black, "time arrow head"},
        {{100, 120}, black, "speed axis"},
        {{100, 22}, black, "speed arrow head"},
        {{340, 31}, black, "dotted phase line"},
        {{104, 50}, black, "dashed guide"},
        {{734, 120}, black, "outline"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(picture.pixelColor(probe.at), probe.colour) << probe.what;

    // The outline sits at x 734, and the pixel beyond it must not be background green.
    EXPECT_NE(picture.pixelColor(735, 120), green) << "the area ends at x 734";
    const QColor ball = picture.pixelColor(207, 49);
    EXPECT_GT(ball.red(), 180);
    EXPECT_LT(ball.blue(), 120) << "an amber ball stands on the run";

    // Counting bright pixels in a box under the axis tolerates antialiasing and font differences,
    // where a single pixel check would fail on some fonts.
    int lightPixels = 0;
    for (int y = 240; y < 256; ++y)
        for (int x = 350; x < 390; ++x)
            lightPixels += picture.pixelColor(x, y).red() > 160 ? 1 : 0; // text is antialiased
    EXPECT_GT(lightPixels, 10) << "TIME is written in white";
}

// Every entry is filled with other values and every direction flipped, so any use of the entries
// by the drawing would change the grabbed diagram.
TEST_F(PatternWindowTest, DiagramIsTheSameWhateverTheEntriesHold)
{
    const QImage before = Picture().copy(DiagramArea);

    for (int tab = 0; tab < 4; ++tab) {
        const TfrmRepeat::TProfileEntries& entries = window.Profiles[tab];
        for (QLineEdit* edit : {entries.StartSpeedEdit, entries.EndSpeedEdit}) {
            edit->selectAll();
            Type(edit, "9");
        }
        for (QLineEdit* edit :
             {entries.AccTimeEdit, entries.DecelTimeEdit, entries.RunTimeEdit, entries.IdleTimeEdit}) {
            edit->selectAll();
            Type(edit, "999.9");
        }
        // Flips between index 0 and 1 whichever direction the tab started with.
        entries.DirectionComboBox->setCurrentIndex(1 - entries.DirectionComboBox->currentIndex());
    }
    window.PageControl1->setCurrentIndex(3);
    // Typing one digit over a selected speed leaves "9" followed by three blanks, confirming the
    // entries really changed before the diagram is compared.
    ASSERT_EQ(window.Profiles[0].StartSpeedEdit->displayText(), QStringLiteral("9   "));
    ASSERT_EQ(window.Profiles[3].RunTimeEdit->displayText(), QStringLiteral("999.9"));

    EXPECT_EQ(Picture().copy(DiagramArea), before);
}

} // namespace
