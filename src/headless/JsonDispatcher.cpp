#include "headless/JsonDispatcher.h"

#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "history/LinkHealth.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {
// A line that asks for a stop, whatever else is wrong with it (no id, an id of the wrong
// kind): a stop is never dropped for the form of its line.
bool AsksForStop(const std::string& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    return document.isObject() && document.object().value("cmd") == QJsonValue("stop");
}
} // namespace

#include <memory>
#include <stdexcept>

namespace {
// The lines a stop cancels while they wait: those that would move the motor after it.
bool IsMotionCommand(const std::string& command)
{
    return command == "run" || command == "speed" || command == "direction" || command == "pattern_run";
}
} // namespace

TJsonDispatcher::TJsonDispatcher(TJsonEnvironment environment)
    : Session(
          *environment.Port, environment.ClockMs,
          [this] {
              // Seen before the close, which forgets it: a connection that ends now ended by it.
              m_portLostAtClose = m_portLostAtClose || m_env.Port->PortLost();
              m_env.ClosePort();
          },
          *this),
      m_env(std::move(environment))
{
    Session.OpenPort = m_env.OpenPort;
}

const std::map<std::string, TJsonDispatcher::TCommand>& TJsonDispatcher::Commands()
{
    // Each command's handler and what it needs; pattern commands join here once the runner exists.
    static const std::map<std::string, TCommand> commands = {
        {"connect", {&TJsonDispatcher::Connect, false, true}},
        {"disconnect", {&TJsonDispatcher::Disconnect, true, true}},
        {"download", {&TJsonDispatcher::Download, true, true}},
        {"run", {&TJsonDispatcher::Run, true, true}},
        {"speed", {&TJsonDispatcher::Speed, true, true}},
        {"stop", {&TJsonDispatcher::Stop, true, false}}, // never refused for a pending command
        {"direction", {&TJsonDispatcher::Direction, true, true}},
        {"status", {&TJsonDispatcher::Status}},
        {"setup_get", {&TJsonDispatcher::SetupGet}},
        {"setup_set", {&TJsonDispatcher::SetupSet}},
        {"wait", {&TJsonDispatcher::Wait}},
        {"watchdog", {&TJsonDispatcher::Watchdog}},
        {"setup_save", {&TJsonDispatcher::SetupSave}},
        {"setup_load", {&TJsonDispatcher::SetupLoad}},
        {"quit", {&TJsonDispatcher::Quit}},
        {"pattern_run", {&TJsonDispatcher::PatternRun, true, true}},
        {"pattern_stop", {&TJsonDispatcher::PatternStop}},
    };
    return commands;
}

void TJsonDispatcher::Start()
{
    try {
        ReadSettings();
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("the settings could not be read: ") + error.what());
    }
    m_lastLineMs = m_env.ClockMs();
    if (!m_env.RecordFile.empty() && !m_history.Recorder().Start(m_env.RecordFile))
        throw std::runtime_error("--record: " + m_history.Recorder().LastError());
}

void TJsonDispatcher::ReadSettings()
{
    Session.SetAppDirectory(m_env.AppDirectory);
    // The session applies its settings itself, as for every front end.
    m_portName = Session.LoadSettings().ComPortName;
    Session.LoadBoardProfile();
}

void TJsonDispatcher::HandleLine(const std::string& line)
{
    m_lastLineMs = m_env.ClockMs();
    m_watchdogFired = false;
    if (!LinesWait()) {
        Dispatch(line);
        return;
    }
    // A stop goes first (a pattern's stop too: the pattern_run it ends holds the queue), and
    // what it would have been followed by is not carried out. A stop line without a usable id
    // is a stop all the same.
    TJsonId id;
    std::string error;
    const std::optional<TJsonRequest> request = ParseJsonRequest(line, id, error);
    if (AsksForStop(line) || (request && request->Command == "pattern_stop")) {
        CancelHeldMotion();
        Dispatch(line);
    } else {
        m_heldLines.push_back(line);
    }
}

