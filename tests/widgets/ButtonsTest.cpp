/*
 * Checks the clickable widgets' signals through synthetic mouse and enter events. The power button
 * flips its active state before emitting clicked, and setActive changes the state and signals
 * activeChanged without a click. A disabled button ignores clicks but still reports pointer entry.
 * The up/down control emits a separate signal for each arrow.
 */
#include "widgets/HyperButton.h"
#include "widgets/PowerButton.h"
#include "widgets/UpDown.h"

#include "WidgetTestSupport.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <gtest/gtest.h>

namespace {

TEST(PowerButton, ClickTogglesActiveBeforeTheClickSignal)
{
    TPowerButton button("Setup", QIcon());
    // The button is sized so a click at its position lands on it.
    button.resize(89, 49);
    QList<bool> seenInClick;
    QObject::connect(&button, &TPowerButton::clicked, [&] { seenInClick.append(button.isActive()); });
    WidgetTest::Click(&button);
    WidgetTest::Click(&button);
    // Each click handler already sees the new state: true after the first click and false after
    // the second.
    EXPECT_EQ(seenInClick, (QList<bool>{true, false}));
}

TEST(PowerButton, SetActiveChangesStateWithoutAClick)
{
    TPowerButton button("Setup", QIcon());
    int clicks = 0;
    QList<bool> changes;
    QObject::connect(&button, &TPowerButton::clicked, [&] { ++clicks; });
    QObject::connect(&button, &TPowerButton::activeChanged, [&](bool active) { changes.append(active); });
    button.setActive(true);
    // Setting the same state again emits no activeChanged, and setActive never emits clicked.
    button.setActive(true);
    button.setActive(false);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST(PowerButton, DisabledButtonIgnoresClicks)
{
    TPowerButton button("History", QIcon());
    button.resize(89, 49);
    button.setEnabled(false);
    WidgetTest::Click(&button);
    EXPECT_FALSE(button.isActive());
}

TEST(HyperButton, SignalsPointerEntryAlsoWhenDisabled)
{
    THyperButton button("Run", QIcon());
    button.setEnabled(false);
    int entries = 0;
    QObject::connect(&button, &THyperButton::mouseEntered, [&] { ++entries; });
    // Local, scene and global positions are all the same point inside the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(entries, 1);
}

TEST(HyperButton, ClickSignalsOnlyWhenEnabled)
{
    THyperButton button("Stop", QIcon());
    button.resize(89, 49);
    int clicks = 0;
    QObject::connect(&button, &THyperButton::clicked, [&] { ++clicks; });
    WidgetTest::Click(&button);
    button.setEnabled(false);
    WidgetTest::Click(&button);
    EXPECT_EQ(clicks, 1);
}

TEST(UpDown, EachArrowSignalsItsOwnDirection)
{
    TUpDown arrows;
    arrows.resize(19, 33);
    arrows.show();
    QStringList seen;
    QObject::connect(&arrows, &TUpDown::upClicked, [&] { seen.append("up"); });
    QObject::connect(&arrows, &TUpDown::downClicked, [&] { seen.append("down"); });
    // Each arrow is reached through its own accessor and clicked directly.
    WidgetTest::Click(arrows.upButton());
    WidgetTest::Click(arrows.downButton());
    EXPECT_EQ(seen, (QStringList{"up", "down"}));
}

} // namespace
