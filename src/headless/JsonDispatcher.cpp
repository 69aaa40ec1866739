#include "headless/JsonDispatcher.h"

#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "history/LinkHealth.h"

#include <QJsonArray>

std::optional<LinkResult> TJsonBoardSession::Outcome(Action action) const
{
    const auto found = m_outcomes.find(action);
    if (found == m_outcomes.end())
        return std::nullopt;
    return found->second;
}

LinkResult TJsonBoardSession::Note(Action action, LinkResult result)
{
    if (result != LinkResult::Pending)
        m_outcomes[action] = result;
    return result;
}

TJsonDispatcher::TJsonDispatcher(TJsonEnvironment environment)
    : Session(*environment.Port, environment.ClockMs, environment.ClosePort, *this), m_env(std::move(environment))
{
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
        {"quit", {&TJsonDispatcher::Quit}},
        {"pattern_run", {&TJsonDispatcher::PatternRun, true, true}},
        {"pattern_stop", {&TJsonDispatcher::PatternStop}},
    };
    return commands;
}

void TJsonDispatcher::Start()
{
    Session.SetAppDirectory(m_env.AppDirectory);
    const TSystemSettings settings = ReadSystemSettings(SettingsFilePath(Session.AppDirectory()));
    m_portName = settings.ComPortName;
    Session.Data.ComPortName = settings.ComPortName;
    Session.Data.BaudRate = settings.BaudRate;
    Session.Link.SetMaxCommandRetries(settings.MaxCommandRetries);
    Session.Data.MaxStatusRetries = settings.MaxStatusRetries;
    Session.Data.StatusRefreshRate = 10;
    Session.LoadBoardProfile();
}

void TJsonDispatcher::HandleLine(const std::string& line)
{
    if (m_waitUntilMs < 0 && m_heldLines.empty()) {
        Dispatch(line);
        return;
    }
    // A stop is never held back behind a wait.
    QJsonValue id;
    std::string error;
    const std::optional<TJsonRequest> request = ParseJsonRequest(line, id, error);
    if (request && request->Command == "stop")
        Dispatch(line);
    else
        m_heldLines.push_back(line);
}

void TJsonDispatcher::HandleOverlongLine(const std::string& start)
{
    Event("error", {{"error", QString("a line longer than %1 bytes was skipped").arg(MaxJsonLineBytes)},
                    {"line", QString::fromStdString(QuotedLine(start))}});
}

