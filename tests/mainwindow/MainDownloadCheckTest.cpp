// A verified download against the simulated board: a board that keeps the setup, and one
// that acknowledges the download but goes on reporting its old checksum.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "history/History.h"
#include "mainwindow/Script.h"
#include "mainwindow/UnattendedRun.h"
#include "session/DisplayText.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"

#include <sstream>

namespace {

class DownloadCheckTest : public MainWindowTest {
protected:
    // Connects to a board started with options, with "Verify Download" on.
    void ConnectVerifying(const std::vector<std::string>& options)
    {
        const std::string port = StartBoard(options);
        WriteSettings(QString("[System]\nCom Port=%1\nAuto Connect=1\n[Download]\nVerify Download=1\n")
                          .arg(QString::fromStdString(port)));
        Start();
        PrintTelemetry(Main(), printed);
        ASSERT_TRUE(Connect());
    }

    // Downloads the setup window's values and waits until the check is over.
    void Download()
    {
        messages.clear();
        windows->frmSetup->DownloadButtonClick();
        ASSERT_TRUE(TickUntil([this] {
            const TSequencerData& data = Inside(Main().Session).Data;
            return data.RequestedAction == Action::Idle && data.SequencerState == Action::Idle &&
                   !data.VerifyingDownload && data.StatusText[2] != "Downloading Setup Parameters...";
        }));
    }

    bool HistoryMarked(const std::string& text) const
    {
        const TTrendBuffer& buffer = windows->frmHistory->History().Buffer();
        for (std::size_t i = 0; i < buffer.MarkerCount(); ++i)
            if (buffer.MarkerAt(i).Text == text)
                return true;
        return false;
    }

    std::ostringstream printed;
};

TEST_F(DownloadCheckTest, BoardThatKeepsTheSetupIsVerifiedMarkedAndPrinted)
{
    ConnectVerifying({});
    Download();
    EXPECT_TRUE(Inside(Main().Session).Data.SetupValid);
    EXPECT_EQ(Inside(Main().Session).Link.BoardChecksum(), Inside(Main().Session).Data.DownloadedChecksum);
    EXPECT_TRUE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(HistoryMarked("download verified"));
    EXPECT_NE(printed.str().find("download verified: the board reports setup checksum 0x"), std::string::npos)
        << printed.str();
}

TEST_F(DownloadCheckTest, BoardThatReportsAnotherChecksumIsAnErrorAndTheMotorMayNotRun)
{
    ConnectVerifying({"--forget-downloads"});
    Download();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Download Error");
    EXPECT_EQ(messages[0].icon, Dialogs::Icon::Error);
    EXPECT_EQ(messages[0].detail,
              QString::fromStdString("Download Error. The board reports setup checksum 0xFAC7, the setup sent has " +
                                     DisplayText::ChecksumText(Inside(Main().Session).Data.DownloadedChecksum) + "."));
    EXPECT_FALSE(Inside(Main().Session).Data.SetupValid);
    EXPECT_FALSE(Main().Controls().RunVrHyperButton->isEnabled());
    EXPECT_FALSE(HistoryMarked("download verified"));
    EXPECT_NE(printed.str().find("download not verified: Download Error."), std::string::npos) << printed.str();

    // A Run that reaches the sequencer all the same is refused.
    Main().Controls().SpeedEdit->setText("1000");
    Main().OnCmdRun();
    Tick(200);
    EXPECT_EQ(Inside(Main().Session).Shown.SpeedValue, 0);
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    EXPECT_TRUE(Inside(Main().Session).Data.Connected);
}

// A scripted download waits for the check and fails when the board reports another checksum.
TEST_F(DownloadCheckTest, ScriptedDownloadEndsWithTheCheck)
{
    const struct {
        std::vector<std::string> boardOptions;
        int exitCode;
        const char* said;
    } cases[] = {{{}, 0, "  setup downloaded; the motor may run\n"},
                 {{"--forget-downloads"}, 1, "Download Error. The board reports setup checksum 0xFAC7"}};
    for (const auto& c : cases) {
        ConnectVerifying(c.boardOptions);
        {
            // The runner follows the main window, so it goes before the windows do.
            std::string error;
            std::ostringstream out;
            std::ostringstream err;
            TScriptRunner runner(*windows, ParseScript("download", error), out, err);
            ASSERT_TRUE(error.empty()) << error;
            runner.Start();
            ASSERT_TRUE(TickUntil([&] { return runner.Finished(); }, 3000));
            EXPECT_EQ(runner.ExitCode(), c.exitCode) << out.str() << err.str();
            EXPECT_NE((out.str() + err.str() + runner.FailureText()).find(c.said), std::string::npos)
                << out.str() << err.str() << runner.FailureText();
        }
        windows.reset();
        board.reset();
    }
}

} // namespace
