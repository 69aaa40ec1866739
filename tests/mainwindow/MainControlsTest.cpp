// The operator's controls and the live display of the real main window.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "history/History.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/AngularMeter.h"
#include "widgets/BlinkLed.h"
#include "widgets/DigitalClock.h"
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

#include <cmath>

namespace {

// Names for the arrow argument of ClickArrow, so each call reads which way it clicks.
constexpr bool kUp = true;
constexpr bool kDown = false;

// One click on an arrow of the up-down control.
void ClickArrow(TUpDown* upDown, bool up)
{
    // Expects exactly two buttons under the up-down control. The first one found is taken as the
    // up arrow and the second as the down arrow.
    const QList<QAbstractButton*> arrows = upDown->findChildren<QAbstractButton*>();
    ASSERT_EQ(arrows.size(), 2);
    arrows[up ? 0 : 1]->click();
}

// Fixture for the main window's controls with no port opened. Tests set the session's state
// directly through Inside() instead of talking to a board.
class ControlsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Auto Connect is off, so Start() opens no port and every session state here comes from
        // the test itself.
        WriteSettings("[System]\nAuto Connect=0\n");
        Start();
        // The speed cases below rely on a limit of 7000. Stopping here keeps a changed default
        // from turning them into confusing failures.
        ASSERT_EQ(windows->frmSetup->SpeedLimit(), 7000);
    }

    // The session as a connected board with the remembered setup leaves it, with the motor
    // running or stopped.
    void MotorRuns(bool runs)
    {
        // Sets the flags directly; no board is involved, so these stay as set until a test changes
        // them.
        Inside(Main().Session).Data.Connected = true;
        Inside(Main().Session).Data.SetupValid = true;
        Inside(Main().Session).Data.MotorMayBeRunning = runs;
    }

    // Nothing asked for and nothing under way: each case starts as the board left the last one,
    // its command ended as the sequencer ends it.
    void NothingAsked()
    {
        // Ends both commands with an empty result, as the sequencer does once a command finishes.
        // Pending set-speed and direction requests from the previous case are cleared, and the
        // requested action goes back to Idle.
        for (const Action command : {Action::SetSpeed, Action::Direction})
            Main().Session.CommandEnded(command, {});
        Inside(Main().Session).Data.RequestedAction = Action::Idle;
    }
};

TEST_F(ControlsTest, SpeedCommitsHoldTheLimitAndZero)
{
    // Each case types a value, commits it one way, and checks the text the box shows afterwards
    // and the set-point the session keeps.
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
    MotorRuns(true);           // every entry then changes the speed
    for (const auto& c : cases) {
        NothingAsked();
        Main().Controls().SpeedEdit->setText(c.typed);
        c.action(Main().Controls());
        EXPECT_EQ(Main().Controls().SpeedEdit->text(), c.shown) << c.name;
        EXPECT_EQ(Inside(Main().Session).Data.SpeedSetpoint, c.setpoint) << c.name;
        EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Run) << c.name;
    }
}