bool TJsonDispatcher::LinesWait() const { return !m_pending.empty() || !m_heldLines.empty(); }

void TJsonDispatcher::TakeHeldLines()
{
    while (!m_ending && m_pending.empty() && !m_heldLines.empty()) {
        const std::string line = m_heldLines.front();
        m_heldLines.pop_front();
        Dispatch(line);
    }
}

void TJsonDispatcher::CancelHeldMotion()
{
    std::deque<std::string> kept;
    for (const std::string& line : m_heldLines) {
        TJsonId id;
        std::string error;
        const std::optional<TJsonRequest> request = ParseJsonRequest(line, id, error);
        if (request && IsMotionCommand(request->Command))
            Fail(id, CommandError::Cancelled,
                 "cancelled: a stop came before the " + request->Command + " was taken up");
        else
            kept.push_back(line);
    }
    m_heldLines.swap(kept);
}

void TJsonDispatcher::HandleOverlongLine(const std::string& start)
{
    Event("error", {{"error", QString("a line longer than %1 bytes was skipped").arg(MaxJsonLineBytes)},
                    {"code", CommandErrorCode(CommandError::BadRequest)},
                    {"line", QString::fromStdString(QuotedLine(start))}});
}

void TJsonDispatcher::Dispatch(const std::string& line)
{
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return; // blank lines separate nothing and ask nothing
    TJsonId id;
    std::string error;
    const std::optional<TJsonRequest> request = ParseJsonRequest(line, id, error);
    if (!request) {
        // The stop is carried out all the same; the line's fault is still reported below.
        if (AsksForStop(line) && Session.Connected())
            Session.OperatorStop();
        if (!id.Present())
            Event("error", {{"error", QString::fromStdString(error)},
                            {"code", CommandErrorCode(CommandError::BadRequest)},
                            {"line", QString::fromStdString(QuotedLine(line))}});
        else
            Fail(id, CommandError::BadRequest, error);
        return;
    }
    if (m_ending) {
        Fail(request->Id, CommandError::Ending, "the session is ending");
        return;
    }
    const auto found = Commands().find(request->Command);
    if (found == Commands().end()) {
        std::string names;
        for (const auto& [name, command] : Commands())
            names += (names.empty() ? "" : ", ") + name;
        Fail(request->Id, CommandError::BadRequest,
             "unknown command \"" + request->Command + "\"; the commands are " + names);
        return;
    }
    const TCommand& command = found->second;
    // While a lost port is awaited the session decides: a stop is owed to it, a disconnect ends
    // the wait, and what moves the motor is refused.
    if (command.NeedsConnection && !Session.Connected() && !Session.AwaitingPort()) {
        Fail(request->Id, CommandError::NotConnected, "not connected");
        return;
    }
    if (command.UsesRequestSlot)
        if (const TPending* holder = SlotHolder()) {
            Fail(request->Id, CommandError::Busy, "refused: the " + holder->Command + " command is still under way");
            return;
        }
    (this->*command.Handler)(*request);
}

const TJsonDispatcher::TPending* TJsonDispatcher::SlotHolder() const
{
    for (const TPending& pending : m_pending)
        if (pending.MovesBoard)
            return &pending;
    return nullptr;
}

void TJsonDispatcher::Reply(const TJsonId& id, const TOutcome& outcome)
{
    m_env.WriteLine(outcome.Code == CommandError::None ? ReplyLine(id, outcome.Results)
                                                       : ErrorReplyLine(id, outcome.Code, outcome.Error));
}

void TJsonDispatcher::Event(const char* name, QJsonObject fields)
{
    m_env.WriteLine(EventLine(name, std::move(fields)));
}

void TJsonDispatcher::Pend(const TJsonRequest& request, std::function<std::optional<TOutcome>()> check, bool movesBoard)
{
    m_pending.push_back({request.Id, request.Command, std::move(check), movesBoard});
}

