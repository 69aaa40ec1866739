// The JSON-lines protocol of `rotobench --json`: one object per line each way. A request is
// {"id": N, "cmd": NAME, ...}; a reply carries the request's id and "ok"; an event carries
// "event" and no id. Only the texts are built here: nothing of the session.
#pragma once

#include "link/TelemetryValues.h"
#include "session/CommandResult.h"

#include <QJsonObject>
#include <QJsonValue>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The longest request line taken; a longer one is skipped whole, up to its line end.
constexpr size_t MaxJsonLineBytes = 64 * 1024;

// Standard input cut into lines as it comes, in chunks of any size.
class TLineSplitter {
public:
    struct TLine {
        std::string Text;
        bool TooLong = false; // over MaxJsonLineBytes: Text holds its start only
    };
    // The lines that chunk completes.
    std::vector<TLine> Feed(const char* chunk, size_t count);
    // At the end of the input: the last line if it had no line end.
    std::optional<TLine> Finish();

private:
    std::string m_buffer;
    bool m_skipping = false; // inside a line that is too long
};

// A line as an error event quotes it: at most its first 200 characters.
std::string QuotedLine(const std::string& line);

// A request's id as its line wrote it: the raw JSON text of a number or a text, echoed in the
// reply character for character, so that no id is rounded (12345678901234567890 stays so).
struct TJsonId {
    std::string Raw; // empty: the line has none

    bool Present() const { return !Raw.empty(); }
};

struct TJsonRequest {
    TJsonId Id;
    std::string Command; // "cmd"
    QJsonObject Fields;  // the whole object, for the command's own fields
};

// One line into a request, or the reason it is none: not JSON, not an object, no usable
// "id" or "cmd". The id of a line that has one is kept in id even when the line is refused,
// so that its refusal can be a reply.
std::optional<TJsonRequest> ParseJsonRequest(const std::string& line, TJsonId& id, std::string& error);

// The raw text of the top-level member name of a JSON object's text; empty when it has none.
std::string RawMember(const std::string& objectText, const char* name);

// The reply and event lines, compact and without the line end. A failure carries its machine
// code ("code") beside its text ("error").
std::string ReplyLine(const TJsonId& id, const QJsonObject& results = {});
std::string ErrorReplyLine(const TJsonId& id, CommandError code, const std::string& error);
std::string EventLine(const char* event, QJsonObject fields = {});

// Adds the telemetry to fields as the "telemetry" event and the "status" reply carry it:
// "speed_rpm", "current_a" (R, Y, B in amperes), "temp_c", "direction", "faults".
void AddTelemetry(QJsonObject& fields, const TTelemetryValues& values);

// A command's field, with the reason it is missing or of the wrong kind.
std::optional<double> NumberField(const QJsonObject& fields, const char* name, std::string& error);
std::optional<std::string> TextField(const QJsonObject& fields, const char* name, std::string& error);
