/*
 * Ties one board connection together: the serial link, the sequencer, the telemetry, the shown
 * values and the view. The constructor gives the link the port and clock, and hands the sequencer
 * the session's Data, the session itself and the view. It installs a default board-description
 * reader and a status-reply handler that counts replies and applies them to Telemetry and Shown.
 * The command methods forward to the link with the session's setpoint and direction. PollStatus
 * times each poll. AbortSequence closes the port, clears the connection's state and reloads the
 * profile for an unknown board.
 */
#include "app/BoardSession.h"

#include "app/StatusReply.h"

#include <utility>

TBoardSession::TBoardSession(ISerialPort& port, std::function<int64_t()> clockMs, std::function<void()> closePort,
                             TSessionView& view)
    : Link(port, clockMs)
    , Sequencer(Data, *this, view)
    , m_clockMs(std::move(clockMs))
    , m_closePort(std::move(closePort))
    , m_view(view)
{
    // The reader is replaceable; this default reads AppDirectory when it is called, not when it is
    // installed.
    DescribeBoard = [this](uint8_t controlTypeCode, uint8_t deviceTypeCode, const TBoardDescription& previous) {
        return ReadBoardDescription(AppDirectory, controlTypeCode, deviceTypeCode, previous);
    };
    Link.OnStatusReply = [this](const uint8_t* data) {
        ++StatusReplies;
        ApplyStatusReply(Telemetry, Shown, data);
    };
}

bool TBoardSession::HasMotorToStop() const
{
    // Always false when not connected. Otherwise a motor counts as running when it may still turn,
    // is being run or sped, or a run is requested.
    return Data.Connected && (Data.MotorMayBeRunning || Data.SequencerState == Action::Run ||
                              Data.SequencerState == Action::SetSpeed || Data.RequestedAction == Action::Run);
}

LinkResult TBoardSession::SendSpeedCommand(std::string& message)
{
    return Link.SendSpeedCommand(Data.SpeedSetpoint, message);
}

LinkResult TBoardSession::SendDirectionCommand(std::string& message)
{
    return Link.SendDirectionCommand(RequestedDirection, message);
}

LinkResult TBoardSession::PollStatus(std::string& message)
{
    // The start is noted only when no status exchange is under way, so a poll spread over several
    // calls is timed from its first step to the call that returns Done.
    if (Link.StatusStep.Step == StepState::Idle)
        PollTimes.NotePollStarted(m_clockMs());
    const LinkResult result = Link.PollStatus(message);
    if (result == LinkResult::Done)
        PollTimes.NotePollAnswered(m_clockMs());
    return result;
}

void TBoardSession::SetDemoIdentity()
{
    Link.ControlTypeCode = 19;
    Link.DeviceTypeCode = 1;
    Link.FirmwareVersion = 0x10;
}

void TBoardSession::ClearStatusHistory()
{
    Telemetry.ClearStatusHistory();
    Telemetry.HistoryFull = false;
}

void TBoardSession::ResetLinkHealth()
{
    Link.ResetHealth();
    PollTimes.Reset();
}

void TBoardSession::AbortSequence()
{
    // The port is closed before any state is cleared.
    m_closePort();
    Data.StatusText[0] = "Not Connected";
    // Beside it, when the board took a speed and never acknowledged a stop since.
    Data.StatusText[1] = Data.MotorMayBeRunning ? MotorMayBeRunningText : "";
    Data.StatusText[2].clear();
    // A board that is no longer connected cannot be stopped; the text above says so.
    Data.StopRequested = false;
    Link.ControlTypeCode = 0;
    Link.DeviceTypeCode = 0;
    Link.FirmwareVersion = 0;
    Shown.SpeedValue = 0;
    Shown.TemperatureValue = 25;
    Shown.CurrentRValue = Shown.CurrentYValue = Shown.CurrentBValue = 0;
    Shown.FaultBits = 0;
    Data.SpeedSetpoint = 0;
    Data.Connected = false;
    Data.SetupValid = false;
    m_view.ShowDisconnected();
    // Runs after the link's codes are zeroed, so the description is looked up for codes 0 and 0.
    LoadBoardProfile();
    m_view.ReopenSetupForm();
    Data.RequestedAction = Action::ShowStatus;
    m_view.ConnectionEnded();
}

void TBoardSession::LoadBoardProfile()
{
    // The current description is passed as the previous one, and the result replaces it.
    Board = DescribeBoard(Link.ControlTypeCode, Link.DeviceTypeCode, Board);
    ApplyBoardDescription();
    m_view.ShowBoardDescription();
}

void TBoardSession::ApplyBoardDescription()
{
    // Pointers to members let one loop set each phase's maximum. A phase that is not shown keeps
    // its earlier maximum.
    int32_t TTelemetry::*const maxReceived[3] = {&TTelemetry::CurrentRMaxReceived, &TTelemetry::CurrentYMaxReceived,
                                                 &TTelemetry::CurrentBMaxReceived};
    for (int phase = 0; phase < 3; ++phase) {
        const TPhaseDescription& description = Board.Phases[phase];
        ShowCurrent[phase] = description.Show;
        if (description.Show)
            Telemetry.*maxReceived[phase] = description.MaxReceived;
    }
    SetupFormType = Board.SetupFormType;
    Telemetry.TemperatureMaxReceived = Board.TemperatureMaxReceived;
    Telemetry.TemperatureMaxValue = Board.TemperatureMaxValue;
    Telemetry.TemperatureMinReceived = Board.TemperatureMinReceived;
    Telemetry.TemperatureMinValue = Board.TemperatureMinValue;
    BoardProfileName = Board.BoardProfileName;
    Data.StatusRefreshRate = Board.StatusRefreshRate;
    Telemetry.RpmFormulaType = Board.RpmFormulaType;
    Telemetry.VelocityPulseDecimation = Board.VelocityPulseDecimation;
    Telemetry.Timer5PreScaler = Board.Timer5PreScaler;
    Telemetry.SetHistoryLength(Board.HistoryLength);
    // The oscillator frequency comes from the link, not from the board description.
    Telemetry.OscillatorMHz = Link.OscillatorMHz;
    Data.DeviceName = Board.DeviceName;
    for (int i = 0; i < 8; ++i)
        FaultNames[i] = Board.FaultNames[i];
    Data.DownloadedChecksum = Board.DownloadedChecksum;
}
