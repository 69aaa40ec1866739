#include "headless/JsonDispatcher.h"

#include "config/AppSettings.h"
#include "config/ConfigFile.h"
#include "history/LinkHealth.h"

#include <QJsonArray>

TJsonDispatcher::TJsonDispatcher(TJsonEnvironment environment)
    : Session(*environment.Port, environment.ClockMs, environment.ClosePort, *this), m_env(std::move(environment))
{
    Session.OpenPort = m_env.OpenPort;
    // As the speed box: a run is held to the setup's speed limit.
    Session.SpeedLimit = [this] { return static_cast<int32_t>(m_setup.SpeedLimit()); };
}

const std::map<std::string, TJsonDispatcher::TCommand>& TJsonDispatcher::Commands()
{
    // Each command's handler and what it needs; pattern commands join here once the runner exists.
    static const std::map<std::string, TCommand> commands = {
        {"connect", {&TJsonDispatcher::Connect, false, true}},
        // The session refuses these while there is no connection, and takes them while a lost
        // port is awaited: a stop is owed to it, a disconnect ends the wait.
        {"disconnect", {&TJsonDispatcher::Disconnect, false, true}},
        {"download", {&TJsonDispatcher::Download, true, true}},
        {"run", {&TJsonDispatcher::Run, true, true}},
        {"speed", {&TJsonDispatcher::Speed, true, true}},
        {"stop", {&TJsonDispatcher::Stop, false, false}}, // never refused for a pending command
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
    m_portName = Session.LoadSettings().ComPortName;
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
    if (command.NeedsConnection && !Session.Connected()) {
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

void TJsonDispatcher::Take(const TJsonRequest& request, const std::function<TCommandTaken(TCommandDone)>& command,
                           std::function<TOutcome(const TCommandOutcome&)> reply, bool movesBoard)
{
    // Filled when the session tells the outcome, which may be before the command returns.
    auto result = std::make_shared<std::optional<TOutcome>>();
    const TCommandTaken taken =
        command([result, reply = std::move(reply)](const TCommandOutcome& outcome) { *result = reply(outcome); });
    if (!taken.Accepted()) {
        Fail(request.Id, taken.Text);
        return;
    }
    Pend(
        request, [result] { return *result; }, movesBoard);
}

TJsonDispatcher::TOutcome TJsonDispatcher::MotorFailure(const char* what, const TCommandOutcome& outcome)
{
    const std::string subject = what;
    switch (outcome.Error) {
    case CommandError::Cancelled: return Failed("the " + subject + " was not sent: a stop came first");
    case CommandError::NotConnected:
    case CommandError::PortLost: return Failed("the connection ended before the " + subject + " was sent");
    default: return Failed("the board did not take the " + subject + ": " + outcome.Text);
    }
}

TJsonDispatcher::TOutcome TJsonDispatcher::StopReply(const TCommandOutcome& outcome)
{
    if (outcome.Succeeded())
        return Done();
    if (outcome.Error == CommandError::NotConnected || outcome.Error == CommandError::PortLost)
        return Failed(outcome.Text);
    return Failed("Stop Error. " + outcome.Text + " " + TBoardSession::MotorMayBeRunningText);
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
    const std::optional<TCommandOutcome> stopped = m_endStopAsked ? *m_endStop : TCommandOutcome{};
    if (!stopped && m_env.ClockMs() < m_endByMs)
        return;
    if (!stopped || !stopped->Succeeded()) {
        m_env.Inform("rotobench: the board did not acknowledge a stop: " +
                     std::string(TBoardSession::MotorMayBeRunningText));
        m_exitCode = 1;
    } else if (m_endStopAsked) {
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
        m_endStop = std::make_shared<std::optional<TCommandOutcome>>();
        const TCommandTaken taken =
            Session.Stop([result = m_endStop](const TCommandOutcome& outcome) { *result = outcome; });
        m_endStopAsked = true;
        if (!taken.Accepted())
            *m_endStop = TCommandOutcome{CommandEnd::Failed, taken.Refusal, taken.Text};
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

std::string TJsonDispatcher::ProfilePath() const
{
    return BoardProfileFilePath(Session.AppDirectory(), Session.BoardProfileName());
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
                         {"port", QString::fromStdString(Session.ComPortName())},
                         {"device", QString::fromStdString(Session.DeviceName())},
                         {"setup_valid", Session.SetupValid()}});
    if (!Session.SetupValid())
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
                         {"reason", QString::fromStdString(Session.StatusText(0))},
                         {"motor_may_be_running", Session.MotorMayBeRunning()}});
    if (Session.MotorMayBeRunning())
        m_env.Inform("rotobench: not connected, and no stop was acknowledged: " +
                     std::string(TBoardSession::MotorMayBeRunningText));
}

void TJsonDispatcher::ShowBoardDescription()
{
    if (!Session.Board().Warning.empty())
        m_env.Inform("rotobench: " + Session.Board().Warning);
    try {
        m_setup.Load(ProfilePath(), Session.SetupFormType() != 0);
        m_setupError.clear();
    } catch (const std::exception& error) {
        // Kept for the setup commands, which report it; the connection itself goes on.
        m_setupError = "the remembered setup could not be read: " + std::string(error.what());
        m_env.Inform("rotobench: " + m_setupError);
    }
}

void TJsonDispatcher::StoreSetupAfterDownload()
{
    m_storeFailed = false;
    try {
        TSetupDocument::StoreDownload(ProfilePath(), Session.Board().ControlTypeName, Session.DownloadedChecksum());
    } catch (const std::exception& error) {
        // The board holds the setup all the same; the download's reply says the profile does not.
        m_storeFailed = true;
        Session.SetStatusText(2, "Setup downloaded to the board, but not stored in the board profile: " +
                                     std::string(error.what()));
        m_env.Inform("rotobench: " + Session.StatusText(2));
    }
}
