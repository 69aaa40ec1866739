// The commands of `rotobench --json` on the board session: each request line becomes a request
// into the sequencer's single slot (or an answer from the session's values), and each command
// gets one reply when it has finished. The dispatcher is also the session's view, so what the
// window would show becomes events: telemetry per status reply, connection and fault changes.
#pragma once

#include "headless/JsonProtocol.h"
#include "history/TelemetryHistory.h"
#include "session/BoardSession.h"
#include "setup/SetupDocument.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the dispatcher needs of the program around it.
struct TJsonEnvironment {
    ISerialPort* Port = nullptr;
    // Opens the port by name and rate; the reason when it did not open.
    std::function<std::optional<std::string>(const std::string& name, int baudRate)> OpenPort;
    std::function<void()> ClosePort;
    std::function<int64_t()> ClockMs;
    std::function<void(const std::string& line)> WriteLine; // standard output
    // Standard output for telemetry, which may be dropped when the reader lags; unset: WriteLine.
    std::function<void(const std::string& line)> WriteTelemetry;
    std::function<void(const std::string& text)> Inform; // standard error, for a person
    std::string AppDirectory;
    std::string RecordFile; // the telemetry's CSV file; empty: none
};

class TJsonDispatcher : public TSessionView {
public:
    explicit TJsonDispatcher(TJsonEnvironment environment);

    // Reads the settings and the board profile, as the window does at start, and starts the
    // recording. Raises the configuration file's errors and the recording's refusal.
    void Start();
    // One line of standard input. Lines are taken in order: a line waits until the reply to the
    // one before it is out. A stop goes first and cancels the motion lines still waiting.
    void HandleLine(const std::string& line);
    // A line longer than any request: skipped, and said so.
    void HandleOverlongLine(const std::string& start);
    // One 10 ms tick: the sequencer's step, then the commands that have finished.
    void Tick();
    // The session's idle ticks ahead (TBoardSession::IdleTicksAhead), none while a line waits or
    // is pending (a wait too), the watchdog watches or the session ends.
    int IdleTicksAhead() const;
    // The session's answer (TBoardSession::NextTickMayRunNow), and no in the same cases.
    bool NextTickMayRunNow() const;
    // Standard input has ended: once the lines held before it have been taken, a motor that
    // may run is stopped, then the session ends.
    void EndOfInput();
    // Ends at once (a signal): commands still pending are answered as not finished.
    void Abandon(const std::string& reason);

    bool Ended() const { return m_ended; }
    // 0 for a session that ended with the motor stopped (or never run) and its recording whole,
    // else 1.
    int ExitCode() const { return m_exitCode; }

    TBoardSession Session;

    // --- TSessionView -------------------------------------------------------------------------
    void SetRunModeCtrls() override {}
    void SetStopModeCtrls() override {}
    void ShowStatusDisplay() override;
    void UpdateStatusBarText() override {}
    void ShowSetupForm(bool) override {}
    void ShowConnectedControls() override;
    void SetupStored(const std::string& failure) override;
    std::string SpeedEditText() const override { return std::to_string(Session.SpeedSetpoint()); }
    void SetSpeedEditText(const std::string&) override {}
    std::string SetupMotorSpeedText() const override;
    void ShowDisconnected() override {}
    void ReopenSetupForm() override {}
    void ConnectionEnded() override;
    void ShowBoardDescription() override;
    void ShowConnectRefused(const std::string& text) override;

private:
    // A command's reply once it has finished: its results, or its error.
    struct TOutcome {
        QJsonObject Results;
        CommandError Code = CommandError::None; // None: done
        std::string Error;
    };
    static TOutcome Done(QJsonObject results = {}) { return {std::move(results), CommandError::None, {}}; }
    static TOutcome Failed(CommandError code, std::string error) { return {{}, code, std::move(error)}; }
    // A command waiting for the session (or the clock): Check says when it has finished.
    struct TPending {
        TJsonId Id;
        std::string Command;
        std::function<std::optional<TOutcome>()> Check;
        bool MovesBoard = true; // holds the sequencer's request slot
    };
    using THandler = void (TJsonDispatcher::*)(const TJsonRequest& request);
    struct TCommand {
        THandler Handler;
        bool NeedsConnection = false;
        bool UsesRequestSlot = false; // refused while another such command is pending
    };
    static const std::map<std::string, TCommand>& Commands();

