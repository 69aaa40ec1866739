// The commands of `rotobench --json`. Those that reach the board only write a request, as the
// window's controls do; the sequencer carries it out and the pending check gives the reply.
#include "headless/JsonDispatcher.h"

#include "config/ConfigFile.h"
#include "pattern/core/PatternFile.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr double kMaxRpm = 99999;               // the speed box holds five digits
constexpr double kMaxWaitSeconds = 24 * 3600.0; // a day: anything longer is a typing error
// A stop's wait for rest: long enough for a motor to run down from its top speed.
constexpr double kDefaultRestSeconds = 30;
constexpr double kMaxRestSeconds = 3600;
// The setup holds port names of at most this many characters; a longer one is refused rather
// than cut, since a cut path would open another device.
constexpr size_t kMaxPortNameLength = 19;

// A value of setup_set as the profile keeps it: a text as given, a number in decimal.
std::optional<std::string> ProfileText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().toStdString();
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    const double number = value.toDouble();
    if (number == std::trunc(number) && std::fabs(number) < 1e9)
        return std::to_string(static_cast<long long>(number));
    return QString::number(number, 'g', 9).toStdString();
}

} // namespace

void TJsonDispatcher::Connect(const TJsonRequest& request)
{
    TSequencerData& data = Session.Data;
    if (data.Connected) {
        Fail(request.Id, CommandError::Refused, "already connected to " + data.ComPortName);
        return;
    }
    std::string port = m_portName;
    if (request.Fields.contains("port")) {
        std::string error;
        const std::optional<std::string> given = TextField(request.Fields, "port", error);
        if (!given) {
            Fail(request.Id, CommandError::BadRequest, error);
            return;
        }
        port = *given;
    }
    if (port.size() > kMaxPortNameLength) {
        Fail(request.Id, CommandError::BadRequest,
             "the serial port name \"" + port + "\" is longer than " + std::to_string(kMaxPortNameLength) +
                 " characters and cannot be used");
        return;
    }
    data.ComPortName = port;
    m_env.ClosePort();
    m_portLostAtClose = false;
    if (const std::optional<std::string> failure = m_env.OpenPort(port, data.BaudRate)) {
        Session.AbortSequence();
        Fail(request.Id, CommandError::PortUnavailable, *failure);
        return;
    }
    const uint8_t sync = 0x55;
    // The sync byte's write result is not checked: a port that takes no data fails the identify.
    m_env.Port->Write(&sync, 1);
    data.RequestedAction = Action::Identify;
    Pend(request, [this]() -> std::optional<TOutcome> {
        const TSequencerData& d = Session.Data;
        if (d.RequestedAction == Action::Identify || d.SequencerState == Action::Identify)
            return std::nullopt;
        if (!d.Connected)
            return Failed(LinkFailure(), d.StatusText[0]);
        return Done({{"port", QString::fromStdString(d.ComPortName)},
                     {"device", QString::fromStdString(d.DeviceName)},
                     {"firmware", QString::fromStdString(d.StatusText[1])},
                     {"setup_valid", d.SetupValid}});
    });
}

void TJsonDispatcher::Disconnect(const TJsonRequest& request)
{
    // As the window's Abort: the motor is stopped first, and the connection ends either way.
    Session.Data.AbortAfterStop = true;
    m_disconnectAsked = true;
    Session.OperatorStop();
    NoteCommand("stop");
    Pend(request, [this]() -> std::optional<TOutcome> {
        if (Session.Data.Connected)
            return std::nullopt;
        return Done({{"motor_may_be_running", Session.Data.MotorMayBeRunning}});
    });
}

