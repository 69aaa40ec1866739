// Connecting to the simulated board on a real pseudo-terminal, through the real windows.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "link/Frame.h"
#include "mainwindow/UnattendedRun.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"
#include "widgets/PowerButton.h"
#include "widgets/ScrollText.h"

#include <QLabel>

#include <fcntl.h>
#include <pty.h>
#include <sstream>

namespace {

// The checksum the simulated board reports before its first download, as the profile holds it.
const QString kFactoryChecksumInProfile = "-1337"; // 0xFAC7 as a signed 16-bit number

TEST_F(MainWindowTest, ConnectIdentifiesTheBoardAndPollsItsStatus)
{
    // Fixture helper that starts the simulated board and returns the pseudo-terminal name. Its
    // name reappears in the expected status bar text, so the text proves which port the session
    // opened.
    const std::string port = StartBoard();
    Start();
    // Checked before Connect() runs: Start() alone begins the identify, because the fixture's
    // default settings connect automatically.
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::BlinkingGreen)
        << "blinking green while the identify runs";
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyGreen);
    EXPECT_EQ(Main().Controls().ConnectVrHyperButton->caption(), "Abort");
    EXPECT_FALSE(Main().Controls().ComSetVrHyperButton->isEnabled());
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text().toStdString(),
              "  Connected to HX7720MCU0 on " + port + " at 9600bps.  Firmware Version: 1.0  ");
    // Identifying the board writes its control type into the shared profile. The text after the
    // equals sign is what gets stored when the board's description is not known.
    EXPECT_TRUE(ReadFile("Rotobench.ini").contains("[Control Type]\n0x13=Information Not Available\n"));
    // No per-board profile file is written here, so nothing holds a checksum to compare with the
    // board's. The setup stays invalid, and Run stays disabled as the next line checks.
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid) << "a fresh profile does not know the board's setup";
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());

    const uint32_t before = Inside(Main().Session).Link.Health().RequestsSent;
    // 150 ticks at one poll about every 15 ticks is 10 polls. At least 7 are required, which
    // leaves room for timing slack on a real pseudo-terminal.
    Tick(15 * 10);
    EXPECT_GE(Inside(Main().Session).Link.Health().RequestsSent - before, 7u) << "a poll about every 15 ticks";
    // Every poll in that window was answered, so no retry is left counting.
    EXPECT_EQ(Inside(Main().Session).Data.StatusRetryCount, 0);
}

TEST_F(MainWindowTest, ConnectWhileConnectedStopsThenDisconnects)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    // Waits for the sequencer to go idle after the identify, so the click lands on a settled
    // connection and is taken as a request to stop first.
    TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; });
    Main().Controls().ConnectVrHyperButton->click();
    // A click while connected does not drop the port at once. It asks for a Stop and marks the
    // abort to follow it, and the disconnect comes only once the stop ends.
    EXPECT_TRUE(Inside(Main().Session).Data.AbortAfterStop);
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Stop);
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }));
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
    EXPECT_EQ(Main().Controls().ConnectVrHyperButton->caption(), "Connect");
    EXPECT_TRUE(Main().Controls().ComSetVrHyperButton->isEnabled());
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text(), "  Not Connected    ");
    EXPECT_FALSE(Main().PortOpen());
}

TEST_F(MainWindowTest, SilentBoardEndsTheIdentifyWithNoResponse)
{
    StartBoard({"--silent"});
    Start();
    // The board never answers, so the identify must still be pending after 119 ticks and must give
    // up within the next 10.
    Tick(119);
    EXPECT_EQ(Inside(Main().Session).Data.SequencerState, Action::Identify) << "still waiting on the 119th tick";
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }, 10));
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text(), "  No Response    ");
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
    EXPECT_FALSE(Main().PortOpen());
}

TEST_F(MainWindowTest, SixFailedPollsInARowAbortTheConnection)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    // Paused, the board leaves every poll unanswered. Each poll then times out, and six in a row
    // end the connection.
    board->Pause();
    const uint32_t timeOutsBefore = Inside(Main().Session).Link.Health().TimeOuts;
    // 6 × 140 ticks gives each of the six polls room to time out. The next line checks that
    // exactly six timeouts were counted after the pause, no more.
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }, 6 * 140));
    EXPECT_EQ(Inside(Main().Session).Link.Health().TimeOuts - timeOutsBefore, 6u);
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text(), "  Not Connected    ");
    // The board is resumed before the test ends, after the expectations on the disconnect.
    board->Resume();
}

