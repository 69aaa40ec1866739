// The operator's controls and the live display of the real main window.
#include "MainTestSupport.h"

#include "history/History.h"
#include "pattern/Pattern.h"
#include "setup/Unit1.h"
#include "widgets/AngularMeter.h"
#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"
#include "widgets/NeedleMeter.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"
#include "widgets/ScrollText.h"
#include "widgets/Thermometer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

// The fixture writes settings with automatic connection off before Start reads them, so every test
// begins with a main window that is not connected to any board.
class ControlsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        // The cases below clamp to 7000, so the limit is asserted here; a different limit fails in
        // the fixture instead of showing up as a wrong clamp in one case.
        ASSERT_EQ(windows->frmSetup->SpeedLimit(), 7000);
    }
};

// Each case types text, commits it one way, and checks the box text, the set-point and that Run is
// requested. For example, "9000" committed by Run is clamped to the 7000 limit, and "-50" on
// leaving the box becomes 0. The up and down arrows stay at the limit and at zero.
TEST_F(ControlsTest, SpeedCommitsHoldTheLimitAndZero)
{
    const struct {
        const char* name;
        QString typed;
        std::function<void(TfrmMain&)> action;
        QString shown;
        int setpoint;
    } cases[] = {
        {"RunAboveLimit", "9000", [](TfrmMain& m) { m.OnCmdRun(); }, "7000", 7000},
        {"NegativeIsZero", "-50", [](TfrmMain& m) { m.SpeedEditExit(); }, "0", 0},
        {"EnterCommits", "1200", [](TfrmMain& m) { m.SpeedEditKeyDown(Qt::Key_Return); }, "1200", 1200},
        {"LabelClickCommits", "1300", [](TfrmMain& m) { m.EnterSpeedLabelClick(); }, "1300", 1300},
        {"UpAddsOne", "1499", [](TfrmMain& m) { m.SpeedVrUpDownUpClick(); }, "1500", 1500},
        {"UpAtTheLimitStays", "7000", [](TfrmMain& m) { m.SpeedVrUpDownUpClick(); }, "7000", 7000},
        {"DownAtZeroStays", "0", [](TfrmMain& m) { m.SpeedVrUpDownDownClick(); }, "0", 0},
    };
    for (const auto& c : cases) {
        // The requested action is reset before each case, so a Run left over from the previous
        // case cannot pass the check for this one.
        Main().Session.Data.RequestedAction = Action::Idle;
        Main().SetSpeedEditText(c.typed);
        c.action(Main());
        EXPECT_EQ(Main().SpeedEdit->text(), c.shown) << c.name;
        EXPECT_EQ(Main().Session.Data.SpeedSetpoint, c.setpoint) << c.name;
        // Every commit path asks for Run, including the clamped cases and those left unchanged at
        // the limit or at zero.
        EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Run) << c.name;
    }
}

TEST_F(ControlsTest, ClicksAndOtherKeysWithoutChangeRequestNothing)
{
    Main().SetSpeedEditText(QString("1500"));
    // Run makes the set-point 1500, so the box and the set-point agree before the click below, and
    // the click has nothing new to commit.
    Main().OnCmdRun();
    Main().Session.Data.RequestedAction = Action::Idle;
    Main().SpeedEditClick();
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle) << "the box holds the set-point already";
    // A digit key without Enter only edits the text and requests nothing. Only after the text
    // differs from the set-point, as with 1600, does a click request Run.
    Main().SpeedEditKeyDown(Qt::Key_5);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
    Main().SetSpeedEditText(QString("1600"));
    Main().SpeedEditClick();
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Run);
}

TEST_F(ControlsTest, RightClickInTheSpeedBoxAsksForNothing)
{
    Main().SetSpeedEditText(QString("1600"));
    // The press is placed at the box's centre and its global position is mapped from it, so the
    // event lands inside the widget.
    const QPointF at(Main().SpeedEdit->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, Main().SpeedEdit->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Main().SpeedEdit, &press);
    // The text 1600 differs from the set-point, yet the right button commits nothing and the
    // action stays Idle.
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, PastedLettersNeverReachTheSpeedBox)
{
    QGuiApplication::clipboard()->setText("12ab3!");
    Main().SpeedEdit->setFocus();
    // Selecting everything first makes the paste replace the text instead of inserting into it.
    // Only the digits "123" of "12ab3!" may remain.
    Main().SpeedEdit->selectAll();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(Main().SpeedEdit, &paste);
    EXPECT_EQ(Main().SpeedEdit->text(), "123");
}

