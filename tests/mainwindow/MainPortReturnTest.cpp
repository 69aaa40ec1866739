// A port that goes away during a connection and comes back under the same name, against the
// simulated board on real pseudo-terminals behind a stable symbolic link.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "mainwindow/ComSettingsDialog.h"
#include "mainwindow/Script.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/BlinkLed.h"
#include "widgets/CheckLed.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/ScrollText.h"

#include <QElapsedTimer>

#include <sstream>

#include <unistd.h>

namespace {

// The board process keeps a symbolic link at link pointing to its current pseudo-terminal, so the
// port's name survives a hang-up.
class PortReturnTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        // The link is removed after the base teardown, because a killed board leaves it behind.
        unlink(link.c_str());
    }

    // A board whose line is hung up after hangUpSeconds and returns returnSeconds later.
    void StartReturningBoard(int reconnectSeconds, const char* hangUpSeconds, const char* returnSeconds)
    {
        // The hang-up and return delays go to the board as command-line strings, and
        // reconnectSeconds goes into [Port Loss].
        board = std::make_unique<TBoardProcess>(
            std::vector<std::string>{"--link", link, "--hangup-after", hangUpSeconds, "--return-after", returnSeconds});
        // The board's first output line must be the link path, so the link exists before the
        // settings name it.
        ASSERT_EQ(board->FirstLine(), link);
        WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n[Port Loss]\nReconnect Seconds=%2\n")
                          .arg(QString::fromStdString(link))
                          .arg(reconnectSeconds));
    }

    // Ticks until the condition holds or the seconds have passed on the wall clock; every tick
    // is watched for a set-speed going out.
    bool TickFor(const std::function<bool()>& condition, int seconds)
    {
        // Time is measured on the wall clock, not in ticks. Each tick spent in the SetSpeed
        // sequencer state is counted, so a test can reset setSpeedTicks and later require zero.
        QElapsedTimer clock;
        clock.start();
        while (!condition() && clock.elapsed() < seconds * 1000) {
            Tick();
            if (Inside(Main().Session).Data.SequencerState == Action::SetSpeed)
                ++setSpeedTicks;
        }
        return condition();
    }

    // As short as the settings' 19 characters allow, like a udev rule's /dev/rotobench.
    const std::string link = "/tmp/rbp" + std::to_string(getpid());
    int setSpeedTicks = 0;
};

TEST_F(PortReturnTest, HungUpPortThatReturnsIsIdentifiedAgainAndPolledWithoutRestartingTheMotor)
{
    // Waits up to 60 s for the port; the line drops 2 s after start and returns 3 s later.
    StartReturningBoard(60, "2", "3");
    Start();
    ASSERT_TRUE(Connect());
    windows->frmSetup->DownloadButtonClick();
    ASSERT_TRUE(TickUntil([this] {
        return Inside(Main().Session).Data.SetupValid && Inside(Main().Session).Data.StatusText[2].empty();
    }));
    Main().Controls().SpeedEdit->setText("1000");
    Main().OnCmdRun();
    // The motor must be reported turning before the line drops, so the return is judged against a
    // running motor.
    ASSERT_TRUE(TickFor([this] { return Inside(Main().Session).Shown.SpeedValue > 0; }, 3));

    // Counters and boxes are cleared here so that only what happens from the loss onward is
    // judged.
    setSpeedTicks = 0;
    messages.clear();
    ASSERT_TRUE(TickFor([this] { return Main().Session.AwaitingPort(); }, 5));
    QElapsedTimer away;
    away.start();
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::BlinkingRed)
        << "blinking red: waiting for the port";
    EXPECT_EQ(Main().Controls().ConnectVrHyperButton->caption(), "Abort");
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(Main().Controls().ComSetVrHyperButton->isEnabled());
    EXPECT_TRUE(Main().Controls().StatusBarVrScrollText->text().contains(
        QString::fromStdString("Port lost: waiting for " + link + " to return")))
        << Main().Controls().StatusBarVrScrollText->text().toStdString();
    EXPECT_TRUE(messages.empty()) << "no box while waiting: "
                                  << (messages.empty() ? "" : messages[0].text.toStdString());

    ASSERT_TRUE(TickFor([this] { return Inside(Main().Session).Data.Connected; }, 10))
        << "identified again within 10 s";
    // The board returns 3 s after hanging up, so reconnecting in under 2 s of noticing the loss
    // would mean it connected to something else.
    EXPECT_GE(away.elapsed(), 2000) << "connected only once the new terminal was there";
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyGreen);
    EXPECT_TRUE(Inside(Main().Session).Data.SetupValid) << "the board still holds the downloaded setup";
    const uint32_t before = Inside(Main().Session).Link.Health().RequestsSent;
    // Five more requests sent show that polling resumed after identification.
    ASSERT_TRUE(TickFor([&] { return Inside(Main().Session).Link.Health().RequestsSent >= before + 5; }, 5))
        << "polls resume";
    EXPECT_EQ(Inside(Main().Session).Data.StatusRetryCount, 0);
    EXPECT_GT(Inside(Main().Session).Shown.SpeedValue, 0) << "the display shows what the board reports";
    // Zero SetSpeed ticks show the reconnection left the running motor's set-point alone.
    EXPECT_EQ(setSpeedTicks, 0) << "no set-speed is sent";
    EXPECT_TRUE(Main().Controls().StopVrHyperButton->isEnabled()) << "the motor runs: the operator has Stop";
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(messages.empty());
}

