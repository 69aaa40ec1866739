// The typed answers of the session's commands: taken or refused at once, then ended exactly once.
// Every front end passes these on unchanged; the machine codes are part of the JSON protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Why a command was refused, or why it failed or was cancelled.
enum class CommandError : uint8_t {
    None = 0,
    NotConnected,    // no connection to the board
    Busy,            // a command that excludes this one is under way
    OutOfRange,      // a value outside what the setup or the command allows
    Refused,         // the session's rules forbid it now (no valid setup, a fault latched, ...)
    NoResponse,      // the board did not answer in time
    PortLost,        // the port went away
    Fault,           // the board reports a fault
    WriteFailed,     // a settings or board profile file could not be written
    Mismatch,        // the board holds another setup than the one sent
    Cancelled,       // an operator's stop ended it
    BadRequest,      // the request itself is malformed
    TimedOut,        // what was awaited did not come within the time limit asked for
    Ending,          // the session ends: nothing more is taken up
    PortUnavailable, // the port could not be opened
};

// The stable machine code of an error, as "not_connected"; "" for None.
const char* CommandErrorCode(CommandError error);

// How a command ended.
enum class CommandEnd : uint8_t { Done, Failed, Cancelled };

struct TCommandOutcome {
    CommandEnd End = CommandEnd::Done;
    CommandError Error = CommandError::None;
    // The board's or the link's reason as the operator reads it; empty when done.
    std::string Text;

    bool Succeeded() const { return End == CommandEnd::Done; }
};

// Called once, when the command has ended, with its outcome.
using TCommandDone = std::function<void(const TCommandOutcome&)>;

// The answer given at once: taken (the outcome follows later through TCommandDone) or refused.
struct TCommandTaken {
    CommandError Refusal = CommandError::None;
    std::string Text;

    bool Accepted() const { return Refusal == CommandError::None; }
};
