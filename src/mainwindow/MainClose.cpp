// Closing the main window: a running motor is not left behind unasked, and a download under
// way is not cut off.
#include "mainwindow/MainClose.h"

#include "mainwindow/CloseWait.h"
#include "mainwindow/Main.h"

Dialogs::MessageRequest MotorRunningQuestion()
{
    Dialogs::MessageRequest question{
        "Motor Running",
        "The motor is running. Closing Rotobench closes the port and nothing else: the board keeps the motor running.",
        {},
        Dialogs::Icon::Question,
        Dialogs::Buttons::YesNoCancel};
    question.yesText = "Stop the motor and close";
    question.noText = "Leave it running and close";
    question.unattendedAnswer = Dialogs::Answer::Yes;
    return question;
}

Dialogs::MessageRequest StopNotAcknowledgedOnClose()
{
    return {"Stop Error",
            QString("The board did not acknowledge the stop sent before closing. ") +
                TBoardSession::MotorMayBeRunningText,
            {},
            Dialogs::Icon::Error,
            Dialogs::Buttons::Ok};
}

bool TfrmMain::CloseUnderWay() const { return m_closeWait && m_closeWait->Waiting(); }

bool TfrmMain::CloseMayGoAhead()
{
    if (m_closeGoesAhead) {
        if (m_closeWait)
            m_closeWait->Cancel();
        return true;
    }
    // Asked again while waiting: the wait closes the window when it is over.
    if (CloseUnderWay())
        return false;
    m_closeStopsMotor = false;
    if (Session.HasMotorToStop()) {
        Dialogs::MessageRequest question = MotorRunningQuestion();
        // Stopped meanwhile (the stop key, a fault): nothing is left to ask and the close goes on.
        question.withdrawWhen = [this] { return !Session.HasMotorToStop(); };
        question.withdrawnAnswer = Dialogs::Answer::No;
        switch (Dialogs::Message(this, question)) {
        case Dialogs::Answer::Yes: m_closeStopsMotor = true; break;
        case Dialogs::Answer::No: break;
        case Dialogs::Answer::Ok:
        case Dialogs::Answer::Cancel: return false; // the window stays open, the motor runs on
        }
    }
    if (!m_closeStopsMotor && !Session.DownloadUnderWay())
        return true;
    m_closeStopOver = !m_closeStopsMotor;
    if (m_closeStopsMotor) {
        // The session's end, as every front end ends: a pattern ends and the stop is followed to
        // its acknowledge, its failure or the session's limit.
        const TCommandTaken taken = Session.Finish([this](const TCommandOutcome&) { m_closeStopOver = true; });
        if (!taken.Accepted())
            m_closeStopOver = true;
        NoteCommand("stop");
        Session.SetStatusText(2, "Stopping the motor before closing...");
        UpdateStatusBarText();
    }
    if (!m_closeWait)
        m_closeWait = new TCloseWait([this] { return Session.DownloadUnderWay() || !m_closeStopOver; },
                                     [this] { CloseWaitOver(); }, this);
    m_closeWait->Begin();
    return false;
}

void TfrmMain::CloseWaitOver()
{
    if (m_closeStopsMotor && Session.MotorMayBeRunning())
        Dialogs::Message(this, StopNotAcknowledgedOnClose());
    LetCloseGoAhead();
    close();
}
