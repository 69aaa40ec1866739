// The commands of `rotobench --json`. Those that reach the board only write a request, as the
// window's controls do; the sequencer carries it out and the pending check gives the reply.
#include "headless/JsonDispatcher.h"

#include "config/ConfigFile.h"
#include "pattern/core/PatternFile.h"

#include <QJsonArray>

#include <cmath>
#include <memory>

namespace {

constexpr double kMaxRpm = 99999;               // the speed box holds five digits
constexpr double kMaxWaitSeconds = 24 * 3600.0; // a day: anything longer is a typing error
// A stop's wait for rest: long enough for a motor to run down from its top speed.
constexpr double kDefaultRestSeconds = 30;
// Upper bound of a stop's "timeout", an hour, as its error text states.
constexpr double kMaxRestSeconds = 3600;

// A value of setup_set as the profile keeps it: a text as given, a number in decimal.
std::optional<std::string> ProfileText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString().toStdString();
    // Booleans, null, arrays, objects and non-finite numbers have no profile text; SetupSet then
    // refuses the request and names the key.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    const double number = value.toDouble();
    // Whole numbers below 1e9 in size are written without a fraction, so 1500.0 becomes "1500",
    // and the bound keeps the cast to long long in range. Other numbers keep nine significant
    // digits, so 2.5 becomes "2.5".
    if (number == std::trunc(number) && std::fabs(number) < 1e9)
        return std::to_string(static_cast<long long>(number));
    return QString::number(number, 'g', 9).toStdString();
}

} // namespace

void TJsonDispatcher::Connect(const TJsonRequest& request)
{
    // A second connect is refused rather than used to switch ports, and the reply names the port
    // already open.
    if (Session.Connected()) {
        Fail(request.Id, CommandError::Refused, "already connected to " + Session.ComPortName());
        return;
    }
    // The port given at start is used unless the request names one. A "port" that gives no text
    // fails with TextField's own message.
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
    // The length is checked before SetPort, so an overlong name never reaches the session.
    if (port.size() > TBoardSession::MaxPortNameLength) {
        Fail(request.Id, CommandError::BadRequest,
             "the serial port name \"" + port + "\" is longer than " +
                 std::to_string(TBoardSession::MaxPortNameLength) + " characters and cannot be used");
        return;
    }
    // Only the port changes; the baud rate stays as the session has it.
    Session.SetPort(port, Session.BaudRate());
    m_portLostAtClose = false;
    Take(
        request, [this](TCommandDone done) { return Session.Connect(std::move(done)); },
        [this](const TCommandOutcome& outcome) {
            if (!outcome.Succeeded())
                return Failed(outcome.Error, outcome.Text);
            return Done({{"port", QString::fromStdString(Session.ComPortName())},
                         {"device", QString::fromStdString(Session.DeviceName())},
                         {"firmware", QString::fromStdString(Session.StatusText(1))},
                         {"setup_valid", Session.SetupValid()}});
        });
}

void TJsonDispatcher::Disconnect(const TJsonRequest& request)
{
    // As the window's Abort: the motor is stopped first, and the connection ends either way.
    m_disconnectAsked = true;
    NoteCommand("stop");
    // The outcome is not looked at: the reply is always a success and carries
    // motor_may_be_running, so a caller learns when the motor could still be turning.
    Take(
        request, [this](TCommandDone done) { return Session.Disconnect(std::move(done)); },
        [this](const TCommandOutcome&) {
            return Done({{"motor_may_be_running", Session.MotorMayBeRunning()}});
        });
}

