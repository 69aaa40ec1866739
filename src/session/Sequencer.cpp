#include "session/Sequencer.h"

#include "config/ConfigFile.h"
#include "session/DisplayText.h"

using enum Action;

namespace {
// Start of the status bar's text for a stop the board did not acknowledge.
const char* const kStopErrorPrefix = "Stop Error. ";
} // namespace

int32_t TSequencer::TextToInt(const std::string& text) { return ConfigText::ParseInteger(text); }

void TSequencer::Timer1Timer()
{
    if (m_inTick)
        return;
    m_inTick = true;
    try {
        Tick();
    } catch (...) {
        m_inTick = false;
        throw;
    }
    m_inTick = false;
}

void TSequencer::Tick()
{
    m_host.TickStarted();
    if (!m_host.FrameReceived() && m_host.ReceiveFrame())
        m_host.MarkFrameReceived();

    switch (m_data.SequencerState) {
    case Idle: IdleTick(); break;
    case Run: m_data.SequencerState = SetSpeed; break;
    case SetSpeed: SetSpeedTick(); break;
    case Stop: StopTick(); break;
    case Direction: DirectionTick(); break;
    case Identify: IdentifyTick(); break;
    case ShowStatus: ShowStatusTick(); break;
    case Download: DownloadTick(); break;
    case PollStatus: PollStatusTick(); break;
    default: m_data.SequencerState = Idle; break; // impossible: start afresh, never end the program
    }
}

void TSequencer::Finish(Action next)
{
    m_data.SequencerState = next;
    // A Stop pressed while this command was under way stays in the slot.
    m_data.RequestedAction = m_data.StopRequested ? Stop : Idle;
}

void TSequencer::EnterRunMode()
{
    m_data.SetupEditable = false;
    m_view.SetRunModeCtrls();
}

void TSequencer::EnterStopMode()
{
    m_data.SetupEditable = true;
    m_view.SetStopModeCtrls();
}

void TSequencer::Ended(Action command, LinkResult result)
{
    if (result == LinkResult::Done) {
        m_host.CommandEnded(command, {});
        return;
    }
    // A port that took no frame is a port that went away; every other failure is the board's
    // silence or a wrong answer, whose text the link left in CommandMessage.
    const CommandError error = result == LinkResult::TransmitError ? CommandError::PortLost : CommandError::NoResponse;
    std::string text = m_data.CommandMessage;
    if (text.empty())
        text = result == LinkResult::WrongIdentifyReply ? "the board's answer was not an identify reply"
                                                        : "the board did not answer as expected";
    m_host.CommandEnded(command, {CommandEnd::Failed, error, std::move(text)});
}

void TSequencer::Dropped(Action command, CommandError error, const std::string& text)
{
    m_host.CommandEnded(command, {CommandEnd::Failed, error, text});
}

void TSequencer::IdleTick()
{
    if (m_data.RefreshCounter + 1 > m_data.StatusRefreshRate) {
        m_data.RefreshCounter = 0;
        m_data.SequencerState = PollStatus;
        return;
    }
    ++m_data.RefreshCounter;
    // A Stop goes first, even when a later request has taken its place in the slot.
    m_data.SequencerState = m_data.StopRequested ? Stop : m_data.RequestedAction;
}

