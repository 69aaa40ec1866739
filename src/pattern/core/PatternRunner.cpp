#include "pattern/core/PatternRunner.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace {

int64_t Milliseconds(int tenths) { return static_cast<int64_t>(tenths) * 100; }

// The speed of a linear ramp from `from` to `to` after elapsed of duration milliseconds.
// Truncation toward `from` keeps every value between the two.
int RampSpeed(int from, int to, int64_t elapsedMs, int64_t durationMs)
{
    if (elapsedMs <= 0)
        return from;
    if (elapsedMs >= durationMs)
        return to;
    return from + static_cast<int>(static_cast<int64_t>(to - from) * elapsedMs / durationMs);
}

std::string FaultText(uint8_t bits)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", bits);
    return text;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace

std::string PhaseText(TPatternPhase phase)
{
    switch (phase) {
    case TPatternPhase::Start: return "start";
    case TPatternPhase::Acceleration: return "acc.";
    case TPatternPhase::Run: return "run";
    case TPatternPhase::Deceleration: return "dec.";
    case TPatternPhase::Idle: return "Idle";
    }
    return {};
}

std::string PatternPositionText(const TPatternPosition& position)
{
    return std::to_string(position.Repetition) + "/" + std::to_string(position.Count) + "*" +
           ProfileName(position.Profile);
}

TPatternRunner::TPatternRunner(TPatternSession& session) : m_session(session) {}

std::string TPatternRunner::Start(const TSpeedPattern& pattern, const TSpeedBounds& bounds, int64_t nowMs)
{
    if (Active())
        return "A pattern is already running.";
    std::vector<std::string> problems;
    if (!m_session.Connected())
        problems.push_back("The board is not connected.");
    else if (!m_session.SetupValid())
        problems.push_back("The board's setup is not valid: download a setup first.");
    else if (m_session.FaultBits() != 0)
        problems.push_back("The board reports a fault (fault bits " + FaultText(m_session.FaultBits()) + ").");
    for (const std::string& problem : CheckPattern(pattern, bounds))
        problems.push_back(problem);
    if (!problems.empty())
        return Joined(problems);

    m_pattern = pattern;
    m_terms = std::get<std::vector<TRepeatTerm>>(ParseRepeatLine(pattern.RepeatLine));
    m_state = TState::Running;
    m_ending = {};
    m_requestPending = false;
    m_pollsAtRequestEnd.reset();
    m_pollsSeen = m_session.StatusPolls();
    m_lastPollMs.reset();
    m_lastPeriodMs.reset();
    m_stepLeadMs = 0;
    m_stopFirst = m_session.MotorRunning();
    m_position = TPatternPosition{0, 1, m_terms[0].Count, m_terms[0].Profile, TPatternPhase::Start};
    BeginProfile();
    Advance(nowMs);
    return {};
}

void TPatternRunner::Tick(int64_t nowMs)
{
    WatchPolls(nowMs);
    if (m_state == TState::Stopping) {
        FollowFinalStop();
        return;
    }
    if (m_state != TState::Running || !CheckBoard() || !AwaitRequest())
        return;
    Advance(nowMs);
}

void TPatternRunner::Stop()
{
    if (m_state == TState::Running)
        End(TPatternEnd::StopRequested, "Stop was requested");
}

void TPatternRunner::Close()
{
    if (m_state == TState::Running)
        End(TPatternEnd::Closed, "the pattern window was closed");
}

std::string TPatternRunner::StatusLine() const
{
    const std::string where = std::to_string(m_position.Repetition) + " of " + std::to_string(m_position.Count) +
                              " * " + ProfileName(m_position.Profile);
    switch (m_state) {
    case TState::Idle: return "Not running";
    case TState::Running: return where + "   Running   " + PhaseText(m_position.Phase);
    case TState::Stopping: return where + "   Stopping";
    case TState::Ended: break;
    }
    if (m_ending.Kind == TPatternEnd::Completed)
        return "Completed";
    return "Ended at " + where + ": " + m_ending.Message;
}

