#include "session/BoardSession.h"

#include "link/Frame.h"
#include "session/StatusReply.h"

#include <utility>

TBoardSession::TBoardSession(ISerialPort& port, std::function<int64_t()> clockMs, std::function<void()> closePort,
                             TSessionView& view)
    : Link(port, clockMs,
           [this](const uint8_t* data) {
               ++m_statusReplies;
               ApplyStatusReply(Telemetry, Shown, data);
           }),
      Sequencer(Data, *this, view), m_serial(port), m_clockMs(std::move(clockMs)), m_closePort(std::move(closePort)),
      m_view(view)
{
    DescribeBoard = [this](uint8_t controlTypeCode, uint8_t deviceTypeCode, const TBoardDescription& previous) {
        return ReadBoardDescription(m_appDirectory, controlTypeCode, deviceTypeCode, previous);
    };
}

TSystemSettings TBoardSession::LoadSettings()
{
    const TSystemSettings settings = ReadSystemSettings(SettingsFilePath(m_appDirectory));
    ApplySettings(settings);
    return settings;
}

void TBoardSession::ApplySettings(const TSystemSettings& settings)
{
    SetPort(settings.ComPortName, settings.BaudRate);
    Link.SetMaxCommandRetries(settings.MaxCommandRetries);
    Data.MaxStatusRetries = settings.MaxStatusRetries;
    Data.VerifyDownload = settings.VerifyDownload;
    PortReturn.SetLimitSeconds(settings.ReconnectSeconds);
    // Until a board description gives its own.
    Data.StatusRefreshRate = 10;
}

bool TBoardSession::HasMotorToStop() const
{
    return Data.Connected && (Data.MotorMayBeRunning || Data.SequencerState == Action::Run ||
                              Data.SequencerState == Action::SetSpeed || Data.RequestedAction == Action::Run);
}

LinkResult TBoardSession::SendSpeedCommand(std::string& message)
{
    return Link.SendSpeedCommand(Data.SpeedSetpoint, message);
}

LinkResult TBoardSession::SendDirectionCommand(std::string& message)
{
    return Link.SendDirectionCommand(m_requestedDirection, message);
}

LinkResult TBoardSession::PollStatus(std::string& message)
{
    if (Link.StatusStep().Step == StepState::Idle)
        m_pollTimes.NotePollStarted(m_clockMs());
    const LinkResult result = Link.PollStatus(message);
    if (result == LinkResult::Done)
        m_pollTimes.NotePollAnswered(m_clockMs());
    return result;
}

void TBoardSession::SetDemoIdentity() { Link.AssumeIdentity(19, 1, 0x10); }

void TBoardSession::ClearStatusHistory()
{
    Telemetry.ClearStatusHistory();
    Telemetry.HistoryFull = false;
}

void TBoardSession::ResetLinkHealth()
{
    Link.ResetHealth();
    m_pollTimes.Reset();
}

std::string TBoardSession::BoardProfilePath() const
{
    return BoardProfileFilePath(m_appDirectory, m_board.BoardProfileName);
}

void TBoardSession::SetStatusText(int index, const std::string& text)
{
    if (index >= 0 && index < 3)
        Data.StatusText[index] = text;
}

bool TBoardSession::WriteStopFrameNow()
{
    const TEncodedFrame frame = EncodeFrame(Protocol::Stop, nullptr, 0);
    return m_serial.WriteNow(frame.Bytes, frame.Size);
}

void TBoardSession::ClearBoardState()
{
    m_closePort();
    // Beside the connection's text, when the board took a speed and never acknowledged a stop since.
    Data.StatusText[1] = Data.MotorMayBeRunning ? MotorMayBeRunningText : "";
    // The values of a board at rest; the direction stays the one last reported.
    Shown = TTelemetryValues{.ForwardDirection = Shown.ForwardDirection};
    Data.Connected = false;
    Data.SetupValid = false;
    Data.VerifyingDownload = false;
}

void TBoardSession::AbortSequence()
{
    // A wait for the lost port that ends here, or a port that went away, ends what was asked
    // with the port's loss; any other abort is the end of the connection.
    const bool portGone = PortReturn.Waiting() || m_serial.PortLost();
    PortReturn.End();
    m_portReopened = false;
    m_stopOwed = false;
    ClearBoardState();
    Data.StatusText[0] = "Not Connected";
    Data.StatusText[2].clear();
    // A board that is no longer connected cannot be stopped; the text above says so.
    Data.StopRequested = false;
    Link.ForgetIdentity();
    Data.SpeedSetpoint = 0;
    m_view.ShowDisconnected();
    LoadBoardProfile();
    m_view.ReopenSetupForm();
    Data.RequestedAction = Action::ShowStatus;
    m_view.ConnectionEnded();
    EndAllOnAbort(portGone ? CommandError::PortLost : CommandError::NotConnected,
                  portGone ? "the port did not return: the stop was not sent" : "not connected: the stop was not sent");
}

