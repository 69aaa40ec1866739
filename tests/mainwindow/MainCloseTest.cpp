// Closing the main window while the motor runs or a download is under way, against the
// simulated board, with the board's log of what reached it.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "mainwindow/UnattendedRun.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/HyperButton.h"
#include "widgets/ScrollText.h"

#include <QFile>
#include <QKeyEvent>

#include <sstream>

namespace {

// The checksum the simulated board reports before its first download, as the profile holds it.
const QString kFactoryChecksumInProfile = "-1337";

// Each test starts a board that logs every request it receives to logPath. The tests then read
// that log to count what reached the board.
class CloseTest : public MainWindowTest {
protected:
    // Connected to a logging board whose setup the profile knows, the window shown.
    void StartConnected(std::vector<std::string> options = {})
    {
        // The log option is appended to the caller's options, so every board writes to the same
        // logPath.
        options.insert(options.end(), {"--log", logPath.toStdString()});
        StartBoard(options);
        WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
        Start();
        Main().show();
        ASSERT_TRUE(Connect());
        // Run being enabled is taken as the sign that connecting has finished.
        ASSERT_TRUE(TickUntil([this] { return Main().Controls().RunVrHyperButton->isEnabled(); }));
    }

    void RunMotor()
    {
        Main().Controls().SpeedEdit->setText("800");
        Main().OnCmdRun();
        // The motor counts as running once Stop becomes enabled after OnCmdRun with speed 800.
        ASSERT_TRUE(TickUntil([this] { return Main().Controls().StopVrHyperButton->isEnabled(); }));
    }

    // The close question gets this answer; every other box is recorded and acknowledged.
    void AnswerCloseQuestion(Dialogs::Answer answer)
    {
        Dialogs::SetResponders(
            [this, answer](const Dialogs::MessageRequest& request) {
                messages.push_back(request);
                // Only a YesNoCancel box receives the chosen answer; every other box gets Ok. All
                // of them are recorded in messages.
                return request.buttons == Dialogs::Buttons::YesNoCancel ? answer : Dialogs::Answer::Ok;
            },
            [](const Dialogs::FileRequest&) { return QString(); });
    }

    // The requests the board has logged, by name ("stop", "set-speed", ...).
    int Logged(const QString& request) const
    {
        QFile file(logPath);
        // A missing or unreadable log counts as 0 requests.
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        // The second space-separated field of each log line is compared with the name. For
        // example, a line "A stop B" counts once for "stop".
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
            count += line.section(' ', 1, 1) == request ? 1 : 0;
        return count;
    }

    int Boxes(const QString& caption) const
    {
        return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                              [&](const Dialogs::MessageRequest& m) { return m.caption == caption; }));
    }

    // A stop may wait behind a status poll that times out, with its resends.
    bool Closed()
    {
        // A stop can take longer than usual to settle, so up to 3000 ticks are allowed before the
        // window must be hidden.
        return TickUntil([this] { return !Main().isVisible(); }, 3000);
    }

    QString logPath = folder.filePath("board.log");
};

TEST_F(CloseTest, EachAnswerToTheRunningMotorQuestion)
{
    const struct {
        const char* name;
        bool running;
        Dialogs::Answer answer;
        bool asked, closes, stopSent;
    } cases[] = {
        {"motor stopped: no question", false, Dialogs::Answer::Cancel, false, true, false},
        {"stop the motor and close", true, Dialogs::Answer::Yes, true, true, true},
        {"leave it running and close", true, Dialogs::Answer::No, true, true, false},
        {"cancel", true, Dialogs::Answer::Cancel, true, false, false},
    };
    // Each case starts a fresh board and window. At the end of the case, windows, board, messages
    // and the log file are all cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartConnected();
        if (c.running)
            RunMotor();
        AnswerCloseQuestion(c.answer);
        // Stops logged before close are subtracted, so only stops caused by the close are counted.
        const int stopsBefore = Logged("stop");
        Main().close();
        ASSERT_EQ(Boxes("Motor Running"), c.asked ? 1 : 0);
        if (c.asked) {
            // The first recorded box is taken as the close question.
            const Dialogs::MessageRequest& question = messages.front();
            EXPECT_EQ(question.yesText, "Stop the motor and close");
            EXPECT_EQ(question.noText, "Leave it running and close");
        }
        if (c.stopSent) {
            // While the stop waits for its acknowledge, the window stays open and says so in the
            // status bar.
            EXPECT_TRUE(Main().isVisible()) << "the window waits for the stop's acknowledge";
            EXPECT_TRUE(
                Main().Controls().StatusBarVrScrollText->text().contains("Stopping the motor before closing..."))
                << Main().Controls().StatusBarVrScrollText->text().toStdString();
        }
        if (c.closes) {
            EXPECT_TRUE(Closed());
            EXPECT_FALSE(Main().PortOpen());
        } else {
            // After Cancel, the window must still be open and in run mode 100 ticks later.
            Tick(100);
            EXPECT_TRUE(Main().isVisible());
            EXPECT_TRUE(Main().Controls().StopVrHyperButton->isEnabled()) << "still in run mode";
        }
        EXPECT_EQ(Logged("stop") - stopsBefore, c.stopSent ? 1 : 0);
        // MotorMayBeRunning holds only when the motor ran and no stop was sent, which is the
        // "leave it running" case.
        EXPECT_EQ(Inside(Main().Session).Data.MotorMayBeRunning, c.running && !c.stopSent);
        EXPECT_EQ(Boxes("Stop Error"), 0);
        windows.reset();
        board.reset();
        messages.clear();
        QFile::remove(logPath);
    }
}

