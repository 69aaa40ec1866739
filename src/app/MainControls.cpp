// The operator's controls: speed entry, Run, Stop, Direction, and the Setup and Pattern buttons.
// None of them talks to the board: each writes a request the sequencer carries out.
#include "app/Main.h"

#include "about/About.h"
#include "pattern/Pattern.h"
#include "setup/SetupWindowBase.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <limits>

void TfrmMain::CommitSpeed(int32_t value)
{
    // While the window closes nothing but a stop goes to the board.
    if (CloseUnderWay())
        return;
    const TSetupWindowBase* setup = ActiveSetupWindow();
    const int32_t limit = setup ? setup->SpeedLimit() : std::numeric_limits<int32_t>::max();
    if (value > limit)
        value = limit;
    if (value <= 0)
        value = 0;
    Session.Data.SpeedSetpoint = value;
    SpeedEdit->setText(QString::number(value));
    Session.Data.RequestedAction = Action::Run;
    NoteCommand("run");
}

void TfrmMain::NoteCommand(const char* command)
{
    emit operatorCommand(QString::fromLatin1(command));
}

void TfrmMain::RequestDownload()
{
    if (CloseUnderWay())
        return;
    Session.Data.RequestedAction = Action::Download;
    NoteCommand("download");
}

static int32_t BoxValue(const TNumericEdit* edit) { return TSequencer::TextToInt(edit->text().toStdString()); }

void TfrmMain::OnCmdRun() { CommitSpeed(BoxValue(SpeedEdit)); }
void TfrmMain::EnterSpeedLabelClick() { CommitSpeed(BoxValue(SpeedEdit)); }
void TfrmMain::SpeedEditExit() { CommitSpeed(BoxValue(SpeedEdit)); }
void TfrmMain::SpeedVrUpDownUpClick() { CommitSpeed(BoxValue(SpeedEdit) + 1); }
void TfrmMain::SpeedVrUpDownDownClick() { CommitSpeed(BoxValue(SpeedEdit) - 1); }

void TfrmMain::SpeedEditKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CommitSpeed(BoxValue(SpeedEdit));
}

void TfrmMain::SpeedEditClick()
{
    if (BoxValue(SpeedEdit) != Session.Data.SpeedSetpoint)
        CommitSpeed(BoxValue(SpeedEdit));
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

void TfrmMain::RequestStop()
{
    Session.Data.RequestedAction = Action::Stop;
    Session.Data.StopRequested = true;
}

void TfrmMain::ChangeDirVrHyperButtonClick()
{
    if (CloseUnderWay())
        return;
    Session.Data.RequestedAction = Action::Direction;
    Session.RequestedDirection = Session.Shown.ForwardDirection ? 0 : 1;
    NoteCommand("direction");
}

void TfrmMain::SetRunModeCtrls()
{
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(true);
    ChangeDirVrHyperButton->setEnabled(true);
    Session.Data.SetupEditable = false;
}

void TfrmMain::SetStopModeCtrls()
{
    RunVrHyperButton->setEnabled(true);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(true);
    Session.Data.SetupEditable = true;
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

void TfrmMain::StoreSetupAfterDownload()
{
    TSetupWindowBase* setup = ActiveSetupWindow();
    if (!setup)
        return;
    setup->SetProfilePath(BoardProfilePath());
    if (setup->StoreSetup()) {
        setup->SetControlsChanged(false);
        return;
    }
    // The store has shown its error. The board holds the setup all the same: the status bar
    // says that the profile does not, and the changes stay marked as unsaved.
    Session.Data.StatusText[2] = "Setup downloaded to the board, but not stored in the board profile: " + setup->LastError();
}

void TfrmMain::SetTxPayload(const uint8_t* block, int length)
{
    for (int i = 0; i < length && i < Protocol::MaxReplyData; ++i)
        Session.Link.TxPayload[i] = block[i];
    if (length >= 0 && length < Protocol::MaxReplyData)
        Session.Link.TxPayload[length] = 0;
}

void TfrmMain::SetDownloadedChecksum(int16_t checksum) { Session.Data.DownloadedChecksum = static_cast<uint16_t>(checksum); }