// A stopped motor starts only by Run, Enter in the box or a click on "Set Speed": leaving the
// box, a click into it and the arrows set the speed Run will use. A running motor takes each.
TEST_F(ControlsTest, OnlyAStartCommandStartsAStoppedMotor)
{
    // Each case starts from a set-point of 900 with 1400 typed. The arrows act on the typed 1400,
    // which gives 1401 and 1399.
    const struct {
        const char* name;
        std::function<void(const TMainControls&)> action;
        int setpoint; // with 1400 typed
        bool startsStoppedMotor;
    } cases[] = {
        {"Run", [](const TMainControls& c) { c.RunVrHyperButton->click(); }, 1400, true},
        {"Enter", [](const TMainControls& c) { PressKey(c.SpeedEdit, Qt::Key_Return); }, 1400, true},
        {"SetSpeedLabel", [](const TMainControls& c) { LeftClick(c.EnterSpeedLabel); }, 1400, true},
        {"TabAway", [](const TMainControls& c) { TabAway(c.SpeedEdit); }, 1400, false},
        {"ClickIntoChangedBox", [](const TMainControls& c) { LeftClick(c.SpeedEdit); }, 1400, false},
        {"UpArrow", [](const TMainControls& c) { ClickArrow(c.SpeedVrUpDown, kUp); }, 1401, false},
        {"DownArrow", [](const TMainControls& c) { ClickArrow(c.SpeedVrUpDown, kDown); }, 1399, false},
    };
    View().SetStopModeCtrls();
    for (const bool running : {false, true}) {
        MotorRuns(running);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (running ? ", motor running" : ", motor stopped"));
            NothingAsked();
            // The set-point is reset to 900 for every case, so each case's commit shows as a
            // change to 1400, 1401 or 1399.
            Inside(Main().Session).Data.SpeedSetpoint = 900;
            Main().Controls().SpeedEdit->setText("1400");
            c.action(Main().Controls());
            EXPECT_EQ(Inside(Main().Session).Data.SpeedSetpoint, c.setpoint) << "the speed Run will use";
            EXPECT_EQ(Main().Controls().SpeedEdit->text(), QString::number(c.setpoint));
            // A running motor is asked to Run whichever way the value was committed. A stopped
            // motor is asked only by the three start commands.
            EXPECT_EQ(Inside(Main().Session).Data.RequestedAction,
                      running || c.startsStoppedMotor ? Action::Run : Action::Idle);
        }
    }
}

TEST_F(ControlsTest, ClicksAndOtherKeysWithoutChangeRequestNothing)
{
    MotorRuns(true);
    Main().Controls().SpeedEdit->setText("1500");
    // OnCmdRun commits 1500, so the box and the set-point agree before the clicks below.
    Main().OnCmdRun();
    NothingAsked();
    LeftClick(Main().Controls().SpeedEdit);
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle) << "the box holds the set-point already";
    // A key press alone commits nothing. Only a click or another commit with a changed value does.
    PressKey(Main().Controls().SpeedEdit, Qt::Key_5, "5");
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle);
    Main().Controls().SpeedEdit->setText("1600");
    LeftClick(Main().Controls().SpeedEdit);
    // Now the box differs from the set-point and the motor runs, so a plain click into the box
    // commits 1600 and asks for Run.
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Run);
}

TEST_F(ControlsTest, RightClickInTheSpeedBoxAsksForNothing)
{
    Main().Controls().SpeedEdit->setText("1600");
    const QPointF at(Main().Controls().SpeedEdit->rect().center());
    // A right-button press on the box is sent directly. Even with 1600 typed, it must not commit
    // the value.
    QMouseEvent press(QEvent::MouseButtonPress, at, Main().Controls().SpeedEdit->mapToGlobal(at), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(Main().Controls().SpeedEdit, &press);
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, PastedLettersNeverReachTheSpeedBox)
{
    // The paste keeps only the digits, in their order: "12ab3!" becomes "123".
    QGuiApplication::clipboard()->setText("12ab3!");
    Main().Controls().SpeedEdit->setFocus();
    Main().Controls().SpeedEdit->selectAll();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(Main().Controls().SpeedEdit, &paste);
    EXPECT_EQ(Main().Controls().SpeedEdit->text(), "123");
}

TEST_F(ControlsTest, ClearedBoxShowsZeroAtOnce)
{
    // An emptied box is filled with 0 at once, without asking the session for anything.
    Main().Controls().SpeedEdit->clear();
    EXPECT_EQ(Main().Controls().SpeedEdit->text(), "0");
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle);
}