void TJsonDispatcher::Download(const TJsonRequest& request)
{
    NoteCommand("download");
    Take(
        request, [this](TCommandDone done) { return Session.Download(std::move(done)); },
        [this](const TCommandOutcome& outcome) {
            if (!outcome.Succeeded()) {
                // rfind at position 0 is a prefix test, so either of these two openings gets the
                // same message.
                if (outcome.Text.rfind("the connection ended", 0) == 0 ||
                    outcome.Text.rfind("the port went away", 0) == 0)
                    return Failed(outcome.Error, "the connection ended before the setup was sent");
                // The status bar's text: "Download Error. ", then the link's or the check's reason.
                return Failed(outcome.Error, Session.StatusText(2).empty() ? outcome.Text : Session.StatusText(2));
            }
            QJsonObject results{{"checksum", ChecksumText(Session.DownloadedChecksum()).c_str()},
                                {"stored", !m_storeFailed}};
            if (m_storeFailed)
                results.insert("warning", QString::fromStdString(Session.StatusText(2)));
            return Done(results);
        });
}

void TJsonDispatcher::Run(const TJsonRequest& request) { RequestSpeed(request, false); }

void TJsonDispatcher::Speed(const TJsonRequest& request) { RequestSpeed(request, true); }

// Run and Speed share the checks and the reply; newSpeed chooses SetSpeed over Run when the
// command starts.
void TJsonDispatcher::RequestSpeed(const TJsonRequest& request, bool newSpeed)
{
    std::string error;
    const std::optional<double> rpm = NumberField(request.Fields, "rpm", error);
    if (!rpm) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    // 1500 passes, while 1500.5, -1 and 100000 fail as out of range. The bound also keeps the
    // int32_t cast exact.
    if (*rpm != std::trunc(*rpm) || *rpm < 0 || *rpm > kMaxRpm) {
        Fail(request.Id, CommandError::OutOfRange, "the field \"rpm\" must be a whole number from 0 to 99999");
        return;
    }
    // With a setup error there is no speed limit to hold the request to, so nothing is sent.
    if (!Session.SetupError().empty()) {
        Fail(request.Id, CommandError::Refused, Session.SetupError() + "; its speed limit is not known");
        return;
    }
    const int32_t asked = static_cast<int32_t>(*rpm);
    // HoldSpeed runs before the command is taken. Its value, not asked, is what a successful reply
    // reports as rpm.
    const int32_t setpoint = Session.HoldSpeed(asked);
    NoteCommand("run");
    Take(
        request,
        [this, asked, newSpeed](TCommandDone done) {
            return newSpeed ? Session.SetSpeed(asked, std::move(done)) : Session.Run(asked, std::move(done));
        },
        [setpoint](const TCommandOutcome& outcome) {
            return outcome.Succeeded() ? Done({{"rpm", setpoint}}) : MotorFailure("speed", outcome);
        });
}

void TJsonDispatcher::Stop(const TJsonRequest& request)
{
    // Asked for with "until_rest": the reply waits for a status reply after the acknowledge that
    // reports the motor at rest, for at most "timeout" seconds.
    int64_t untilRestMs = -1;
    // -1 means the reply does not wait for rest, and an "until_rest" of false leaves it so. True
    // without "timeout" waits up to 30000 ms, and "timeout": 2.5 gives 2500 ms.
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
    // Only these two exact texts are accepted, so "Forward" is a bad request.
    if (*to != "forward" && *to != "reverse") {
        Fail(request.Id, CommandError::BadRequest, "the field \"to\" must be \"forward\" or \"reverse\"");
        return;
    }
    const bool forward = *to == "forward";
    NoteCommand("direction");
    Take(
        request, [this, forward](TCommandDone done) { return Session.Direction(forward, std::move(done)); },
        [direction = *to](const TCommandOutcome& outcome) {
            return outcome.Succeeded() ? Done({{"direction", QString::fromStdString(direction)}})
                                       : MotorFailure("direction", outcome);
        });
}

