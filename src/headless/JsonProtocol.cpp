/*
 * Reads request lines of the JSON-lines protocol and writes its reply and event lines.
 * TLineSplitter cuts the raw input into lines and caps each at MaxJsonLineBytes. ParseJsonRequest
 * checks one line and uses RawMember to keep the id's text exactly as written. Reply lines go
 * through CompactWithId, which sorts the members by name and writes that raw id text back in, so
 * an id never passes through a double. NumberField and TextField check a command's own fields and
 * word their refusals the same way the parser does.
 */
#include "headless/JsonProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>
#include <map>

std::optional<TJsonRequest> ParseJsonRequest(const std::string& line, TJsonId& id, std::string& error)
{
    // Cleared first, so a line refused before its id is read never carries the id of an earlier
    // line.
    id = TJsonId{};
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = "not JSON: " + parseError.errorString().toStdString() + " at character " +
                std::to_string(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        error = "not a JSON object: each line holds one {\"id\": N, \"cmd\": NAME, ...}";
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue idValue = object.value("id");
    // Taken before the checks below, so a line refused only for its "cmd" still has its id for the
    // error reply; an id of the wrong kind leaves it empty.
    if (idValue.isDouble() || idValue.isString())
        id.Raw = RawMember(line, "id");
    if (idValue.isUndefined()) {
        error = "the field \"id\" is missing";
        return std::nullopt;
    }
    if (!idValue.isDouble() && !idValue.isString()) {
        error = "the field \"id\" must be a number or a text";
        return std::nullopt;
    }
    const QJsonValue command = object.value("cmd");
    if (command.isUndefined()) {
        error = "the field \"cmd\" is missing";
        return std::nullopt;
    }
    if (!command.isString()) {
        error = "the field \"cmd\" must be a text";
        return std::nullopt;
    }
    // Fields keeps the whole object, "id" and "cmd" included.
    return TJsonRequest{id, command.toString().toStdString(), object};
}

std::vector<TLineSplitter::TLine> TLineSplitter::Feed(const char* chunk, size_t count)
{
    std::vector<TLine> lines;
    for (size_t i = 0; i < count; ++i) {
        const char c = chunk[i];
        if (c == '\n') {
            // An overlong line was reported when it crossed the limit; its newline only ends the
            // skipping.
            if (!m_skipping)
                lines.push_back({m_buffer, false});
            m_buffer.clear();
            m_skipping = false;
            continue;
        }
        if (m_skipping)
            continue;
        // Checked before appending, so a TooLong line's Text holds exactly MaxJsonLineBytes bytes.
        // A line of exactly 65536 bytes followed by a newline is still an ordinary line; the
        // 65537th byte makes it TooLong.
        if (m_buffer.size() == MaxJsonLineBytes) {
            // Reported once, at once, so that a writer that never ends its line hears of it.
            lines.push_back({m_buffer, true});
            m_skipping = true;
            continue;
        }
        m_buffer += c;
    }
    return lines;
}

std::optional<TLineSplitter::TLine> TLineSplitter::Finish()
{
    // An overlong tail was already reported by Feed, so only an ordinary unfinished line is
    // returned. Both cases reset the state.
    const bool pending = !m_buffer.empty() && !m_skipping;
    TLine last{m_buffer, false};
    m_buffer.clear();
    m_skipping = false;
    if (!pending)
        return std::nullopt;
    return last;
}

std::string QuotedLine(const std::string& line)
{
    constexpr size_t kShown = 200;
    // Counts bytes: a 250-byte line becomes its first 200 bytes plus "...", 203 in all.
    return line.size() <= kShown ? line : line.substr(0, kShown) + "...";
}

namespace {

std::string Compact(const QJsonObject& object)
{
    // Compact output has no blanks and no line end.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// One JSON value of any kind as compact text.
std::string CompactValue(const QJsonValue& value)
{
    // The value is wrapped in a one-element array and the brackets are cut off, because a
    // QJsonDocument holds only an object or an array. For example, 1.5 gives "[1.5]" and then
    // "1.5".
    const std::string array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
    return array.substr(1, array.size() - 2);
}

// The object with the member "id" written as its raw text, the members in the order of the
// other lines (by name).
std::string CompactWithId(const QJsonObject& object, const TJsonId& id)
{
    // The std::map orders the members by name, the same order QJsonObject iterates in, so replies
    // and events list their members alike.
    std::map<QString, std::string> members;
    for (auto it = object.begin(); it != object.end(); ++it)
        members[it.key()] = CompactValue(it.value());
    // Replaces any "id" in object. A line without a usable id still gets a reply, with "id":null.
    members["id"] = id.Present() ? id.Raw : "null";
    std::string text = "{";
    for (const auto& [name, value] : members)
        text += (text.size() > 1 ? "," : "") + CompactValue(name) + ":" + value;
    return text + "}";
}

// Skips white space from at.
size_t SkipBlank(const std::string& text, size_t at)
{
    // These are the four white-space characters JSON allows between tokens.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

// The end of the JSON string that starts at at (its opening quote); npos when it has none.
size_t StringEnd(const std::string& text, size_t at)
{
    for (size_t i = at + 1; i < text.size(); ++i) {
        // A backslash skips the next character, so an escaped quote does not end the string.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string::npos;
}

// The end of the JSON value that starts at at; npos when it is cut short.
size_t ValueEnd(const std::string& text, size_t at)
{
    // A string ends just past its closing quote. Any other value ends at the first top-level ","
    // or closing bracket, or just past its own matching bracket.
    if (at < text.size() && text[at] == '"')
        return StringEnd(text, at);
    int depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = StringEnd(text, i);
            if (i == std::string::npos)
                return i;
            // Steps back one, because the loop's increment would otherwise skip the character
            // right after the string.
            --i;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing object: in {"id": 7} the value
            // 7 ends at "}".
            if (depth == 0)
                return i;
            // For [1,[2]] the depth goes 1, 2, 1, 0, and the end is just past the last "]".
            if (--depth == 0)
                return i + 1;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

std::string RawMember(const std::string& objectText, const char* name)
{
    // The text has parsed as an object; this walks its top level only. The last member of
    // the name wins, as in the parsed object.
    std::string found;
    // Anything but an object yields the empty text, which TJsonId reads as having no id.
    size_t at = SkipBlank(objectText, 0);
    if (at >= objectText.size() || objectText[at] != '{')
        return found;
    at = SkipBlank(objectText, at + 1);
    while (at < objectText.size() && objectText[at] == '"') {
        const size_t keyEnd = StringEnd(objectText, at);
        if (keyEnd == std::string::npos)
            break;
        // The key's raw text, quotes included, is decoded below through a one-element array.
        const std::string rawKey = objectText.substr(at, keyEnd - at);
        // A name written with escapes is read as JSON reads it.
        const QString key =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + rawKey + "]")).array().at(0).toString();
        at = SkipBlank(objectText, keyEnd);
        if (at >= objectText.size() || objectText[at] != ':')
            break;
        at = SkipBlank(objectText, at + 1);
        // For a scalar, end stops at the following "," or "}" and so includes any blanks before
        // it; these are trimmed next. For example, "id": 12 , yields "12".
        size_t end = ValueEnd(objectText, at);
        if (end == std::string::npos)
            break;
        size_t last = end;
        while (last > at && (objectText[last - 1] == ' ' || objectText[last - 1] == '\t' ||
                             objectText[last - 1] == '\r' || objectText[last - 1] == '\n'))
            --last;
        if (key == QLatin1String(name))
            found = objectText.substr(at, last - at);
        at = SkipBlank(objectText, end);
        // A missing comma leaves at on "}" or on something else that is not a quote, and the loop
        // ends.
        if (at < objectText.size() && objectText[at] == ',')
            at = SkipBlank(objectText, at + 1);
    }
    return found;
}

std::string ReplyLine(const TJsonId& id, const QJsonObject& results)
{
    // Works on a copy, and "ok" goes in after the results, so a result named "ok" is overwritten
    // with true.
    QJsonObject fields = results;
    fields.insert("ok", true);
    return CompactWithId(fields, id);
}

std::string ErrorReplyLine(const TJsonId& id, CommandError code, const std::string& error)
{
    // The machine code comes from CommandErrorCode; the text travels unchanged as "error".
    return CompactWithId({{"ok", false}, {"code", CommandErrorCode(code)}, {"error", QString::fromStdString(error)}},
                         id);
}

std::string EventLine(const char* event, QJsonObject fields)
{
    // A field named "event" is overwritten by the event's name.
    fields.insert("event", event);
    return Compact(fields);
}

void AddTelemetry(QJsonObject& fields, const TTelemetryValues& values)
{
    fields.insert("speed_rpm", values.SpeedValue);
    // The values hold tenths of an ampere, so 123 is sent as 12.3.
    fields.insert("current_a",
                  QJsonArray{values.CurrentRValue / 10.0, values.CurrentYValue / 10.0, values.CurrentBValue / 10.0});
    fields.insert("temp_c", values.TemperatureValue);
    fields.insert("direction", values.ForwardDirection ? "forward" : "reverse");
    fields.insert("faults", values.FaultBits);
}

std::optional<double> NumberField(const QJsonObject& fields, const char* name, std::string& error)
{
    const QJsonValue value = fields.value(name);
    if (value.isUndefined()) {
        error = std::string("the field \"") + name + "\" is missing";
        return std::nullopt;
    }
    // Only finite numbers reach the caller; anything else is refused with the same text as a
    // non-number.
    if (!value.isDouble() || !std::isfinite(value.toDouble())) {
        error = std::string("the field \"") + name + "\" must be a number";
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<std::string> TextField(const QJsonObject& fields, const char* name, std::string& error)
{
    const QJsonValue value = fields.value(name);
    if (value.isUndefined()) {
        error = std::string("the field \"") + name + "\" is missing";
        return std::nullopt;
    }
    if (!value.isString()) {
        error = std::string("the field \"") + name + "\" must be a text";
        return std::nullopt;
    }
    return value.toString().toStdString();
}