void TJsonDispatcher::Tick()
{
    if (m_ended)
        return;
    Session.Tick();
    FinishPending();
    TakeHeldLines();
    WatchLines();
    FlushRecording();
    // The end of the input is taken up once the lines before it have been carried out.
    if (m_inputEnded && !m_ending && !LinesWait())
        BeginEnd(TJsonId{});
    if (m_ending)
        FinishEnd();
}

bool TJsonDispatcher::TicksHaveWorkHere() const
{
    return m_ended || m_ending || m_inputEnded || LinesWait() || m_watchdogMs > 0;
}

int TJsonDispatcher::IdleTicksAhead() const { return TicksHaveWorkHere() ? 0 : Session.IdleTicksAhead(); }

bool TJsonDispatcher::NextTickMayRunNow() const { return !TicksHaveWorkHere() && Session.NextTickMayRunNow(); }

void TJsonDispatcher::WatchLines()
{
    if (m_watchdogMs <= 0 || m_watchdogFired || m_env.ClockMs() - m_lastLineMs < m_watchdogMs)
        return;
    // Once per silence: the next line arms it again.
    m_watchdogFired = true;
    const bool stopping = Session.HasMotorToStop() || Session.Pattern.Active();
    const QString seconds = QString::number(static_cast<double>(m_watchdogMs) / 1000.0);
    if (stopping) {
        CancelHeldMotion();
        Session.OperatorStop();
        NoteCommand("stop");
    }
    const QString text = "no line came for " + seconds + " s" + (stopping ? ": the motor is being stopped" : "");
    Event("watchdog",
          {{"seconds", static_cast<double>(m_watchdogMs) / 1000.0}, {"stopping", stopping}, {"error", text}});
    m_env.Inform("rotobench: watchdog: " + text.toStdString());
}

void TJsonDispatcher::NoteCommand(const std::string& command) { m_history.AddCommand(command); }

void TJsonDispatcher::Take(const TJsonRequest& request, const std::function<TCommandTaken(TCommandDone)>& command,
                           std::function<TOutcome(const TCommandOutcome&)> reply, bool movesBoard)
{
    // Filled when the session tells the outcome, which may be before the command returns.
    auto result = std::make_shared<std::optional<TOutcome>>();
    const TCommandTaken taken =
        command([result, reply = std::move(reply)](const TCommandOutcome& outcome) { *result = reply(outcome); });
    if (!taken.Accepted()) {
        Fail(request.Id, taken.Refusal, taken.Text);
        return;
    }
    Pend(
        request, [result] { return *result; }, movesBoard);
}

TJsonDispatcher::TOutcome TJsonDispatcher::MotorFailure(const char* what, const TCommandOutcome& outcome)
{
    const std::string subject = what;
    switch (outcome.Error) {
    case CommandError::Cancelled: return Failed(outcome.Error, "the " + subject + " was not sent: a stop came first");
    case CommandError::NotConnected:
    case CommandError::PortLost:
        if (outcome.End != CommandEnd::Failed || outcome.Text.rfind("the connection ended", 0) == 0 ||
            outcome.Text.rfind("the port went away", 0) == 0)
            return Failed(outcome.Error, "the connection ended before the " + subject + " was sent");
        break;
    default: break;
    }
    return Failed(outcome.Error, "the board did not take the " + subject + ": " + outcome.Text);
}

CommandError TJsonDispatcher::PatternEndCode(TPatternEnd ending)
{
    switch (ending) {
    case TPatternEnd::StopRequested: return CommandError::Cancelled;
    case TPatternEnd::Fault: return CommandError::Fault;
    case TPatternEnd::Disconnected: return CommandError::NotConnected;
    case TPatternEnd::LinkFailure: return CommandError::NoResponse;
    case TPatternEnd::SetupLost: return CommandError::Refused;
    case TPatternEnd::None:
    case TPatternEnd::Completed:
    case TPatternEnd::Closed: break;
    }
    return CommandError::Ending;
}