    void ReadSettings();
    void Dispatch(const std::string& line);
    // Whether a line now would have to wait behind a reply not yet out.
    bool LinesWait() const;
    // Lines, a pending command or wait, the watchdog or the end: a tick of this front end's own
    // has work, whatever the session's may say.
    bool TicksHaveWorkHere() const;
    void TakeHeldLines();
    // A stop came: the motion lines still waiting are answered as cancelled.
    void CancelHeldMotion();
    void Reply(const TJsonId& id, const TOutcome& outcome);
    void Fail(const TJsonId& id, CommandError code, const std::string& error) { Reply(id, Failed(code, error)); }
    void Pend(const TJsonRequest& request, std::function<std::optional<TOutcome>()> check, bool movesBoard = true);
    // Gives a session command to the session: its refusal is the reply at once, else reply
    // turns its outcome into the reply once the session tells it.
    void Take(const TJsonRequest& request, const std::function<TCommandTaken(TCommandDone)>& command,
              std::function<TOutcome(const TCommandOutcome&)> reply, bool movesBoard = true);
    // The reply to a motor command that did not end done: what was not sent, or why it failed.
    static TOutcome MotorFailure(const char* what, const TCommandOutcome& outcome);
    void FinishPending();
    void Event(const char* name, QJsonObject fields = {});
    const TPending* SlotHolder() const;
    QJsonObject LinkHealth() const;
    // Asks for a stop, as the operator's Stop does; the check says when it has been carried out
    // and, with untilRestMs >= 0, when a status reply after it reports the motor at rest.
    std::function<std::optional<TOutcome>()> StopCheck(int64_t untilRestMs = -1);
    void BeginEnd(const TJsonId& quitId);
    void FinishEnd();
    // The watchdog's look at the time since the last line.
    void WatchLines();
    void NoteCommand(const std::string& command);
    static CommandError PatternEndCode(TPatternEnd ending);
    void FlushRecording();
    void RecordingFailed();
    // The status reply's fields of what is known: while disconnected the values are the
    // session's reset values, and these say so.
    void AddKnowledge(QJsonObject& fields) const;

    // The commands (JsonCommands.cpp).
    void Connect(const TJsonRequest& request);
    void Disconnect(const TJsonRequest& request);
    void Download(const TJsonRequest& request);
    void Run(const TJsonRequest& request);
    void Speed(const TJsonRequest& request);
    void Stop(const TJsonRequest& request);
    void Direction(const TJsonRequest& request);
    void Status(const TJsonRequest& request);
    void SetupGet(const TJsonRequest& request);
    void SetupSet(const TJsonRequest& request);
    void Wait(const TJsonRequest& request);
    void Watchdog(const TJsonRequest& request);
    void Quit(const TJsonRequest& request);
    void SetupSave(const TJsonRequest& request);
    void SetupLoad(const TJsonRequest& request);
    void PatternRun(const TJsonRequest& request);
    void PatternStop(const TJsonRequest& request);
    void RequestSpeed(const TJsonRequest& request, bool newSpeed);

    TJsonEnvironment m_env;
    std::vector<TPending> m_pending;
    std::deque<std::string> m_heldLines;
    int64_t m_waitUntilMs = -1; // a wait runs until then
    uint64_t m_statusRepliesShown = 0;
    // The fault bits of the last status reply of any connection, kept until a board reports again.
    uint8_t m_lastFaults = 0;
    bool m_faultsKnown = false;
    bool m_telemetryKnown = false; // a status reply has come in this connection
    std::optional<bool> m_atRest;  // as the last status reply shows; unknown while disconnected
    bool m_storeFailed = false;
    bool m_connectionShown = false;
    // Why the connection ends: asked for, or the port went away (seen as the session closes it).
    bool m_disconnectAsked = false;
    bool m_portLostAtClose = false;
    std::string m_portName;
    // The watchdog: the motor is stopped when no line comes for m_watchdogMs (0: off).
    int64_t m_watchdogMs = 0;
    int64_t m_lastLineMs = 0;
    bool m_watchdogFired = false;
    TTelemetryHistory m_history;
    bool m_recordingFailed = false;
    // Ending: the stop asked for first, then the reply to quit (if it asked) and the end.
    bool m_inputEnded = false;
    bool m_ending = false;
    std::optional<TJsonId> m_quitId;
    // The session's end, once it has come.
    std::optional<TCommandOutcome> m_endOutcome;
    bool m_ended = false;
    int m_exitCode = 0;
};
