// The operator's controls and the live display of the real main window.
#include "MainTestSupport.h"

#include "history/History.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/AngularMeter.h"
#include "widgets/BlinkLed.h"
#include "widgets/Glyphs.h"
#include "widgets/HyperButton.h"
#include "widgets/NeedleMeter.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"
#include "widgets/ScrollText.h"
#include "widgets/Thermometer.h"
#include "widgets/UpDown.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr bool kUp = true;
constexpr bool kDown = false;

// One click on an arrow of the up-down control.
void ClickArrow(TUpDown* upDown, bool up)
{
    const QList<QAbstractButton*> arrows = upDown->findChildren<QAbstractButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[up ? 0 : 1]->click();
}

class ControlsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        ASSERT_EQ(windows->frmSetup->SpeedLimit(), 7000);
    }
};

TEST_F(ControlsTest, SpeedCommitsHoldTheLimitAndZero)
{
    const struct {
        const char* name;
        QString typed;
        std::function<void(const TMainControls&)> action;
        QString shown;
        int setpoint;
    } cases[] = {
        {"RunAboveLimit", "9000", [](const TMainControls& c) { c.RunVrHyperButton->click(); }, "7000", 7000},
        {"NegativeIsZero", "-50", [](const TMainControls& c) { TabAway(c.SpeedEdit); }, "0", 0},
        {"EnterCommits", "1200", [](const TMainControls& c) { PressKey(c.SpeedEdit, Qt::Key_Return); }, "1200", 1200},
        {"LabelClickCommits", "1300", [](const TMainControls& c) { LeftClick(c.EnterSpeedLabel); }, "1300", 1300},
        {"UpAddsOne", "1499", [](const TMainControls& c) { ClickArrow(c.SpeedVrUpDown, kUp); }, "1500", 1500},
        {"UpAtTheLimitStays", "7000", [](const TMainControls& c) { ClickArrow(c.SpeedVrUpDown, kUp); }, "7000", 7000},
        {"DownAtZeroStays", "0", [](const TMainControls& c) { ClickArrow(c.SpeedVrUpDown, kDown); }, "0", 0},
    };
    View().SetStopModeCtrls(); // the Run button as a connected board in stop mode leaves it
    for (const auto& c : cases) {
        Main().Session.Data.RequestedAction = Action::Idle;
        Main().Controls().SpeedEdit->setText(c.typed);
        c.action(Main().Controls());
        EXPECT_EQ(Main().Controls().SpeedEdit->text(), c.shown) << c.name;
        EXPECT_EQ(Main().Session.Data.SpeedSetpoint, c.setpoint) << c.name;
        EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Run) << c.name;
    }
}

TEST_F(ControlsTest, ClicksAndOtherKeysWithoutChangeRequestNothing)
{
    Main().Controls().SpeedEdit->setText("1500");
    Main().OnCmdRun();
    Main().Session.Data.RequestedAction = Action::Idle;
    LeftClick(Main().Controls().SpeedEdit);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle) << "the box holds the set-point already";
    PressKey(Main().Controls().SpeedEdit, Qt::Key_5, "5");
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
    Main().Controls().SpeedEdit->setText("1600");
    LeftClick(Main().Controls().SpeedEdit);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Run);
}

TEST_F(ControlsTest, RightClickInTheSpeedBoxAsksForNothing)
{
    Main().Controls().SpeedEdit->setText("1600");
    const QPointF at(Main().Controls().SpeedEdit->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, Main().Controls().SpeedEdit->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Main().Controls().SpeedEdit, &press);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, PastedLettersNeverReachTheSpeedBox)
{
    QGuiApplication::clipboard()->setText("12ab3!");
    Main().Controls().SpeedEdit->setFocus();
    Main().Controls().SpeedEdit->selectAll();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(Main().Controls().SpeedEdit, &paste);
    EXPECT_EQ(Main().Controls().SpeedEdit->text(), "123");
}

TEST_F(ControlsTest, ClearedBoxShowsZeroAtOnce)
{
    Main().Controls().SpeedEdit->clear();
    EXPECT_EQ(Main().Controls().SpeedEdit->text(), "0");
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, DirectionAsksForTheOppositeOfWhatTheBoardReported)
{
    View().SetStopModeCtrls(); // the Direction button as a connected board in stop mode leaves it
    Main().Session.Shown.ForwardDirection = false;
    Main().Controls().ChangeDirVrHyperButton->click();
    EXPECT_EQ(Main().Session.RequestedDirection(), 1);
    EXPECT_EQ(Main().Session.Data.RequestedAction, Action::Direction);
    Main().Session.Shown.ForwardDirection = true;
    Main().Controls().ChangeDirVrHyperButton->click();
    EXPECT_EQ(Main().Session.RequestedDirection(), 0);
}

TEST_F(ControlsTest, RunAndStopModesSwitchTheButtons)
{
    View().SetRunModeCtrls();
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Session.Data.SetupEditable);
    View().SetStopModeCtrls();
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Session.Data.SetupEditable);
}

TEST_F(ControlsTest, SetupButtonOpensThenClosesTheSetupWindow)
{
    Main().Controls().SetupVrPowerButton->click();
    EXPECT_TRUE(Main().Controls().SetupVrPowerButton->isActive());
    EXPECT_TRUE(windows->frmSetup->isVisible());
    Main().Controls().SetupVrPowerButton->click();
    EXPECT_FALSE(Main().Controls().SetupVrPowerButton->isActive());
    EXPECT_FALSE(windows->frmSetup->isVisible());
}

