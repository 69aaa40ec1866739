#include "headless/JsonProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

std::optional<TJsonRequest> ParseJsonRequest(const std::string& line, QJsonValue& id, std::string& error)
{
    id = QJsonValue(QJsonValue::Undefined);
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
    if (idValue.isDouble() || idValue.isString())
        id = idValue;
    if (idValue.isUndefined()) {
        error = "the field \"id\" is missing";
        return std::nullopt;
    }
    if (!id.isDouble() && !id.isString()) {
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
    return TJsonRequest{id, command.toString().toStdString(), object};
}

std::vector<TLineSplitter::TLine> TLineSplitter::Feed(const char* chunk, size_t count)
{
    std::vector<TLine> lines;
    for (size_t i = 0; i < count; ++i) {
        const char c = chunk[i];
        if (c == '\n') {
            if (!m_skipping)
                lines.push_back({m_buffer, false});
            m_buffer.clear();
            m_skipping = false;
            continue;
        }
        if (m_skipping)
            continue;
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
    return line.size() <= kShown ? line : line.substr(0, kShown) + "...";
}

namespace {
std::string Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
} // namespace

std::string ReplyLine(const QJsonValue& id, QJsonObject results)
{
    results.insert("id", id);
    results.insert("ok", true);
    return Compact(results);
}

std::string ErrorReplyLine(const QJsonValue& id, const std::string& error)
{
    return Compact({{"id", id}, {"ok", false}, {"error", QString::fromStdString(error)}});
}

std::string EventLine(const char* event, QJsonObject fields)
{
    fields.insert("event", event);
    return Compact(fields);
}

void AddTelemetry(QJsonObject& fields, const TTelemetryValues& values)
{
    fields.insert("speed_rpm", values.SpeedValue);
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
