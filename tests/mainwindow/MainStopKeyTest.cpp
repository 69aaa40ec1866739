// The stop key: Ctrl+Space in any window, Esc where it means nothing else, sent to the widget
// that has the focus as the window system would, with the motor running on the simulated board.
#include "MainTestSupport.h"
#include "support/SessionInside.h"

#include "about/About.h"
#include "history/History.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>

namespace {

// Written into the board profile so the board's factory setup counts as known and Run is offered
// without a download.
const QString kFactoryChecksumInProfile = "-1337";

class StopKeyTest : public MainWindowTest {
protected:
    void StartRunning()
    {
        // The board logs every request it receives to logPath, which Logged counts.
        StartBoard({"--log", logPath.toStdString()});
        WriteFile("13.ini", "[Restore]\nDownloaded Value CheckSum=" + kFactoryChecksumInProfile + "\n");
        Start();
        Main().show();
        ASSERT_TRUE(Connect());
        ASSERT_TRUE(TickUntil([this] { return Main().Controls().RunVrHyperButton->isEnabled(); }));
        Main().Controls().SpeedEdit->setText("800");
        // Runs at 800 RPM, then waits until Stop is enabled, meaning the motor is running.
        Main().OnCmdRun();
        ASSERT_TRUE(TickUntil([this] { return Main().Controls().StopVrHyperButton->isEnabled(); }));
        // Connected only after the motor is running, so stops counts only the "stop" commands the
        // keys issue, not the run itself.
        QObject::connect(&Main(), &TfrmMain::operatorCommand, &Main(),
                         [this](const QString& command) { stops += command == "stop" ? 1 : 0; });
    }

    // A press and release delivered to the focus widget, passed on to its parents when unused.
    static void Press(QWidget* focus, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Esc carries the escape character as its text; every other key carries a space.
        const QString text = key == Qt::Key_Escape ? QString(QChar(0x1B)) : QString(" ");
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        // Press and release are both sent, because a handler may act on either.
        QApplication::sendEvent(focus, &release);
    }

    static void FocusIn(QWidget* widget)
    {
        // Focus reaches the two edits before their text is read, so Esc later restores the text
        // they held on focus, not the 1234 and 7 typed in each case.
        QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    int Logged(const QString& request) const
    {
        QFile file(logPath);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // Counts log lines containing a space followed by the request name; a log that cannot be
        // opened counts 0.
        return static_cast<int>(QString::fromUtf8(file.readAll()).split('\n').filter(" " + request).size());
    }

    QString logPath = folder.filePath("board.log");
    int stops = 0;
};

TEST_F(StopKeyTest, CtrlSpaceStopsInEveryWindowAndEscWhereItMeansNothingElse)
{
    StartRunning();
    TfrmSetup& setup = *windows->frmSetup;
    setup.show();
    windows->frmHistory->show();
    windows->frmRepeat->show();
    windows->AboutBox->show();
    FocusIn(Main().Controls().SpeedEdit);
    FocusIn(setup.AccelRateEdit);
    const QString speedText = Main().Controls().SpeedEdit->text();
    const QString setupText = setup.AccelRateEdit->text();
    // The typed values must differ from the focus-time text, or a restore could not be seen.
    ASSERT_NE(speedText, "1234");
    ASSERT_NE(setupText, "7");

    const struct {
        const char* where;
        QWidget* focus;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool stops;
        TNumericEdit* restores = nullptr; // the box whose text Esc puts back
    } cases[] = {
        {"main window", &Main(), Qt::Key_Space, Qt::ControlModifier, true},
        {"speed box", Main().Controls().SpeedEdit, Qt::Key_Space, Qt::ControlModifier, true},
        {"setup box", setup.AccelRateEdit, Qt::Key_Space, Qt::ControlModifier, true},
        {"History window", windows->frmHistory.get(), Qt::Key_Space, Qt::ControlModifier, true},
        {"About box", windows->AboutBox.get(), Qt::Key_Space, Qt::ControlModifier, true},
        {"Stop button", Main().Controls().StopVrHyperButton, Qt::Key_Escape, Qt::NoModifier, true},
        {"main window", &Main(), Qt::Key_Escape, Qt::NoModifier, true},
        {"setup window", &setup, Qt::Key_Escape, Qt::NoModifier, true},
        {"pattern window", windows->frmRepeat.get(), Qt::Key_Escape, Qt::NoModifier, true},
        {"History window", windows->frmHistory.get(), Qt::Key_Escape, Qt::NoModifier, true},
        {"speed box", Main().Controls().SpeedEdit, Qt::Key_Escape, Qt::NoModifier, false, Main().Controls().SpeedEdit},
        {"setup box", setup.AccelRateEdit, Qt::Key_Escape, Qt::NoModifier, false, setup.AccelRateEdit},
        {"About box", windows->AboutBox.get(), Qt::Key_Escape, Qt::NoModifier, false},
        {"main window, Shift+Space", &Main(), Qt::Key_Space, Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        // Both edits and the counter are reset before every case, so no case sees another's
        // effects.
        Main().Controls().SpeedEdit->setText("1234");
        setup.AccelRateEdit->setText("7");
        stops = 0;
        Press(c.focus, c.key, c.modifiers);
        EXPECT_EQ(stops, c.stops ? 1 : 0) << c.where << (c.key == Qt::Key_Escape ? ": Esc" : ": Space");
        if (c.restores) {
            EXPECT_EQ(c.restores->text(), c.restores == Main().Controls().SpeedEdit ? speedText : setupText) << c.where;
        }
    }
    // Set by the About box's Esc case, which closes the dialog instead of stopping.
    EXPECT_FALSE(windows->AboutBox->isVisible()) << "Esc cancels a dialog";
}

TEST_F(StopKeyTest, StopKeyStopsTheMotorOnTheBoardAndDoesNothingOnceItIsStopped)
{
    StartRunning();
    windows->frmHistory->show();
    Press(windows->frmHistory.get(), Qt::Key_Space, Qt::ControlModifier);
    // Run is enabled again only once the stop has completed on the board.
    ASSERT_TRUE(TickUntil([this] { return Main().Controls().RunVrHyperButton->isEnabled(); }));
    EXPECT_FALSE(Inside(Main().Session).Data.MotorMayBeRunning) << "the board acknowledged the stop";
    // Exactly one stop request reached the board.
    EXPECT_EQ(Logged("stop"), 1);

    Press(&Main(), Qt::Key_Space, Qt::ControlModifier);
    Press(&Main(), Qt::Key_Escape);
    // Once the motor has stopped, neither key issues another stop, so the count stays at the first
    // press's 1.
    EXPECT_EQ(stops, 1) << "the keys act only while the motor runs";
}

} // namespace