void TJsonDispatcher::FlushRecording()
{
    if (!m_recordingFailed && m_history.Recorder().IsRecording() && !m_history.Recorder().FlushIfDue())
        RecordingFailed();
}

void TJsonDispatcher::RecordingFailed()
{
    // The session goes on (the motor is not left for a full disk), and its end says it failed.
    m_recordingFailed = true;
    const std::string text = "the recording stopped: " + m_history.Recorder().LastError();
    Event("error", {{"error", QString::fromStdString(text)}, {"code", CommandErrorCode(CommandError::WriteFailed)}});
    m_env.Inform("rotobench: " + text);
}

void TJsonDispatcher::FinishEnd()
{
    if (!m_endOutcome)
        return;
    const std::string failure = m_endOutcome->Succeeded() ? std::string() : m_endOutcome->Text;
    if (!failure.empty()) {
        m_env.Inform("rotobench: " + failure);
        m_exitCode = 1;
    } else if (!m_endOutcome->Text.empty()) {
        m_env.Inform("rotobench: " + m_endOutcome->Text);
    }
    if (m_connectionShown)
        Event("link_health", LinkHealth());
    if (m_history.Recorder().IsRecording()) {
        m_history.Recorder().Stop();
        if (!m_history.Recorder().LastError().empty() && !m_recordingFailed)
            RecordingFailed();
    }
    if (m_recordingFailed)
        m_exitCode = 1;
    if (m_quitId)
        Reply(*m_quitId, m_exitCode == 0    ? Done()
                         : !failure.empty() ? Failed(m_endOutcome->Error, failure)
                                            : Failed(CommandError::WriteFailed, "the recording is not whole"));
    Abandon("the session ended before the command finished");
}

void TJsonDispatcher::FinishPending()
{
    // Replies go out in the order the commands finish; those that finish in the same tick
    // go in the order they came.
    for (size_t i = 0; i < m_pending.size();) {
        std::optional<TOutcome> outcome = m_pending[i].Check();
        if (!outcome) {
            ++i;
            continue;
        }
        const TPending done = m_pending[i];
        m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        Reply(done.Id, *outcome);
    }
}

void TJsonDispatcher::EndOfInput() { m_inputEnded = true; }

void TJsonDispatcher::BeginEnd(const TJsonId& quitId)
{
    m_ending = true;
    if (quitId.Present())
        m_quitId = quitId;
    if (Session.HasMotorToStop())
        m_env.Inform("rotobench: stopping the motor before ending");
    Session.Finish([this](const TCommandOutcome& outcome) { m_endOutcome = outcome; });
}

void TJsonDispatcher::Abandon(const std::string& reason)
{
    for (const TPending& pending : m_pending)
        Fail(pending.Id, CommandError::Ending, reason);
    m_pending.clear();
    // Lines held behind a wait or a quit are answered too: each request gets its reply.
    for (const std::string& line : m_heldLines) {
        TJsonId id;
        std::string error;
        if (ParseJsonRequest(line, id, error))
            Fail(id, CommandError::Ending, "the session ended before the command was taken up");
    }
    m_heldLines.clear();
    if (m_history.Recorder().IsRecording())
        m_history.Recorder().Stop();
    m_ended = true;
}