TEST_F(MainWindowTest, RunDirectionAndStopDriveTheMotor)
{
    StartBoard();
    // The per-board profile records the checksum the board reports, so the identify finds the
    // stored setup matching. SetupValid is then true and Run becomes available.
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Inside(Main().Session).Data.SetupValid);
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());

    Main().Controls().SpeedEdit->setText("1500");
    Main().OnCmdRun();
    // The set-point is 1500. The motor counts as there once it reads within 50 RPM, from 1450 up
    // to 1550 on the next line.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Shown.SpeedValue >= 1450; }, 1500));
    EXPECT_LE(Inside(Main().Session).Shown.SpeedValue, 1550);
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().StopVrHyperButton->isEnabled());
    // While the motor runs, the setup can't be edited.
    EXPECT_FALSE(Inside(Main().Session).Data.SetupEditable);

    Main().Controls().ChangeDirVrHyperButton->click();
    // The board last reported forward, so the click asks for the opposite direction, 0.
    EXPECT_EQ(Main().Session.RequestedDirection(), 0);
    // Reversing does not jump: the motor first slows below 200 RPM before it speeds up again the
    // other way.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Shown.SpeedValue < 200; }, 3000)) << "through zero";
    ASSERT_TRUE(TickUntil(
        [this] {
            return !Inside(Main().Session).Shown.ForwardDirection && Inside(Main().Session).Shown.SpeedValue >= 1450;
        },
        3000));
    EXPECT_EQ(Main().Controls().DirectionLabel->text(), "Reverse");

    Main().OnCmdStop();
    ASSERT_TRUE(TickUntil(
        [this] {
            return Inside(Main().Session).Shown.SpeedValue == 0 && Main().Controls().RunVrHyperButton->isEnabled();
        },
        3000));
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
}

TEST_F(MainWindowTest, FaultFromTheBoardShowsItsNameAndStopsRunMode)
{
    // The simulated board raises fault byte 0x01. That byte has bit 0 set, which the profile's
    // [Fault Type] entry 0 names below.
    StartBoard({"--fault-at", "1:0x01"});
    WriteFile("13.ini",
              "[Fault Type]\n0=Over Current\n[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(Connect());
    Main().Controls().SpeedEdit->setText("800");
    Main().OnCmdRun();
    ASSERT_TRUE(TickUntil(
        [this] { return Main().Controls().FaultVrBlinkLed->ledPalette() == TLedPalette::BlinkingRed; }, 1500));
    EXPECT_EQ(Main().Controls().FaultVrScrollText->text(), "  Over Current.");
    EXPECT_EQ(Main().Controls().FaultVrScrollText->textColor(), QColor(255, 0, 0));
    EXPECT_EQ(Main().Controls().FaultVrBlinkLed->ledPalette(), TLedPalette::BlinkingRed);
    // A fault drops the buttons into stop mode: Run is offered again and Stop is not.
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().StopVrHyperButton->isEnabled());
}

TEST_F(MainWindowTest, StopPressedWhileASetSpeedIsPendingReachesTheBoard)
{
    StartBoard({"--delay-ms", "40"}); // each answer comes late: the set-speed stays pending a while
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    Main().Controls().SpeedEdit->setText("1500");
    Main().OnCmdRun();
    // Waits until the set-speed is actually in flight. The board's 40 ms delay keeps it pending,
    // so Stop is pressed while the set-speed is unanswered.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::SetSpeed; }));
    Main().OnCmdStop();
    // The stop is queued behind the pending set-speed, not dropped. It becomes the sequencer's
    // state once the set-speed ends.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Stop; }, 300))
        << "the stop follows the set-speed";
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState != Action::Stop; }, 300));
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled()) << "stop mode";
    // The board acknowledged the stop, so the session no longer warns that the motor may be
    // turning.
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    // 1500 more ticks give the board time to run the motor down. The speed must end below 300,
    // even though the set-speed had started it.
    Tick(1500);
    EXPECT_LT(Inside(Main().Session).Shown.SpeedValue, 300) << "the board stopped the motor it had just started";
}

TEST_F(MainWindowTest, DisconnectWhoseStopGotNoAcknowledgeSaysTheMotorMayStillRun)
{
    StartBoard();
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    std::ostringstream telemetry;
    // The telemetry stream is attached before connecting, so it records the session's messages
    // from the whole run, including the unacknowledged stop.
    PrintTelemetry(Main(), telemetry);
    ASSERT_TRUE(Connect());
    Main().Controls().SpeedEdit->setText("800");
    Main().OnCmdRun();
    ASSERT_TRUE(TickUntil([this] { return Main().Controls().StopVrHyperButton->isEnabled(); }));
    // With the board paused while the motor runs, the stop that the Connect click sends first gets
    // no answer.
    board->Pause();
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }, 1500));
    board->Resume();
    // The status bar joins three texts: the disconnect, the warning that the motor may still turn,
    // and the stop's error.
    EXPECT_EQ(Main().Controls().StatusBarVrScrollText->text(),
              "  Not Connected  The motor may still be running.  Stop Error. No Response");
    EXPECT_NE(telemetry.str().find("no stop was acknowledged: The motor may still be running."), std::string::npos)
        << telemetry.str();
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed) << "the abort still went ahead";
}

