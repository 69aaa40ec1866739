// The board session as the pattern runner sees it: its requests are the session's own commands,
// and their outcome is what those commands end with.
#include "session/BoardSession.h"

#include <algorithm>
#include <string>

void TBoardSession::Tick()
{
    const bool polling = Data.SequencerState == Action::PollStatus;
    // The status line moves only while a pattern runs and as it ends (Start sets it itself):
    // an idle tick spares its formatting.
    const bool patternMoving = Pattern.Active() || m_patternWasActive;
    Sequencer.Timer1Timer();
    // A poll answered (or, in demo mode, simulated) goes on to be shown.
    if (polling && Data.SequencerState == Action::ShowStatus)
        ++m_statusPolls;
    // A request that found another command under way goes out once that one has ended.
    if (m_patternRequest.Stage == TPatternRequest::Waiting)
        PlacePatternRequest();
    if (Pattern.Active())
        Pattern.Tick(m_clockMs());
    FollowPattern();
    if (!patternMoving)
        return;
    const std::string status = Pattern.StatusLine();
    if (status != m_patternStatus) {
        m_patternStatus = status;
        if (OnPatternChanged)
            OnPatternChanged();
    }
}

bool TBoardSession::OnlyPolling(Action state) const
{
    return Data.Connected && Data.SequencerState == state && Data.RequestedAction == Action::Idle &&
           !Data.StopRequested && !m_command && !Pattern.Active() && !m_patternWasActive &&
           m_patternRequest.Stage != TPatternRequest::Waiting && m_finishWaiters.empty() && !PortReturn.Waiting() &&
           !FrameReceived() && Link.Receiver().State() == ReceiverState::WaitStart;
}

int TBoardSession::IdleTicksAhead() const
{
    if (!OnlyPolling(Action::Idle))
        return 0;
    // The ticks that count, and the one that then arms the poll (IdleTick): it only sets the state
    // that the tick after it acts on, so run late, just before that tick, it changes nothing.
    return std::max(0, Data.StatusRefreshRate - Data.RefreshCounter) + 1;
}

// With nothing else asked for: ShowStatusTick (the display and the fault's stop mode, then back
// to Idle), or PollStatusTick with the answer it waits for on the port. A wrong answer there only
// marks the request to be sent again, and that tick, on its own beat, sends it.
bool TBoardSession::NextTickMayRunNow() const
{
    if (OnlyPolling(Action::ShowStatus))
        return true;
    const TransactionState awaiting = Link.Transaction().State;
    return OnlyPolling(Action::PollStatus) && Link.StatusStep().Step == StepState::TransactionUnderWay &&
           (awaiting == TransactionState::AwaitAcknowledge || awaiting == TransactionState::AwaitDataReply) &&
           Link.InputWaiting();
}

// Once the pattern has ended: the setup is editable again when it left the motor stopped, and
// whoever started or stopped it is told.
void TBoardSession::FollowPattern()
{
    if (Pattern.Active()) {
        m_patternWasActive = true;
        return;
    }
    if (!m_patternWasActive)
        return;
    m_patternWasActive = false;
    if (Data.Connected)
        Data.SetupEditable = !Data.MotorMayBeRunning;
    const TPatternEnding& ending = Pattern.Ending();
    TCommandOutcome outcome;
    if (ending.Kind == TPatternEnd::StopRequested)
        outcome = {CommandEnd::Cancelled, CommandError::Cancelled, ending.Message};
    else if (ending.Kind != TPatternEnd::Completed)
        outcome = {CommandEnd::Failed,
                   ending.Kind == TPatternEnd::Disconnected ? CommandError::NotConnected
                   : ending.Kind == TPatternEnd::Fault      ? CommandError::Fault
                   : ending.Kind == TPatternEnd::SetupLost  ? CommandError::Refused
                                                            : CommandError::NoResponse,
                   ending.Message};
    std::vector<TCommandDone> waiters;
    waiters.swap(m_patternWaiters);
    for (const TCommandDone& done : waiters)
        Tell(done, outcome);
    std::vector<TCommandDone> stoppers;
    stoppers.swap(m_patternStopWaiters);
    for (const TCommandDone& done : stoppers)
        Tell(done, {});
}

bool TBoardSession::ForwardDirection() const
{
    // A status reply taken after the direction command reports the board's own direction.
    if (m_acknowledgedForward && m_statusReplies == m_repliesAtDirection)
        return *m_acknowledgedForward;
    return Shown.ForwardDirection;
}

void TBoardSession::RequestSpeed(int rpm)
{
    m_patternRequest = {TPatternRequest::Waiting, Action::Run, rpm, true, {}, m_patternRequest.Number + 1};
    PlacePatternRequest();
}

void TBoardSession::RequestDirection(bool forward)
{
    m_patternRequest = {TPatternRequest::Waiting, Action::Direction, 0, forward, {}, m_patternRequest.Number + 1};
    PlacePatternRequest();
}

void TBoardSession::RequestStop()
{
    // The runner's own stop: it ends no pattern, and it goes before any other request.
    const uint64_t number = m_patternRequest.Number + 1;
    m_patternRequest = {TPatternRequest::UnderWay, Action::Stop, 0, true, {}, number};
    if (!Data.Connected && !PortReturn.Waiting()) {
        PatternRequestEnded(number, {CommandEnd::Failed, CommandError::NotConnected, "the board was disconnected"});
        return;
    }
    AskStop([this, number](const TCommandOutcome& outcome) { PatternRequestEnded(number, outcome); });
}

TRequestOutcome TBoardSession::LastRequestOutcome() const
{
    switch (m_patternRequest.Stage) {
    case TPatternRequest::Waiting:
    case TPatternRequest::UnderWay: return TRequestOutcome::Pending;
    case TPatternRequest::Failed: return TRequestOutcome::Failed;
    case TPatternRequest::None:
    case TPatternRequest::Done: break;
    }
    return TRequestOutcome::Done;
}

void TBoardSession::PlacePatternRequest()
{
    TPatternRequest& request = m_patternRequest;
    const uint64_t number = request.Number;
    TCommandDone done = [this, number](const TCommandOutcome& outcome) { PatternRequestEnded(number, outcome); };
    const TCommandTaken taken = request.Command == Action::Run ? PlaceRun(request.Rpm, std::move(done), true)
                                                               : PlaceDirection(request.Forward, std::move(done), true);
    if (taken.Accepted()) {
        request.Stage = TPatternRequest::UnderWay;
        return;
    }
    // Another command under way: the request waits for it to end.
    if (taken.Refusal == CommandError::Busy)
        return;
    request.Stage = TPatternRequest::Failed;
    request.Failure = taken.Text;
}

void TBoardSession::PatternRequestEnded(uint64_t number, const TCommandOutcome& outcome)
{
    TPatternRequest& request = m_patternRequest;
    // An earlier request, replaced meanwhile (by the runner's stop), is no longer followed.
    if (number != request.Number)
        return;
    if (!outcome.Succeeded()) {
        request.Stage = TPatternRequest::Failed;
        request.Failure = Data.Connected ? outcome.Text : "the board was disconnected";
        return;
    }
    request.Stage = TPatternRequest::Done;
    if (request.Command == Action::Direction) {
        m_acknowledgedForward = request.Forward;
        m_repliesAtDirection = m_statusReplies;
    }
}