// Times the answered polls: a step aims one poll period ahead. The shorter of the last two
// periods serves, so that one poll held up (a retry, a busy machine) does not throw the next
// step far ahead of the ramp.
void TPatternRunner::WatchPolls(int64_t nowMs)
{
    const uint64_t polls = m_session.StatusPolls();
    if (polls == m_pollsSeen)
        return;
    m_pollsSeen = polls;
    if (m_lastPollMs) {
        const int64_t period = nowMs - *m_lastPollMs;
        m_stepLeadMs = m_lastPeriodMs ? std::min(period, *m_lastPeriodMs) : period;
        m_lastPeriodMs = period;
    }
    m_lastPollMs = nowMs;
}

// A speed or direction goes out only once a status poll has been answered since our last
// request ended, and its reply has been looked at (CheckBoard runs first on every tick).
// A stop never waits.
bool TPatternRunner::StepMayGo() const
{
    return !m_pollsAtRequestEnd || m_session.StatusPolls() > *m_pollsAtRequestEnd;
}

// Board state that ends the pattern, checked before anything else on every tick.
bool TPatternRunner::CheckBoard()
{
    if (!m_session.Connected())
        End(TPatternEnd::Disconnected, "the board was disconnected");
    else if (!m_session.SetupValid())
        End(TPatternEnd::SetupLost, "the board's setup is no longer valid");
    else if (m_session.FaultBits() != 0)
        End(TPatternEnd::Fault, "the board reported a fault (fault bits " + FaultText(m_session.FaultBits()) + ")");
    return m_state == TState::Running;
}

// True when no request of ours is still under way; a failed one ends the pattern.
bool TPatternRunner::AwaitRequest()
{
    if (!m_requestPending)
        return true;
    switch (m_session.LastRequestOutcome()) {
    case TRequestOutcome::Pending: return false;
    case TRequestOutcome::Failed:
        End(TPatternEnd::LinkFailure, "a command to the board failed: " + m_session.LastRequestFailure());
        return false;
    case TRequestOutcome::Done: break;
    }
    m_requestPending = false;
    m_pollsAtRequestEnd = m_session.StatusPolls();
    return true;
}

// Moves through as many phases as the time allows, until a request goes out or the current
// phase has time left.
void TPatternRunner::Advance(int64_t nowMs)
{
    while (m_state == TState::Running && !m_requestPending && AdvancePhase(nowMs)) {
    }
}

// One phase's step; true when the phase has changed and the next one should look at once.
bool TPatternRunner::AdvancePhase(int64_t nowMs)
{
    const TSpeedProfile& profile = Profile();
    // Where the ramp will be when the next step can follow.
    const int64_t aimed = nowMs - m_phaseStartMs + m_stepLeadMs;
    const int64_t duration = PhaseDurationMs();
    switch (m_position.Phase) {
    case TPatternPhase::Start: return StepStart(nowMs);
    case TPatternPhase::Acceleration:
        if (!m_lastSpeed) { // the motor runs at the start speed before any ramp
            SendSpeed(profile.StartSpeed);
            return false;
        }
        return StepTimed(nowMs, TPatternPhase::Run, RampSpeed(profile.StartSpeed, profile.EndSpeed, aimed, duration));
    case TPatternPhase::Run:
        if (m_lastSpeed != profile.EndSpeed) { // reached even when the hold is shorter than a poll
            SendSpeed(profile.EndSpeed);
            return false;
        }
        return StepTimed(nowMs, TPatternPhase::Deceleration, profile.EndSpeed);
    case TPatternPhase::Deceleration:
        return StepTimed(nowMs, TPatternPhase::Idle, RampSpeed(profile.EndSpeed, profile.StartSpeed, aimed, duration));
    case TPatternPhase::Idle: return StepIdle(nowMs);
    }
    return false;
}

// A phase of fixed length: the speed of this moment until its time is up, then the next
// phase, which begins where this one was planned to end.
bool TPatternRunner::StepTimed(int64_t nowMs, TPatternPhase next, int rpm)
{
    const int64_t duration = PhaseDurationMs();
    if (nowMs - m_phaseStartMs >= duration) {
        EnterPhase(next, m_phaseStartMs + duration);
        return true;
    }
    SendSpeed(rpm);
    return false;
}

