// TSequencerRig: the command sequencer and the board link wired together as the main window
// wires them, without any window. The port, its opening and closing and the clock are the
// caller's, so the same rig runs on an in-process line (soak test, fuzzing, tick cost) and
// on a real pseudo-terminal (achieved poll rate).
#pragma once

#include "app/Sequencer.h"
#include "link/BoardLink.h"
#include "link/SerialPort.h"
#include "link/SetupBlock.h"
#include "link/Telemetry.h"

#include <cstdint>
#include <functional>
#include <string>

// What happened on the rig since it was made; nothing acts on these.
struct TRigCounters {
    uint64_t Connects = 0;       // identify exchanges that succeeded
    uint64_t Aborts = 0;         // AbortSequence calls, by the operator or after failed polls
    uint64_t StatusReplies = 0;  // status data replies handed to the telemetry
    uint64_t Downloads = 0;      // setup blocks the board acknowledged
};

class TSequencerRig : public TSequencerHost, public TSequencerView {
public:
    // openPort opens the line (false: it could not); closePort closes it.
    TSequencerRig(ISerialPort& port, std::function<int32_t()> clockMs, std::function<bool()> openPort,
                  std::function<void()> closePort);

    // The operator's requests, written into the single request slot as the controls do.
    // Connect opens the port, sends the sync byte and asks for an identify.
    bool Connect();
    // Stop first, then abort, as the Abort button does while connected.
    void Disconnect();
    void RequestRun(int32_t rpm);
    void RequestStop();
    void RequestDirection();
    // Puts a parameter block for these values into TxPayload and asks for a download.
    void RequestDownload(const TSetupBlockInput& input);

    // One 10 ms tick of Timer1.
    void Tick() { Sequencer.Timer1Timer(); }

    TSequencerData Data;
    TDisplayedValues Shown;
    TBoardLink Link;
    TTelemetry Telemetry;
    TSequencer Sequencer;
    TRigCounters Counters;
    uint8_t RequestedDirection = 1;

    // --- TSequencerHost ----------------------------------------------------------------------
    bool FrameReceived() const override { return Link.FrameReceived; }
    void SetFrameReceived(bool received) override { Link.FrameReceived = received; }
    bool ReceiveFrame() override { return Link.ReceiveFrame(); }
    uint8_t IdentifyBoard(std::string& message) override;
    uint8_t SendSpeedCommand(std::string& message) override;
    uint8_t SendStopCommand(std::string& message) override { return Link.SendStopCommand(message); }
    uint8_t SendDirectionCommand(std::string& message) override;
    uint8_t PollStatus(std::string& message) override { return Link.PollStatus(message); }
    uint8_t SendSetupBlock(std::string& message) override;
    void CloseSerialPort() override { m_closePort(); }
    void SetDemoIdentity() override;
    uint8_t FirmwareVersion() const override { return Link.FirmwareVersion; }
    uint16_t BoardChecksum() const override { return Link.BoardChecksum; }
    TDisplayedValues& Displayed() override { return Shown; }
    void SetRunModeCtrls() override { Data.SetupEditable = false; }
    void SetStopModeCtrls() override { Data.SetupEditable = true; }
    void AbortSequence() override;
    void ShowStatusDisplay() override {}
    void UpdateStatusBarText() override {}
    void LoadBoardProfile() override;
    void ClearStatusHistory() override { Telemetry.ClearStatusHistory(); }
    void ShowSetupForm(bool) override {}
    void ShowConnectedControls() override {}
    void StoreSetupAfterDownload() override;
    std::string SpeedEditText() const override { return std::to_string(Data.SpeedSetpoint); }
    void SetSpeedEditText(const std::string& text) override { Data.SpeedSetpoint = TSequencer::TextToInt(text); }
    std::string SetupMotorSpeedText() const override { return "1500"; }

private:
    ISerialPort& m_port;
    std::function<bool()> m_openPort;
    std::function<void()> m_closePort;
    // The board profile's remembered checksum of the last download.
    uint16_t m_profileChecksum = 0;
    // Checksum of the block in TxPayload, remembered once the board has taken it.
    uint16_t m_blockChecksum = 0;
};

// Ticks from one status poll to the next at best: StatusRefreshRate + 1 idle ticks, then the
// exchange: the request, the acknowledge, the data reply (one frame is read per tick) and the
// display update.
constexpr int32_t PollCycleTicks(int32_t statusRefreshRate) { return statusRefreshRate + 1 + 4; }

// A setup a motor of the default board description accepts.
TSetupBlockInput SoakSetup();