std::function<std::optional<TJsonDispatcher::TOutcome>()> TJsonDispatcher::StopCheck(int64_t untilRestMs)
{
    // Once acknowledged: the status reply count then, and when the wait for rest gives up.
    struct TRestWait {
        std::optional<TCommandOutcome> Stopped; // the session's outcome of the stop
        bool Acknowledged = false;
        uint64_t RepliesAtAcknowledge = 0;
        int64_t GiveUpMs = 0;
    };
    auto rest = std::make_shared<TRestWait>();
    const TCommandTaken taken = Session.Stop([rest](const TCommandOutcome& outcome) { rest->Stopped = outcome; });
    if (!taken.Accepted())
        rest->Stopped = TCommandOutcome{CommandEnd::Failed, taken.Refusal, "not connected: the stop was not sent"};
    NoteCommand("stop");
    return [this, untilRestMs, rest]() -> std::optional<TOutcome> {
        if (!rest->Acknowledged) {
            if (!rest->Stopped)
                return std::nullopt;
            const TCommandOutcome& stopped = *rest->Stopped;
            if (!stopped.Succeeded() &&
                (stopped.Error == CommandError::NotConnected || stopped.Error == CommandError::PortLost))
                return Failed(stopped.Error, stopped.Text);
            if (!stopped.Succeeded())
                return Failed(stopped.Error,
                              "Stop Error. " + stopped.Text + " " + TBoardSession::MotorMayBeRunningText);
            if (untilRestMs < 0)
                return Done();
            rest->Acknowledged = true;
            rest->RepliesAtAcknowledge = Session.StatusReplies();
            rest->GiveUpMs = m_env.ClockMs() + untilRestMs;
        }
        // At rest as a status reply taken after the acknowledge shows it.
        if (m_statusRepliesShown > rest->RepliesAtAcknowledge && m_atRest == true)
            return Done({{"at_rest", true}});
        if (!Session.Connected())
            return Failed(CommandError::NotConnected,
                          "the stop was acknowledged, but the connection ended before the board reported the "
                          "motor at rest");
        if (m_env.ClockMs() >= rest->GiveUpMs)
            return Failed(CommandError::TimedOut,
                          "the stop was acknowledged, but the board did not report the motor at rest within " +
                              QString::number(static_cast<double>(untilRestMs) / 1000.0).toStdString() + " s");
        return std::nullopt;
    };
}

QJsonObject TJsonDispatcher::LinkHealth() const
{
    const TLinkHealthFigures figures = Session.HealthFigures(m_env.ClockMs());
    QJsonObject lines;
    for (const auto& [label, value] : figures.Lines())
        lines.insert(QString::fromStdString(label).trimmed(), QString::fromStdString(value));
    return {{"polls_sent", static_cast<qint64>(figures.PollsSent)},
            {"polls_answered", static_cast<qint64>(figures.PollsAnswered)},
            {"frames_dropped", static_cast<qint64>(figures.FramesDropped)},
            {"median_round_trip_ms", figures.MedianRoundTripMs},
            {"figures", lines}};
}

// --- The session's view -------------------------------------------------------------------

namespace {
QJsonArray FaultNameList(uint8_t bits, const TBoardSession& session)
{
    QJsonArray names;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1u << bit))
            names.append(QString::fromStdString(session.FaultNames()[static_cast<size_t>(bit)]));
    return names;
}
} // namespace

void TJsonDispatcher::ShowStatusDisplay()
{
    // Only a status reply tells anything of the board: the reset values shown after a
    // disconnect are no report, neither of speed nor of faults.
    if (Session.StatusReplies() == m_statusRepliesShown)
        return;
    const TTelemetryValues& shown = Session.Readings();
    m_statusRepliesShown = Session.StatusReplies();
    m_telemetryKnown = true;
    QJsonObject fields{{"t_ms", static_cast<qint64>(m_env.ClockMs())}};
    AddTelemetry(fields, shown);
    // Telemetry may be dropped for a reader that lags; the other events may not.
    const std::string line = EventLine("telemetry", fields);
    (m_env.WriteTelemetry ? m_env.WriteTelemetry : m_env.WriteLine)(line);
    if (m_history.AddSample(shown) && m_history.Recorder().IsRecording() && !m_recordingFailed &&
        !m_history.Recorder().LastError().empty())
        RecordingFailed();
    // A change from the last report of any board; a first report without faults changes nothing.
    if (m_faultsKnown ? shown.FaultBits != m_lastFaults : shown.FaultBits != 0)
        Event("fault", {{"faults", shown.FaultBits}, {"names", FaultNameList(shown.FaultBits, Session)}});
    m_faultsKnown = true;
    m_lastFaults = shown.FaultBits;
    const bool atRest = shown.SpeedValue == 0;
    if (atRest && m_atRest != true)
        Event("at_rest", {{"t_ms", static_cast<qint64>(m_env.ClockMs())}});
    m_atRest = atRest;
}

