// setup_save and setup_load of `rotobench --json`: the setup window's setup files, with its checks.
#include "headless/JsonDispatcher.h"

#include <filesystem>

namespace {

// A setup file's name as the window's save dialog gives it: with the extension "rbs" when it
// has none.
std::string SetupFileName(const std::string& given)
{
    std::filesystem::path path(given);
    if (!path.has_extension())
        path += ".rbs";
    return path.string();
}

} // namespace

void TJsonDispatcher::SetupSave(const TJsonRequest& request)
{
    std::string error;
    const std::optional<std::string> file = TextField(request.Fields, "file", error);
    if (!file) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    const QJsonValue overwrite = request.Fields.value("overwrite");
    if (!overwrite.isUndefined() && !overwrite.isBool()) {
        Fail(request.Id, CommandError::BadRequest, "the field \"overwrite\" must be true or false");
        return;
    }
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError());
        return;
    }
    const std::string path = SetupFileName(*file);
    std::error_code ignored; // a file that cannot even be looked at is written, as in the window
    // The window asks before it replaces a file; a script says so beforehand.
    if (std::filesystem::exists(path, ignored) && !overwrite.toBool(false)) {
        Fail(request.Id, CommandError::Refused,
             "the file " + path + " exists; give \"overwrite\": true to replace its setup");
        return;
    }
    try {
        Session.Setup().SaveFile(path, Session.Board().ControlTypeName, Session.DownloadedChecksum());
    } catch (const std::exception& failure) {
        Fail(request.Id, CommandError::WriteFailed, std::string("the setup was not saved: ") + failure.what());
        return;
    }
    Reply(request.Id, Done({{"file", QString::fromStdString(path)}}));
}

void TJsonDispatcher::SetupLoad(const TJsonRequest& request)
{
    std::string error;
    const std::optional<std::string> file = TextField(request.Fields, "file", error);
    if (!file) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError());
        return;
    }
    if (!Session.SetupEditable()) {
        Fail(request.Id, CommandError::Refused, "the setup cannot be changed while the motor runs; stop it first");
        return;
    }
    try {
        if (const std::optional<std::string> refusal =
                Session.Setup().LoadFile(*file, Session.Board().ControlTypeName)) {
            Fail(request.Id, CommandError::Refused, *refusal);
            return;
        }
    } catch (const std::exception& failure) {
        Fail(request.Id, CommandError::WriteFailed, std::string("the setup was not loaded: ") + failure.what());
        return;
    }
    // A loaded setup is the board's only once it is downloaded.
    QJsonObject values;
    for (const auto& [key, text] : Session.Setup().Entries())
        values.insert(QString::fromStdString(key), QString::fromStdString(text));
    Reply(request.Id, Done({{"values", values}, {"speed_limit", Session.Setup().SpeedLimit()}}));
}
