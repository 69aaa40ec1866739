// What a session command told whoever asked for it: how many ends, and the last one.
#pragma once

#include "session/CommandResult.h"

struct TToldOutcome {
    int Ends = 0;
    TCommandOutcome Last;

    TCommandDone Done()
    {
        return [this](const TCommandOutcome& outcome) {
            ++Ends;
            Last = outcome;
        };
    }
};
