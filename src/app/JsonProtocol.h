// The JSON-lines protocol of `rotobench --json`: one object per line each way. A request is
// {"id": N, "cmd": NAME, ...}; a reply carries the request's id and "ok"; an event carries
// "event" and no id. Only the texts are built here: nothing of the session.
#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <string>

struct TJsonRequest {
    QJsonValue Id;       // a number or a text, echoed in the reply; undefined when absent
    std::string Command; // "cmd"
    QJsonObject Fields;  // the whole object, for the command's own fields
};

// One line into a request, or the reason it is none: not JSON, not an object, no usable
// "id" or "cmd". The id of a line that has one is kept in id even when the line is refused,
// so that its refusal can be a reply.
std::optional<TJsonRequest> ParseJsonRequest(const std::string& line, QJsonValue& id, std::string& error);

// The reply and event lines, compact and without the line end.
std::string ReplyLine(const QJsonValue& id, QJsonObject results = {});
std::string ErrorReplyLine(const QJsonValue& id, const std::string& error);
std::string EventLine(const char* event, QJsonObject fields = {});

// A command's field, with the reason it is missing or of the wrong kind.
std::optional<double> NumberField(const QJsonObject& fields, const char* name, std::string& error);
std::optional<std::string> TextField(const QJsonObject& fields, const char* name, std::string& error);