TEST_F(ControlsTest, DirectionAsksForTheOppositeOfWhatTheBoardReported)
{
    View().SetStopModeCtrls(); // the Direction button as a connected board in stop mode leaves it
    MotorRuns(false);
    // The direction the board reported decides the request. Reverse asks for 1 and forward asks
    // for 0, whatever was asked before.
    Inside(Main().Session).Shown.ForwardDirection = false;
    Main().Controls().ChangeDirVrHyperButton->click();
    EXPECT_EQ(Main().Session.RequestedDirection(), 1);
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Direction);
    NothingAsked();
    Inside(Main().Session).Shown.ForwardDirection = true;
    Main().Controls().ChangeDirVrHyperButton->click();
    EXPECT_EQ(Main().Session.RequestedDirection(), 0);
}

TEST_F(ControlsTest, RunAndStopModesSwitchTheButtons)
{
    View().SetRunModeCtrls();
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    View().SetStopModeCtrls();
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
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
    // Counts only the setup mismatch prompts among all the message requests recorded.
    auto mismatchPrompts = [this] {
        return std::count_if(messages.begin(), messages.end(), [](const Dialogs::MessageRequest& m) {
            return m.caption == "Setup parameter mismatch Error";
        });
    };
    View().ShowSetupForm(true);
    // The window's refresh, which raises the prompt, runs only once the event loop processes
    // events.
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 1) << "opened while disconnected, the window prompts";
    View().ShowSetupForm(false);

    messages.clear();
    // Opened and then closed at once, before the event loop runs its refresh. The deferred refresh
    // must then stay silent.
    View().ShowSetupForm(true); // its refresh waits for the event loop
    Main().close();
    QCoreApplication::processEvents();
    EXPECT_EQ(mismatchPrompts(), 0);
    View().ShowSetupForm(true);
    EXPECT_FALSE(windows->frmSetup->isVisible()) << "no window opens while the program ends";
}

TEST_F(ControlsTest, CurrentMeterZonesDependOnTheLoadedProfileAlone)
{
    // A profile holding Current-R zones of 30 and 60 for the board without a description.
    WriteSettings("[System]\nAuto Connect=0\n[Information Not Available]\nCurrent-R Green Zone_%=30\n"
                  "Current-R Yellow Zone_%=60\n");
    Main().Session.LoadBoardProfile();
    ASSERT_EQ(Main().Controls().CurrentMeters[0].Meter->percent1(), 30);
    ASSERT_EQ(Main().Controls().CurrentMeters[0].Meter->percent2(), 60);
    WriteSettings("[System]\nAuto Connect=0\n");
    Main().Session.LoadBoardProfile();
    // The second profile has no zones, so both fall back to the defaults of 60 and 20. Nothing is
    // kept from the first load.
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->percent1(), 60) << "the default, not held against the old 60";
    EXPECT_EQ(Main().Controls().CurrentMeters[0].Meter->percent2(), 20);
}

TEST_F(ControlsTest, DisplayShowsSpeedCurrentsTemperatureAndDirection)
{
    Inside(Main().Session).Data.Connected = true;
    Inside(Main().Session).Shown.SpeedValue = 0;
    View().ShowStatusDisplay();
    // A speed of 0 is shown zero-padded to five digits.
    EXPECT_EQ(Main().Controls().SpeedVrAngularMeter->caption(), "RPM|00000");
    // A speed over five digits is shown in full, not cut. A current of 35 is read in tenths and
    // shown as 3.5 Amps.
    Inside(Main().Session).Shown.SpeedValue = 123456;
    Inside(Main().Session).Shown.CurrentRValue = 35;
    Inside(Main().Session).Shown.TemperatureValue = 61;
    Inside(Main().Session).Shown.ForwardDirection = false;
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
    // Sets a caption and needle by hand. A hidden phase's meter must keep them even though a new
    // current value arrives.
    Main().Controls().CurrentMeters[1].Meter->setCaption("1.0 Amps");
    Main().Controls().CurrentMeters[1].Meter->setPosition(10);
    Inside(Main().Session).Shown.CurrentYValue = 77;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().CurrentMeters[1].Meter->caption(), "1.0 Amps");
    EXPECT_EQ(Main().Controls().CurrentMeters[1].Meter->position(), 10);
}