TEST_F(ControlsTest, ClearedBoxShowsZeroAtOnce)
{
    Main().SpeedEdit->clear();
    // Clearing shows "0" at once but commits nothing, so the action stays Idle.
    EXPECT_EQ(Main().SpeedEdit->text(), "0");
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, DirectionAsksForTheOppositeOfWhatTheBoardReported)
{
    // The request is the opposite of the direction the board reported: reported reverse (false)
    // asks for 1, and reported forward asks for 0. Each click also queues a Direction action.
    Main().Session.Shown.ForwardDirection = false;
    Main().ChangeDirVrHyperButtonClick();
    EXPECT_EQ(Main().Session.RequestedDirection, 1);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Direction);
    Main().Session.Shown.ForwardDirection = true;
    Main().ChangeDirVrHyperButtonClick();
    EXPECT_EQ(Main().Session.RequestedDirection, 0);
}

TEST_F(ControlsTest, RunAndStopModesSwitchTheButtons)
{
    // Run mode disables Run and locks the setup. Stop mode does the reverse. Direction stays
    // enabled in both modes.
    Main().SetRunModeCtrls();
    EXPECT_FALSE(Main().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().ChangeDirVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Session.Data.SetupEditable);
    Main().SetStopModeCtrls();
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().ChangeDirVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Session.Data.SetupEditable);
}

TEST_F(ControlsTest, SetupButtonOpensThenClosesTheSetupWindow)
{
    // The power button toggles. The first click shows the setup window and makes the button
    // active; the second click hides the window and clears the button.
    Main().SetupVrPowerButton->click();
    EXPECT_TRUE(Main().SetupVrPowerButton->isActive());
    EXPECT_TRUE(windows->frmSetup->isVisible());
    Main().SetupVrPowerButton->click();
    EXPECT_FALSE(Main().SetupVrPowerButton->isActive());
    EXPECT_FALSE(windows->frmSetup->isVisible());
}

TEST_F(ControlsTest, SetupWindowPromptsWhenOpenedButNotAsTheProgramEnds)
{
    // Counts the recorded boxes whose caption is the setup mismatch prompt.
    auto mismatchPrompts = [this] {
        return std::count_if(messages.begin(), messages.end(), [](const Dialogs::MessageRequest& m) {
            return m.caption == "Setup parameter mismatch Error";
        });
    };
    Main().ShowSetupForm(true);
    // The window's refresh is deferred to the event loop, so the prompt only appears once events
    // are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 1) << "opened while disconnected, the window prompts";
    Main().ShowSetupForm(false);

    // The recorded messages are cleared, so the count below covers only the second opening.
    messages.clear();
    Main().ShowSetupForm(true); // its refresh waits for the event loop
    // The main window closes before the deferred refresh runs. That refresh must then see the
    // program ending and raise no prompt.
    Main().close();
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 0);
    Main().ShowSetupForm(true);
    EXPECT_FALSE(windows->frmSetup->isVisible()) << "no window opens while the program ends";
}

TEST_F(ControlsTest, CurrentMeterZonesDependOnTheLoadedProfileAlone)
{
    // The first profile sets the zones to 30 and 60. The second profile omits both keys, so
    // reloading must give the defaults 60 and 20 and not keep the old values.
    WriteSettings("[System]\nAuto Connect=0\n[Information Not Available]\nCurrent-R Green Zone_%=30\n"
                  "Current-R Yellow Zone_%=60\n");
    Main().Session.LoadBoardProfile();
    ASSERT_EQ(Main().CurrentMeters[0].Meter->percent1(), 30);
    ASSERT_EQ(Main().CurrentMeters[0].Meter->percent2(), 60);
    WriteSettings("[System]\nAuto Connect=0\n");
    Main().Session.LoadBoardProfile();
    EXPECT_EQ(Main().CurrentMeters[0].Meter->percent1(), 60) << "the default, not held against the old 60";
    EXPECT_EQ(Main().CurrentMeters[0].Meter->percent2(), 20);
}

