/*
 * Turns telemetry into CSV text: a fixed header, one row per trend sample, and whole spans of a
 * trend buffer for export. Span walks the buffer's samples in time order alongside its markers,
 * and puts each command marker into the row of the first sample at or after it. Tenths and
 * CsvField keep the numbers exact and the command column well formed.
 */
#include "history/TelemetryCsv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace TelemetryCsv {

std::string Header()
{
    return "time,ms_since_connect,speed_rpm,current_r_a,current_y_a,current_b_a,temperature_c,direction,faults,"
           "command\n";
}

namespace {

// Tenths as a decimal with one digit after the point, exact (no floating point).
std::string Tenths(int32_t tenths)
{
    // Widened to 64 bits so negating the lowest int32_t cannot overflow. The sign is written
    // separately because -7 / 10 is 0 in C++, so -7 tenths becomes "-0.7" only this way.
    const int64_t value = tenths;
    const int64_t magnitude = value < 0 ? -value : value;
    std::string text = value < 0 ? "-" : "";
    text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    return text;
}

// A command text is the program's own ("run", "stop"...), but keep the CSV well formed
// whatever a caller passes.
std::string CsvField(const std::string& text)
{
    // Quoting is needed only when the text holds a comma, a quote or a line end. Otherwise the
    // text is returned as it is; a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string LocalIsoTime(int64_t wallMs)
{
    // Division truncates toward zero, so a negative wallMs leaves negative millis. For -1 ms this
    // gives seconds 0 and millis -1, corrected here to seconds -1 and millis 999.
    int64_t seconds = wallMs / 1000;
    int64_t millis = wallMs % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // tm_gmtoff is the local offset in seconds east of UTC. A -16200 offset gives 16200 / 60 = 270
    // minutes, printed as -04:30.
    localtime_r(&when, &local);
    const long offsetSeconds = local.tm_gmtoff;
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const long offsetMinutes = std::labs(offsetSeconds) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis),
                  offsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string Row(const TTrendSample& sample, const std::string& command)
{
    char faults[8];
    const TTelemetryValues& values = sample.Values;
    // Two uppercase hex digits, with a leading zero for bits below 0x10: 5 becomes "05".
    std::snprintf(faults, sizeof faults, "%02X", static_cast<unsigned>(values.FaultBits));
    std::string row = LocalIsoTime(sample.WallMs);
    row += ',' + std::to_string(sample.TimeMs);
    row += ',' + std::to_string(values.SpeedValue);
    // Each current arrives in tenths, written with one decimal, so 123 becomes "12.3".
    for (const int32_t tenths : values.Currents())
        row += ',' + Tenths(tenths);
    row += ',' + std::to_string(values.TemperatureValue);
    row += values.ForwardDirection ? ",F," : ",R,";
    row += faults;
    row += ',' + CsvField(command) + '\n';
    return row;
}

std::string Span(const TTrendBuffer& buffer, int64_t fromMs, int64_t toMs, int64_t untilMs)
{
    std::string text = Header();
    const std::vector<TTrendMarker> markers = buffer.MarkersIn(fromMs, toMs);
    auto marker = markers.begin();
    // Both limits apply. With fromMs 1000, toMs 5000 and untilMs 3000, the rows have times from
    // 1000 up to and including 3000.
    const std::size_t end = std::min(buffer.LowerBound(toMs), buffer.UpperBound(untilMs));
    for (std::size_t index = buffer.LowerBound(fromMs); index < end; ++index) {
        const TTrendSample& sample = buffer.At(index);
        std::string commands;
        // The marker iterator only moves forward, so each command marker lands in exactly one row.
        // Commands after the last row's time are not written. Connection and fault markers are
        // skipped.
        for (; marker != markers.end() && marker->TimeMs <= sample.TimeMs; ++marker) {
            if (marker->Kind != TMarkerKind::Command)
                continue;
            if (!commands.empty())
                commands += ';';
            commands += marker->Text;
        }
        text += Row(sample, commands);
    }
    return text;
}

} // namespace TelemetryCsv
