/*
 * Checks the numeric edit box through synthetic keys, focus changes, clicks and the clipboard.
 * Typing and pasting go through one filter. It keeps ASCII digits, lets minus toggle a leading
 * sign, and allows one decimal separator only when decimals are set. It stops at the maximum
 * length, which text set by the program may pass. Focus-in remembers the text for Escape. Leaving
 * for another control emits exited and then rewrites an in-range number with its decimals.
 * ParseNumber accepts only plain decimal text.
 */
#include "widgets/NumericEdit.h"

#include "WidgetTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {
using WidgetTest::Key;
using WidgetTest::Type;

class NumericEditTest : public ::testing::Test {
protected:
    // Set up as the setup window's one-decimal current box: Decimals 1, MaxLength 3, MaxValue 10.
    void configure(int decimals, int maxLength, double maxValue, const QString& text)
    {
        edit.setDecimals(decimals);
        edit.setMaxLength(maxLength);
        edit.setMaxValue(maxValue);
        edit.setText(text);
        // Focus-in is when the box records the text that Escape restores.
        WidgetTest::FocusIn(&edit);
        // Selecting all makes the first typed character replace the starting text.
        edit.selectAll();
    }

    TNumericEdit edit;
};

TEST_F(NumericEditTest, TypingKeepsDigitsAndRefusesOtherCharacters)
{
    configure(0, 5, 99999, "");
    // Letters, space, comma and plus are dropped. Only the digits remain.
    Type(&edit, "1a2 b3,x+");
    EXPECT_EQ(edit.text(), "123");
    Key(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "12");
}

TEST_F(NumericEditTest, MinusTogglesALeadingSignWhereverTheCursorIs)
{
    configure(0, 5, 99999, "");
    Type(&edit, "50");
    Type(&edit, "-");
    EXPECT_EQ(edit.text(), "-50");
    edit.setCursorPosition(1);
    // Minus removes an existing sign even with the cursor past it.
    Type(&edit, "-");
    EXPECT_EQ(edit.text(), "50");
    edit.setCursorPosition(2);
    // The cursor is at the end of "50". The sign is added at the front and the cursor moves on
    // with the digits, so 7 lands last.
    Type(&edit, "-");
    Type(&edit, "7");
    EXPECT_EQ(edit.text(), "-507") << "the cursor stays with its digit";
}

TEST_F(NumericEditTest, DecimalSeparatorOnlyWithDecimalsAndOnlyOnce)
{
    configure(0, 5, 0, "");
    Type(&edit, "1.5");
    EXPECT_EQ(edit.text(), "15") << "no separator in an integer box";

    configure(3, 5, 10, "");
    Type(&edit, "0.7.1.3");
    // Only the first separator is kept. Later dots are dropped and the digits after them stay.
    EXPECT_EQ(edit.text(), "0.713");
}

TEST_F(NumericEditTest, TypingStopsAtMaxLengthButProgramTextsAreNotCut)
{
    configure(0, 3, 350, "");
    Type(&edit, "12345");
    EXPECT_EQ(edit.text(), "123");
    Type(&edit, "-");
    // "-123" would be four characters against a limit of 3, so the sign is refused.
    EXPECT_EQ(edit.text(), "123") << "the sign would pass the limit";

    edit.setText("149998");
    EXPECT_EQ(edit.text(), "149998");
}

TEST_F(NumericEditTest, EscapeRestoresTheTextHeldWhenTheFocusCame)
{
    configure(0, 5, 99999, "2500");
    Type(&edit, "99");
    EXPECT_EQ(edit.text(), "99");
    Key(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), "2500");
}

TEST_F(NumericEditTest, EscapeDoesNothingWithoutRestoreOnEsc)
{
    configure(0, 5, 99999, "2500");
    edit.setRestoreOnEsc(false);
    Type(&edit, "99");
    Key(&edit, Qt::Key_Escape);
    EXPECT_EQ(edit.text(), "99");
}

TEST_F(NumericEditTest, LeavingRewritesNumbersInRangeWithTheirDecimals)
{
    struct Case {
        int decimals;
        double maxValue;
        QString typed;
        QString shown;
    };
    const Case cases[] = {
        {1, 10, "5", "5.0"},
        {1, 10, "6.", "6.0"},
        {3, 10, ".5", "0.500"},
        {0, 350, "007", "7"},
        {1, 10, "10", "10.0"},
        {1, 10, "12", "12"},        // above MaxValue: left alone
        {1, 10, "-5", "-5"},        // below 0: left alone
        {1, 10, "", ""},            // blank: left alone
        {1, 10, ".", "."},          // not a number: left alone
        {0, 0, "123456", "123456"}, // MaxValue 0: no upper limit
    };
    for (const Case& c : cases) {
        // maxLength 0 sets no typing limit, as the six-digit case shows.
        configure(c.decimals, 0, c.maxValue, "");
        Type(&edit, c.typed);
        WidgetTest::FocusOut(&edit);
        EXPECT_EQ(edit.text(), c.shown) << "typed " << c.typed.toStdString();
    }
}

