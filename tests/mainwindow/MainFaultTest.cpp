// Faults on the line and in the files, injected through the simulated board's options and
// hand-edited settings, with the real windows: nothing crashes, hangs or loses a setup.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/BlinkLed.h"

#include <chrono>

namespace {

// Written as the profile's downloaded checksum, so the session can take the factory setup as the
// one downloaded and the Run below goes ahead without a download first.
const QString kFactoryChecksumInProfile = "-1337"; // the simulated board's factory checksum, signed

// Accepts speed 0..4000, temperature 0..150, current up to 100 and no fault bit; a shown frame
// outside these counts as damaged telemetry reaching the display.
bool Plausible(const TTelemetryValues& shown)
{
    return shown.SpeedValue >= 0 && shown.SpeedValue <= 4000 && shown.TemperatureValue >= 0 &&
           shown.TemperatureValue <= 150 && shown.CurrentRValue <= 100 && shown.FaultBits == 0;
}

TEST_F(MainWindowTest, CorruptedBytesAreDroppedAndNeverShown)
{
    // The fixed seed makes the injected damage the same on every run.
    StartBoard({"--corrupt", "2", "--seed", "7"});
    WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
    Start();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.Connected; }, 3000))
        << "identify retries get through";
    Main().Controls().SpeedEdit->setText("1500");
    Main().OnCmdRun();
    // Combined with &&, one bad sample in the ten seconds fails the whole check.
    bool plausible = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        Tick();
        plausible = plausible && Plausible(Inside(Main().Session).Shown);
        if (!Inside(Main().Session).Data.Connected) // aborted by the retry rules: allowed, and it must say so
            break;
    }
    EXPECT_TRUE(plausible) << "a damaged frame reached the display";
    const TFrameDrops& drops = Inside(Main().Session).Link.Receiver().Drops();
    // A sum above zero proves damaged or wrong frames did arrive and were turned away, rather than
    // the corruption never taking effect.
    EXPECT_GT(drops.BadChecksum + drops.BadTrailer + drops.TimedOut + Inside(Main().Session).Link.Health().WrongAnswers,
              0u);
    // Losing the connection is allowed, but only with the status reporting it.
    if (!Inside(Main().Session).Data.Connected) {
        EXPECT_EQ(Inside(Main().Session).Data.StatusText[0], "Not Connected");
    }
}

TEST_F(MainWindowTest, DroppedAcknowledgesAreResent)
{
    StartBoard({"--drop-acks", "30", "--seed", "3"});
    Start();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.Connected; }, 3000));
    // Not asserted here; the EXPECT that follows reports the count either way.
    TickUntil([this] { return Inside(Main().Session).Link.Health().Resends > 0; }, 3000);
    EXPECT_GT(Inside(Main().Session).Link.Health().Resends, 0u)
        << "a data reply in place of the acknowledge is a wrong answer";
}

TEST_F(MainWindowTest, RepliesLaterThanTheTimeOutEndTheIdentify)
{
    StartBoard({"--delay-ms", "2500"});
    Start();
    // Either outcome ends the wait: a status text in slot 0 or a connection, and the checks then
    // require the first.
    ASSERT_TRUE(TickUntil(
        [this] { return !Inside(Main().Session).Data.StatusText[0].empty() || Inside(Main().Session).Data.Connected; },
        400));
    EXPECT_FALSE(Inside(Main().Session).Data.Connected);
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[0], "No Response");
}

TEST_F(MainWindowTest, BoardHangingUpDuringADownloadLeavesTheProfileIntact)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; });
    const QString profileBefore = ReadFile("13.ini");
    windows->frmSetup->DownloadButtonClick();
    board.reset(); // the line ends under the download
    ASSERT_TRUE(
        TickUntil([this] { return Inside(Main().Session).Data.StatusText[2].rfind("Download Error. ", 0) == 0; }, 400))
        << Inside(Main().Session).Data.StatusText[2];
    EXPECT_EQ(ReadFile("13.ini"), profileBefore);
    TickUntil([this] { return !Inside(Main().Session).Data.Connected; }, 1500);
    EXPECT_FALSE(Inside(Main().Session).Data.Connected) << "the failed polls that follow end the connection";
    EXPECT_EQ(Main().Controls().ComVrBlinkLed->ledPalette(), TLedPalette::SteadyRed);
}

TEST_F(MainWindowTest, HandEditedSettingsHaveDefinedMeanings)
{
    const std::string port = StartBoard();
    // Every value is malformed: the checks below expect "yes please" to mean off, a refresh rate
    // of -4 to become 1, a filter length of 0 to become 1, equal temperature limits to give the
    // minimum, and "zero" to hide the second current.
    WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=yes please\nMaximum Command Retries=99999999999999\n"
                          "[Control Type]\n0x13=Bench Board\n"
                          "[Bench Board]\nStatus Refresh Rate_X10mS=-4\nMoving Average Filter Length=0\n"
                          "Temperature Max Received Value=7\nTemperature Min Received Value=7\n"
                          "Display Current Y=zero\nSetup Form Type=abc\n")
                      .arg(QString::fromStdString(port)));
    // Control bytes and a checksum too large for 16 bits must not cost the profile its fault names
    // or its [Restore] section.
    WriteFile("13.ini", QString::fromLatin1("[Fault Type]\n0=Over Current\n\x01\x02\xff junk\n[Restore]\n"
                                            "Downloaded Value CheckSum=99999999\n"));
    Start();
    EXPECT_FALSE(Main().PortOpen()) << "\"yes please\" reads as 0: auto-connect off";
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Inside(Main().Session).Data.StatusRefreshRate, 1);
    EXPECT_EQ(Inside(Main().Session).Telemetry.HistoryLength, 1);
    EXPECT_FALSE(Main().Session.ShowCurrent()[1]);
    EXPECT_EQ(Main().Session.FaultNames()[0], "Over Current");
    Tick(50);
    EXPECT_EQ(Inside(Main().Session).Shown.TemperatureValue, Inside(Main().Session).Telemetry.TemperatureMinValue)
        << "equal received values give the minimum temperature, not a division by zero";
    EXPECT_TRUE(ReadFile("13.ini").contains("[Restore]")) << "the damaged profile keeps its sections";
}

TEST_F(MainWindowTest, SetupFormTypeChoosesTheWindowTheMainWindowOpens)
{
    // The board this helper connects selects the brush setup window, which must be the one shown
    // while the other stays hidden.
    ConnectBrushBoard();
    EXPECT_EQ(Main().ActiveSetupWindow(), windows->frmSetup1.get());
    EXPECT_TRUE(windows->frmSetup1->isVisible());
    EXPECT_FALSE(windows->frmSetup->isVisible());
}

} // namespace