void TJsonDispatcher::Download(const TJsonRequest& request)
{
    TSequencerData& data = Session.Data;
    if (!data.SetupEditable) {
        Fail(request.Id, CommandError::Refused, "the setup cannot be downloaded while the motor runs; stop it first");
        return;
    }
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError());
        return;
    }
    uint16_t checksum = 0;
    if (const std::optional<std::string> refusal = Session.PrepareDownload(checksum)) {
        Fail(request.Id, CommandError::OutOfRange, *refusal);
        return;
    }
    data.StatusText[2] = "Downloading Setup Parameters...";
    Session.Forget(Action::Download);
    data.RequestedAction = Action::Download;
    NoteCommand("download");
    Pend(request, [this, checksum]() -> std::optional<TOutcome> {
        const TSequencerData& d = Session.Data;
        const std::optional<LinkResult> result = Session.Outcome(Action::Download);
        if (!result) {
            if (d.RequestedAction == Action::Download || d.SequencerState == Action::Download)
                return std::nullopt;
            return Failed(m_lastEnd, "the connection ended before the setup was sent");
        }
        if (*result != LinkResult::Done)
            return Failed(LinkFailure(), d.StatusText[2]);
        QJsonObject results{{"checksum", ChecksumText(checksum).c_str()}, {"stored", !m_storeFailed}};
        if (m_storeFailed)
            results.insert("warning", QString::fromStdString(d.StatusText[2]));
        return Done(results);
    });
}

void TJsonDispatcher::Run(const TJsonRequest& request)
{
    if (!Session.Data.SetupValid) {
        Fail(request.Id, CommandError::Refused,
             "the board's setup is not the one remembered in the board profile; download it first");
        return;
    }
    RequestSpeed(request);
}

void TJsonDispatcher::Speed(const TJsonRequest& request)
{
    if (Session.Data.SetupEditable && !Session.Data.MotorMayBeRunning) {
        Fail(request.Id, CommandError::Refused, "the motor is not running; start it with run");
        return;
    }
    RequestSpeed(request);
}

void TJsonDispatcher::RequestSpeed(const TJsonRequest& request)
{
    std::string error;
    const std::optional<double> rpm = NumberField(request.Fields, "rpm", error);
    if (!rpm) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    if (*rpm != std::trunc(*rpm) || *rpm < 0 || *rpm > kMaxRpm) {
        Fail(request.Id, CommandError::OutOfRange, "the field \"rpm\" must be a whole number from 0 to 99999");
        return;
    }
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError() + "; its speed limit is not known");
        return;
    }
    // As the speed box: held to the smaller of the edited and the downloaded setup's speed limits.
    const int32_t setpoint = std::min(static_cast<int32_t>(*rpm), static_cast<int32_t>(Session.SpeedLimit()));
    Session.Data.SpeedSetpoint = setpoint;
    Session.Forget(Action::SetSpeed);
    Session.Data.RequestedAction = Action::Run;
    NoteCommand("run");
    Pend(request, [this, setpoint]() -> std::optional<TOutcome> {
        const TSequencerData& d = Session.Data;
        if (const std::optional<LinkResult> result = Session.Outcome(Action::SetSpeed)) {
            if (*result == LinkResult::Done)
                return Done({{"rpm", setpoint}});
            return Failed(LinkFailure(), "the board did not take the speed: " + d.CommandMessage);
        }
        if (d.RequestedAction == Action::Run || d.SequencerState == Action::Run || d.SequencerState == Action::SetSpeed)
            return std::nullopt;
        if (d.Connected)
            return Failed(CommandError::Cancelled, "the speed was not sent: a stop came first");
        return Failed(m_lastEnd, "the connection ended before the speed was sent");
    });
}