TEST_F(NumericEditTest, ExitedComesBeforeTheRewriteAndOnlyWhenMovingToAnotherControl)
{
    configure(1, 3, 10, "");
    Type(&edit, "5");
    QString textSeenOnExit;
    int exits = 0;
    QObject::connect(&edit, &TNumericEdit::exited, [&] {
        ++exits;
        textSeenOnExit = edit.text();
    });

    // A focus loss caused by window activation does not count as leaving, so neither exited nor
    // the rewrite happens.
    WidgetTest::FocusOut(&edit, Qt::ActiveWindowFocusReason); // a message box came up
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(edit.text(), "5");

    WidgetTest::FocusOut(&edit, Qt::MouseFocusReason);
    EXPECT_EQ(exits, 1);
    // The handler sees the typed text, so exited is emitted before the rewrite to 5.0.
    EXPECT_EQ(textSeenOnExit, "5");
    EXPECT_EQ(edit.text(), "5.0");
}

TEST_F(NumericEditTest, KeyPressesAreSignalledBeforeTheBoxHandlesThem)
{
    configure(0, 5, 99999, "12");
    QList<int> keys;
    QString textAtEnter;
    QObject::connect(&edit, &TNumericEdit::keyPressed, [&](int key) {
        keys.append(key);
        if (key == Qt::Key_Return)
            textAtEnter = edit.text();
    });
    Key(&edit, Qt::Key_A, "a");
    Key(&edit, Qt::Key_Return, "\r");
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_Return}));
    // keyPressed fires before Return is handled, and the text is still 12 at that point.
    EXPECT_EQ(textAtEnter, "12");

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r");
    QApplication::sendEvent(&edit, &enter);
    // Keypad Enter is consumed by the box.
    EXPECT_TRUE(enter.isAccepted()) << "Enter must not go on to a dialog's default button";
}

TEST_F(NumericEditTest, MouseDownIsSignalledAsClick)
{
    configure(0, 5, 99999, "12");
    int clicks = 0;
    QObject::connect(&edit, &TNumericEdit::clicked, [&] { ++clicks; });
    WidgetTest::Click(&edit);
    EXPECT_EQ(clicks, 1);
}

TEST_F(NumericEditTest, OnlyTheLeftButtonIsAClick)
{
    configure(0, 5, 99999, "12");
    int clicks = 0;
    QObject::connect(&edit, &TNumericEdit::clicked, [&] { ++clicks; });
    WidgetTest::Click(&edit, QPoint(-1, -1), Qt::RightButton);
    WidgetTest::Click(&edit, QPoint(-1, -1), Qt::MiddleButton);
    EXPECT_EQ(clicks, 0);
}

TEST_F(NumericEditTest, PastedTextKeepsWhatTypingWouldAccept)
{
    // Paste keeps the same characters typing would.
    const struct {
        int decimals;
        int maxLength;
        QString pasted;
        QString kept;
    } cases[] = {
        {0, 5, "12ab3", "123"}, {0, 5, "-4 5", "-45"},
        {0, 5, "1-2.3", "123"}, {0, 5, "\u0661\u0662", ""}, // digits of another script
        {0, 3, "98765", "987"}, {1, 5, "6.3.1A", "6.31"},
    };
    for (const auto& c : cases) {
        configure(c.decimals, c.maxLength, 0, "");
        QGuiApplication::clipboard()->setText(c.pasted);
        WidgetTest::Key(&edit, Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_EQ(edit.text(), c.kept) << c.pasted.toStdString();
    }
}

TEST_F(NumericEditTest, ValueReadsTheTextAndWritingAValueAppliesTheRewrite)
{
    configure(1, 3, 10, "");
    // Empty or unparsable text reads as 0.
    EXPECT_DOUBLE_EQ(edit.value(), 0.0);
    edit.setText("6.3");
    EXPECT_DOUBLE_EQ(edit.value(), 6.3);
    edit.setText("abc");
    EXPECT_DOUBLE_EQ(edit.value(), 0.0);

    // 6.3 is within 0–10, so it gets its one decimal. 45 is above the maximum and is shown with
    // none.
    edit.setValue(6.3f); // a single-precision value must not show its binary tail
    EXPECT_EQ(edit.text(), "6.3");
    edit.setValue(45);
    EXPECT_EQ(edit.text(), "45");
    edit.setValue(12.3f); // out of the box's range, so shown as written
    EXPECT_EQ(edit.text(), "12.3");
    // With no decimals and a maximum of 100, 31 is in range and is rewritten as plain 31.
    edit.setDecimals(0);
    edit.setMaxValue(100);
    edit.setValue(31);
    EXPECT_EQ(edit.text(), "31");
}

TEST(NumericEditParse, AcceptsOnlyPlainDecimalNumbers)
{
    EXPECT_EQ(TNumericEdit::ParseNumber("12"), 12.0);
    EXPECT_EQ(TNumericEdit::ParseNumber("-0.5"), -0.5);
    EXPECT_EQ(TNumericEdit::ParseNumber("3."), 3.0);
    // Rejected: empty text, a lone separator or sign, an exponent, surrounding spaces, a second
    // separator, a doubled sign, hex and a comma separator.
    for (const char* text : {"", ".", "-", "1e3", " 5", "5 ", "1.2.3", "--1", "0x10", "1,5"})
        EXPECT_FALSE(TNumericEdit::ParseNumber(text).has_value()) << text;
}

} // namespace
