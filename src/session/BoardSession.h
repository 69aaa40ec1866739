// TBoardSession: one connection's worth of program state without any window. It owns the
// shared sequencer values, the shown values, the telemetry, the board link, the round-trip
// meter and the sequencer, and it is the sequencer's host and the setup windows' session.
// Whatever shows the session (the main window, or nothing in the soak rig and the
// benchmarks) is its TSessionView.
#pragma once

#include "config/AppSettings.h"
#include "config/BoardProfile.h"
#include "history/LinkHealth.h"
#include "link/BoardLink.h"
#include "link/SerialPort.h"
#include "link/Telemetry.h"
#include "link/TelemetryValues.h"
#include "pattern/core/PatternRunner.h"
#include "session/CommandResult.h"
#include "session/PortReturn.h"
#include "session/Sequencer.h"
#include "setup/SetupDocument.h"
#include "setup/SetupSession.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The sequencer's view plus what the session shows of an abort and of a board description.
class TSessionView : public TSequencerView {
public:
    // Disconnected look: LED red, run/stop/direction off, COM Setup on, speed box 0, "Connect".
    virtual void ShowDisconnected() = 0;
    // An open setup window is reopened, so that it shows the board description now in use.
    virtual void ReopenSetupForm() = 0;
    // The abort is over: status bar text, and whoever watches the connection is told.
    virtual void ConnectionEnded() = 0;
    // Instruments and labels of the session's board description; its warning, if any.
    virtual void ShowBoardDescription() = 0;
    // The port went away and its return is awaited: LED blinking red, the motor's controls off,
    // Connect reads "Abort". A view that shows nothing has nothing to change.
    virtual void ShowPortLost() {}
};

class TBoardSession : public TSequencerHost, public TPatternSession, public TSetupSession {
    // The session's state: only its commands and its sequencer change it. Tests reach it
    // through this one seam.
    friend class TSessionInside;
    TSequencerData Data;
    TTelemetryValues Shown;
    TTelemetry Telemetry;
    TBoardLink Link;
    TSequencer Sequencer;

public:
    // Shown beside "Not Connected" after a disconnect while the motor may still run.
    static constexpr const char* MotorMayBeRunningText = "The motor may still be running.";
    // How long an ending waits for a motor to be stopped: longer than a stop that waits behind a
    // set-speed, a download or a status poll.
    static constexpr int StopLimitMs = 8000;
    // The settings hold port names of at most this many characters; a longer one is refused
    // rather than cut, since a cut path would open another device.
    static constexpr size_t MaxPortNameLength = 19;

    // The port is the caller's; closePort closes it. clockMs counts milliseconds.
    TBoardSession(ISerialPort& port, std::function<int64_t()> clockMs, std::function<void()> closePort,
                  TSessionView& view);

    // Reads "Rotobench.ini" in AppDirectory() and applies it: the one place where the settings
    // file becomes the session's settings, for every front end. Returns what was read (the
    // window keeps its COM presets). Raises the settings file's errors.
    TSystemSettings LoadSettings();
    // The connection settings: port and rate, retries, status retries, "Verify Download",
    // "Reconnect Seconds".
    void ApplySettings(const TSystemSettings& settings);
    // Reads the board description for the identified board (none: the default one) and applies it.
    void LoadBoardProfile() override;
    // Ends the connection: port closed, shown values and identity cleared, default profile.
    void AbortSequence() override;
    // Link health counts from the moment the connection is made.
    void ResetLinkHealth();
    // The link's health since the connection was made, as the History window, --telemetry
    // and --json report it.
    TLinkHealthFigures HealthFigures(int64_t nowMs) const
    {
        return MakeLinkHealthFigures(Link.Health(), Link.Receiver().Drops(), m_pollTimes, Data.StatusRefreshRate,
                                     nowMs);
    }
    // --- The commands ---------------------------------------------------------------------------
    // Every front end (the window, --script, --json, the pattern runner) drives the board through
    // these. Each is taken or refused at once; a taken one ends exactly once through done (which
    // may be empty): done, failed with the board's or the link's reason, or cancelled by a stop.
    // A command that needs nothing of the board may end before the call returns. At most one
    // command that moves the board (connect, run, set speed, direction, download) is under way;
    // another is refused as busy. A stop is never refused for one under way.