TEST_F(ControlsTest, FaultTextChangesOnlyWithTheFaultByte)
{
    Inside(Main().Session).Data.Connected = true;
    View().SetRunModeCtrls();
    // 0x05 sets bits 0 and 2. The default profile names no faults, so each set bit reads
    // "Undefined."
    Inside(Main().Session).Shown.FaultBits = 0x05;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "  Undefined.  Undefined.");
    EXPECT_EQ(Main().Controls().FaultVrBlinkLed->ledPalette(), TLedPalette::BlinkingRed);
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled()) << "a fault puts the buttons in stop mode";

    // A marker text shows whether the next display pass rebuilds the fault text. With the byte
    // unchanged, it must not.
    Main().Controls().FaultVrScrollText->setText("unchanged");
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "unchanged") << "the same byte does not rebuild the text";

    // 0x04 leaves only bit 2 set, so one "Undefined." remains.
    Inside(Main().Session).Shown.FaultBits = 0x04;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "  Undefined.");
    Inside(Main().Session).Shown.FaultBits = 0;
    View().ShowStatusDisplay();
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "No Fault");
    EXPECT_EQ(Main().Controls().FaultVrScrollText->textColor(), QColor(0, 128, 0));
    EXPECT_EQ(Main().Controls().FaultVrBlinkLed->ledPalette(), TLedPalette::SteadyGreen);
}

// Contrast of two colours as the readability guidelines measure it (1:1 to 21:1).
double Contrast(const QColor& a, const QColor& b)
{
    // Each sRGB channel is linearised, then weighted into a relative luminance from 0 to 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour sits on top, so the ratio is at least 1. Black against white gives (1 +
    // 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far apart the light and dark of what a widget draws lie: the standard deviation of grey.
double Brightness(QWidget* widget)
{
    // Grabs the widget's area from its top-level window, so whatever the window draws over the
    // widget is measured with it.
    const QImage image =
        widget->window()->grab(QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size())).toImage();
    double sum = 0, squares = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
        }
    const double count = image.width() * image.height();
    // Uses the variance as mean of squares minus squared mean. An image half black and half white
    // has mean 127.5 and a deviation of 127.5.
    return std::sqrt(squares / count - (sum / count) * (sum / count));
}

// Without a board the instruments are dimmed and their figures dashed; the values stay.
TEST_F(ControlsTest, InstrumentsReadTrueOnlyWhileABoardIsRead)
{
    const TMainControls& c = Main().Controls();
    Main().resize(Main().size());
    Inside(Main().Session).Shown.SpeedValue = 1450;
    Inside(Main().Session).Shown.CurrentRValue = 35;
    Inside(Main().Session).Shown.TemperatureValue = 61;
    View().ShowStatusDisplay();
    // Without a connection, every figure is drawn as dashes: the speed, the current, the
    // temperature, the direction and the fault text.
    EXPECT_EQ(c.SpeedVrAngularMeter->caption(), "RPM|-----");
    EXPECT_EQ(c.CurrentMeters[0].Meter->caption(), "-.- Amps");
    EXPECT_EQ(c.TempValueLabel->text(), "--");
    EXPECT_EQ(c.DirectionLabel->text(), "-------");
    EXPECT_EQ(c.FaultVrScrollText->text(), "-----") << "no \"No Fault\" without a board";
    EXPECT_EQ(Inside(Main().Session).Shown.SpeedValue, 1450) << "only what is drawn changes";
    // The thermometer's grey spread while disconnected is the baseline for the connected check
    // below.
    const double dimmed = Brightness(c.MotorVrThermoMeter);

    Inside(Main().Session).Data.Connected = true;
    // Both the connected look and a new display pass are needed before the true figures and full
    // contrast come back.
    View().ShowConnectedControls();
    View().ShowStatusDisplay();
    EXPECT_EQ(c.SpeedVrAngularMeter->caption(), "RPM|01450");
    EXPECT_EQ(c.CurrentMeters[0].Meter->caption(), "3.5 Amps");
    EXPECT_EQ(c.TempValueLabel->text(), "61");
    EXPECT_EQ(c.DirectionLabel->text(), "Forward");
    EXPECT_EQ(c.FaultVrScrollText->text(), "No Fault");
    // The connected thermometer must show at least 1.3 times the spread of light and dark it had
    // while dimmed.
    EXPECT_GT(Brightness(c.MotorVrThermoMeter), dimmed * 1.3) << "the thermometer is in full contrast while read";
}

