/*
 * Checks the LED check box and its radio style. A radio-style LED that becomes checked unchecks
 * the radio-style siblings under the same parent, and changed is emitted for the sibling before
 * the new LED. Plain LEDs and LEDs under another parent are left alone. Clicks and Space toggle
 * even a checked LED, and a change handler may re-check an LED to keep a pair from ending empty.
 */
#include "widgets/CheckLed.h"

#include "WidgetTestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Two radio-style LEDs alone in a group, as the setup window's pairs, plus a plain LED in the
// same group and a radio LED in another group.
class CheckLedPair : public ::testing::Test {
protected:
    CheckLedPair()
    {
        // plain is left out here, so it stays a plain LED in the same group.
        for (TCheckLed* led : {&a, &b, &otherGroup})
            led->setRadioStyle(true);
        for (TCheckLed* led : {&a, &b, &plain, &otherGroup})
            QObject::connect(led, &TCheckLed::changed, [this, led] { changes.append(led); });
    }

    // Sharing a parent is what makes LEDs one radio group.
    QWidget group;
    QWidget otherParent;
    TCheckLed a{"50", &group};
    TCheckLed b{"60Hz", &group};
    TCheckLed plain{"plain", &group};
    TCheckLed otherGroup{"elsewhere", &otherParent};
    // Records each emitter of changed, in order.
    QList<TCheckLed*> changes;
};

TEST_F(CheckLedPair, CheckingOneUnchecksItsRadioSiblingsOnly)
{
    plain.setChecked(true);
    otherGroup.setChecked(true);
    a.setChecked(true);
    changes.clear();

    b.setChecked(true);
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(plain.isChecked()) << "not radio style";
    EXPECT_TRUE(otherGroup.isChecked()) << "another parent";
    EXPECT_EQ(changes, (QList<TCheckLed*>{&a, &b})) << "the sibling's change first, then the new one's";
}

TEST_F(CheckLedPair, EveryChangeSignalsAndASameStateSetDoesNot)
{
    a.setChecked(true);
    a.setChecked(true);
    a.setChecked(false);
    // The second setChecked(true) changes nothing and emits nothing.
    EXPECT_EQ(changes, (QList<TCheckLed*>{&a, &a}));
}

TEST_F(CheckLedPair, ClickTogglesEvenTheCheckedLed)
{
    int clicks = 0;
    QObject::connect(&a, &TCheckLed::clicked, [&] { ++clicks; });
    WidgetTest::Click(&a);
    // A radio-style LED can be clicked off, unlike a standard radio button.
    EXPECT_TRUE(a.isChecked());
    WidgetTest::Click(&a);
    EXPECT_FALSE(a.isChecked());
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(CheckLedPair, ChangeHandlerCanKeepThePairFromEndingEmpty)
{
    // The setup window's rule: an LED whose partner is unchecked checks itself again.
    QObject::connect(&a, &TCheckLed::changed, [this] {
        if (!b.isChecked())
            a.setChecked(true);
    });
    a.setChecked(true);
    // The click unchecks a, and the handler sees b unchecked and checks a again.
    WidgetTest::Click(&a);
    EXPECT_TRUE(a.isChecked());
    // This ends with a off, so b must already read as checked when a's change signal fires, even
    // though b signals after a.
    WidgetTest::Click(&b);
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(a.isChecked());
}

TEST_F(CheckLedPair, SpaceTogglesLikeAClick)
{
    WidgetTest::Key(&b, Qt::Key_Space, " ");
    EXPECT_TRUE(b.isChecked());
}

} // namespace
