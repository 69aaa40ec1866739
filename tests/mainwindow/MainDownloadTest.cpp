// Downloading the setup to the simulated board and having it remembered across connections.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "setup/BrushlessSetupWindow.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// Each helper drives the real windows and then ticks the session until its data reaches a state,
// returning TickUntil's result, so a callback that never comes shows up as false and the tests
// wrap the calls in ASSERT_TRUE.
class DownloadTest : public MainWindowTest {
protected:
    bool Disconnect()
    {
        // The Connect button toggles, so one click on a connected window asks for the line to
        // close.
        Main().Controls().ConnectVrHyperButton->click();
        return TickUntil([this] { return !Inside(Main().Session).Data.Connected; });
    }

    bool Download()
    {
        // Status slot 2 holds "Downloading Setup Parameters..." while the download runs and an
        // error text if it fails, so SetupValid together with an empty slot means it was sent,
        // accepted and left no message.
        windows->frmSetup->DownloadButtonClick();
        return TickUntil([this] {
            return Inside(Main().Session).Data.SetupValid && Inside(Main().Session).Data.StatusText[2].empty();
        });
    }

    // Ticks until the sequencer is idle with nothing asked of it; false if it never was.
    bool Settle()
    {
        return TickUntil([this] {
            return Inside(Main().Session).Data.SequencerState == Action::Idle &&
                   Inside(Main().Session).Data.RequestedAction == Action::Idle;
        });
    }

    // Boxes with this caption shown so far.
    int Shown(const QString& caption) const
    {
        // Every box with the caption is counted, so a test that expects 1 also fails when the same
        // box appears twice.
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [&](const Dialogs::MessageRequest& m) { return m.caption == caption; }));
    }

    // The simulated board is started with --state pointing here, so a board that is restarted on
    // the same path keeps whatever was downloaded to it before.
    QString statePath = folder.filePath("board.state");
};

TEST_F(DownloadTest, DownloadIsRememberedAndLetsTheMotorRunOnEveryLaterConnect)
{
    const std::string port = StartBoard({"--state", statePath.toStdString()});
    Start();
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid);
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());

    windows->frmSetup->DownloadButtonClick();
    // The click sets the request and the status text at once, before any tick has run.
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2], "Downloading Setup Parameters...");
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Download);
    ASSERT_TRUE(TickUntil([this] {
        return Inside(Main().Session).Data.SetupValid && Inside(Main().Session).Data.StatusText[2].empty();
    }));
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    // The checksum is compared and written as a signed 16-bit value, the form the profile line
    // checked next uses; the restarted board's checksum is compared after a cast back to uint16_t.
    const int16_t checksum = static_cast<int16_t>(Inside(Main().Session).Data.DownloadedChecksum);
    EXPECT_EQ(checksum, windows->frmSetup->SetupChecksum());
    EXPECT_TRUE(ReadFile("13.ini").contains(QString("Downloaded Value CheckSum=%1\n").arg(checksum)))
        << ReadFile("13.ini").toStdString();

    ASSERT_TRUE(Disconnect());
    // A second click on the now idle button starts a fresh connection, which Connect() then waits
    // for.
    Main().Controls().ConnectVrHyperButton->click();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Inside(Main().Session).Data.SetupValid) << "the board reports the checksum the profile remembers";
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());

    ASSERT_TRUE(Disconnect());
    board.reset(); // the board restarts with its state file, as after a power cycle
    const std::string newPort = StartBoard({"--state", statePath.toStdString()});
    // A fresh set of windows means the new session can only learn of the download from the profile
    // on disk and the restarted board's state file.
    windows.reset();
    Start();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Inside(Main().Session).Data.SetupValid);
    EXPECT_EQ(Inside(Main().Session).Link.BoardChecksum(), static_cast<uint16_t>(checksum));
}

// An edit in the setup window stays in the session's setup: the profile keeps the setup the
// board holds, and the speed entry is held to the smaller of the edited and downloaded limits.
TEST_F(DownloadTest, WindowEditNotDownloadedIsNeitherStoredNorSentFaster)
{
    // The profile remembers a speed limit of 2250, which the first download sends; the later
    // window edit raises the limit to 12000 without downloading it.
    WriteFile("13.ini", "[Restore]\nSystem Speed Limit=2250\n");
    StartBoard({"--state", statePath.toStdString()});
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Download());
    const QString downloaded = ReadFile("13.ini");
    TSetupWindowBase& setup = *windows->frmSetup;
    setup.MotorSpeedEdit->setText("8000");
    // Return commits the motor speed of 8000, which raises the speed limit field and the session's
    // setup to 12000, yet the profile stays byte for byte as the download left it.
    PressKey(setup.MotorSpeedEdit, Qt::Key_Return);
    EXPECT_EQ(setup.SpeedLimitEdit->text(), "12000");
    EXPECT_EQ(Main().Session.Setup().Text("System Speed Limit"), "12000");
    EXPECT_EQ(ReadFile("13.ini"), downloaded);

    Main().Controls().SpeedEdit->setText("9999");
    PressKey(Main().Controls().SpeedEdit, Qt::Key_Return);
    // The speed entry is clamped to the smaller limit: 9999 typed, 12000 edited, 2250 downloaded,
    // so 2250 is kept and shown.
    EXPECT_EQ(Main().Session.SpeedSetpoint(), 2250);
    EXPECT_EQ(Main().Controls().SpeedEdit->text(), "2250");
    ASSERT_TRUE(Settle());

    // Downloaded (with the motor stopped), the edit is the board's and the profile's.
    Main().Controls().StopVrHyperButton->click();
    // The second download waits until the stopped session allows the setup to be changed.
    ASSERT_TRUE(TickUntil([this] { return Main().Session.SetupEditable(); }));
    ASSERT_TRUE(Download());
    EXPECT_TRUE(ReadFile("13.ini").contains("\nMotor Speed=8000\n")) << ReadFile("13.ini").toStdString();
    EXPECT_TRUE(ReadFile("13.ini").contains("\nSystem Speed Limit=12000\n"));
    // Only once downloaded do the profile and the session's limit take the edited 12000.
    EXPECT_EQ(Main().Session.SpeedLimit(), 12000);
}