TEST_F(ControlsTest, FaultBitsShowInTheTooltipAndEveryTextReadsAgainstItsPlate)
{
    const TMainControls& c = Main().Controls();
    Inside(Main().Session).Data.Connected = true;
    View().ShowStatusDisplay();
    EXPECT_EQ(c.FaultVrScrollText->textColor(), QColor(0, 128, 0));
    // 4.5:1 is the bar each text's colour must reach against its own background plate.
    EXPECT_GE(Contrast(c.FaultVrScrollText->textColor(), c.FaultVrScrollText->backgroundColor()), 4.5)
        << "\"No Fault\"";
    Inside(Main().Session).Shown.FaultBits = 0x05;
    View().ShowStatusDisplay();
    EXPECT_EQ(c.FaultVrScrollText->text(), "  Undefined.  Undefined.");
    // The tooltip lists each set bit on its own line, lowest first.
    EXPECT_EQ(c.FaultVrScrollText->toolTip(), "Bit 0: Undefined\nBit 2: Undefined");
    EXPECT_GE(Contrast(c.FaultVrScrollText->textColor(), c.FaultVrScrollText->backgroundColor()), 4.5) << "a fault";
    Inside(Main().Session).Shown.FaultBits = 0;
    View().ShowStatusDisplay();
    EXPECT_TRUE(c.FaultVrScrollText->toolTip().isEmpty());
}

} // namespace

namespace {

// The lime pixels a widget draws.
int LimePixels(QWidget* widget)
{
    // Grabs the widget alone and counts pixels that are strongly green with little red or blue.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.green() > 200 && c.red() < 90 && c.blue() < 90;
        }
    return count;
}

TEST_F(ControlsTest, SmallerPointsOfThePanel)
{
    const TMainControls& c = Main().Controls();
    for (const TCurrentMeterControls& meter : c.CurrentMeters) {
        // Each current meter needs its zero label, and that label must not overlap the mid-scale
        // label.
        ASSERT_NE(meter.ZeroScale, nullptr);
        EXPECT_EQ(meter.ZeroScale->text(), "0") << "the scale starts at a 0";
        EXPECT_FALSE(meter.ZeroScale->geometry().intersects(meter.MidScale->geometry()));
    }
    EXPECT_FALSE(c.StatusBarVrScrollText->geometry().intersects(c.StatVrClock->geometry()))
        << "the status bar's text never runs under the clock";

    c.SpeedEdit->setText("1500");
    // More than 20 lime pixels shows that the digits are drawn in lime. Disabled, the box must
    // draw none at all.
    EXPECT_GT(LimePixels(c.SpeedEdit), 20) << "lime digits while it takes entries";
    c.SpeedEdit->setEnabled(false);
    EXPECT_EQ(LimePixels(c.SpeedEdit), 0) << "a locked box looks locked";
    c.SpeedEdit->setEnabled(true);
}

TEST_F(ControlsTest, HistoryButtonOpensAndClosesTheHistoryWindow)
{
    ASSERT_TRUE(Main().Controls().HistoryVrPowerButton->isEnabled());
    Main().Controls().HistoryVrPowerButton->click();
    EXPECT_TRUE(windows->frmHistory->isVisible());
    windows->frmHistory->close();
    // Closing the window directly, not through its button, must still turn the button off.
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
    // As with History, closing the window directly turns its button off.
    EXPECT_FALSE(Main().Controls().PatternVrPowerButton->isActive());
}

} // namespace
