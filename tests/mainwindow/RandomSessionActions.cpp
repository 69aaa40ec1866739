// The operator's actions of a random session: what each does through the real windows, and
// how its argument is drawn.
#include "RandomSession.h"
#include "support/SessionInside.h"

#include "mainwindow/ComSettingsDialog.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

std::string NoArgument(std::mt19937&) { return {}; }

} // namespace

// Builds the table anew on each call, with every Perform capturing this, so the table is usable
// only while this test lives; a replayed line is matched to its kind by Name.
std::vector<RandomSessionTest::TActionKind> RandomSessionTest::ActionTable()
{
    // Turns a setup-window button into an action on whichever setup window is shown, doing nothing
    // when neither is. m_fileChoice holds the argument only during the click, so a file dialog
    // opened by that click answers with it, and any later dialog finds it empty and is cancelled.
    auto setupButton = [this](QPushButton* TSetupWindowBase::*button) {
        return [this, button](const std::string& file) {
            if (TSetupWindowBase* setup = ShownSetupWindow()) {
                m_fileChoice = file;
                ClickIfEnabled(setup->*button);
                m_fileChoice.clear();
            }
        };
    };
    return {
        {"connect", 10, NoArgument,
         [this](const std::string&) {
             // "connect" and "abort" click the same button, so this guard keeps a connect from
             // ending a live connection.
             if (!Inside(Main().Session).Data.Connected)
                 ClickIfEnabled(Main().Controls().ConnectVrHyperButton);
         }},
        // While a lost port is awaited, the same button ends the wait.
        {"abort", 3, NoArgument,
         [this](const std::string&) {
             // The Stop is noted before the click, so the count of stops logged at the ask cannot
             // already include the stop this click causes.
             if (Inside(Main().Session).Data.Connected || Main().Session.AwaitingPort()) {
                 NoteStopAsked();
                 ClickIfEnabled(Main().Controls().ConnectVrHyperButton);
             }
         }},
        {"run", 10, [](std::mt19937& r) { return std::to_string(std::uniform_int_distribution<int>(0, 4000)(r)); },
         [this](const std::string& speed) {
             // A disabled Run button makes the action a no-op, and the speed is noted only after a
             // real click, so every asked speed matches a request the program could send. Speeds
             // up to 4000 may lie beyond a setup's range.
             if (!Main().Controls().RunVrHyperButton->isEnabled())
                 return;
             Main().Controls().SpeedEdit->setText(QString::fromStdString(speed));
             Main().Controls().RunVrHyperButton->click();
             NoteSpeedAsked();
         }},
        {"stop", 8, NoArgument,
         [this](const std::string&) {
             // As with "abort", the Stop is noted before the click that may log it.
             if (!Main().Controls().StopVrHyperButton->isEnabled())
                 return;
             NoteStopAsked();
             Main().Controls().StopVrHyperButton->click();
         }},
        {"direction", 4, NoArgument,
         [this](const std::string&) { ClickIfEnabled(Main().Controls().ChangeDirVrHyperButton); }},
        // Typed into the speed box and entered: bad text included.
        {"speed", 5,
         [](std::mt19937& r) {
             // Mixes valid speeds with text the box must refuse or bound: letters, a sign, a hex
             // prefix, a trailing letter and an oversized number.
             return Pick<std::string>(r, {"1200", "abc", "-40", "99999", "12x", "0x10", "0", "2500"});
         },
         [this](const std::string& text) {
             if (!Main().Controls().SpeedEdit->isEnabled())
                 return;
             Main().Controls().SpeedEdit->setText(QString::fromStdString(text));
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             // sendEvent delivers the Return key at once, so the entered speed is handled before
             // NoteSpeedAsked runs.
             QCoreApplication::sendEvent(Main().Controls().SpeedEdit, &enter);
             NoteSpeedAsked();
         }},
        {"setup", 5, NoArgument, [this](const std::string&) { ClickIfEnabled(Main().Controls().SetupVrPowerButton); }},
        {"default", 2, NoArgument, setupButton(&TSetupWindowBase::DefaultButton)},
        {"load", 3,
         [](std::mt19937& r) {
             return Pick<std::string>(
                 r, {"-", SessionFile::SavedSetup, SessionFile::ZeroSetup, SessionFile::BrokenSetup, "missing.rbs"});
         },
         setupButton(&TSetupWindowBase::LoadButton)},
        {"save", 2,
         [](std::mt19937& r) {
             return Pick<std::string>(r, {"-", SessionFile::SavedSetup});
         },
         setupButton(&TSetupWindowBase::SaveButton)},
        {"download", 3, NoArgument, setupButton(&TSetupWindowBase::DownloadButton)},
        {"com", 3,
         [](std::mt19937& r) {
             // "board" is listed twice, so half the draws name the current board's line and the
             // rest cancel or name a port with no board behind it.
             return Pick<std::string>(r, {"board", "board", "cancel", "COM3"});
         },
         [this](const std::string& choice) { AnswerComDialog(choice); }},
        // The board's faults.
        {"hangup", 1, NoArgument, [this](const std::string&) { EndBoard(); }},
        {"return", 4,
         [](std::mt19937& r) {
             // "normal" fills three of the nine entries, so a returning board behaves well a third
             // of the time.
             return Pick<std::string>(
                 r, {"normal", "normal", "normal", "corrupt", "delay", "fault", "drops", "silent", "lose"});
         },
         // Not while a lost port's board is due back: that return is the port loss's own.
         [this](const std::string& mode) {
             // A new board starts only while none is attached.
             if (m_port.empty() && !m_boardReturnDue)
                 StartBoardMode(mode);
         }},
        // The board freezes for the given ticks, then goes on as before.
        {"silence", 3,
         [](std::mt19937& r) {
             return Pick<std::string>(r, {"50", "300", "1000"});
         },
         [this](const std::string& ticks) {
             // With no board attached there is nothing to freeze.
             if (!board)
                 return;
             board->Pause();
             m_paused = true;
             // At 10 ms a tick, "1000" holds the board silent for 10 seconds. The loop ends early
             // at the first broken invariant, and Resume still follows, so the board never stays
             // frozen.
             for (int i = 0; i < std::stoi(ticks) && m_failure.empty(); ++i)
                 SessionTick();
             board->Resume();
             m_paused = false;
         }},
        // The port goes away under the program and may come back: "Reconnect Seconds" is 2 or 3.
        {"portloss", 2,
         [](std::mt19937& r) {
             return Pick<std::string>(r, {"0.5", "1.5", "5"});
         },
         [this](const std::string& seconds) { LosePort(seconds); }},
        {"pattern", 3,
         [](std::mt19937& r) {
             return Pick<std::string>(r, {SessionFile::Pattern, SessionFile::Pattern, SessionFile::RefusedPattern});
         },
         [this](const std::string& file) { RunPattern(file); }},
        {"patternstop", 2, NoArgument, [this](const std::string&) { StopPattern(); }},
    };
}

