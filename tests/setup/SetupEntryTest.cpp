// Entry and range checking through the real windows: typed texts, clicks, Enter, pairs,
// the feedback list and the PWM bars.
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"
#include "widgets/TrackBar.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

namespace {

// Sets one row's check state directly, as a tick in the list would; the tests then read what the
// window made of the change.
void Tick(QListWidget* list, int item, bool checked)
{
    list->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Builds a brushless window (TfrmSetup) and clears the boxes its first refresh showed, so each
// test sees only the messages its own entries raise.
class EntryTest : public SetupWindowTest {
protected:
    // A brushless window after its first refresh from the profile written beforehand.
    TfrmSetup& Window(const std::string& profile = "")
    {
        // An empty profile writes nothing, so the window reads whatever file already lies at the
        // profile path.
        if (!profile.empty())
            WriteFile(Host.ProfilePath, profile);
        // Assigning a new window destroys the one an earlier call built, and a reference returned
        // by that call then dangles; call this once per test.
        m_Window = std::make_unique<TfrmSetup>(Host, Host);
        m_Window->RefreshFromProfile();
        Messages.clear();
        return *m_Window;
    }

private:
    std::unique_ptr<TfrmSetup> m_Window;
};

// A motor voltage type of 0 labels the window "AC" and any other value "DC"; a null message means
// the entry must be accepted.
struct VoltageCase {
    int motorVoltageType;
    const char* text;
    const char* message; // nullptr: accepted
};

class MotorVoltageBound : public EntryTest, public ::testing::WithParamInterface<VoltageCase> {};

// The voltage limit stays at 400 in every case, so the bound seen here comes only from the type.
// AC accepts 282 and refuses 283; DC accepts 400 and refuses both 401 and 99, below its floor of
// 100.
TEST_P(MotorVoltageBound, FollowsTheVoltageLimitAndTheMotorVoltageType)
{
    const VoltageCase& c = GetParam();
    TfrmSetup& w = Window("[Data Labels]\nMotor Voltage Type=" + std::to_string(c.motorVoltageType) + "\n");
    EXPECT_EQ(w.LabelVoltageType->text(), c.motorVoltageType ? "DC" : "AC");
    ASSERT_EQ(w.VoltageLimitEdit->text(), "400");
    Enter(w.MotorVoltageEdit, QString::fromLatin1(c.text));
    if (c.message) {
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].caption, "Data Error");
        EXPECT_EQ(Messages[0].text.toStdString(), c.message);
        // A refused entry leaves a range error pending and keeps 200 in Values, while the box
        // still shows the refused text.
        EXPECT_TRUE(w.RangeErrorPending());
        EXPECT_EQ(w.Values().MotorVoltage, 200) << "the value keeps the last accepted entry";
        EXPECT_EQ(w.MotorVoltageEdit->text(), QString::fromLatin1(c.text)) << "the typed text stays";
    } else {
        EXPECT_TRUE(Messages.empty());
        EXPECT_FALSE(w.RangeErrorPending());
        EXPECT_EQ(w.Values().MotorVoltage, std::stoi(c.text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    AcAndDc, MotorVoltageBound,
    ::testing::Values(VoltageCase{0, "282", nullptr},
                      VoltageCase{0, "283", "Motor Voltage: Please Enter Data between 100 and 282"},
                      VoltageCase{1, "400", nullptr},
                      VoltageCase{1, "401", "Motor Voltage: Please Enter Data between 100 and 400"},
                      VoltageCase{1, "99", "Motor Voltage: Please Enter Data between 100 and 400"}));

// Bounds are inclusive. The Data Ranges line lowers the current minimum to 0.2, and 6.3 is
// accepted as the maximum. Clicking the current-limit box then checks it against that maximum and
// shows nothing.
TEST_F(EntryTest, CurrentsEqualToTheirBoundsAreAccepted)
{
    TfrmSetup& w = Window("[Data Ranges]\nMotor Rated Current Min_F=0.2\n");
    Enter(w.MotorCurrentEdit, "0.2");
    Enter(w.MotorCurrentEdit, "6.3");
    emit w.CurrentLimitEdit->clicked();
    EXPECT_TRUE(Messages.empty()) << Messages[0].text.toStdString();
    EXPECT_FLOAT_EQ(w.Values().MotorCurrent, 6.3f);
    EXPECT_FLOAT_EQ(w.Values().CurrentLimit, 6.3f);
}

// Entering 1333 carries the limit to 1999 (1333 times 1.5 is 1999.5, cut to a whole number), and
// 1999 then caps the limit box, so 2000 is refused.
TEST_F(EntryTest, MotorSpeedCarriesTheSpeedLimitOnlyWhenItChanges)
{
    TfrmSetup& w = Window();
    Enter(w.MotorSpeedEdit, "1333");
    EXPECT_EQ(w.SpeedLimitEdit->text(), "1999");
    EXPECT_EQ(w.SpeedLimit(), 1999);
    EXPECT_EQ(Host.SpeedMeterMax, 2000);

    Enter(w.SpeedLimitEdit, "2000");
    ASSERT_EQ(MessageTexts(), std::vector<std::string>{"Speed Limit: Please Enter Data between 100 and 1999"});
    EXPECT_EQ(w.SpeedLimit(), 1999);

    // The limit is lowered to 1500 first, so re-entering 1333 shows that an unchanged speed does
    // not carry the limit again.
    Enter(w.SpeedLimitEdit, "1500");
    Enter(w.MotorSpeedEdit, "1333");
    EXPECT_EQ(w.SpeedLimit(), 1500) << "the same motor speed again leaves the lowered limit alone";
    EXPECT_EQ(w.SpeedLimitEdit->text(), "1500");
}

// Emptying a box shows 0 rather than an empty text.
TEST_F(EntryTest, EmptiedBoxShowsZero)
{
    TfrmSetup& w = Window();
    w.MotorVoltageEdit->setText(QString());
    EXPECT_EQ(w.MotorVoltageEdit->text(), "0");
}

// A click into a box whose value lies in range shows no message but still marks the setup changed.
TEST_F(EntryTest, ClickIntoABoxInRangeMarksTheSetupChanged)
{
    TfrmSetup& w = Window();
    ASSERT_FALSE(w.ControlsChanged());
    emit w.SpeedLoopKPEdit->clicked();
    EXPECT_TRUE(Messages.empty());
    EXPECT_TRUE(w.ControlsChanged());
}

// Text that is not a number raises a Conversion Error instead of a range error. It leaves the
// changed flag clear and the value at 200.
TEST_F(EntryTest, TextThatIsNotANumberIsReportedAndChangesNothing)
{
    TfrmSetup& w = Window();
    w.MotorVoltageEdit->setText("2x0");
    emit w.MotorVoltageEdit->exited();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].caption, "Conversion Error");
    EXPECT_FALSE(w.ControlsChanged());
    EXPECT_FALSE(w.RangeErrorPending());
    EXPECT_EQ(w.Values().MotorVoltage, 200);
}

// The main window's copy takes each accepted entry (500) and keeps it when a later entry (5000) is
// refused.
TEST_F(EntryTest, OutOfRangeEncoderPprKeepsTheMainWindowsCopy)
{
    TfrmSetup& w = Window();
    Enter(w.EncoderPPREdit, "500");
    EXPECT_EQ(Host.EncoderPPR, 500);
    Enter(w.EncoderPPREdit, "5000");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Encoder PPR: Please Enter Data between 0 and 999"});
    EXPECT_EQ(Host.EncoderPPR, 500);
}

// Selecting type index 1 checks the value already entered against that type's range of 100 to 350.
// The stored 90 is reported but kept, and the setup is marked changed.
TEST_F(EntryTest, InputVoltageIsCheckedAgainstTheSelectedType)
{
    TfrmSetup& w = Window();
    Enter(w.InputVoltageEdit, "90");
    EXPECT_TRUE(Messages.empty());
    w.InputVoltageTypeComboBox->setCurrentIndex(1);
    emit w.InputVoltageTypeComboBox->activated(1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Input Voltage: Please Enter Data between 100 and 350"});
    EXPECT_TRUE(w.ControlsChanged());
    EXPECT_EQ(w.Values().InputVoltage, 90);

    Messages.clear();
    // Index -1 selects no type, so even 5 passes.
    w.InputVoltageTypeComboBox->setCurrentIndex(-1);
    Enter(w.InputVoltageEdit, "5");
    EXPECT_TRUE(Messages.empty()) << "with no type selected there is no range to check";
}

// Toggling the checked LED of a pair is undone, so it stays checked. Toggling the other LED swaps
// the pair. The velocity-mode pair also writes 2 or 4 to the values and to the main window.
TEST_F(EntryTest, LedPairsKeepExactlyOneChecked)
{
    TfrmSetup& w = Window();
    ASSERT_TRUE(w.HallSensor120Phase->isChecked());
    w.HallSensor120Phase->toggle();
    EXPECT_TRUE(w.HallSensor120Phase->isChecked()) << "clicking the checked LED leaves it checked";
    EXPECT_FALSE(w.HallSensor60Phase->isChecked());
    EXPECT_TRUE(w.ControlsChanged());

    w.HallSensor60Phase->toggle();
    EXPECT_TRUE(w.HallSensor60Phase->isChecked());
    EXPECT_FALSE(w.HallSensor120Phase->isChecked());

    w.VelocityModeX2->toggle();
    EXPECT_EQ(w.Values().VelocityMode, 2);
    EXPECT_EQ(Host.VelocityMode, 2);
    w.VelocityModeX4->toggle();
    EXPECT_EQ(Host.VelocityMode, 4);
}

// Row 0 is None, row 1 the optical encoder and row 2 the Hall sensor. Ticking a device clears None
// and enables that device's boxes. Ticking None clears every device and disables their boxes
// again.
TEST_F(EntryTest, FeedbackListKeepsNoneAndTheDevicesApart)
{
    TfrmSetup& w = Window();
    QListWidget* list = w.FeedBackTypeCheckListBox;
    ASSERT_TRUE(w.FeedbackNoneChecked());
    EXPECT_FALSE(w.EncoderPPREdit->isEnabled());
    EXPECT_FALSE(w.MFMFilterComboBox->isEnabled());

    Tick(list, 1, true);
    EXPECT_FALSE(w.FeedbackChecks().None);
    EXPECT_TRUE(w.EncoderPPREdit->isEnabled());
    EXPECT_TRUE(w.GroupBoxX2X4->isEnabled());
    EXPECT_TRUE(w.MFMFilterComboBox->isEnabled());
    EXPECT_EQ(Host.RpmFormulaType, 2);

    Tick(list, 0, true);
    const TFeedbackChecks onlyNone = w.FeedbackChecks();
    EXPECT_TRUE(onlyNone.None && !onlyNone.OpticalEncoder && !onlyNone.HallSensor);
    EXPECT_FALSE(w.EncoderPPREdit->isEnabled());
    EXPECT_FALSE(w.GroupBoxX2X4->isEnabled());
    EXPECT_FALSE(w.MFMFilterComboBox->isEnabled());

    // With both devices ticked, both groups are enabled but the RPM formula type stays 2, the
    // encoder's.
    Tick(list, 2, true);
    Tick(list, 1, true);
    EXPECT_EQ(Host.RpmFormulaType, 2) << "the encoder wins over the Hall sensor";
    EXPECT_TRUE(w.GroupBoxHS->isEnabled());
    EXPECT_TRUE(w.GroupBoxX2X4->isEnabled());
    EXPECT_FALSE(w.ControlsChanged()) << "the list does not mark the setup changed";
}

TEST_F(EntryTest, MotorPolesGoToTheMainWindow)
{
    TfrmSetup& w = Window();
    // The test sets the index and then emits activated by hand, so the handler runs just as it
    // would after a user pick. Index 3 gives 8 poles in both copies.
    w.MotorPolesComboBox->setCurrentIndex(3);
    emit w.MotorPolesComboBox->activated(3);
    EXPECT_EQ(w.Values().MotorPoles, 8);
    EXPECT_EQ(Host.MotorPoles, 8);
    EXPECT_TRUE(w.ControlsChanged());
}

// The test needs real keyboard focus, so it shows and activates the window, and skips where the
// platform grants no focus.
TEST_F(EntryTest, ClickOnAnEmptyPartOfTheWindowEndsTheEntry)
{
    TfrmSetup& w = Window();
    w.show();
    QApplication::processEvents();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    if (!w.isActiveWindow())
        GTEST_SKIP() << "this platform gives the window no focus";
    Messages.clear();
    w.MotorSpeedEdit->setFocus();
    w.MotorSpeedEdit->setText("50");
    // The press lands at local point (2,2) of the right panel, and its global point is mapped from
    // the same spot.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w.RightHalfPanel->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.RightHalfPanel, &press);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Motor Speed: Please Enter Data between 100 and 8000"});
    EXPECT_EQ(QApplication::focusWidget(), w.MotorSpeedEdit) << "the focus goes back to the refused box";
    w.hide();
}

// The fixture sets Host.Brush before the brush window is constructed and writes no profile.
class BrushEntryTest : public SetupWindowTest {
protected:
    TfrmSetup1& Window()
    {
        Host.Brush = true;
        m_Window = std::make_unique<TfrmSetup1>(Host, Host);
        m_Window->RefreshFromProfile();
        Messages.clear();
        return *m_Window;
    }

private:
    std::unique_ptr<TfrmSetup1> m_Window;
};

TEST_F(BrushEntryTest, StepsPerRevolutionHasItsOwnRange)
{
    TfrmSetup1& w = Window();
    Enter(w.StepsRevEdit, "351");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Steps / Revolution: Please Enter Data between 0 and 350"});
    Messages.clear();
    // The voltage text is set without Enter, so only the steps box is checked, and the stored
    // voltage stays 200.
    w.MotorVoltageEdit->setText("999");
    Enter(w.StepsRevEdit, "200");
    EXPECT_TRUE(Messages.empty()) << "the motor voltage is not checked from the steps box";
    EXPECT_EQ(w.Values().MotorVoltage, 200);
}

TEST_F(BrushEntryTest, PwmBoxMovesItsBarWithinTheBarsRange)
{
    TfrmSetup1& w = Window();
    // The duty-cycle and frequency bars are read as the boxes' companions. The frequency bar
    // starts at 20.
    ASSERT_EQ(w.PWMFreqBar->value(), 20);
    // The bar stops at 31 when 45 is entered, and its move writes 31 back into the box.
    Enter(w.PWMFreqEdit, "45");
    EXPECT_EQ(w.PWMFreqBar->value(), 31);
    EXPECT_EQ(w.PWMFreqEdit->text(), "31");
    EXPECT_TRUE(w.ControlsChanged());

    // With the bar already at 31, entering 45 again does not move it, so the typed 45 stays.
    Enter(w.PWMFreqEdit, "45");
    EXPECT_EQ(w.PWMFreqEdit->text(), "45") << "the bar did not move, so nothing writes back";

    // An emptied PWM box shows its bar's position, 50, instead of 0. Moving the bar to 35 rewrites
    // the text.
    w.PWMDutyCycleEdit->setText(QString());
    EXPECT_EQ(w.PWMDutyCycleEdit->text(), "50") << "an emptied box shows its bar's position";
    w.PWMDutyCycleBar->setValue(35);
    EXPECT_EQ(w.PWMDutyCycleEdit->text(), "35");
}

} // namespace
