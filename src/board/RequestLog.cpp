/*
 * Formats one log line per request: the board's time, a name taken from the command code, then
 * each data byte.
 */
#include "board/RequestLog.h"

#include "link/Protocol.h"

#include <cstdio>

namespace {

std::string RequestName(uint8_t command)
{
    switch (command) {
    case Protocol::Identify: return "identify";
    case Protocol::Stop: return "stop";
    case Protocol::SetSpeed: return "set-speed";
    case Protocol::Direction: return "direction";
    case Protocol::Status: return "status";
    case Protocol::Download: return "download";
    default: return "code-" + std::to_string(command);
    }
}

} // namespace

std::string RequestLogLine(int64_t boardMs, const TReply& request)
{
    std::string line = std::to_string(boardMs) + " " + RequestName(request.Command);
    // Data beyond MaxReplyData is not printed; each byte takes " %02X", so bytes 0xDC and 0x05
    // give " DC 05".
    for (int i = 0; i < request.Length && i < Protocol::MaxReplyData; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", request.Data[i]);
        line += hex;
    }
    return line;
}
