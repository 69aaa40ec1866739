// TSequencerRig: the program's board session with a view that shows nothing, so the
// sequencer and the link run as in the program without any window. The port, its opening
// and closing and the clock are the caller's, so the same rig runs on an in-process line
// (soak test, fuzzing, tick cost) and on a real pseudo-terminal (achieved poll rate).
#pragma once

#include "history/LinkHealth.h"
#include "link/SerialPort.h"
#include "session/BoardSession.h"
#include "support/SessionInside.h"

#include <cstdint>
#include <functional>
#include <string>

// What happened on the rig since it was made; nothing acts on these.
struct TRigCounters {
    uint64_t Connects = 0;  // identify exchanges that succeeded
    uint64_t Aborts = 0;    // aborts, by the operator or after failed polls
    uint64_t Downloads = 0; // setup blocks the board acknowledged
};

// Shows nothing; counts what the rig's checks look at and stands in for the board profile file.
class TNullSessionView : public TSessionView {
public:
    explicit TNullSessionView(TRigCounters& counters) : m_counters(counters) {}

    // Checksum of the block the rig's last download sent.
    uint16_t BlockChecksum = 0;
    // The board profile's remembered checksum of the last download.
    uint16_t ProfileChecksum = 0;
    // The session, once it exists; storing after a download writes into its values.
    TBoardSession* Session = nullptr;

    void SetRunModeCtrls() override {}
    void SetStopModeCtrls() override {}
    void ShowStatusDisplay() override {}
    void UpdateStatusBarText() override {}
    void ShowSetupForm(bool) override {}
    void ShowConnectedControls() override { ++m_counters.Connects; }
    void SetupStored(const std::string& failure) override;
    std::string SpeedEditText() const override;
    void SetSpeedEditText(const std::string& text) override;
    std::string SetupMotorSpeedText() const override { return "1500"; }
    void ShowDisconnected() override {}
    void ReopenSetupForm() override {}
    void ConnectionEnded() override { ++m_counters.Aborts; }
    void ShowBoardDescription() override {}

private:
    TRigCounters& m_counters;
};

class TSequencerRig {
public:
    // openPort opens the line (false: it could not); closePort closes it.
    TSequencerRig(ISerialPort& port, std::function<int32_t()> clockMs, std::function<bool()> openPort,
                  std::function<void()> closePort);

    // The operator's commands, given to the session as the controls give them; one the session
    // refuses (another under way) is dropped, as the controls drop it. Connect opens the port,
    // sends the sync byte and asks for an identify: false when the port did not open.
    bool Connect();
    // Stop first, then abort, as the Abort button does while connected.
    void Disconnect();
    void RequestRun(int32_t rpm);
    void RequestStop();
    void RequestDirection();
    // Puts these values into the session's setup and asks for its download.
    void RequestDownload(const TSetupEntries& values);

    // One 10 ms tick of Timer1.
    void Tick() { Inside(Session).Sequencer.Timer1Timer(); }

    TRigCounters Counters;

private:
    TNullSessionView m_view{Counters};

public:
    TBoardSession Session;
    TSequencerData& Data = Inside(Session).Data;
    TTelemetryValues& Shown = Inside(Session).Shown;
    TBoardLink& Link = Inside(Session).Link;
    TTelemetry& Telemetry = Inside(Session).Telemetry;

private:
    ISerialPort& m_port;
    std::function<bool()> m_openPort;
};

// Ticks from one status poll to the next at best: StatusRefreshRate + 1 idle ticks, then the
// exchange: the request, the acknowledge, the data reply (one frame is read per tick) and the
// display update.
constexpr int32_t PollCycleTicks(int32_t statusRefreshRate)
{
    return statusRefreshRate + 1 + LinkTiming::PollExchangeTicks;
}

// A setup a motor of the default board description accepts.
TSetupEntries SoakSetup();
