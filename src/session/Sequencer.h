// The command sequencer: one step per 10 ms tick, every exchange with the board passes here.
//
// Handlers only write a request into the single slot `RequestedAction`; the sequencer takes
// it up on an idle tick, runs the matching command operation one step per tick and reacts
// to its outcome. Between requests it polls the board's status. It owns no port, clock or
// window: everything it touches goes through TSequencerHost and TSequencerView, so tests drive
// it tick by tick.
#pragma once

#include "link/BoardLink.h"
#include "link/TelemetryValues.h"
#include "session/CommandResult.h"

#include <cstdint>
#include <string>

// Values of `SequencerState` and `RequestedAction`.
enum class Action : uint8_t {
    Idle = 0,
    SetSpeed = 1,
    Stop = 2,
    Direction = 3,
    Identify = 4,
    Run = 5,
    ShowStatus = 6,
    Download = 7,
    PollStatus = 8,
};

// The values the sequencer shares with the main window.
struct TSequencerData {
    Action SequencerState = Action::Idle;
    Action RequestedAction = Action::Idle;
    int32_t RefreshCounter = 0;
    int32_t StatusRefreshRate = 10;
    // Wider than its limit, so that a limit of 255 is passed instead of wrapping to 0.
    int32_t StatusRetryCount = 0;
    uint8_t MaxStatusRetries = 5;
    bool Connected = false;
    bool SetupValid = false;
    bool SetupEditable = true;
    bool AbortAfterStop = false;
    bool DemoMode = false;
    bool SetupFormCreated = false;
    // An operator's Stop not yet carried out. Unlike the request slot it survives the end of
    // the command under way: a Stop is never dropped.
    bool StopRequested = false;
    // The board took a speed and no stop since; after a disconnect the motor may still run.
    bool MotorMayBeRunning = false;
    // "Verify Download": after a download the board is identified again and its checksum
    // compared with the block's before the setup counts as valid.
    bool VerifyDownload = false;
    // That identify is under way.
    bool VerifyingDownload = false;
    uint16_t DownloadedChecksum = 0;
    int32_t SpeedSetpoint = 0;
    std::string StatusText[3];
    std::string CommandMessage;
    std::string DeviceName;
    std::string ComPortName;
    int BaudRate = 9600;
};

// What the sequencer needs of the board session: the link, the shared values and the
// session's own reactions (the abort, the board description).
class TSequencerHost {
public:
    virtual ~TSequencerHost() = default;

    // Board link: the frame slot and the six command operations (0 done, 1 pending, else failed).
    virtual bool FrameReceived() const = 0;
    virtual void MarkFrameReceived() = 0;
    virtual bool ReceiveFrame() = 0;
    virtual LinkResult IdentifyBoard(std::string& message) = 0;
    virtual LinkResult SendSpeedCommand(std::string& message) = 0;
    virtual LinkResult SendStopCommand(std::string& message) = 0;
    virtual LinkResult SendDirectionCommand(std::string& message) = 0;
    virtual LinkResult PollStatus(std::string& message) = 0;
    virtual LinkResult SendSetupBlock(std::string& message) = 0;
    virtual void CloseSerialPort() = 0;
    // Demo mode's stand-in for an identify reply: control type 19, device type 1, firmware 0x10.
    virtual void SetDemoIdentity() = 0;
    virtual uint8_t FirmwareVersion() const = 0;
    virtual uint16_t BoardChecksum() const = 0;

    // The shown values, which demo mode writes directly.
    virtual TTelemetryValues& Displayed() = 0;
    virtual void AbortSequence() = 0;
    // After a failed command: true when the port itself went away and the host now waits for
    // it to come back; the connection is then suspended instead of aborted, and the failure
    // counts for nothing else. stopUnsent: the failed command was a Stop, still owed to the board.
    virtual bool AwaitPortReturn(bool /*stopUnsent*/) { return false; }
    // At the start of every tick: the host's own timed work (reopening a port that went away).
    virtual void TickStarted() {}
    // The command of state command (Identify, SetSpeed, Stop, Direction, Download) has ended,
    // carried out or dropped; the host tells whoever asked for it. A Stop the lost port still
    // owes is not ended here: AwaitPortReturn took it over.
    virtual void CommandEnded(Action /*command*/, const TCommandOutcome& /*outcome*/) {}
    virtual void LoadBoardProfile() = 0;
    virtual void ClearStatusHistory() = 0;
    // After a successful download: stores the setup sent, with its checksum, in the board
    // profile. Why it could not, or empty.
    virtual std::string StoreDownloadedSetup() = 0;
};

// What the sequencer needs of the window that shows it.
class TSequencerView {
public:
    virtual ~TSequencerView() = default;

    virtual void SetRunModeCtrls() = 0;
    virtual void SetStopModeCtrls() = 0;
    virtual void ShowStatusDisplay() = 0;
    virtual void UpdateStatusBarText() = 0;
    virtual void ShowSetupForm(bool show) = 0;
    // Connected look: COM Setup disabled, Connect reads "Abort", LED steady green.
    virtual void ShowConnectedControls() = 0;
    // The board took the setup and the session stored it in the board profile; failure: why it
    // could not (the status bar already says so), empty when it did.
    virtual void SetupStored(const std::string& failure) = 0;
    virtual std::string SpeedEditText() const = 0;
    virtual void SetSpeedEditText(const std::string& text) = 0;
    virtual std::string SetupMotorSpeedText() const = 0;
    // A verified download's outcome, its texts already in the status bar: a mismatch (or no
    // answer) is an error for the operator, a match is noted. A view that shows nothing has
    // nothing to do.
    virtual void ShowDownloadCheck(bool /*matched*/) {}
    // A connect ended because the board's description could not be read or written (a full
    // disk, a folder the user may not write); text is in the status bar. Told once per connect.
    virtual void ShowConnectRefused(const std::string& /*text*/) {}
};

class TSequencer {
public:
    TSequencer(TSequencerData& data, TSequencerHost& host, TSequencerView& view)
        : m_data(data), m_host(host), m_view(view)
    {
    }

    // One 10 ms tick. A tick that starts while another is still running (a modal box opened
    // inside a tick runs a nested event loop) returns at once instead of re-entering.
    void Timer1Timer();

    // Integer value of a text by the program's rule for the speed box.
    static int32_t TextToInt(const std::string& text);

private:
    void Tick();
    void IdleTick();
    void SetSpeedTick();
    void StopTick();
    void DirectionTick();
    void IdentifyTick();
    void ShowStatusTick();
    void DownloadTick();
    void PollStatusTick();
    void IdentifySucceeded();
    // The board identified itself, but its description could not be loaded: the connect ends.
    void ConnectRefused(CommandError error, const std::string& reason);
    // Ends the connection once the stop has been sent (as the operator's Abort, or a refused connect).
    void AbortAfterStop();
    // The connection ends for a refused connect, and says so once.
    void EndRefusedConnect();
    void DownloadSucceeded();
    // The identify after a download has ended: answered tells whether the board answered it.
    void FinishDownloadCheck(bool answered);
    void Finish(Action next); // next state, with the request slot back to Idle
    // Run and stop mode: the controls' look, and whether the setup may be edited.
    void EnterRunMode();
    void EnterStopMode();
    // Tells the host how command ended: done, or failed with the link's reason.
    void Ended(Action command, LinkResult result);
    void Dropped(Action command, CommandError error, const std::string& text);

    TSequencerData& m_data;
    TSequencerHost& m_host;
    TSequencerView& m_view;
    bool m_inTick = false;
    // Why a connect was refused, while the stop it owes the board goes out first.
    std::string m_refusal;
};
