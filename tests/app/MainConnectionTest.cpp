// Connecting to the simulated board on a real pseudo-terminal, through the real windows.
#include "MainTestSupport.h"

#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"
#include "widgets/ScrollText.h"

#include <QLabel>

#include <pty.h>

namespace {

// The checksum the simulated board reports before its first download, as the profile holds it.
const QString kFactoryChecksumInProfile = "-1337"; // 0xFAC7 as a signed 16-bit number

TEST_F(MainWindowTest, ConnectIdentifiesTheBoardAndPollsItsStatus)
{
    // StartBoard returns the simulated board's port name, which the status text below must repeat.
    const std::string port = StartBoard();
    Start();
    // LED colour index 1 while identifying, 3 once connected, and 4 after disconnecting (see the
    // tests below).
    EXPECT_EQ(Main().ComVrBlinkLed->colorIndex(), 1) << "blinking green while the identify runs";
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Main().ComVrBlinkLed->colorIndex(), 3);
    EXPECT_EQ(Main().ConnectVrHyperButton->caption(), "Abort");
    EXPECT_FALSE(Main().ComSetVrHyperButton->isEnabled());
    EXPECT_EQ(Main().StatusBarVrScrollText->text().toStdString(),
              "  Connected to HX7720MCU0 on " + port + " at 9600bps.  Firmware Version: 1.0  ");
    // Connecting records the board's control-type entry in Rotobench.ini.
    EXPECT_TRUE(ReadFile("Rotobench.ini").contains("[Control Type]\n0x13=Information Not Available\n"));
    EXPECT_FALSE(Main().Data.SetupValid) << "a fresh profile does not know the board's setup";
    EXPECT_FALSE(Main().RunVrHyperButton->isEnabled());

    const uint32_t before = Main().Link.Health.RequestsSent;
    // 150 ticks with at least 7 requests leaves some slack around one poll per 15 ticks.
    Tick(15 * 10);
    EXPECT_GE(Main().Link.Health.RequestsSent - before, 7u) << "a poll about every 15 ticks";
    EXPECT_EQ(Main().Data.StatusRetryCount, 0);
}

TEST_F(MainWindowTest, ConnectWhileConnectedStopsThenDisconnects)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    TickUntil([this] { return Main().Data.SequencerState == Action::Idle; });
    // Clicking Connect while connected first requests a stop and flags a disconnect to follow it.
    // The disconnect only comes after the stop, hence the TickUntil.
    Main().ConnectVrHyperButtonClick();
    EXPECT_TRUE(Main().Data.AbortAfterStop);
    EXPECT_EQ(Main().Data.RequestedAction, Action::Stop);
    ASSERT_TRUE(TickUntil([this] { return !Main().Data.Connected; }));
    EXPECT_EQ(Main().ComVrBlinkLed->colorIndex(), 4);
    EXPECT_EQ(Main().ConnectVrHyperButton->caption(), "Connect");
    EXPECT_TRUE(Main().ComSetVrHyperButton->isEnabled());
    EXPECT_EQ(Main().StatusBarVrScrollText->text(), "  Not Connected    ");
    EXPECT_FALSE(Main().SerialPort.IsOpen());
}

TEST_F(MainWindowTest, SilentBoardEndsTheIdentifyWithNoResponse)
{
    StartBoard({"--silent"});
    Start();
    // The identify must still be running at tick 119 and must end within 10 more ticks.
    Tick(119);
    EXPECT_EQ(Main().Data.SequencerState, Action::Identify) << "still waiting on the 119th tick";
    ASSERT_TRUE(TickUntil([this] { return Main().Data.SequencerState == Action::Idle; }, 10));
    EXPECT_FALSE(Main().Data.Connected);
    EXPECT_EQ(Main().StatusBarVrScrollText->text(), "  No Response    ");
    EXPECT_EQ(Main().ComVrBlinkLed->colorIndex(), 4);
    EXPECT_FALSE(Main().SerialPort.IsOpen());
}