void TJsonDispatcher::Stop(const TJsonRequest& request)
{
    // Asked for with "until_rest": the reply waits for a status reply after the acknowledge that
    // reports the motor at rest, for at most "timeout" seconds.
    int64_t untilRestMs = -1;
    if (request.Fields.contains("until_rest")) {
        const QJsonValue untilRest = request.Fields.value("until_rest");
        if (!untilRest.isBool()) {
            Fail(request.Id, CommandError::BadRequest, "the field \"until_rest\" must be true or false");
            return;
        }
        if (untilRest.toBool()) {
            untilRestMs = static_cast<int64_t>(kDefaultRestSeconds * 1000);
            if (request.Fields.contains("timeout")) {
                std::string error;
                const std::optional<double> seconds = NumberField(request.Fields, "timeout", error);
                if (!seconds) {
                    Fail(request.Id, CommandError::BadRequest, error);
                    return;
                }
                if (*seconds < 0 || *seconds > kMaxRestSeconds) {
                    Fail(request.Id, CommandError::OutOfRange, "the field \"timeout\" must be from 0 to 3600");
                    return;
                }
                untilRestMs = std::llround(*seconds * 1000);
            }
        }
    }
    Pend(request, StopCheck(untilRestMs), false);
}

void TJsonDispatcher::Direction(const TJsonRequest& request)
{
    std::string error;
    const std::optional<std::string> to = TextField(request.Fields, "to", error);
    if (!to) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    if (*to != "forward" && *to != "reverse") {
        Fail(request.Id, CommandError::BadRequest, "the field \"to\" must be \"forward\" or \"reverse\"");
        return;
    }
    Session.Forget(Action::Direction);
    Session.AskDirection(*to == "forward");
    NoteCommand("direction");
    Pend(request, [this, direction = *to]() -> std::optional<TOutcome> {
        const TSequencerData& d = Session.Data;
        if (const std::optional<LinkResult> result = Session.Outcome(Action::Direction)) {
            if (*result == LinkResult::Done)
                return Done({{"direction", QString::fromStdString(direction)}});
            return Failed(LinkFailure(), "the board did not take the direction: " + d.CommandMessage);
        }
        if (d.RequestedAction == Action::Direction || d.SequencerState == Action::Direction)
            return std::nullopt;
        if (d.Connected)
            return Failed(CommandError::Cancelled, "the direction was not sent: a stop came first");
        return Failed(m_lastEnd, "the connection ended before the direction was sent");
    });
}

void TJsonDispatcher::Status(const TJsonRequest& request)
{
    const TSequencerData& d = Session.Data;
    QJsonObject results{
        {"connected", d.Connected},
        {"port", QString::fromStdString(d.ComPortName)},
        {"device", QString::fromStdString(d.DeviceName)},
        {"setup_valid", d.SetupValid},
        {"running", !d.SetupEditable},
        {"motor_may_be_running", d.MotorMayBeRunning},
        {"setpoint_rpm", d.SpeedSetpoint},
        {"status_text", QJsonArray{QString::fromStdString(d.StatusText[0]), QString::fromStdString(d.StatusText[1]),
                                   QString::fromStdString(d.StatusText[2])}},
    };
    AddTelemetry(results, Session.Shown);
    AddKnowledge(results);
    if (d.Connected)
        results.insert("link_health", LinkHealth());
    Reply(request.Id, Done(results));
}

void TJsonDispatcher::SetupGet(const TJsonRequest& request)
{
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError());
        return;
    }
    QJsonObject values;
    for (const auto& [key, text] : Session.Setup().Entries())
        values.insert(QString::fromStdString(key), QString::fromStdString(text));
    Reply(request.Id, Done({{"values", values}, {"speed_limit", Session.Setup().SpeedLimit()}}));
}