void TJsonDispatcher::Dispatch(const std::string& line)
{
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return; // blank lines separate nothing and ask nothing
    QJsonValue id;
    std::string error;
    const std::optional<TJsonRequest> request = ParseJsonRequest(line, id, error);
    if (!request) {
        if (id.isUndefined())
            Event("error",
                  {{"error", QString::fromStdString(error)}, {"line", QString::fromStdString(QuotedLine(line))}});
        else
            Fail(id, error);
        return;
    }
    if (m_ending) {
        Fail(request->Id, "the session is ending");
        return;
    }
    const auto found = Commands().find(request->Command);
    if (found == Commands().end()) {
        std::string names;
        for (const auto& [name, command] : Commands())
            names += (names.empty() ? "" : ", ") + name;
        Fail(request->Id, "unknown command \"" + request->Command + "\"; the commands are " + names);
        return;
    }
    const TCommand& command = found->second;
    if (command.NeedsConnection && !Session.Data.Connected) {
        Fail(request->Id, "not connected");
        return;
    }
    if (command.UsesRequestSlot)
        if (const TPending* holder = SlotHolder()) {
            Fail(request->Id, "refused: the " + holder->Command + " command is still under way");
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

void TJsonDispatcher::Reply(const QJsonValue& id, const TOutcome& outcome)
{
    m_env.WriteLine(outcome.Error.empty() ? ReplyLine(id, outcome.Results) : ErrorReplyLine(id, outcome.Error));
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
    while (!m_ending && m_waitUntilMs < 0 && !m_heldLines.empty()) {
        const std::string line = m_heldLines.front();
        m_heldLines.pop_front();
        Dispatch(line);
    }
    // The end of the input is taken up once the lines before it have been.
    if (m_inputEnded && !m_ending && m_waitUntilMs < 0 && m_heldLines.empty())
        BeginEnd(QJsonValue());
    if (m_ending)
        FinishEnd();
}

void TJsonDispatcher::FinishEnd()
{
    const std::optional<TOutcome> stopped = m_endStop ? m_endStop() : Done();
    if (!stopped && m_env.ClockMs() < m_endByMs)
        return;
    if (!stopped || !stopped->Error.empty()) {
        m_env.Inform("rotobench: the board did not acknowledge a stop: " +
                     std::string(TBoardSession::MotorMayBeRunningText));
        m_exitCode = 1;
    } else if (m_endStop) {
        m_env.Inform("rotobench: the motor is stopped");
    }
    if (m_connectionShown)
        Event("link_health", LinkHealth());
    if (m_quitId)
        Reply(*m_quitId, m_exitCode == 0 ? Done() : Failed("the motor may still be running"));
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

void TJsonDispatcher::BeginEnd(const QJsonValue& quitId)
{
    m_ending = true;
    if (!quitId.isUndefined() && !quitId.isNull())
        m_quitId = quitId;
    if (Session.HasMotorToStop()) {
        m_env.Inform("rotobench: stopping the motor before ending");
        m_endStop = StopCheck();
    }
    m_endByMs = m_env.ClockMs() + TBoardSession::StopLimitMs;
}

void TJsonDispatcher::Abandon(const std::string& reason)
{
    for (const TPending& pending : m_pending)
        Fail(pending.Id, reason);
    m_pending.clear();
    // Lines held behind a wait or a quit are answered too: each request gets its reply.
    for (const std::string& line : m_heldLines) {
        QJsonValue id;
        std::string error;
        if (ParseJsonRequest(line, id, error))
            Fail(id, "the session ended before the command was taken up");
    }
    m_heldLines.clear();
    m_ended = true;
}

std::function<std::optional<TJsonDispatcher::TOutcome>()> TJsonDispatcher::StopCheck()
{
    Session.Forget(Action::Stop);
    Session.OperatorStop();
    return [this]() -> std::optional<TOutcome> {
        const TSequencerData& data = Session.Data;
        if (data.StopRequested || data.SequencerState == Action::Stop)
            return std::nullopt;
        const std::optional<LinkResult> result = Session.Outcome(Action::Stop);
        if (result == LinkResult::Done)
            return Done();
        if (!result)
            return Failed("not connected: the stop was not sent");
        return Failed("Stop Error. " + data.CommandMessage + " " + TBoardSession::MotorMayBeRunningText);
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

void TJsonDispatcher::ShowStatusDisplay()
{
    const TTelemetryValues& shown = Session.Shown;
    if (Session.StatusReplies() != m_statusRepliesShown) {
        m_statusRepliesShown = Session.StatusReplies();
        QJsonObject fields{{"t_ms", static_cast<qint64>(m_env.ClockMs())}};
        AddTelemetry(fields, shown);
        Event("telemetry", fields);
    }
    if (shown.FaultBits != m_faultsShown) {
        m_faultsShown = shown.FaultBits;
        QJsonArray names;
        for (int bit = 0; bit < 8; ++bit)
            if (shown.FaultBits & (1u << bit))
                names.append(QString::fromStdString(Session.FaultNames()[static_cast<size_t>(bit)]));
        Event("fault", {{"faults", shown.FaultBits}, {"names", names}});
    }
}

void TJsonDispatcher::ShowConnectedControls()
{
    Session.ResetLinkHealth();
    m_connectionShown = true;
    m_faultsShown = 0;
    Event("connection", {{"connected", true},
                         {"port", QString::fromStdString(Session.Data.ComPortName)},
                         {"device", QString::fromStdString(Session.Data.DeviceName)},
                         {"setup_valid", Session.Data.SetupValid}});
    if (!Session.Data.SetupValid)
        m_env.Inform("rotobench: the board's setup is not the one remembered in the board profile; "
                     "download the setup before running the motor");
}

void TJsonDispatcher::ConnectionEnded()
{
    // The abort also ends a connect that never succeeded: that changed no connection.
    if (!m_connectionShown)
        return;
    m_connectionShown = false;
    Event("link_health", LinkHealth());
    Event("connection", {{"connected", false},
                         {"reason", QString::fromStdString(Session.Data.StatusText[0])},
                         {"motor_may_be_running", Session.Data.MotorMayBeRunning}});
    if (Session.Data.MotorMayBeRunning)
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

void TJsonDispatcher::SetupStored(const std::string& failure)
{
    // The board holds the setup all the same; the download's reply says the profile does not.
    m_storeFailed = !failure.empty();
    if (m_storeFailed)
        m_env.Inform("rotobench: " + Session.Data.StatusText[2]);
}

std::string TJsonDispatcher::SetupMotorSpeedText() const
{
    // The setup window's motor speed; this front end's setup is the session's.
    return Session.Setup().Text("Motor Speed");
}