TEST_F(ControlsTest, SetupWindowPromptsWhenOpenedButNotAsTheProgramEnds)
{
    auto mismatchPrompts = [this] {
        return std::count_if(messages.begin(), messages.end(), [](const Dialogs::MessageRequest& m) {
            return m.caption == "Setup parameter mismatch Error";
        });
    };
    View().ShowSetupForm(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 1) << "opened while disconnected, the window prompts";
    View().ShowSetupForm(false);

    messages.clear();
    View().ShowSetupForm(true); // its refresh waits for the event loop
    Main().close();
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 0);
    View().ShowSetupForm(true);
    EXPECT_FALSE(windows->frmSetup->isVisible()) << "no window opens while the program ends";
}

TEST_F(ControlsTest, CurrentMeterZonesDependOnTheLoadedProfileAlone)
{
    WriteSettings("[System]\nAuto Connect=0\n[Information Not Available]\nCurrent-R Green Zone_%=30\n"
                  "Current-R Yellow Zone_%=60\n");
    Main().Session.LoadBoardProfile();
    ASSERT_EQ(Main().Controls().CurrentMeters[0].Meter->percent1(), 30);
    ASSERT_EQ(Main().Controls().CurrentMeters[0].Meter->percent2(), 60);
    WriteSettings("[System]\nAuto Connect=0\n");
    Main().Session.LoadBoardProfile();
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->percent1(), 60) << "the default, not held against the old 60";
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->percent2(), 20);
}

TEST_F(ControlsTest, DisplayShowsSpeedCurrentsTemperatureAndDirection)
{
    Main().Session.Shown.SpeedValue = 0;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().SpeedVrAngularMeter->caption(), "RPM|00000");
    Main().Session.Shown.SpeedValue = 123456;
    Main().Session.Shown.CurrentRValue = 35;
    Main().Session.Shown.TemperatureValue = 61;
    Main().Session.Shown.ForwardDirection = false;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().SpeedVrAngularMeter->caption(), "RPM|123456");
    EXPECT_EQ(Main().Controls().SpeedVrAngularMeter->position(), 123456);
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->caption(), "3.5 Amps");
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->position(), 35);
    EXPECT_EQ(Main().Controls().MotorVrThermoMeter->value(), 61);
    EXPECT_EQ(Main().Controls().TempValueLabel->text(), "61");
    EXPECT_EQ(Main().Controls().DirectionLabel->text(), "Reverse");
    const QLabel* arrow = Main().Controls().DirVrBitmapImage;
    EXPECT_EQ(arrow->pixmap().toImage(),
              TGlyphs::icon("arrow-reverse").pixmap(QSize(36, 28), arrow->devicePixelRatioF()).toImage());
}

TEST_F(ControlsTest, MeterOfAPhaseThatIsOffKeepsItsCaptionAndNeedle)
{
    // A board description whose Y phase is not shown.
    Main().Session.DescribeBoard = [](uint8_t, uint8_t, const TBoardDescription& previous) {
        TBoardDescription board = previous;
        board.Phases[1].Show = false;
        return board;
    };
    Main().Session.LoadBoardProfile();
    ASSERT_FALSE(Main().Session.ShowCurrent()[1]);
    Main().Controls().CurrentMeters[1].Meter->setCaption("1.0 Amps");
    Main().Controls().CurrentMeters[1].Meter->setPosition(10);
    Main().Session.Shown.CurrentYValue = 77;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().CurrentMeters[1].Meter->caption(), "1.0 Amps");
    EXPECT_EQ(Main().Controls().CurrentMeters[1].Meter->position(), 10);
}

TEST_F(ControlsTest, FaultTextChangesOnlyWithTheFaultByte)
{
    View().SetRunModeCtrls();
    Main().Session.Shown.FaultBits = 0x05;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "  Undefined.  Undefined.");
    EXPECT_EQ(Main().Controls().FaultVrBlinkLed->ledPalette(), TLedPalette::BlinkingRed);
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled()) << "a fault puts the buttons in stop mode";

    Main().Controls().FaultVrScrollText->setText("unchanged");
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "unchanged") << "the same byte does not rebuild the text";

    Main().Session.Shown.FaultBits = 0x04;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "  Undefined.");
    Main().Session.Shown.FaultBits = 0;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "No Fault");
    EXPECT_EQ(Main().Controls().FaultVrScrollText->textColor(), QColor(0, 128, 0));
    EXPECT_EQ(Main().Controls().FaultVrBlinkLed->ledPalette(), TLedPalette::SteadyGreen);
}

} // namespace

namespace {

TEST_F(ControlsTest, HistoryButtonOpensAndClosesTheHistoryWindow)
{
    ASSERT_TRUE(Main().Controls().HistoryVrPowerButton->isEnabled());
    Main().Controls().HistoryVrPowerButton->click();
    EXPECT_TRUE(windows->frmHistory->isVisible());
    windows->frmHistory->close();
    EXPECT_FALSE(Main().Controls().HistoryVrPowerButton->isActive())
        << "the button follows the window closed by its title bar";
    Main().Controls().HistoryVrPowerButton->click();
    EXPECT_TRUE(windows->frmHistory->isVisible());
    Main().Controls().HistoryVrPowerButton->click();
    EXPECT_FALSE(windows->frmHistory->isVisible());
}

TEST_F(ControlsTest, PatternButtonOpensAndClosesThePatternWindow)
{
    Main().Controls().PatternVrPowerButton->click();
    EXPECT_TRUE(windows->frmRepeat->isVisible());
    windows->frmRepeat->close();
    EXPECT_FALSE(Main().Controls().PatternVrPowerButton->isActive());
}

} // namespace
