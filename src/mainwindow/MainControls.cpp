// The operator's controls: speed entry, Run, Stop, Direction, and the Setup and Pattern buttons.
// None of them talks to the board: each writes a request the sequencer carries out.
#include "mainwindow/Main.h"

#include "about/About.h"
#include "pattern/PatternWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"
#include "widgets/UpDown.h"

#include <QLabel>

#include <initializer_list>

void TfrmMain::CommitSpeed(int32_t value, SpeedEntry entry)
{
    // A running pattern owns the speed: an entry would send a speed outside its profile. While
    // the window closes nothing but a stop goes to the board.
    if (Session.Pattern.Active() || CloseUnderWay())
        return;
    // The box shows the held value, also when the run cannot go out now.
    const int32_t held = Session.HoldSpeed(value);
    SpeedEdit->setText(QString::number(held));
    // Only a start command starts a stopped motor: a focus that moved on or an arrow only sets
    // the speed that Run will use.
    if (entry == SpeedEntry::ChangesRunningSpeed && !Session.HasMotorToStop()) {
        Session.SetSpeedSetpoint(held);
        return;
    }
    Refused("run", Session.Run(value, Told("run")));
    NoteCommand("run");
}

TCommandDone TfrmMain::Told(const char* command)
{
    return [this, name = std::string(command)](const TCommandOutcome& outcome) {
        if (OnCommandEnded)
            OnCommandEnded(name, outcome);
    };
}

void TfrmMain::Refused(const char* command, const TCommandTaken& taken)
{
    if (!taken.Accepted() && OnCommandEnded)
        OnCommandEnded(command, {CommandEnd::Failed, taken.Refusal, taken.Text});
}

void TfrmMain::NoteCommand(const char* command) { emit operatorCommand(QString::fromLatin1(command)); }

void TfrmMain::RequestDownload()
{
    if (CloseUnderWay())
        return;
    Refused("download", Session.Download(Told("download")));
    NoteCommand("download");
}

static int32_t BoxValue(const TNumericEdit* edit) { return TSequencer::TextToInt(edit->text().toStdString()); }

void TfrmMain::OnCmdRun() { CommitSpeed(BoxValue(SpeedEdit), SpeedEntry::Starts); }
void TfrmMain::EnterSpeedLabelClick() { CommitSpeed(BoxValue(SpeedEdit), SpeedEntry::Starts); }
void TfrmMain::SpeedEditExit() { CommitSpeed(BoxValue(SpeedEdit), SpeedEntry::ChangesRunningSpeed); }
void TfrmMain::SpeedVrUpDownUpClick() { CommitSpeed(BoxValue(SpeedEdit) + 1, SpeedEntry::ChangesRunningSpeed); }
void TfrmMain::SpeedVrUpDownDownClick() { CommitSpeed(BoxValue(SpeedEdit) - 1, SpeedEntry::ChangesRunningSpeed); }

void TfrmMain::SpeedEditKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CommitSpeed(BoxValue(SpeedEdit), SpeedEntry::Starts);
}

void TfrmMain::SpeedEditClick()
{
    if (BoxValue(SpeedEdit) != Session.SpeedSetpoint())
        CommitSpeed(BoxValue(SpeedEdit), SpeedEntry::ChangesRunningSpeed);
}

void TfrmMain::SpeedEditChange()
{
    if (SpeedEdit->text().isEmpty())
        SpeedEdit->setText("0");
}

void TfrmMain::OnCmdStop()
{
    RequestStop();
    NoteCommand("stop");
}

void TfrmMain::RequestStop() { Refused("stop", Session.Stop(Told("stop"))); }

void TfrmMain::ChangeDirVrHyperButtonClick()
{
    // Each profile sets its own direction while the motor is stopped.
    if (Session.Pattern.Active() || CloseUnderWay())
        return;
    Refused("direction", Session.Direction(!Session.Readings().ForwardDirection, Told("direction")));
    NoteCommand("direction");
}

void TfrmMain::SetRunModeCtrls()
{
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(true);
    ChangeDirVrHyperButton->setEnabled(true);
    ShowPatternLock();
}