TEST_F(DownloadTest, SilentBoardFailsTheDownloadWithNoResponse)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    // Not asserted: this only gives the connect's own traffic a chance to finish before the board
    // goes quiet.
    TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Idle; });
    // With the board paused no reply comes, so the download has to end on its own within the 400
    // ticks allowed.
    board->Pause();
    windows->frmSetup->DownloadButtonClick();
    ASSERT_TRUE(TickUntil(
        [this] { return Inside(Main().Session).Data.StatusText[2] != "Downloading Setup Parameters..."; }, 400));
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2], "Download Error. No Response");
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid);
    EXPECT_TRUE(ReadFile("13.ini").contains("Downloaded Value CheckSum=0\n")) << "the profile keeps what it had";
    // Resume undoes the Pause, so the board is running again when the test ends.
    board->Resume();
}

TEST_F(DownloadTest, UnreadableStoredValueSendsNothingAndStoresNothing)
{
    StartBoard();
    // Index 99 cannot be converted, so the restore stops at this key and reports it once with a
    // Conversion Error box.
    WriteFile("13.ini", "[Restore]\nMotor Poles Selection Index=99\n");
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Shown("Conversion Error"), 1) << "the restore reports where it stopped";
    windows->frmSetup->DownloadButtonClick();
    // The refusal comes before anything is sent: no Download request is ever queued, and a
    // Download Error box names the key that was not read.
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle);
    ASSERT_EQ(Shown("Download Error"), 1);
    EXPECT_NE(messages.back().text.indexOf("\"Motor Poles Selection Index\" has not been read"), -1)
        << messages.back().text.toStdString();
    // These ticks give any late sequencer work a chance to show before the checks that nothing
    // became valid and the status slot stayed empty.
    Tick(50);
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid);
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2], "");
    EXPECT_TRUE(ReadFile("13.ini").contains("Downloaded Value CheckSum=0\n")) << "the profile keeps what it had";
    EXPECT_TRUE(ReadFile("13.ini").contains("Motor Poles Selection Index=99\n"));
}

TEST_F(DownloadTest, ProfileThatCannotBeReadAfterTheDownloadIsReportedOnce)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Settle());
    // The profile grows past what any read takes as INI text, though it can still be locked.
    {
        QFile profile(folder.filePath("13.ini"));
        ASSERT_TRUE(profile.open(QIODevice::Append));
        // 300 KiB of ';' takes the file past the 256 KiB that the expected status text quotes as
        // the limit for a readable file.
        ASSERT_EQ(profile.write(QByteArray(300 * 1024, ';')), 300 * 1024);
    }
    // The size after the append is part of the expected status text.
    const qint64 grown = QFileInfo(folder.filePath("13.ini")).size();
    // The window is marked as edited, so the test can check that a download whose store fails
    // leaves the mark in place.
    windows->frmSetup->SetControlsChanged(true);
    // With the list cleared, the single Read Error has to be the only box shown.
    messages.clear();
    windows->frmSetup->DownloadButtonClick();
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SetupValid; }));
    // The extra ticks let the sequencer finish its Download step and give a second report the
    // chance to appear, which "reported once" rules out.
    Tick(100);
    EXPECT_EQ(Inside(Main().Session).Data.SequencerState, Action::Idle) << "the sequencer left Download";
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Idle);
    EXPECT_EQ(Shown("Read Error"), 1);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2],
              "Setup downloaded to the board, but not stored in the board profile: "
              "Unable to read " +
                  Main().Session.BoardProfilePath() + ": the file is " + std::to_string(grown) +
                  " bytes, more than the 256 KiB a settings, profile, setup or pattern file may have");
    EXPECT_TRUE(windows->frmSetup->ControlsChanged());
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled()) << "the board holds the setup";
}

TEST_F(DownloadTest, FullDiskAfterTheDownloadLeavesTheSetupOnTheBoardAndSaysSo)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(Settle());
    windows->frmSetup->SetControlsChanged(true);
    const QString before = ReadFile("13.ini");
    messages.clear();
    {
        // Writes fail only while this object lives; the block ends once the download is on the
        // board, so the following Settle and the second download run with a working disk.
        TFullDisk full;
        windows->frmSetup->DownloadButtonClick();
        ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SetupValid; }));
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Shown("Write Error"), 1);
    EXPECT_EQ(Inside(Main().Session).Data.StatusText[2],
              "Setup downloaded to the board, but not stored in the board profile: "
              "Unable to write to " +
                  Main().Session.BoardProfilePath());
    EXPECT_TRUE(windows->frmSetup->ControlsChanged()) << "the changes are still unsaved";
    EXPECT_EQ(ReadFile("13.ini"), before);

    // The next download that can be stored says nothing more.
    windows->frmSetup->DownloadButtonClick();
    // An empty slot 2 means the stored download has replaced the earlier write-error text.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.StatusText[2].empty(); }));
    // The edited mark is cleared only by a download that also reached the profile.
    EXPECT_FALSE(windows->frmSetup->ControlsChanged());
    EXPECT_TRUE(
        ReadFile("13.ini").contains(QString("Downloaded Value CheckSum=%1\n").arg(windows->frmSetup->SetupChecksum())));
}

} // namespace