void TJsonDispatcher::Status(const TJsonRequest& request)
{
    // Answers at once from the session's state and sends nothing. running is the inverse of
    // SetupEditable, and link_health is added only while connected.
    const TBoardSession& s = Session;
    QJsonObject results{
        {"connected", s.Connected()},
        {"port", QString::fromStdString(s.ComPortName())},
        {"device", QString::fromStdString(s.DeviceName())},
        {"setup_valid", s.SetupValid()},
        {"running", !s.SetupEditable()},
        {"motor_may_be_running", s.MotorMayBeRunning()},
        {"setpoint_rpm", s.SpeedSetpoint()},
        {"status_text", QJsonArray{QString::fromStdString(s.StatusText(0)), QString::fromStdString(s.StatusText(1)),
                                   QString::fromStdString(s.StatusText(2))}},
    };
    AddTelemetry(results, Session.Readings());
    AddKnowledge(results);
    if (s.Connected())
        results.insert("link_health", LinkHealth());
    Reply(request.Id, Done(results));
}

void TJsonDispatcher::SetupGet(const TJsonRequest& request)
{
    // Refused while the setup has an error. Otherwise every entry goes out as text, with the speed
    // limit beside the entries.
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
    // Changes are refused while the setup is not editable, the same state Status reports as
    // running.
    if (!Session.SetupEditable()) {
        Fail(request.Id, CommandError::Refused, "the setup cannot be changed while the motor runs; stop it first");
        return;
    }
    const QJsonValue values = request.Fields.value("values");
    // A missing field, a value that is not an object, or an empty object is a bad request.
    if (!values.isObject() || values.toObject().isEmpty()) {
        Fail(request.Id, CommandError::BadRequest,
             "the field \"values\" must be an object of setup keys and their values");
        return;
    }
    TSetupEntries changes;
    const QJsonObject object = values.toObject();
    // Every value is converted before Change is called, so one value of a wrong kind refuses the
    // whole request before the setup is touched.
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
    // The deadline is fixed once, on the environment's clock: 1.5 seconds asked at 10000 ms gives
    // 11500. The pending check returns nothing until then, and it resets m_waitUntilMs to -1 when
    // it answers.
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
    // Stored in milliseconds, with 0 meaning off as the error text says. The reply is immediate,
    // and m_watchdogFired is cleared with every setting.
    m_watchdogMs = std::llround(*seconds * 1000);
    m_watchdogFired = false;
    Reply(request.Id, Done({{"seconds", *seconds}}));
}

// Quit hands its id to BeginEnd rather than replying here.
void TJsonDispatcher::Quit(const TJsonRequest& request) { BeginEnd(request.Id); }

void TJsonDispatcher::PatternRun(const TJsonRequest& request)
{
    std::string error;
    const std::optional<std::string> file = TextField(request.Fields, "file", error);
    if (!file) {
        Fail(request.Id, CommandError::BadRequest, error);
        return;
    }
    // The file field is checked first, then the setup, then the file is loaded; a load error is
    // refused with its own message.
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
    // The completion and the pending check share this slot. It stays empty, so the check answers
    // nothing, until the completion fills it. A failure's code comes from the kind of ending the
    // pattern reports.
    auto result = std::make_shared<std::optional<TOutcome>>();
    const TCommandTaken taken = Session.StartPattern(pattern, bounds, [this, result](const TCommandOutcome& outcome) {
        *result = outcome.Succeeded() ? Done({{"ending", "completed"}})
                                      : Failed(PatternEndCode(Session.Pattern.Ending().Kind),
                                               "the pattern ended early: " + outcome.Text);
    });
    // A refused start replies with the refusal code the session gave.
    if (!taken.Accepted()) {
        Fail(request.Id, taken.Refusal, "the pattern was not started: " + taken.Text);
        return;
    }
    Pend(request, [result] { return *result; });
}

void TJsonDispatcher::PatternStop(const TJsonRequest& request)
{
    // With no pattern running, the reply is an immediate success, so a second stop gets the same
    // answer as the first.
    if (!Session.Pattern.Active()) {
        Reply(request.Id, Done({{"running", false}}));
        return;
    }
    // The runner stops the motor as it ends; the reply comes once that stop is carried out.
    Take(
        request, [this](TCommandDone done) { return Session.StopPattern(std::move(done)); },
        [](const TCommandOutcome&) {
            return Done({{"running", false}});
        },
        false);
}