void RandomSessionTest::ClickIfEnabled(QWidget* control)
{
    // qobject_cast yields null for a widget that is not a button, and hidden or disabled buttons
    // are left alone, just as an operator could not press them.
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isEnabled() && button->isVisible())
        button->click();
}

TSetupWindowBase* RandomSessionTest::ShownSetupWindow() const
{
    // The first visible setup window of the two is returned; setup actions depend on a null return
    // meaning none is shown.
    for (TSetupWindowBase* setup : {static_cast<TSetupWindowBase*>(windows->frmSetup.get()),
                                    static_cast<TSetupWindowBase*>(windows->frmSetup1.get())})
        if (setup->isVisible())
            return setup;
    return nullptr;
}

// The COM dialog runs its own loop: the answer is given from inside it, as an operator would.
void RandomSessionTest::AnswerComDialog(const std::string& choice)
{
    // A disabled button opens no dialog, so no answer is prepared.
    if (!Main().Controls().ComSetVrHyperButton->isEnabled())
        return;
    TfrmComSet& dialog = *windows->frmComSet;
    // The click blocks inside the dialog's loop, so the answer must be armed before it. The timer
    // polls every millisecond until the dialog shows, then stops so that it answers only once. The
    // timer and choice outlive every call of the lambda, because the timer is destroyed when this
    // function returns.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        answer.stop();
        if (choice == "cancel") {
            dialog.CancelButton->click();
            return;
        }
        // The pseudo-terminal is not among the ports the system lists: the operator types it in.
        const QString port = choice == "board" ? QString::fromStdString(m_port) : QString::fromStdString(choice);
        // findData matches on item data, so an added item carries the port as its data as well as
        // its text.
        int index = dialog.COMPortComboBox->findData(port);
        if (index < 0) {
            dialog.COMPortComboBox->addItem(port, port);
            index = dialog.COMPortComboBox->count() - 1;
        }
        dialog.COMPortComboBox->setCurrentIndex(index);
        dialog.OKButton->click();
    });
    answer.start(1);
    Main().Controls().ComSetVrHyperButton->click();
}

// The pattern window, opened if need be, loads the file and runs it, as an operator would.
void RandomSessionTest::RunPattern(const std::string& file)
{
    TfrmRepeat& window = *windows->frmRepeat;
    // A pattern already running is not started again.
    if (Main().Session.Pattern.Active())
        return;
    if (!window.isVisible())
        ClickIfEnabled(Main().Controls().PatternVrPowerButton);
    // If the window still isn't shown, the pattern button was disabled and nothing can run.
    if (!window.isVisible())
        return;
    m_fileChoice = file;
    window.LoadButton->click();
    m_fileChoice.clear();
    window.RunStopButton->click();
    // A pattern that did not start, such as the refused one, is not a breach.
    if (!Main().Session.Pattern.Active())
        return;
    if (file != SessionFile::Pattern) {
        m_failure = std::string("the pattern ") + file + " started, though its speeds are beyond the motor's range";
        return;
    }
    ++m_reached.PatternsRun;
    const TSetupWindowBase* setup = Main().ActiveSetupWindow();
    // With no active setup window, no limit applies, which is counted as the largest int.
    const int limit = setup ? setup->SpeedLimit() : std::numeric_limits<int>::max();
    // The highest limit is kept across patterns: runs under 1500 and then 1000 leave 1500. On the
    // first run, value_or makes this the limit itself.
    m_patternSpeedLimit = std::max(m_patternSpeedLimit.value_or(limit), limit);
}

// "Stop Pattern" is the operator's Stop.
void RandomSessionTest::StopPattern()
{
    TfrmRepeat& window = *windows->frmRepeat;
    // Clicking RunStop while no pattern runs would start one, so only a running pattern is
    // stopped.
    if (!window.isVisible() || !window.PatternRunning())
        return;
    NoteStopAsked();
    window.RunStopButton->click();
}

void RandomSessionTest::LosePort(const std::string& seconds)
{
    if (!board)
        return;
    EndBoard();
    // "1.5" becomes 1.5 seconds, converted to the steady clock's own tick for the due time.
    const std::chrono::duration<double> after(std::stod(seconds));
    m_boardReturnDue =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(after);
}