    // Opens the port by the session's name and rate; the reason when it did not open. The
    // front end's: the window's serial port, --json's, a test's line.
    std::function<std::optional<std::string>(const std::string& name, int baudRate)> OpenPort;
    // Opens the port and identifies the board; done once it is identified, failed with the reason.
    TCommandTaken Connect(TCommandDone done);
    // Stops the motor, then ends the connection whether the stop was acknowledged or not; ends
    // a wait for a lost port at once. Done once the connection has ended.
    TCommandTaken Disconnect(TCommandDone done);
    // Runs the motor at rpm held to the speed limit (HoldSpeed); the held value becomes the
    // set-point even when the run is refused. Refused while the setup is not the board's.
    TCommandTaken Run(int32_t rpm, TCommandDone done);
    // A new speed for a running motor; refused while the motor is stopped (Run starts it).
    TCommandTaken SetSpeed(int32_t rpm, TCommandDone done);
    // The operator's Stop: ends a running pattern, goes before any other request, and is owed to
    // a lost port until it returns. Done once the board acknowledged it.
    TCommandTaken Stop(TCommandDone done);
    // The direction the board is to turn: true forward.
    TCommandTaken Direction(bool forward, TCommandDone done);
    // Sends the block of the remembered setup (Setup()); refused when the setup could not be read
    // or a value may not be sent. Done once the board took it (with "Verify Download" only once
    // it reports the block's checksum); the setup sent is then stored in the board profile.
    TCommandTaken Download(TCommandDone done);
    // Starts a speed pattern within bounds; it ends done when it completed, cancelled by a
    // stop, failed with the reason it ended early.
    TCommandTaken StartPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds, TCommandDone done);
    // Ends a running pattern and stops the motor; done once that stop is over.
    TCommandTaken StopPattern(TCommandDone done);
    // The end of the session, as every front end ends (quit, end of input or of a script, a
    // signal, an unread output): a running pattern ends and a motor that may run is stopped
    // first. Ends within StopLimitMs: done when no motor may run ("the motor is stopped" when a
    // stop went out), failed with the reason and MotorMayBeRunningText when the board did not
    // acknowledge the stop or went away with the motor running.
    TCommandTaken Finish(TCommandDone done);
    // The operator's Stop without anyone waiting for its end.
    void OperatorStop() { Stop({}); }
    // rpm held to the speed limit (SpeedLimit()) and to 0 at the bottom: what a run of rpm sends.
    int32_t HoldSpeed(int32_t rpm);
    // What the views show of the session; only the session writes these.
    bool MotorMayBeRunning() const { return Data.MotorMayBeRunning; }
    const std::string& ComPortName() const { return Data.ComPortName; }
    int BaudRate() const { return Data.BaudRate; }
    const std::string& DeviceName() const { return Data.DeviceName; }
    // The status bar's three texts: connection, firmware (or the motor's warning), download.
    const std::string& StatusText(int index) const { return Data.StatusText[index]; }
    const std::string (&StatusTexts() const)[3] { return Data.StatusText; }
    uint16_t DownloadedChecksum() const { return Data.DownloadedChecksum; }
    bool DemoMode() const { return Data.DemoMode; }
    void SetDemoMode(bool demo) { Data.DemoMode = demo; }
    // The port the next connect opens (the COM settings, --json's connect).
    void SetPort(std::string name, int baudRate)
    {
        Data.ComPortName = std::move(name);
        Data.BaudRate = baudRate;
    }
    // A download asked for or under way, with the board identified again after it.
    bool DownloadUnderWay() const
    {
        return Data.RequestedAction == Action::Download || Data.SequencerState == Action::Download ||
               Data.VerifyingDownload;
    }
    // A stop is asked for or under way.
    bool StopUnderWay() const { return Data.StopRequested || Data.SequencerState == Action::Stop; }
    // A command that moves the board is asked for or under way (the connect of Auto Connect too).
    bool CommandUnderWay() const { return m_command.has_value(); }
    bool Connecting() const { return m_command && m_command->State == Action::Identify; }
    // Writes the Stop frame to the port at once, outside the sequencer and without waiting
    // (the program's last act after a second interrupt); true when it went out whole.
    bool WriteStopFrameNow();
    // The port went away during the connection and is being waited for (see PortReturn).
    bool AwaitingPort() const { return PortReturn.Waiting(); }
    // Connected, and the board took a speed and no stop since, or a run is asked for or under
    // way: a Stop has a motor to stop.
    bool HasMotorToStop() const;

    // The values the instruments show, as the last status reply left them.
    const TTelemetryValues& Readings() const { return Shown; }
    // The board description in use, as the last LoadBoardProfile read it.
    const TBoardDescription& Board() const { return m_board; }
    // Status data replies taken since the session started.
    uint64_t StatusReplies() const { return m_statusReplies; }
    // The direction the next direction command sends: 1 forward, 0 reverse.
    uint8_t RequestedDirection() const { return m_requestedDirection; }
    // The directory of the settings file and the board profiles.
    const std::string& AppDirectory() const { return m_appDirectory; }
    void SetAppDirectory(std::string directory) { m_appDirectory = std::move(directory); }
    // The board description's values the session keeps in use, as the last one applied set them.
    // Read from the one description kept, Board().
    const std::string& BoardProfileName() const { return m_board.BoardProfileName; }
    uint8_t SetupFormType() const { return m_board.SetupFormType; }
    std::array<bool, 3> ShowCurrent() const
    {
        return {m_board.Phases[0].Show, m_board.Phases[1].Show, m_board.Phases[2].Show};
    }
    const std::array<std::string, 8>& FaultNames() const { return m_board.FaultNames; }
    // Where the board description comes from: by default the settings and board profile files
    // in AppDirectory(). The rigs that run the session without files give their own.
    std::function<TBoardDescription(uint8_t controlTypeCode, uint8_t deviceTypeCode, const TBoardDescription& previous)>
        DescribeBoard;
    // Runs speed patterns through the sequencer's request slot, as the operator's controls do.
    TPatternRunner Pattern{*this};

    // One 10 ms tick: the sequencer's, then the pattern's waiting request and its step.
    void Tick();
    // How many of the coming ticks send nothing and only prepare the next status poll: those that
    // count towards it and the one that then arms it. None while a command or a stop is asked for
    // or under way, a pattern runs, an end waits, a lost port is awaited or a reply is being
    // received. A ticker may sleep through these and run them on waking, just before the tick
    // that sends the request (TSessionTicker), so that an idle connection does not wake the
    // program every 10 ms.
    int IdleTicksAhead() const;
    // The coming tick of a status poll only takes in what the board has already answered, or
    // shows the reply and goes back to counting: it sends nothing, so a ticker may run it at
    // once, in the wake-up that brought the answer, and let it stand for its own beat.
    bool NextTickMayRunNow() const;
    // Called as a command is taken, so that a ticker asleep over idle ticks ticks again within
    // one tick.
    std::function<void()> OnTickWanted;
    // Called after a tick in which the pattern's status line changed, and as it starts.
    std::function<void()> OnPatternChanged;

    // --- TPatternSession ---------------------------------------------------------------------
    bool Connected() const override { return Data.Connected; }
    bool SetupValid() const override { return Data.SetupValid; }
    bool MotorRunning() const override { return Data.MotorMayBeRunning; }
    bool ForwardDirection() const override;
    uint8_t FaultBits() const override { return Shown.FaultBits; }
    uint64_t StatusPolls() const override { return m_statusPolls; }
    void RequestSpeed(int rpm) override;
    void RequestStop() override;
    void RequestDirection(bool forward) override;
    TRequestOutcome LastRequestOutcome() const override;
    std::string LastRequestFailure() const override { return m_patternRequest.Failure; }
    // Waiting for a port that went away: "Reconnect Seconds" sets its limit (0: no waiting).
    TPortReturn PortReturn;

    // --- TSetupSession (Connected and SetupValid as above) ------------------------------------
    std::string BoardProfilePath() const override;
    std::string ControlTypeName() const override { return m_board.ControlTypeName; }
    // Stop mode, and no pattern running: the session decides, the views only show it.
    bool SetupEditable() const override { return Data.SetupEditable && !Pattern.Active(); }
    void SetSetupFormCreated(bool created) override { Data.SetupFormCreated = created; }
    int SpeedSetpoint() const override { return Data.SpeedSetpoint; }
    void SetSpeedSetpoint(int rpm) override { Data.SpeedSetpoint = rpm; }
    void SetEncoderPPR(int ppr) override { Telemetry.EncoderPPR = ppr; }
    void SetVelocityMode(int mode) override { Telemetry.VelocityMode = mode; }
    void SetMotorPoles(int poles) override { Telemetry.MotorPoles = poles; }
    void SetRpmFormulaType(int type) override { Telemetry.RpmFormulaType = static_cast<uint8_t>(type); }
    // The remembered setup of the board profile in use (BoardSessionSetup.cpp). Read from the
    // profile when the profile or its configuration changes (its defaults, without files, when no
    // application directory is set); every edit stays in memory until a download stores it.
    TSetupDocument& Setup() override;
    // The setup as it stands, without reading the profile again.
    const TSetupDocument& Setup() const { return m_setup; }
    std::optional<std::string> CheckDownload(uint16_t& checksum) override;
    // Why the remembered setup could not be read (its defaults are in use then); empty when it was.
    const std::string& SetupError()
    {
        Setup();
        return m_setupError;
    }
    // The speed limit a run's set-point is held to: the smaller of the edited setup's and the
    // downloaded setup's, so that an edit never sent cannot raise what the board is asked to do.
    int SpeedLimit();
    // The last download's store failed because the profile could not be read (else written).
    bool StoreFailedOnRead() const { return m_storeFailedOnRead; }
    void SetStatusText(int index, const std::string& text) override;

    // --- TSequencerHost ----------------------------------------------------------------------
    bool FrameReceived() const override { return Link.FrameReceived(); }
    void MarkFrameReceived() override { Link.MarkFrameReceived(); }
    bool ReceiveFrame() override { return Link.ReceiveFrame(); }
    LinkResult IdentifyBoard(std::string& message) override { return Link.IdentifyBoard(message); }
    LinkResult SendSpeedCommand(std::string& message) override;
    LinkResult SendStopCommand(std::string& message) override { return Link.SendStopCommand(message); }
    LinkResult SendDirectionCommand(std::string& message) override;
    LinkResult PollStatus(std::string& message) override;
    LinkResult SendSetupBlock(std::string& message) override { return Link.SendSetupBlock(message); }
    void CloseSerialPort() override { m_closePort(); }
    void SetDemoIdentity() override;
    uint8_t FirmwareVersion() const override { return Link.FirmwareVersion(); }
    uint16_t BoardChecksum() const override { return Link.BoardChecksum(); }
    TTelemetryValues& Displayed() override { return Shown; }
    void ClearStatusHistory() override;
    bool AwaitPortReturn(bool stopUnsent) override;
    void TickStarted() override;
    std::string StoreDownloadedSetup() override;
    void CommandEnded(Action command, const TCommandOutcome& outcome) override;

