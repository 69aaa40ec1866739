// The simulated board's log of the requests it takes, one line each, so that a test or a
// user can see what reached the board (such as the stop a closing program sends).
#pragma once

#include "link/Frame.h"

#include <cstdint>
#include <string>

// "1520 stop", "1530 set-speed DC 05 00": the board's time in milliseconds, the request's
// name ("code-N" for a code the board does not know) and its data bytes in hexadecimal.
std::string RequestLogLine(int64_t boardMs, const TReply& request);