TEST_F(MainWindowTest, IdentifyGivesUpOnADeviceThatAlwaysAnswersWrongly)
{
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The master side is made non-blocking, so the read inside the tick loop returns at once when
    // nothing has arrived and the loop keeps ticking.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // The retry limit is far beyond the 3000 ticks allowed below. The identify has to end on its
    // own, before the retry count could ever run out.
    WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\nMaximum Command Retries=2000000000\n").arg(name));
    Start();
    // Every request is answered with an acknowledge of another command.
    const uint8_t otherCommand = 0;
    // An acknowledge frame naming command 0, which is not the command the session sent, so every
    // answer it gets is wrong.
    const TEncodedFrame wrong = EncodeFrame(Protocol::Acknowledge, &otherCommand, 1);
    int answers = 0;
    const bool ended = TickUntil(
        [&] {
            uint8_t buffer[256];
            // Answers only after a request was read, and counts an answer only when the whole
            // frame was written.
            if (read(master, buffer, sizeof buffer) > 0 && write(master, wrong.Bytes, wrong.Size) == wrong.Size)
                ++answers;
            // The identify counts as ended only once it is neither running nor asked for again. A
            // resend queued as the requested action would otherwise look like an end.
            return Inside(Main().Session).Data.SequencerState != Action::Identify &&
                   Inside(Main().Session).Data.RequestedAction != Action::Identify;
        },
        3000);
    EXPECT_TRUE(ended) << "still resending after " << answers << " wrong answers";
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[0], "Invalid Response");
    close(slave);
    close(master);
}

TEST_F(MainWindowTest, OneSetupWindowAfterADisconnectInTheSecondConfiguration)
{
    ConnectBrushBoard();
    ASSERT_TRUE(windows->frmSetup1->isVisible());
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    // Marks the open setup window as changed, so closing it on disconnect must ask whether to
    // save. Clearing messages keeps only the prompts the disconnect raises.
    windows->frmSetup1->SetControlsChanged(true);
    messages.clear();

    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }));
    EXPECT_FALSE(windows->frmSetup1->isVisible()) << "the window that was open is closed";
    // After the disconnect, the window for the unidentified board opens in place of the brush
    // board's window, and the Setup button stays lit.
    EXPECT_TRUE(windows->frmSetup->isVisible()) << "and the one of the unidentified board opens";
    const bool asked = std::any_of(messages.begin(), messages.end(), [](const Dialogs::MessageRequest& m) {
        return m.text == "Controls Changed Save(Y/N)?";
    });
    EXPECT_TRUE(asked) << "closing the changed window asks to save";
    EXPECT_TRUE(Main().Controls().SetupVrPowerButton->isActive());

    // One Setup click closes whichever setup window is open, and both are then hidden.
    Main().Controls().SetupVrPowerButton->click();
    EXPECT_FALSE(windows->frmSetup->isVisible());
    EXPECT_FALSE(windows->frmSetup1->isVisible());
}

// Abort, connect again, then an ordinary Stop in the second configuration: the stop reaches
// the board and the new connection stays, with its one setup window.
TEST_F(MainWindowTest, StopAfterAnAbortAndAReconnectInTheSecondConfigurationKeepsTheConnection)
{
    ConnectBrushBoard();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    // The first click aborts the connection. The second click, below, connects again.
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.Connected; }));

    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; }));
    const uint32_t sent = Inside(Main().Session).Link.Health().RequestsSent;
    Main().OnCmdStop();
    // Waits until the stop request has been taken and cleared. The 30 extra ticks then show that
    // no late abort follows it.
    ASSERT_TRUE(TickUntil([this] { return !Inside(Main().Session).Data.StopRequested; }));
    Tick(30);
    EXPECT_TRUE(Inside(Main().Session).Data.Connected);
    EXPECT_GT(Inside(Main().Session).Link.Health().RequestsSent, sent);
    // The third status slot holds no error, so the stop ended without fault.
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2], "");
    // Exactly one of the two setup windows is visible. Zero or two would both fail this
    // comparison.
    EXPECT_TRUE(windows->frmSetup1->isVisible() != windows->frmSetup->isVisible()) << "one setup window";
}

TEST_F(MainWindowTest, DemoModeSimulatesTheBoardOnAnOpenPort)
{
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n").arg(name));
    // "-d" starts demo mode. The pseudo-terminal opens, but nothing on its master side answers,
    // yet Connect() still succeeds with the simulated board's identity.
    Start({"rotobench", "-d"});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[0],
              std::string("Connected to HX7720MCU0 on ") + name + " at 9600bps.");
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[1], "Firmware Version: 1.0");
    close(slave);
    close(master);
}

} // namespace
