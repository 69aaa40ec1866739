/*
 * Maps each CommandError to the fixed text code the JSON protocol carries, so every front end
 * reports the same string for an error instead of the enum's number.
 */
#include "session/CommandResult.h"

const char* CommandErrorCode(CommandError error)
{
    switch (error) {
    // None gives the empty string, the code of a command that ended without an error.
    case CommandError::None: return "";
    case CommandError::NotConnected: return "not_connected";
    case CommandError::Busy: return "busy";
    case CommandError::OutOfRange: return "out_of_range";
    case CommandError::Refused: return "refused";
    case CommandError::NoResponse: return "no_response";
    case CommandError::PortLost: return "port_lost";
    case CommandError::Fault: return "fault";
    case CommandError::WriteFailed: return "write_failed";
    case CommandError::Mismatch: return "verify_mismatch";
    case CommandError::Cancelled: return "cancelled";
    case CommandError::BadRequest: return "bad_request";
    case CommandError::TimedOut: return "timeout";
    case CommandError::Ending: return "ending";
    case CommandError::PortUnavailable: return "port_unavailable";
    }
    return "internal"; // a value outside the enum: only a corrupted record can hold one
}
