// Runs a speed pattern on the board, one step per status poll.
//
// Each profile cycle: stop if the motor runs (first profile only), set the direction while
// stopped (only when the board's differs), run at the start speed, ramp linearly to the end
// speed, hold it, ramp back, stop and stay stopped for the idle time. Every speed sent while
// a profile runs lies between its start and end speeds. A Stop, a fault, a disconnect, a
// lost setup, a failed command or closing ends the pattern and stops the motor.
//
// Every command the board acknowledges restarts the sequencer's count to its next status
// poll, so a runner that sent its steps back to back would starve the polls and see a fault
// only after the ramp. Between two of its speed or direction commands the runner therefore
// waits for a status poll to be answered, and the reply is looked at before the next step:
// a fault ends the pattern before another speed goes out. A step aims where the ramp will be
// when the next step can follow, one poll period ahead, so a ramp still ends on time.
//
// The runner owns no clock: Tick is given the time, so tests drive it tick by tick.
#pragma once

#include "pattern/core/PatternSession.h"
#include "pattern/core/RepeatLine.h"
#include "pattern/core/SpeedProfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TPatternPhase { Start, Acceleration, Run, Deceleration, Idle };

enum class TPatternEnd { None, Completed, StopRequested, Fault, Disconnected, SetupLost, LinkFailure, Closed };

// Where the pattern stands: repetition Repetition of Count of profile Profile, the term at
// index Term of the repeat line.
struct TPatternPosition {
    std::size_t Term = 0;
    int Repetition = 0; // from 1
    int Count = 0;
    int Profile = 0; // 0 for P1
    TPatternPhase Phase = TPatternPhase::Start;

    bool operator==(const TPatternPosition&) const = default;
};

struct TPatternEnding {
    TPatternEnd Kind = TPatternEnd::None;
    std::string Message;
};

// "start", "acc.", "run", "dec.", "Idle": the diagram's words for the phases.
std::string PhaseText(TPatternPhase phase);
// "3/20*P1": the position without blanks, for marks and lines that tools split on blanks.
std::string PatternPositionText(const TPatternPosition& position);

class TPatternRunner {
public:
    explicit TPatternRunner(TPatternSession& session);

    // Checks the board and the pattern and starts it. Returns why it cannot start, one
    // problem a line; empty when it has started (the first request may already be out).
    std::string Start(const TSpeedPattern& pattern, const TSpeedBounds& bounds, int64_t nowMs);
    // One step: sees how the last request went, then sends at most one request.
    void Tick(int64_t nowMs);
    // Ends the pattern and stops the motor: the operator's or a script's Stop.
    void Stop();
    // Ends the pattern and stops the motor because its window closes.
    void Close();

    // From Start until the motor has been stopped at the end (or that stop failed).
    bool Active() const { return m_state == TState::Running || m_state == TState::Stopping; }
    const TPatternPosition& Position() const { return m_position; }
    const TPatternEnding& Ending() const { return m_ending; }
    // "3 of 20 * P1   Running   dec.", "Stopping", "Completed" or "Ended: <why>".
    std::string StatusLine() const;

    // Called as each profile cycle begins, and once when the pattern has ended.
    std::function<void(const TPatternPosition&)> OnProfileStart;
    std::function<void(const TPatternEnding&)> OnEnded;

private:
    enum class TState { Idle, Running, Stopping, Ended };

    void WatchPolls(int64_t nowMs);
    bool StepMayGo() const;
    bool CheckBoard();
    bool AwaitRequest();
    void Advance(int64_t nowMs);
    bool AdvancePhase(int64_t nowMs);
    bool StepStart(int64_t nowMs);
    bool StepTimed(int64_t nowMs, TPatternPhase next, int rpm);
    bool StepIdle(int64_t nowMs);
    void EnterPhase(TPatternPhase phase, int64_t startMs);
    void NextProfile();
    void BeginProfile();
    void SendSpeed(int rpm);
    void SendStop();
    void End(TPatternEnd kind, const std::string& message);
    void FollowFinalStop();
    void Finish();
    const TSpeedProfile& Profile() const { return *m_pattern.Profiles[m_position.Profile]; }
    int64_t PhaseDurationMs() const;

    TPatternSession& m_session;
    TState m_state = TState::Idle;
    TSpeedPattern m_pattern;
    std::vector<TRepeatTerm> m_terms;
    TPatternPosition m_position;
    TPatternEnding m_ending;
    int64_t m_phaseStartMs = 0;
    bool m_requestPending = false;
    bool m_stopFirst = false;             // the operator left the motor running
    bool m_directionSet = false;          // this profile's direction is in place
    bool m_stopSent = false;              // the idle phase's stop has gone out
    std::optional<int64_t> m_stoppedAtMs; // when that stop completed
    std::optional<int> m_lastSpeed;       // the last speed sent in this profile
    // The status polls answered when our last request ended; none: no request yet.
    std::optional<uint64_t> m_pollsAtRequestEnd;
    uint64_t m_pollsSeen = 0;
    std::optional<int64_t> m_lastPollMs;   // when the runner last saw a poll answered
    std::optional<int64_t> m_lastPeriodMs; // the interval between the two polls before it
    int64_t m_stepLeadMs = 0;              // how far ahead of the ramp a step aims
};
