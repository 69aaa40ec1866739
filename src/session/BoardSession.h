// TBoardSession: one connection's worth of program state without any window. It owns the
// shared sequencer values, the shown values, the telemetry, the board link, the round-trip
// meter and the sequencer, and it is the sequencer's host and the setup windows' session.
// Whatever shows the session (the main window, or nothing in the soak rig and the
// benchmarks) is its TSessionView.
#pragma once

#include "config/BoardProfile.h"
#include "history/LinkHealth.h"
#include "link/BoardLink.h"
#include "link/SerialPort.h"
#include "link/Telemetry.h"
#include "link/TelemetryValues.h"
#include "pattern/core/PatternRunner.h"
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
public:
    // Shown beside "Not Connected" after a disconnect while the motor may still run.
    static constexpr const char* MotorMayBeRunningText = "The motor may still be running.";
    // How long an ending waits for a motor to be stopped: longer than a stop that waits behind a
    // set-speed, a download or a status poll.
    static constexpr int StopLimitMs = 8000;

    // The port is the caller's; closePort closes it. clockMs counts milliseconds.
    TBoardSession(ISerialPort& port, std::function<int64_t()> clockMs, std::function<void()> closePort,
                  TSessionView& view);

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
    // The operator's Stop: ends a running pattern, and is carried out even when another
    // command is under way.
    void OperatorStop();
    // The port went away during the connection and is being waited for (see PortReturn).
    bool AwaitingPort() const { return PortReturn.Waiting(); }
    // Connected, and the board took a speed and no stop since, or a run is asked for or under
    // way: a Stop has a motor to stop.
    bool HasMotorToStop() const;

    TSequencerData Data;
    TTelemetryValues Shown;
    TTelemetry Telemetry;
    TBoardLink Link;
    // The board description in use, as the last LoadBoardProfile read it.
    const TBoardDescription& Board() const { return m_board; }
    // Status data replies taken since the session started.
    uint64_t StatusReplies() const { return m_statusReplies; }
    // The direction the next direction command sends: 1 forward, 0 reverse.
    uint8_t RequestedDirection() const { return m_requestedDirection; }
    // The operator's direction change (the Direction button, the front-end's command, the
    // rigs): the direction to send, and the direction command in the request slot. Unlike the
    // pattern's RequestDirection, it waits for no free slot and its outcome is not followed.
    void AskDirection(bool forward);
    // The directory of the settings file and the board profiles.
    const std::string& AppDirectory() const { return m_appDirectory; }
    void SetAppDirectory(std::string directory) { m_appDirectory = std::move(directory); }
    // The board description's values the session keeps in use, as the last one applied set them.
    const std::string& BoardProfileName() const { return m_boardProfileName; }
    uint8_t SetupFormType() const { return m_setupFormType; }
    const std::array<bool, 3>& ShowCurrent() const { return m_showCurrent; }
    const std::array<std::string, 8>& FaultNames() const { return m_faultNames; }
    // Where the board description comes from: by default the settings and board profile files
    // in AppDirectory(). The rigs that run the session without files give their own.
    std::function<TBoardDescription(uint8_t controlTypeCode, uint8_t deviceTypeCode, const TBoardDescription& previous)>
        DescribeBoard;
    TSequencer Sequencer;
    // Runs speed patterns through the sequencer's request slot, as the operator's controls do.
    TPatternRunner Pattern{*this};

    // One 10 ms tick: the sequencer's, then the pattern's look at its request and its step.
    void Tick();
    // Starts a pattern with these bounds; why it cannot start, or empty.
    std::string StartPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds);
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
    // Opens the port by its name again, showing nothing; true when it is open. Unset: the port
    // cannot be opened again, and a lost port is waited for in vain.
    std::function<bool()> ReopenPort;

    // --- TSetupSession (Connected and SetupValid as above) ------------------------------------
    std::string BoardProfilePath() const override;
    std::string ControlTypeName() const override { return m_board.ControlTypeName; }
    bool SetupEditable() const override { return Data.SetupEditable; }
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
    std::optional<std::string> PrepareDownload(uint16_t& checksum) override;
    // Why the remembered setup could not be read (its defaults are in use then); empty when it was.
    const std::string& SetupError()
    {
        Setup();
        return m_setupError;
    }
    // The speed limit a run's set-point is held to: the smaller of the edited setup's and the
    // downloaded setup's, so that an edit never sent cannot raise what the board is asked to do.
    int SpeedLimit();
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

private:
    // The pattern's latest request: waiting for a slot that a command under way will not
    // clear, in the slot, taken up by the sequencer, then done or failed.
    struct TPatternRequest {
        enum TStage { None, Waiting, Queued, Taken, Done, Failed };
        TStage Stage = None;
        Action Command = Action::Idle;
        int Rpm = 0;
        bool Forward = true;
        std::string Failure;
    };

    void ApplyBoardDescription();
    void FollowPatternRequest();
    void PlacePatternRequest();
    bool SlotHolds(Action command) const;
    bool SequencerOn(Action command) const;
    void FailPatternRequest(const std::string& reason);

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
    // Round trips of the status polls since the connection was made.
    TRoundTripMeter m_pollTimes;
    uint64_t m_statusReplies = 0;
    uint64_t m_statusPolls = 0; // polls that went on to be shown, demo mode's too
    uint8_t m_requestedDirection = 1;
    std::string m_appDirectory;
    std::string m_boardProfileName = "NoInfo.ini";
    uint8_t m_setupFormType = 0;
    std::array<bool, 3> m_showCurrent{true, true, true};
    std::array<std::string, 8> m_faultNames;

    ISerialPort& m_serial;
    std::function<int64_t()> m_clockMs;
    std::function<void()> m_closePort;
    TSessionView& m_view;
    // The reopened port is being identified: no other open until that has ended.
    bool m_portReopened = false;
    // A Stop that the lost port did not carry: sent first once the board is back.
    bool m_stopOwed = false;
};
