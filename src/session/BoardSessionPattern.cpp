// The board session as the pattern runner sees it: its requests go into the sequencer's one
// request slot exactly as the operator's controls write them, and their outcome is read from
// what the sequencer does with them.
#include "session/BoardSession.h"

#include <string>

void TBoardSession::Tick()
{
    const bool polling = Data.SequencerState == Action::PollStatus;
    Sequencer.Timer1Timer();
    // A poll answered (or, in demo mode, simulated) goes on to be shown.
    if (polling && Data.SequencerState == Action::ShowStatus)
        ++m_statusPolls;
    FollowPatternRequest();
    if (Pattern.Active())
        Pattern.Tick(m_clockMs());
    const std::string status = Pattern.StatusLine();
    if (status != m_patternStatus) {
        m_patternStatus = status;
        if (OnPatternChanged)
            OnPatternChanged();
    }
}

std::string TBoardSession::StartPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds)
{
    const std::string refusal = Pattern.Start(pattern, bounds, m_clockMs());
    m_patternStatus = Pattern.StatusLine();
    if (OnPatternChanged)
        OnPatternChanged();
    return refusal;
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
    m_patternRequest = {TPatternRequest::Waiting, Action::Run, rpm, true, {}};
    PlacePatternRequest();
}

void TBoardSession::RequestDirection(bool forward)
{
    m_patternRequest = {TPatternRequest::Waiting, Action::Direction, 0, forward, {}};
    PlacePatternRequest();
}

void TBoardSession::RequestStop()
{
    // A stop already under way serves; otherwise it is written as the Stop button writes it,
    // and no command's end clears it.
    const bool underWay = Data.SequencerState == Action::Stop;
    m_patternRequest = {underWay ? TPatternRequest::Taken : TPatternRequest::Queued, Action::Stop, 0, true, {}};
    Data.RequestedAction = Action::Stop;
    Data.StopRequested = true;
}

TRequestOutcome TBoardSession::LastRequestOutcome() const
{
    switch (m_patternRequest.Stage) {
    case TPatternRequest::Waiting:
    case TPatternRequest::Queued:
    case TPatternRequest::Taken: return TRequestOutcome::Pending;
    case TPatternRequest::Failed: return TRequestOutcome::Failed;
    case TPatternRequest::None:
    case TPatternRequest::Done: break;
    }
    return TRequestOutcome::Done;
}

// A command under way ends by clearing the slot, so a speed or a direction is written only
// while the sequencer is idle or busy with its status poll, which leaves the slot alone.
void TBoardSession::PlacePatternRequest()
{
    if (m_patternRequest.Stage != TPatternRequest::Waiting)
        return;
    const Action state = Data.SequencerState;
    if (state != Action::Idle && state != Action::ShowStatus && state != Action::PollStatus)
        return;
    if (m_patternRequest.Command == Action::Run) {
        Data.SpeedSetpoint = m_patternRequest.Rpm;
        // The speed box shows the speed, as after an entry; demo mode also takes it from there.
        m_view.SetSpeedEditText(std::to_string(m_patternRequest.Rpm));
    } else {
        m_requestedDirection = m_patternRequest.Forward ? 1 : 0;
    }
    Data.RequestedAction = m_patternRequest.Command;
    m_patternRequest.Stage = TPatternRequest::Queued;
}

bool TBoardSession::SlotHolds(Action command) const
{
    if (command == Action::Stop && Data.StopRequested)
        return true;
    return Data.RequestedAction == command;
}

bool TBoardSession::SequencerOn(Action command) const
{
    const Action state = Data.SequencerState;
    return state == command || (command == Action::Run && state == Action::SetSpeed);
}

void TBoardSession::FailPatternRequest(const std::string& reason)
{
    m_patternRequest.Stage = TPatternRequest::Failed;
    m_patternRequest.Failure = Data.Connected ? reason : "the board was disconnected";
}

// Looked at after every tick, so that each state the sequencer passes through is seen.
void TBoardSession::FollowPatternRequest()
{
    TPatternRequest& request = m_patternRequest;
    switch (request.Stage) {
    case TPatternRequest::Waiting: PlacePatternRequest(); return;
    case TPatternRequest::Queued:
        if (SequencerOn(request.Command)) {
            request.Stage = TPatternRequest::Taken;
            // The command's steps write their failure here; nothing of an earlier one stays.
            Data.CommandMessage.clear();
        } else if (!SlotHolds(request.Command)) {
            FailPatternRequest("another request took its place before it reached the board");
        }
        return;
    case TPatternRequest::Taken:
        if (SequencerOn(request.Command))
            return;
        if (!Data.Connected || !Data.CommandMessage.empty()) {
            FailPatternRequest(Data.CommandMessage);
            return;
        }
        // A set-speed that finds the setup no longer valid is dropped without a message.
        if (request.Command == Action::Run && !Data.SetupValid) {
            FailPatternRequest("the board's setup is no longer valid");
            return;
        }
        request.Stage = TPatternRequest::Done;
        if (request.Command == Action::Direction) {
            m_acknowledgedForward = request.Forward;
            m_repliesAtDirection = m_statusReplies;
        }
        return;
    case TPatternRequest::None:
    case TPatternRequest::Done:
    case TPatternRequest::Failed: return;
    }
}