void TJsonDispatcher::AddKnowledge(QJsonObject& fields) const
{
    fields.insert("telemetry_known", Session.Connected() && m_telemetryKnown);
    fields.insert("at_rest", m_atRest ? QJsonValue(*m_atRest) : QJsonValue());
    fields.insert("last_faults", m_faultsKnown ? QJsonValue(m_lastFaults) : QJsonValue());
    fields.insert("last_fault_names", FaultNameList(m_lastFaults, Session));
}

void TJsonDispatcher::ShowConnectedControls()
{
    Session.ResetLinkHealth();
    m_connectionShown = true;
    m_disconnectAsked = false;
    m_portLostAtClose = false;
    m_telemetryKnown = false;
    m_history.ConnectionStarted();
    Event("connection", {{"connected", true},
                         {"port", QString::fromStdString(Session.ComPortName())},
                         {"device", QString::fromStdString(Session.DeviceName())},
                         {"setup_valid", Session.SetupValid()}});
    if (!Session.SetupValid())
        m_env.Inform("rotobench: the board's setup is not the one remembered in the board profile; "
                     "download the setup before running the motor");
}

void TJsonDispatcher::ConnectionEnded()
{
    // Whatever ended, nothing is known of a board now.
    m_telemetryKnown = false;
    m_atRest.reset();
    // The abort also ends a connect that never succeeded: that changed no connection.
    if (!m_connectionShown)
        return;
    m_connectionShown = false;
    m_history.ConnectionEnded();
    const char* code = m_disconnectAsked   ? "requested"
                       : m_portLostAtClose ? CommandErrorCode(CommandError::PortLost)
                                           : CommandErrorCode(CommandError::NoResponse);
    m_disconnectAsked = false;
    m_portLostAtClose = false;
    Event("link_health", LinkHealth());
    Event("connection", {{"connected", false},
                         {"reason", QString::fromStdString(Session.StatusText(0))},
                         {"code", code},
                         {"motor_may_be_running", Session.MotorMayBeRunning()}});
    if (Session.MotorMayBeRunning())
        m_env.Inform("rotobench: not connected, and no stop was acknowledged: " +
                     std::string(TBoardSession::MotorMayBeRunningText));
}

void TJsonDispatcher::ShowBoardDescription()
{
    if (!Session.Board().Warning.empty())
        m_env.Inform("rotobench: " + Session.Board().Warning);
    // Kept by the session for the setup commands, which report it; the connection itself goes on.
    if (!Session.SetupError().empty())
        m_env.Inform("rotobench: " + Session.SetupError());
}

void TJsonDispatcher::ShowConnectRefused(const std::string& text)
{
    // The connect command's reply carries it; a reconnect of a returning port has none.
    if (std::none_of(m_pending.begin(), m_pending.end(), [](const TPending& p) { return p.Command == "connect"; }))
        m_env.Inform("rotobench: " + text);
}

void TJsonDispatcher::SetupStored(const std::string& failure)
{
    // The board holds the setup all the same; the download's reply says the profile does not.
    m_storeFailed = !failure.empty();
    if (m_storeFailed)
        m_env.Inform("rotobench: " + Session.StatusText(2));
}

std::string TJsonDispatcher::SetupMotorSpeedText() const
{
    // The setup window's motor speed; this front end's setup is the session's.
    return Session.Setup().Text("Motor Speed");
}