void TJsonDispatcher::SetupSet(const TJsonRequest& request)
{
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError());
        return;
    }
    if (!Session.Data.SetupEditable) {
        Fail(request.Id, CommandError::Refused, "the setup cannot be changed while the motor runs; stop it first");
        return;
    }
    const QJsonValue values = request.Fields.value("values");
    if (!values.isObject() || values.toObject().isEmpty()) {
        Fail(request.Id, CommandError::BadRequest,
             "the field \"values\" must be an object of setup keys and their values");
        return;
    }
    TSetupEntries changes;
    const QJsonObject object = values.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::optional<std::string> text = ProfileText(it.value());
        if (!text) {
            Fail(request.Id, CommandError::BadRequest,
                 "the value of \"" + it.key().toStdString() + "\" must be a number or a text");
            return;
        }
        changes.emplace_back(it.key().toStdString(), *text);
    }
    // Only the session's setup changes; the profile keeps the setup the board holds until a download.
    if (const std::optional<std::string> refusal = Session.Setup().Change(changes)) {
        Fail(request.Id, CommandError::OutOfRange, *refusal);
        return;
    }
    QJsonObject changed;
    for (const auto& [key, text] : changes)
        changed.insert(QString::fromStdString(key), QString::fromStdString(Session.Setup().Text(key)));
    Reply(request.Id, Done({{"values", changed}, {"speed_limit", Session.Setup().SpeedLimit()}}));
}

void TJsonDispatcher::Wait(const TJsonRequest& request)
{
    std::string error;
    const std::optional<double> seconds = NumberField(request.Fields, "seconds", error);
    if (!seconds) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    if (*seconds < 0 || *seconds > kMaxWaitSeconds) {
        Fail(request.Id, CommandError::OutOfRange, "the field \"seconds\" must be from 0 to 86400");
        return;
    }
    m_waitUntilMs = m_env.ClockMs() + static_cast<int64_t>(std::llround(*seconds * 1000));
    Pend(
        request,
        [this]() -> std::optional<TOutcome> {
            if (m_env.ClockMs() < m_waitUntilMs)
                return std::nullopt;
            m_waitUntilMs = -1;
            return Done();
        },
        false);
}

void TJsonDispatcher::Watchdog(const TJsonRequest& request)
{
    std::string error;
    const std::optional<double> seconds = NumberField(request.Fields, "seconds", error);
    if (!seconds) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    if (*seconds < 0 || *seconds > kMaxWaitSeconds) {
        Fail(request.Id, CommandError::OutOfRange, "the field \"seconds\" must be from 0 (off) to 86400");
        return;
    }
    m_watchdogMs = std::llround(*seconds * 1000);
    m_watchdogFired = false;
    Reply(request.Id, Done({{"seconds", *seconds}}));
}

void TJsonDispatcher::Quit(const TJsonRequest& request) { BeginEnd(request.Id); }

void TJsonDispatcher::PatternRun(const TJsonRequest& request)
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
    TSpeedPattern pattern;
    try {
        pattern = LoadPatternFile(*file);
    } catch (const TPatternFileError& failure) {
        Fail(request.Id, CommandError::Refused, failure.what());
        return;
    }
    // The same bounds as the pattern window's: the setup's speed limit and its rated speeds.
    const TSetupRanges& ranges = Session.Setup().Ranges();
    const TSpeedBounds bounds{Session.SpeedLimit(), static_cast<int>(ranges.MotorRatedSpeedMin),
                              static_cast<int>(ranges.MotorRatedSpeedMax)};
    if (const std::string refusal = Session.StartPattern(pattern, bounds); !refusal.empty()) {
        Fail(request.Id, CommandError::Refused, "the pattern was not started: " + refusal);
        return;
    }
    Pend(request, [this]() -> std::optional<TOutcome> {
        const TPatternRunner& runner = Session.Pattern;
        if (runner.Active())
            return std::nullopt;
        if (runner.Ending().Kind != TPatternEnd::Completed)
            return Failed(PatternEndCode(runner.Ending().Kind), "the pattern ended early: " + runner.Ending().Message);
        return Done({{"ending", "completed"}});
    });
}

void TJsonDispatcher::PatternStop(const TJsonRequest& request)
{
    if (!Session.Pattern.Active()) {
        Reply(request.Id, Done({{"running", false}}));
        return;
    }
    // The runner stops the motor as it ends; the reply comes once that stop is carried out.
    Session.Pattern.Stop();
    Pend(
        request,
        [this]() -> std::optional<TOutcome> {
            if (Session.Pattern.Active())
                return std::nullopt;
            return Done({{"running", false}});
        },
        false);
}