void TfrmMain::SetStopModeCtrls()
{
    RunVrHyperButton->setEnabled(true);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(true);
    ShowPatternLock();
}

// While a pattern runs the speed entry, Run and Direction are locked and Stop stays
// enabled, also while the motor idles between two profiles. When it has ended the controls
// show the state the motor was left in.
void TfrmMain::ShowPatternLock()
{
    const bool running = Session.Pattern.Active();
    const bool ended = m_patternLocked && !running;
    m_patternLocked = running;
    for (QWidget* control : std::initializer_list<QWidget*>{SpeedEdit, SpeedVrUpDown, EnterSpeedLabel})
        control->setEnabled(!running);
    if (ended && Session.Connected()) {
        const bool motorRuns = Session.MotorMayBeRunning();
        RunVrHyperButton->setEnabled(!motorRuns);
        StopVrHyperButton->setEnabled(motorRuns);
        ChangeDirVrHyperButton->setEnabled(true);
    }
    if (!running)
        return;
    RunVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(true);
}

void TfrmMain::ShowSetupForm(bool show)
{
    TSetupWindowBase* wanted = show ? ActiveSetupWindow() : nullptr;
    // The window to close is the one that is open, which need not be the one the form type
    // picks now: the abort reloads the profile before it closes and reopens the window.
    for (TSetupWindowBase* setup : {m_frmSetup, m_frmSetup1})
        if (setup && setup != wanted && setup->isVisible())
            setup->close();
    SetupVrPowerButton->setActive(show);
    // No window opens while the program ends: its refresh would prompt as the program goes away.
    if (!wanted || m_ending)
        return;
    wanted->show();
    wanted->raise();
}

void TfrmMain::SetSetupButtonActive(bool active) { SetupVrPowerButton->setActive(active); }

void TfrmMain::SetupVrPowerButtonClick() { ShowSetupForm(SetupVrPowerButton->isActive()); }

void TfrmMain::PatternVrPowerButtonClick()
{
    if (!m_frmRepeat)
        return;
    if (PatternVrPowerButton->isActive()) {
        m_frmRepeat->show();
        m_frmRepeat->raise();
    } else {
        m_frmRepeat->hide();
    }
}

void TfrmMain::HistoryVrPowerButtonClick()
{
    if (m_history)
        m_history->setVisible(HistoryVrPowerButton->isActive());
}

void TfrmMain::RunVrHyperButtonMouseEnter() { setFocus(); }

void TfrmMain::DispAboutBox()
{
    if (m_aboutBox)
        m_aboutBox->exec();
}

std::string TfrmMain::SpeedEditText() const { return SpeedEdit->text().toStdString(); }

void TfrmMain::SetSpeedEditText(const std::string& text) { SpeedEdit->setText(QString::fromStdString(text)); }

void TfrmMain::SetSpeedEditText(const QString& text) { SpeedEdit->setText(text); }

std::string TfrmMain::SetupMotorSpeedText() const
{
    const TSetupWindowBase* setup = ActiveSetupWindow();
    return setup ? setup->MotorSpeedText().toStdString() : std::string("0");
}

void TfrmMain::SetupStored(const std::string& failure)
{
    TSetupWindowBase* setup = ActiveSetupWindow();
    if (failure.empty()) {
        if (setup)
            setup->SetControlsChanged(false);
        return;
    }
    // The board holds the setup all the same: the status bar says that the profile does not,
    // and the changes stay marked as unsaved.
    Dialogs::Message(this, {Session.StoreFailedOnRead() ? QStringLiteral("Read Error") : QStringLiteral("Write Error"),
                            QString::fromStdString(failure),
                            {},
                            Dialogs::Icon::Error,
                            Dialogs::Buttons::Ok});
}

void TfrmMain::ShowDownloadCheck(bool matched)
{
    if (!matched)
        Dialogs::Message(this,
                         {QStringLiteral("Download Error"),
                          "The board was not seen to keep the setup that was sent, so the motor cannot be "
                          "run. Download the setup again; if this comes back, the board's setup memory may "
                          "have failed.",
                          QString::fromStdString(Session.StatusText(2)), Dialogs::Icon::Error, Dialogs::Buttons::Ok});
    emit downloadChecked(matched);
}
