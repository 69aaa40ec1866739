// The one way tests reach the session's private state: to set up a situation the board would
// take long to make, or to look at what a command left behind. Front ends never do.
#pragma once

#include "session/BoardSession.h"

class TSessionInside {
public:
    explicit TSessionInside(TBoardSession& session)
        : Data(session.Data), Shown(session.Shown), Telemetry(session.Telemetry), Link(session.Link),
          Sequencer(session.Sequencer)
    {
    }

    TSequencerData& Data;
    TTelemetryValues& Shown;
    TTelemetry& Telemetry;
    TBoardLink& Link;
    TSequencer& Sequencer;
};

inline TSessionInside Inside(TBoardSession& session) { return TSessionInside(session); }
// For a test's checks on a session it only looks at.
inline TSessionInside Inside(const TBoardSession& session)
{
    return TSessionInside(const_cast<TBoardSession&>(session));
}