TEST_F(PortReturnTest, PortThatStaysAwayEndsTheConnectionOnceTheTimeIsUp)
{
    // Waits only 1 s for the port, which returns after 30 s, so the wait times out and the
    // connection ends.
    StartReturningBoard(1, "1", "30");
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(TickFor([this] { return Main().Session.AwaitingPort(); }, 5));
    ASSERT_TRUE(TickFor([this] { return !Main().Session.AwaitingPort(); }, 5));
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
    EXPECT_EQ(Main().Controls().ConnectVrHyperButton->caption(), "Connect");
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2], link + " did not return.");
    EXPECT_FALSE(Main().PortOpen());
}

// A script's connect while the port is awaited waits for its return; its disconnect ends the wait.
TEST_F(PortReturnTest, ScriptedConnectWaitsForThePortAndDisconnectEndsTheWait)
{
    // Hangs up after 1 s and returns 2 s later; the 60 s wait covers both passes of the loop.
    StartReturningBoard(60, "1", "2");
    Start();
    ASSERT_TRUE(Connect());
    // First pass: connect blocks while the port is awaited and ends connected. Killing the board
    // then starts another wait, and the disconnect pass must end that wait.
    for (const char* script : {"connect", "disconnect"}) {
        ASSERT_TRUE(TickFor([this] { return Main().Session.AwaitingPort(); }, 5)) << script;
        std::string error;
        std::ostringstream out;
        std::ostringstream err;
        TScriptRunner runner(*windows, ParseScript(script, error), out, err);
        runner.Start();
        ASSERT_TRUE(TickFor([&] { return runner.Finished(); }, 10)) << script;
        EXPECT_EQ(runner.ExitCode(), 0) << script << ": " << out.str() << err.str();
        if (std::string(script) == "connect") {
            EXPECT_TRUE(Inside(Main().Session).Data.Connected);
            // The same board goes away once more: it is killed, its link left behind.
            board->Terminate();
        } else {
            EXPECT_FALSE(Main().Session.AwaitingPort());
            EXPECT_EQ(Main().Controls().ConnectVrHyperButton->caption(), "Connect");
        }
    }
}

// The COM settings dialog's check box switches the waiting on (60 s) and off; a time of the
// file's own stays while the box stays checked.
TEST_F(MainWindowTest, ReconnectCheckBoxSetsTheSecondsAPortIsWaitedFor)
{
    // The file starts with its own 120 s, which the first pass keeps because the box stays
    // checked.
    WriteSettings("[System]\nAuto Connect=0\n[Port Loss]\nReconnect Seconds=120\n");
    Start();
    TfrmComSet& dialog = *windows->frmComSet;
    const struct {
        bool check;
        const char* stored;
        bool enabled;
    } steps[] = {{true, "Reconnect Seconds=120\n", true},
                 {false, "Reconnect Seconds=0\n", false},
                 {true, "Reconnect Seconds=60\n", true}};
    // The dialog should open showing the previous pass's choice, starting checked because 120 is
    // not zero.
    bool shownChecked = true;
    for (const auto& step : steps) {
        bool presetChecked = false;
        // The dialog is modal, so the box is read, set and confirmed from inside its loop.
        QTimer::singleShot(0, [&] {
            presetChecked = dialog.ReconnectChkLED->isChecked();
            dialog.ReconnectChkLED->setChecked(step.check);
            dialog.OKButtonClick();
        });
        Main().Controls().ComSetVrHyperButton->click();
        EXPECT_EQ(presetChecked, shownChecked) << step.stored;
        // Unchecking writes 0 and disables the wait; checking again writes 60, not the earlier
        // 120.
        EXPECT_TRUE(ReadFile("Rotobench.ini").contains(step.stored)) << ReadFile("Rotobench.ini").toStdString();
        EXPECT_EQ(Main().Session.PortReturn.Enabled(), step.enabled) << step.stored;
        shownChecked = step.check;
    }
}

} // namespace