bool TBoardSession::AwaitPortReturn(bool stopUnsent)
{
    if (Data.DemoMode || !PortReturn.Enabled())
        return false;
    if (PortReturn.Waiting()) {
        // The port came back but its board did not answer: closed again, the next open a
        // second later, as long as the wait lasts.
        m_closePort();
        m_portReopened = false;
        m_stopOwed = m_stopOwed || stopUnsent;
        return true;
    }
    if (!Data.Connected || !m_serial.PortLost())
        return false;
    BeginPortWait(stopUnsent);
    return true;
}

void TBoardSession::BeginPortWait(bool stopUnsent)
{
    // The identity, the board description and the set-point stay: the same board is expected back.
    ClearBoardState();
    // The operator's Stop is kept for the board's return; any other request is dropped.
    m_stopOwed = stopUnsent || Data.StopRequested;
    Data.StopRequested = false;
    Data.RequestedAction = Action::Idle;
    Data.StatusText[0] = "Port lost: waiting for " + Data.ComPortName + " to return";
    PortReturn.Begin(m_clockMs());
    m_portReopened = false;
    m_view.ShowPortLost();
    m_view.ConnectionEnded();
    // A stop stays owed, and its waiters with it; the command under way is lost with the port.
    EndMoving({CommandEnd::Failed, CommandError::PortLost, "the port went away: " + Data.StatusText[0]});
}

void TBoardSession::TickStarted()
{
    if (PortReturn.Waiting())
        WatchPortReturn();
    // An end does not wait longer than its limit for a stop that is retried or owed.
    if (!m_finishWaiters.empty() && m_clockMs() >= m_finishByMs)
        EndFinish({CommandEnd::Failed, CommandError::TimedOut,
                   "the board did not acknowledge a stop: " + std::string(MotorMayBeRunningText)});
}

void TBoardSession::WatchPortReturn()
{
    if (Data.Connected) {
        // Identified again: polls resume. Nothing restarts the motor; a Stop the lost port
        // did not carry goes first, and while the motor may run the operator has Stop.
        PortReturn.End();
        m_portReopened = false;
        if (m_stopOwed) {
            Data.StopRequested = true;
            Data.RequestedAction = Action::Stop;
        } else if (Data.MotorMayBeRunning) {
            Data.SetupEditable = false;
            m_view.SetRunModeCtrls();
        }
        m_stopOwed = false;
        return;
    }
    if (m_portReopened) {
        // A request written meanwhile (a speed entered) may have taken the identify's place in
        // the slot; the identify is asked for again, and that request is dropped.
        if (Data.SequencerState != Action::Identify && Data.RequestedAction != Action::Identify)
            Data.RequestedAction = Action::Identify;
        return;
    }
    switch (PortReturn.Tick(m_clockMs())) {
    case TPortReturn::TStep::Wait: break;
    case TPortReturn::TStep::Open:
        if (OpenPort && !OpenPort(Data.ComPortName, Data.BaudRate)) {
            m_portReopened = true;
            const uint8_t sync = 0x55;
            // As on every connect; a port that takes no data fails the identify.
            m_serial.Write(&sync, 1);
            Data.RequestedAction = Action::Identify;
        }
        break;
    case TPortReturn::TStep::GiveUp: {
        const std::string name = Data.ComPortName;
        AbortSequence();
        Data.StatusText[2] = name + " did not return.";
        m_view.UpdateStatusBarText();
        break;
    }
    }
}

void TBoardSession::LoadBoardProfile()
{
    m_board = DescribeBoard(Link.ControlTypeCode(), Link.DeviceTypeCode(), m_board);
    ApplyBoardDescription();
    LoadSetup();
    m_view.ShowBoardDescription();
}

void TBoardSession::ApplyBoardDescription()
{
    int32_t TTelemetry::*const maxReceived[3] = {&TTelemetry::CurrentRMaxReceived, &TTelemetry::CurrentYMaxReceived,
                                                 &TTelemetry::CurrentBMaxReceived};
    for (int phase = 0; phase < 3; ++phase) {
        const TPhaseDescription& description = m_board.Phases[phase];
        if (description.Show)
            Telemetry.*maxReceived[phase] = description.MaxReceived;
    }
    Telemetry.TemperatureMaxReceived = m_board.TemperatureMaxReceived;
    Telemetry.TemperatureMaxValue = m_board.TemperatureMaxValue;
    Telemetry.TemperatureMinReceived = m_board.TemperatureMinReceived;
    Telemetry.TemperatureMinValue = m_board.TemperatureMinValue;
    Data.StatusRefreshRate = m_board.StatusRefreshRate;
    Telemetry.RpmFormulaType = m_board.RpmFormulaType;
    Telemetry.VelocityPulseDecimation = m_board.VelocityPulseDecimation;
    Telemetry.Timer5PreScaler = m_board.Timer5PreScaler;
    Telemetry.SetHistoryLength(m_board.HistoryLength);
    Telemetry.OscillatorMHz = Link.OscillatorMHz();
    Data.DeviceName = m_board.DeviceName;
    Data.DownloadedChecksum = m_board.DownloadedChecksum;
}