TEST_F(ControlsTest, DisplayShowsSpeedCurrentsTemperatureAndDirection)
{
    // A speed of zero is captioned with five zero digits. 123456 is wider than that and is shown
    // in full, and the needle takes the same value.
    Main().Session.Shown.SpeedValue = 0;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().SpeedVrAngularMeter->caption(), "RPM|00000");
    Main().Session.Shown.SpeedValue = 123456;
    Main().Session.Shown.CurrentRValue = 35;
    Main().Session.Shown.TemperatureValue = 61;
    Main().Session.Shown.ForwardDirection = false;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().SpeedVrAngularMeter->caption(), "RPM|123456");
    EXPECT_EQ(Main().SpeedVrAngularMeter->position(), 123456);
    // A current reading of 35 is captioned as "3.5 Amps", the raw value divided by ten, while the
    // needle position keeps the raw 35.
    EXPECT_EQ(Main().CurrentMeters[0].Meter->caption(), "3.5 Amps");
    EXPECT_EQ(Main().CurrentMeters[0].Meter->position(), 35);
    EXPECT_EQ(Main().MotorVrThermoMeter->value(), 61);
    EXPECT_EQ(Main().TempValueLabel->text(), "61");
    EXPECT_EQ(Main().DirectionLabel->text(), "Reverse");
    // A reverse direction shows "Reverse" and selects image index 0.
    EXPECT_EQ(Main().DirImageIndex, 0);
}

TEST_F(ControlsTest, MeterOfAPhaseThatIsOffKeepsItsCaptionAndNeedle)
{
    // With phase index 1 switched off, the new reading of 77 must leave the caption and needle
    // that were set by hand.
    Main().Session.ShowCurrent[1] = false;
    Main().CurrentMeters[1].Meter->setCaption("1.0 Amps");
    Main().CurrentMeters[1].Meter->setPosition(10);
    Main().Session.Shown.CurrentYValue = 77;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().CurrentMeters[1].Meter->caption(), "1.0 Amps");
    EXPECT_EQ(Main().CurrentMeters[1].Meter->position(), 10);
}

TEST_F(ControlsTest, FaultTextChangesOnlyWithTheFaultByte)
{
    Main().SetRunModeCtrls();
    // Fault byte 0x05 gives two "Undefined." entries and 0x04 gives one. Any nonzero byte blinks
    // the LED red and puts the buttons in stop mode, even right after SetRunModeCtrls.
    Main().Session.Shown.FaultBits = 0x05;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().FaultVrScrollText->text(), "  Undefined.  Undefined.");
    EXPECT_EQ(Main().FaultVrBlinkLed->ledPalette(), TLedPalette::BlinkingRed);
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled()) << "a fault puts the buttons in stop mode";

    // A marker text shows whether ShowStatusDisplay rebuilds the text. With the byte unchanged the
    // marker must survive, because the text is rebuilt only when the byte changes.
    Main().FaultVrScrollText->setText("unchanged");
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().FaultVrScrollText->text(), "unchanged") << "the same byte does not rebuild the text";

    Main().Session.Shown.FaultBits = 0x04;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().FaultVrScrollText->text(), "  Undefined.");
    // A zero byte shows "No Fault" in green with a steady green LED.
    Main().Session.Shown.FaultBits = 0;
    Main().ShowStatusDisplay();
    EXPECT_EQ(Main().FaultVrScrollText->text(), "No Fault");
    EXPECT_EQ(Main().FaultVrScrollText->textColor(), QColor(0, 128, 0));
    EXPECT_EQ(Main().FaultVrBlinkLed->ledPalette(), TLedPalette::SteadyGreen);
}

} // namespace

namespace {

TEST_F(ControlsTest, HistoryButtonOpensAndClosesTheHistoryWindow)
{
    // The button follows its window. Closing the history window by itself clears the button's
    // active state, so the next click opens the window again and the one after that closes it.
    ASSERT_TRUE(Main().HistoryVrPowerButton->isEnabled());
    Main().HistoryVrPowerButton->click();
    EXPECT_TRUE(windows->frmHistory->isVisible());
    windows->frmHistory->close();
    EXPECT_FALSE(Main().HistoryVrPowerButton->isActive()) << "the button follows the window closed by its title bar";
    Main().HistoryVrPowerButton->click();
    EXPECT_TRUE(windows->frmHistory->isVisible());
    Main().HistoryVrPowerButton->click();
    EXPECT_FALSE(windows->frmHistory->isVisible());
}

TEST_F(ControlsTest, PatternButtonOpensAndClosesThePatternWindow)
{
    // The pattern button works the same way: closing the repeat window directly deactivates the
    // button.
    Main().PatternVrPowerButton->click();
    EXPECT_TRUE(windows->frmRepeat->isVisible());
    windows->frmRepeat->close();
    EXPECT_FALSE(Main().PatternVrPowerButton->isActive());
}

} // namespace