void TSequencer::SetSpeedTick()
{
    if (!m_data.Connected || !m_data.SetupValid) {
        Finish(Idle);
        if (!m_data.Connected)
            Dropped(SetSpeed, CommandError::NotConnected, "not connected: the speed was not sent");
        else
            Dropped(SetSpeed, CommandError::Refused, "the board's setup is not valid: the speed was not sent");
        return;
    }
    TTelemetryValues& shown = m_host.Displayed();
    if (m_data.DemoMode) {
        shown.SpeedValue = TextToInt(m_view.SpeedEditText());
        shown.TemperatureValue = 50;
        shown.CurrentRValue = shown.CurrentYValue = shown.CurrentBValue = 30;
        m_data.MotorMayBeRunning = true;
        EnterRunMode();
        m_data.SequencerState = ShowStatus;
        Ended(SetSpeed, LinkResult::Done);
        return;
    }
    const LinkResult result = m_host.SendSpeedCommand(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    // Also without an acknowledge: the request may have reached the board and started the motor.
    m_data.MotorMayBeRunning = true;
    if (result == LinkResult::Done) {
        EnterRunMode();
        m_data.RefreshCounter = 0;
    }
    // A failed set-speed is silent: the controls keep their state.
    Finish(Idle);
    Ended(SetSpeed, result);
}

void TSequencer::StopTick()
{
    if (!m_data.Connected) {
        m_data.StopRequested = false;
        Finish(Idle);
        Dropped(Stop, CommandError::NotConnected, "not connected: the stop was not sent");
        return;
    }
    if (m_data.DemoMode) {
        TTelemetryValues& shown = m_host.Displayed();
        shown.SpeedValue = 0;
        shown.CurrentRValue = shown.CurrentYValue = shown.CurrentBValue = 0;
        m_data.StopRequested = false;
        m_data.MotorMayBeRunning = false;
        m_data.SequencerState = ShowStatus;
        EnterStopMode();
        Ended(Stop, LinkResult::Done);
        if (m_data.AbortAfterStop) {
            AbortAfterStop();
            m_data.AbortAfterStop = false;
        }
        return;
    }
    const LinkResult result = m_host.SendStopCommand(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    m_data.StopRequested = false;
    m_data.SequencerState = Idle;
    if (result == LinkResult::Done) {
        m_data.MotorMayBeRunning = false;
        EnterStopMode();
        m_data.RefreshCounter = 0;
        m_data.RequestedAction = Idle;
        if (m_data.StatusText[2].rfind(kStopErrorPrefix, 0) == 0) {
            m_data.StatusText[2].clear();
            m_view.UpdateStatusBarText();
        }
        Ended(Stop, LinkResult::Done);
        // The flag stays set until the next identify clears it.
        if (m_data.AbortAfterStop)
            AbortAfterStop();
        return;
    }
    // The operator asked to disconnect: the connection ends even though the stop failed.
    if (m_data.AbortAfterStop) {
        Ended(Stop, result);
        AbortAfterStop();
        m_data.AbortAfterStop = false;
    } else if (m_host.AwaitPortReturn(true)) {
        return;
    } else {
        Ended(Stop, result);
    }
    m_data.RequestedAction = Idle;
    // A stop that got no acknowledge must not pass in silence: the motor may still run.
    m_data.StatusText[2] = kStopErrorPrefix + m_data.CommandMessage;
    m_view.UpdateStatusBarText();
}

void TSequencer::DirectionTick()
{
    if (!m_data.Connected) {
        Finish(Idle);
        Dropped(Direction, CommandError::NotConnected, "not connected: the direction was not sent");
        return;
    }
    if (m_data.DemoMode) {
        TTelemetryValues& shown = m_host.Displayed();
        shown.ForwardDirection = !shown.ForwardDirection;
        Finish(Idle);
        Ended(Direction, LinkResult::Done);
        return;
    }
    const LinkResult result = m_host.SendDirectionCommand(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    // Success or failure alike: a failed direction command is not shown.
    m_data.RefreshCounter = 0;
    Finish(Idle);
    Ended(Direction, result);
}

void TSequencer::IdentifyTick()
{
    if (m_data.DemoMode) {
        m_host.SetDemoIdentity();
        if (m_data.SetupFormCreated) {
            const std::string speed = m_view.SetupMotorSpeedText();
            m_view.SetSpeedEditText(speed);
            m_data.SpeedSetpoint = TextToInt(speed);
        }
        IdentifySucceeded();
        return;
    }
    const LinkResult result = m_host.IdentifyBoard(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    // After a download the connection stands either way; the polls judge the line.
    if (m_data.VerifyingDownload) {
        FinishDownloadCheck(result == LinkResult::Done);
        return;
    }
    if (result == LinkResult::Done) {
        IdentifySucceeded();
        return;
    }
    if (m_host.AwaitPortReturn(false)) {
        Finish(Idle);
        return;
    }
    Ended(Identify, result);
    m_host.CloseSerialPort();
    m_host.AbortSequence();
    m_data.StatusText[0] = m_data.CommandMessage;
    m_view.UpdateStatusBarText();
    Finish(Idle);
}

void TSequencer::IdentifySucceeded()
{
    m_data.Connected = true;
    m_data.AbortAfterStop = false;
    // Each connection starts with a clean count of failed polls.
    m_data.StatusRetryCount = 0;
    try {
        m_host.LoadBoardProfile();
    } catch (const TConfigWriteError& error) {
        // A write the file system refused: retrying on every tick would only fail again.
        ConnectRefused(CommandError::WriteFailed, error.what());
        return;
    } catch (const std::exception& error) {
        // A file that cannot be read, for the same reason.
        ConnectRefused(CommandError::Refused, error.what());
        return;
    }
    if (m_data.DownloadedChecksum == m_host.BoardChecksum()) {
        m_data.SetupValid = true;
        EnterStopMode();
    } else {
        m_data.SetupValid = false;
        m_data.SetupEditable = true;
    }
    m_host.ClearStatusHistory();
    m_view.ShowConnectedControls();
    m_data.StatusText[0] = "Connected to " + m_data.DeviceName + " on " + m_data.ComPortName + " at " +
                           std::to_string(m_data.BaudRate) + "bps.";
    const uint8_t firmware = m_host.FirmwareVersion();
    m_data.StatusText[1] = "Firmware Version: " + std::to_string(firmware >> 4) + "." + std::to_string(firmware & 0x0F);
    m_view.ShowSetupForm(true);
    m_view.UpdateStatusBarText();
    m_data.RefreshCounter = 0;
    Finish(ShowStatus);
    Ended(Identify, LinkResult::Done);
}

void TSequencer::ConnectRefused(CommandError error, const std::string& reason)
{
    m_refusal = "Connect Error. " + reason;
    // The connect has failed now, whatever the owed stop below does; its asker hears it once.
    Dropped(Identify, error, m_refusal);
    if (m_data.MotorMayBeRunning || m_data.StopRequested) {
        // The board came back with the motor that may run: the stop it is owed goes out on
        // this connection first, then the connection ends (the stop's own path aborts it).
        m_data.AbortAfterStop = true;
        m_data.StopRequested = true;
        Finish(Idle);
        return;
    }
    m_host.CloseSerialPort();
    EndRefusedConnect();
    Finish(Idle);
}

void TSequencer::AbortAfterStop()
{
    if (m_refusal.empty())
        m_host.AbortSequence();
    else
        EndRefusedConnect();
}

void TSequencer::EndRefusedConnect()
{
    const std::string text = m_refusal;
    m_refusal.clear();
    m_host.AbortSequence();
    m_data.StatusText[0] = text;
    m_view.UpdateStatusBarText();
    m_view.ShowConnectRefused(text);
}

void TSequencer::ShowStatusTick()
{
    m_view.ShowStatusDisplay();
    if (m_host.Displayed().FaultBits != 0 && m_data.RequestedAction == Idle)
        EnterStopMode();
    m_data.SequencerState = Idle;
}

void TSequencer::DownloadTick()
{
    if (!m_data.Connected) {
        Finish(Idle);
        Dropped(Download, CommandError::NotConnected, "not connected: the setup was not sent");
        return;
    }
    if (m_data.DemoMode) {
        DownloadSucceeded();
        return;
    }
    const LinkResult result = m_host.SendSetupBlock(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    if (result == LinkResult::Done) {
        DownloadSucceeded();
        return;
    }
    m_data.StatusText[2] = "Download Error. " + m_data.CommandMessage;
    m_view.UpdateStatusBarText();
    Finish(Idle);
    Ended(Download, result);
}

void TSequencer::DownloadSucceeded()
{
    m_data.StatusText[2].clear();
    // The board has the setup: Download is over before the profile is written, so that no
    // failure of the store can send the setup again.
    Finish(Idle);
    const std::string failure = m_host.StoreDownloadedSetup();
    if (!failure.empty())
        m_data.StatusText[2] = "Setup downloaded to the board, but not stored in the board profile: " + failure;
    m_view.SetupStored(failure);
    m_view.UpdateStatusBarText();
    m_data.RefreshCounter = 0;
    if (m_data.VerifyDownload && !m_data.DemoMode) {
        // The motor may run only once the board reports the checksum of what was sent.
        m_data.SetupValid = false;
        m_data.VerifyingDownload = true;
        m_data.SequencerState = Identify;
        return;
    }
    m_data.SetupValid = true;
    EnterStopMode();
    Ended(Download, LinkResult::Done);
}

void TSequencer::FinishDownloadCheck(bool answered)
{
    m_data.VerifyingDownload = false;
    const uint16_t boardChecksum = m_host.BoardChecksum();
    const bool matched = answered && boardChecksum == m_data.DownloadedChecksum;
    m_data.SetupValid = matched;
    if (matched) {
        EnterStopMode();
    } else if (answered) {
        m_data.StatusText[2] = "Download Error. The board reports setup checksum " +
                               DisplayText::ChecksumText(boardChecksum) + ", the setup sent has " +
                               DisplayText::ChecksumText(m_data.DownloadedChecksum) + ".";
    } else {
        m_data.StatusText[2] = "Download Error. Not verified: " + m_data.CommandMessage;
    }
    m_data.RefreshCounter = 0;
    Finish(Idle);
    m_view.UpdateStatusBarText();
    m_view.ShowDownloadCheck(matched);
    if (matched)
        m_host.CommandEnded(Download, {});
    else
        Dropped(Download, answered ? CommandError::Mismatch : CommandError::NoResponse, m_data.StatusText[2]);
}

void TSequencer::PollStatusTick()
{
    if (!m_data.Connected) {
        m_data.SequencerState = Idle;
        return;
    }
    if (m_data.DemoMode) {
        m_data.StatusRetryCount = 0;
        m_data.SequencerState = ShowStatus;
        return;
    }
    const LinkResult result = m_host.PollStatus(m_data.CommandMessage);
    if (result == LinkResult::Pending)
        return;
    if (result == LinkResult::Done) {
        m_data.StatusRetryCount = 0;
        m_data.SequencerState = ShowStatus;
        return;
    }
    if (m_host.AwaitPortReturn(false)) {
        m_data.SequencerState = Idle;
        return;
    }
    ++m_data.StatusRetryCount;
    if (m_data.StatusRetryCount > m_data.MaxStatusRetries)
        m_host.AbortSequence();
    // A new status request starts on the next tick; after an abort it finds Connected false.
}
