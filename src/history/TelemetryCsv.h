// The CSV form of telemetry rows, shared by the recorder and the History window's export:
// one header line, then one line per display update.
#pragma once

#include "history/TrendBuffer.h"

#include <string>

namespace TelemetryCsv {

// "time,ms_since_connect,speed_rpm,current_r_a,current_y_a,current_b_a,temperature_c,direction,faults,command"
std::string Header();

// One row with its line end. The time column is the local time in ISO 8601 with
// milliseconds and the UTC offset; currents carry one decimal; direction is F or R; faults
// are two hex digits; command lists the operator commands since the previous row,
// separated by ";" (empty when none).
std::string Row(const TTrendSample& sample, const std::string& command);

// The header and one row per kept sample with fromMs <= time < toMs and time <= untilMs (the
// span a plot shows), each with the commands marked since the previous row (for the first,
// since fromMs).
std::string Span(const TTrendBuffer& buffer, int64_t fromMs, int64_t toMs, int64_t untilMs);

// ISO 8601 local time with milliseconds and offset, such as 2024-03-07T14:05:09.042+01:00.
std::string LocalIsoTime(int64_t wallMs);

} // namespace TelemetryCsv