private:
    // Connected and in this sequencer state, with nothing asked for or under way besides the
    // status polls, and no reply coming in.
    bool OnlyPolling(Action state) const;
    // The command that moves the board: the sequencer's state that carries it out, and whom to tell.
    struct TMovingCommand {
        Action State = Action::Idle;
        TCommandDone Done;
    };
    // The pattern's latest request: waiting while another command is under way, then under way
    // as a command of its own, then done or failed.
    struct TPatternRequest {
        enum TStage { None, Waiting, UnderWay, Done, Failed };
        TStage Stage = None;
        Action Command = Action::Idle;
        int Rpm = 0;
        bool Forward = true;
        std::string Failure;
        uint64_t Number = 0; // tells a late outcome of an earlier request from this one's
    };

    void ApplyBoardDescription();
    // Checks shared by the commands that move the board; a refusal, or taken.
    TCommandTaken MayMoveBoard(bool fromPattern) const;
    // Puts command into the request slot, as the one under way.
    TCommandTaken Place(Action command, TCommandDone done);
    TCommandTaken PlaceRun(int32_t rpm, TCommandDone done, bool fromPattern);
    TCommandTaken PlaceDirection(bool forward, TCommandDone done, bool fromPattern);
    // A stop asked for: waiters told when the board acknowledges it.
    void AskStop(TCommandDone done);
    static void Tell(const TCommandDone& done, const TCommandOutcome& outcome);
    void WantTick() const
    {
        if (OnTickWanted)
            OnTickWanted();
    }
    void EndMoving(const TCommandOutcome& outcome);
    void EndStops(const TCommandOutcome& outcome);
    // Everything asked of a connection that has ended.
    void EndAllOnAbort(CommandError error, const std::string& stopText);
    void FollowPattern();
    void PlacePatternRequest();
    void PatternRequestEnded(uint64_t number, const TCommandOutcome& outcome);

    std::optional<TMovingCommand> m_command;
    std::vector<TCommandDone> m_stopWaiters;
    std::vector<TCommandDone> m_disconnectWaiters;
    std::vector<TCommandDone> m_patternWaiters;
    std::vector<TCommandDone> m_patternStopWaiters;
    // Whoever waits for the session's end, and when the stop it waits for is given up.
    std::vector<TCommandDone> m_finishWaiters;
    int64_t m_finishByMs = 0;
    void EndFinish(const TCommandOutcome& outcome);
    bool m_patternWasActive = false;
    TPatternRequest m_patternRequest;
    // The direction the board acknowledged to the pattern, until a status reply reports one.
    std::optional<bool> m_acknowledgedForward;
    uint64_t m_repliesAtDirection = 0;
    std::string m_patternStatus;
    void ClearBoardState();
    void BeginPortWait(bool stopUnsent);
    void WatchPortReturn();

    // Reads the remembered setup again: the downloaded one always, the edited one when the
    // profile or its configuration changed; then feeds the speed formula from the downloaded one.
    void LoadSetup();
    // Builds the block of Setup() and hands it to the link for the download; the refusal when the
    // setup may not be sent.
    std::optional<std::string> PrepareDownload();
    // What the block takes from the identify reply and the board description.
    TBlockTiming BlockTiming() const;
    // The telemetry's speed formula from the setup the board holds, by the board's formula type
    // when the setup ticks no feedback device.
    void ApplyHeldSetup();

    TBoardDescription m_board;
    // The setup as edited, as the board holds it (the profile's "Restore"), and as handed over
    // for the download under way.
    TSetupDocument m_setup;
    TSetupDocument m_heldSetup;
    std::optional<TSetupDocument> m_sentSetup;
    bool m_setupLoaded = false;
    std::string m_setupPath;
    bool m_setupBrush = false;
    std::string m_setupError;
    bool m_storeFailedOnRead = false;
    // Round trips of the status polls since the connection was made.
    TRoundTripMeter m_pollTimes;
    uint64_t m_statusReplies = 0;
    uint64_t m_statusPolls = 0; // polls that went on to be shown, demo mode's too
    uint8_t m_requestedDirection = 1;
    std::string m_appDirectory;

    ISerialPort& m_serial;
    std::function<int64_t()> m_clockMs;
    std::function<void()> m_closePort;
    TSessionView& m_view;
    // The reopened port is being identified: no other open until that has ended.
    bool m_portReopened = false;
    // A Stop that the lost port did not carry: sent first once the board is back.
    bool m_stopOwed = false;
};