// The motor stops by the stop key while the question is up: the question is withdrawn and the
// window closes, with no stop beyond the operator's own.
TEST_F(CloseTest, QuestionIsWithdrawnWhenTheMotorStopsWhileItIsUp)
{
    StartConnected();
    RunMotor();
    int asked = 0;
    bool withdrawn = false;
    Dialogs::SetResponders(
        [&](const Dialogs::MessageRequest& request) {
            messages.push_back(request);
            if (request.buttons != Dialogs::Buttons::YesNoCancel)
                return Dialogs::Answer::Ok;
            ++asked;
            // Ctrl+Space sent to the main window acts as the stop key while the question is open.
            QKeyEvent ctrlSpace(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier, " ");
            QApplication::sendEvent(&Main(), &ctrlSpace);
            // The box stays up while the board takes the stop; it looks again now and then.
            for (int i = 0; i < 600 && !withdrawn; ++i) {
                Tick();
                withdrawn = request.withdrawWhen && request.withdrawWhen();
            }
            // A withdrawn box returns the answer the request names for withdrawal.
            return withdrawn ? request.withdrawnAnswer : Dialogs::Answer::Cancel;
        },
        [](const Dialogs::FileRequest&) { return QString(); });
    const int stopsBefore = Logged("stop");
    Main().close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(withdrawn) << "the stopped motor takes the question away";
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Logged("stop") - stopsBefore, 1) << "the stop key's stop, and no other";
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning);
    EXPECT_EQ(Boxes("Stop Error"), 0);
}

TEST_F(CloseTest, StopWithoutAcknowledgeIsReportedAndTheWindowStillCloses)
{
    StartConnected();
    RunMotor();
    AnswerCloseQuestion(Dialogs::Answer::Yes);
    // The paused board gives the stop no acknowledge. The window must close anyway, and the board
    // is resumed afterward.
    board->Pause();
    Main().close();
    ASSERT_TRUE(Closed());
    board->Resume();
    ASSERT_EQ(Boxes("Stop Error"), 1);
    EXPECT_NE(messages.back().text.indexOf("did not acknowledge the stop"), -1) << messages.back().text.toStdString();
    EXPECT_NE(messages.back().text.indexOf(TBoardSession::MotorMayBeRunningText), -1);
    // The Error icon is what makes an unattended run end with a non-zero status.
    EXPECT_EQ(messages.back().icon, Dialogs::Icon::Error) << "an unattended run ends non-zero on it";
}

TEST_F(CloseTest, CloseWaitsForTheDownloadUnderWayAndRefusesNewCommands)
{
    // The 60 ms delay keeps the download's acknowledge pending long enough to close during it.
    StartConnected({"--delay-ms", "60"}); // the download's acknowledge comes late
    windows->frmSetup->DownloadButtonClick();
    // The close is issued only once the sequencer is in Download.
    ASSERT_TRUE(TickUntil([this] { return Inside(Main().Session).Data.SequencerState == Action::Download; }));
    Main().close();
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(Main().CloseUnderWay());
    EXPECT_EQ(Boxes("Motor Running"), 0) << "the motor is not running";
    // Both the run command and the direction click are refused while the close is under way.
    // RequestedAction stays Download.
    Main().OnCmdRun();
    ASSERT_TRUE(Main().Controls().ChangeDirVrHyperButton->isEnabled());
    Main().Controls().ChangeDirVrHyperButton->click();
    EXPECT_EQ(Inside(Main().Session).Data.RequestedAction, Action::Download) << "nothing new while closing";

    ASSERT_TRUE(Closed());
    EXPECT_EQ(Logged("download"), 1);
    EXPECT_EQ(Logged("set-speed") + Logged("direction"), 0);
    // The profile must hold the checksum the setup window computed for the finished download.
    const int16_t checksum = windows->frmSetup->SetupChecksum();
    EXPECT_TRUE(ReadFile("13.ini").contains(QString("Downloaded Value CheckSum=%1\n").arg(checksum)))
        << "the download ended whole, and the profile holds it";
}

TEST_F(CloseTest, UnattendedRunStopsTheMotorAndSaysSo)
{
    StartConnected();
    RunMotor();
    std::ostringstream printed;
    // Boxes are answered as in an unattended run, and what is printed goes to the printed stream.
    AnswerDialogsUnattended(printed);
    Main().close();
    ASSERT_TRUE(Closed());
    EXPECT_EQ(Logged("stop"), 1);
    EXPECT_NE(printed.str().find("[Motor Running]"), std::string::npos) << printed.str();
    EXPECT_NE(printed.str().find("answered: Stop the motor and close"), std::string::npos) << printed.str();
}

} // namespace
