// What the pattern runner needs of the board session: a few requests, each carried out by
// the command sequencer, and the board's state as last reported.
#pragma once

#include <cstdint>
#include <string>

enum class TRequestOutcome { Pending, Done, Failed };

class TPatternSession {
public:
    virtual ~TPatternSession() = default;

    // Connection made (identify succeeded) and not aborted since.
    virtual bool Connected() const = 0;
    // The board's setup checksum matches the downloaded one: the motor may run.
    virtual bool SetupValid() const = 0;
    // The last completed motor command was a run or set-speed, not a stop.
    virtual bool MotorRunning() const = 0;
    // The direction the board last reported: true forward (clockwise).
    virtual bool ForwardDirection() const = 0;
    // The board's fault bits as last reported; non-zero is a fault.
    virtual uint8_t FaultBits() const = 0;
    // Status polls that have been answered and shown since the session began. The runner
    // takes one between two of its steps, so that a fault or a lost link shows during a ramp.
    virtual uint64_t StatusPolls() const = 0;

    // Runs the motor at rpm, starting it when stopped (one set-speed command).
    virtual void RequestSpeed(int rpm) = 0;
    virtual void RequestStop() = 0;
    // forward: true clockwise, false counter-clockwise.
    virtual void RequestDirection(bool forward) = 0;

    // The outcome of the latest of the three requests above: Pending from the request until
    // its command has completed or failed. A request that was dropped or replaced before
    // it reached the board counts as failed.
    virtual TRequestOutcome LastRequestOutcome() const = 0;
    // Why the latest request failed ("No Response"); meaningful when it failed.
    virtual std::string LastRequestFailure() const = 0;
};