TEST_F(MainWindowTest, SixFailedPollsInARowAbortTheConnection)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    board->Pause();
    const uint32_t timeOutsBefore = Main().Link.Health.TimeOuts;
    // With the board paused, every poll times out, and exactly six time-outs in a row end the
    // connection within 6 × 140 ticks.
    ASSERT_TRUE(TickUntil([this] { return !Main().Data.Connected; }, 6 * 140));
    EXPECT_EQ(Main().Link.Health.TimeOuts - timeOutsBefore, 6u);
    EXPECT_EQ(Main().StatusBarVrScrollText->text(), "  Not Connected    ");
    // The board is resumed before the test ends.
    board->Resume();
}

TEST_F(MainWindowTest, RunDirectionAndStopDriveTheMotor)
{
    StartBoard();
    // Storing the board's factory checksum in 13.ini as the last downloaded value makes the setup
    // valid on connect, which enables Run.
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Main().Data.SetupValid);
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled());

    Main().SetSpeedEditText(std::string("1500"));
    Main().OnCmdRun();
    // The speed is accepted within 50 RPM of 1500.
    ASSERT_TRUE(TickUntil([this] { return Main().Shown.SpeedValue >= 1450; }, 1500));
    EXPECT_LE(Main().Shown.SpeedValue, 1550);
    EXPECT_FALSE(Main().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().StopVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Data.SetupEditable);

    Main().ChangeDirVrHyperButtonClick();
    // Right after the click the requested direction is 0. The shown speed first falls below 200,
    // then climbs back to the set speed in reverse.
    EXPECT_EQ(Main().RequestedDirection, 0);
    ASSERT_TRUE(TickUntil([this] { return Main().Shown.SpeedValue < 200; }, 3000)) << "through zero";
    ASSERT_TRUE(TickUntil([this] { return !Main().Shown.ForwardDirection && Main().Shown.SpeedValue >= 1450; }, 3000));
    EXPECT_EQ(Main().DirectionLabel->text(), "Reverse");

    Main().OnCmdStop();
    ASSERT_TRUE(TickUntil([this] { return Main().Shown.SpeedValue == 0 && Main().RunVrHyperButton->isEnabled(); },
                          3000));
    EXPECT_FALSE(Main().StopVrHyperButton->isEnabled());
}

TEST_F(MainWindowTest, FaultFromTheBoardShowsItsNameAndStopsRunMode)
{
    StartBoard({"--fault-at", "1:0x01"});
    // The profile gives fault 0 the name "Over Current", which is the text the fault line must
    // show.
    WriteFile("13.ini", "[Fault Type]\n0=Over Current\n[Restore]\nDownloaded Value CheckSum=" +
                            kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(Connect());
    Main().SetSpeedEditText(std::string("800"));
    Main().OnCmdRun();
    ASSERT_TRUE(TickUntil([this] { return Main().ShownFaultBits == 0x01; }, 1500));
    EXPECT_EQ(Main().FaultVrScrollText->text(), "  Over Current.");
    EXPECT_EQ(Main().FaultVrScrollText->textColor(), QColor(255, 0, 0));
    EXPECT_EQ(Main().FaultVrBlinkLed->colorIndex(), 2);
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().StopVrHyperButton->isEnabled());
}

TEST_F(MainWindowTest, DemoModeSimulatesTheBoardOnAnOpenPort)
{
    int master = -1, slave = -1;
    char name[64] = {};
    // A pseudo-terminal gives a real port name. The settings point the program at it, and -d makes
    // the program simulate the board itself.
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n").arg(name));
    Start({"rotobench", "-d"});
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Main().Data.StatusText[0], std::string("Connected to HX7720MCU0 on ") + name + " at 9600bps.");
    EXPECT_EQ(Main().Data.StatusText[1], "Firmware Version: 1.0");
    // Both ends of the pseudo-terminal are closed after the checks.
    close(slave);
    close(master);
}

} // namespace
