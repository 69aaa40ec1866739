// Downloading the setup to the simulated board and having it remembered across connections.
#include "MainTestSupport.h"

#include "setup/Unit1.h"
#include "widgets/HyperButton.h"

#include <QTemporaryFile>

namespace {

class DownloadTest : public MainWindowTest {
protected:
    // Clicking the connect button while connected aborts the connection. TickUntil returns false
    // if the condition never holds within its limit.
    bool Disconnect()
    {
        Main().ConnectVrHyperButtonClick();
        return TickUntil([this] { return !Main().Data.Connected; });
    }

    bool Download()
    {
        windows->frmSetup->DownloadButtonClick();
        // The download is finished once the setup is valid and the third status line, which showed
        // the downloading message, is empty again.
        return TickUntil([this] { return Main().Data.SetupValid && Main().Data.StatusText[2].empty(); });
    }

    // The board's state file lives in the test folder, so a restarted board reloads the setup
    // downloaded before.
    QString statePath = folder.filePath("board.state");
};

TEST_F(DownloadTest, DownloadIsRememberedAndLetsTheMotorRunOnEveryLaterConnect)
{
    // The board starts with no valid setup, so Run stays disabled. After the download, its
    // checksum must match the setup window's and be stored in the profile. It must still hold
    // after a reconnect, and after a restart of both the board and the program.
    const std::string port = StartBoard({"--state", statePath.toStdString()});
    Start();
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(Main().Data.SetupValid);
    EXPECT_FALSE(Main().RunVrHyperButton->isEnabled());

    windows->frmSetup->DownloadButtonClick();
    EXPECT_EQ(Main().Data.StatusText[2], "Downloading Setup Parameters...");
    EXPECT_EQ(Main().Data.RequestedAction, Action::Download);
    ASSERT_TRUE(TickUntil([this] { return Main().Data.SetupValid && Main().Data.StatusText[2].empty(); }));
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled());
    // The checksum is compared as a signed 16-bit value, the form the profile line and
    // SetupChecksum use.
    const int16_t checksum = static_cast<int16_t>(Main().Data.DownloadedChecksum);
    EXPECT_EQ(checksum, windows->frmSetup->SetupChecksum());
    EXPECT_TRUE(ReadFile("13.ini").contains(QString("Downloaded Value CheckSum=%1\n").arg(checksum)))
        << ReadFile("13.ini").toStdString();

    ASSERT_TRUE(Disconnect());
    Main().ConnectVrHyperButtonClick();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Main().Data.SetupValid) << "the board reports the checksum the profile remembers";
    EXPECT_TRUE(Main().RunVrHyperButton->isEnabled());

    ASSERT_TRUE(Disconnect());
    board.reset(); // the board restarts with its state file, as after a power cycle
    const std::string newPort = StartBoard({"--state", statePath.toStdString()});
    // A fresh set of windows makes Start build a new main window, which reads the profile and
    // settings again.
    windows.reset();
    Start();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(Main().Data.SetupValid);
    EXPECT_EQ(Main().Link.BoardChecksum, static_cast<uint16_t>(checksum));
}

TEST_F(DownloadTest, SilentBoardFailsTheDownloadWithNoResponse)
{
    StartBoard();
    Start();
    ASSERT_TRUE(Connect());
    // Waiting for the sequencer to go idle first means the pause catches the download itself
    // rather than the connection's own exchange.
    TickUntil([this] { return Main().Data.SequencerState == Action::Idle; });
    board->Pause();
    windows->frmSetup->DownloadButtonClick();
    // The status text is polled for up to 400 ticks until it leaves the downloading message.
    ASSERT_TRUE(TickUntil([this] { return Main().Data.StatusText[2] != "Downloading Setup Parameters..."; }, 400));
    EXPECT_EQ(Main().Data.StatusText[2], "Download Error. No Response");
    EXPECT_FALSE(Main().Data.SetupValid);
    EXPECT_TRUE(ReadFile("13.ini").contains("Downloaded Value CheckSum=0\n")) << "the profile keeps what it had";
    board->Resume();
}

} // namespace