// Stopped motor, then the profile's direction, then the acceleration begins.
bool TPatternRunner::StepStart(int64_t nowMs)
{
    if (m_stopFirst) {
        m_stopFirst = false;
        SendStop();
        return false;
    }
    if (!m_directionSet) {
        const bool forward = Profile().Rotation == TRotation::Clockwise;
        if (m_session.ForwardDirection() != forward) {
            if (!StepMayGo())
                return false;
            m_directionSet = true;
            m_session.RequestDirection(forward);
            m_requestPending = true;
            return false;
        }
        m_directionSet = true;
    }
    EnterPhase(TPatternPhase::Acceleration, nowMs);
    return true;
}

// The ramp back ends at the start speed, then the motor stops and stays stopped for the
// idle time, counted from the completed stop.
bool TPatternRunner::StepIdle(int64_t nowMs)
{
    if (!m_stopSent) {
        if (m_lastSpeed != Profile().StartSpeed) {
            SendSpeed(Profile().StartSpeed);
            return false;
        }
        m_stopSent = true;
        SendStop();
        return false;
    }
    if (!m_stoppedAtMs)
        m_stoppedAtMs = nowMs; // steps run only once the previous request is done
    if (nowMs - *m_stoppedAtMs < PhaseDurationMs())
        return false;
    NextProfile();
    return true;
}

void TPatternRunner::EnterPhase(TPatternPhase phase, int64_t startMs)
{
    m_position.Phase = phase;
    m_phaseStartMs = startMs;
}

void TPatternRunner::NextProfile()
{
    if (m_position.Repetition < m_position.Count) {
        ++m_position.Repetition;
    } else if (m_position.Term + 1 < m_terms.size()) {
        const TRepeatTerm& term = m_terms[++m_position.Term];
        m_position.Repetition = 1;
        m_position.Count = term.Count;
        m_position.Profile = term.Profile;
    } else {
        m_ending = {TPatternEnd::Completed, "the pattern has completed"};
        Finish();
        return;
    }
    BeginProfile();
}

void TPatternRunner::BeginProfile()
{
    m_position.Phase = TPatternPhase::Start;
    m_directionSet = false;
    m_stopSent = false;
    m_stoppedAtMs.reset();
    m_lastSpeed.reset();
    if (OnProfileStart)
        OnProfileStart(m_position);
}

// Sends rpm unless it is the speed last sent, once a status poll has been answered since
// our last request.
void TPatternRunner::SendSpeed(int rpm)
{
    if (m_lastSpeed == rpm || !StepMayGo())
        return;
    m_session.RequestSpeed(rpm);
    m_requestPending = true;
    m_lastSpeed = rpm;
}

void TPatternRunner::SendStop()
{
    m_session.RequestStop();
    m_requestPending = true;
}

int64_t TPatternRunner::PhaseDurationMs() const
{
    const TSpeedProfile& profile = Profile();
    switch (m_position.Phase) {
    case TPatternPhase::Acceleration: return Milliseconds(profile.AccelerationTenths);
    case TPatternPhase::Run: return Milliseconds(profile.RunTenths);
    case TPatternPhase::Deceleration: return Milliseconds(profile.DecelerationTenths);
    case TPatternPhase::Idle: return Milliseconds(profile.IdleTenths);
    case TPatternPhase::Start: break;
    }
    return 0;
}

// Ends the pattern: the motor is stopped when the board can still be told.
void TPatternRunner::End(TPatternEnd kind, const std::string& message)
{
    m_ending = {kind, message};
    if (!m_session.Connected()) {
        Finish();
        return;
    }
    m_state = TState::Stopping;
    SendStop();
}

void TPatternRunner::FollowFinalStop()
{
    if (!m_session.Connected()) {
        m_ending.Message += "; the board was disconnected before the motor was stopped";
        Finish();
        return;
    }
    switch (m_session.LastRequestOutcome()) {
    case TRequestOutcome::Pending: return;
    case TRequestOutcome::Failed:
        m_ending.Message +=
            "; the stop failed (" + m_session.LastRequestFailure() + "): the motor may still be running";
        break;
    case TRequestOutcome::Done: break;
    }
    Finish();
}

void TPatternRunner::Finish()
{
    m_state = TState::Ended;
    m_requestPending = false;
    if (OnEnded)
        OnEnded(m_ending);
}
