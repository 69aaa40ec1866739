#include "SequencerRig.h"

#include <utility>

void TNullSessionView::SetRunModeCtrls() { Session->Data.SetupEditable = false; }
void TNullSessionView::SetStopModeCtrls() { Session->Data.SetupEditable = true; }

void TNullSessionView::SetupStored(const std::string&)
{
    ++m_counters.Downloads;
    ProfileChecksum = BlockChecksum;
    Session->Data.DownloadedChecksum = ProfileChecksum;
}

std::string TNullSessionView::SpeedEditText() const { return std::to_string(Session->Data.SpeedSetpoint); }

void TNullSessionView::SetSpeedEditText(const std::string& text)
{
    Session->Data.SpeedSetpoint = TSequencer::TextToInt(text);
}

namespace {

// The rig's board: the telemetry's own scaling and the usual refresh rate, with the checksum
// the rig's stand-in profile remembers.
TBoardDescription RigBoardDescription(uint16_t profileChecksum)
{
    const TTelemetry defaults;
    TBoardDescription board;
    const int32_t maxReceived[3] = {defaults.CurrentRMaxReceived, defaults.CurrentYMaxReceived,
                                    defaults.CurrentBMaxReceived};
    for (int phase = 0; phase < 3; ++phase) {
        board.Phases[phase].Show = true;
        board.Phases[phase].MaxReceived = maxReceived[phase];
    }
    board.TemperatureMaxReceived = defaults.TemperatureMaxReceived;
    board.TemperatureMaxValue = defaults.TemperatureMaxValue;
    board.TemperatureMinReceived = defaults.TemperatureMinReceived;
    board.TemperatureMinValue = defaults.TemperatureMinValue;
    board.StatusRefreshRate = TSequencerData{}.StatusRefreshRate;
    board.RpmFormulaType = defaults.RpmFormulaType;
    board.VelocityPulseDecimation = defaults.VelocityPulseDecimation;
    board.Timer5PreScaler = defaults.Timer5PreScaler;
    board.HistoryLength = defaults.HistoryLength;
    board.DeviceName = "Simulated board";
    board.DownloadedChecksum = profileChecksum;
    return board;
}

} // namespace

TSequencerRig::TSequencerRig(ISerialPort& port, std::function<int32_t()> clockMs, std::function<bool()> openPort,
                             std::function<void()> closePort)
    : Session(
          port, [clock = std::move(clockMs)] { return static_cast<int64_t>(clock()); }, std::move(closePort), m_view),
      m_port(port), m_openPort(std::move(openPort))
{
    m_view.Session = &Session;
    Session.DescribeBoard = [this](uint8_t, uint8_t, const TBoardDescription&) {
        return RigBoardDescription(m_view.ProfileChecksum);
    };
    Data.ComPortName = "loopback";
    Session.LoadBoardProfile();
}

bool TSequencerRig::Connect()
{
    Session.CloseSerialPort();
    if (!m_openPort()) {
        Session.AbortSequence();
        return false;
    }
    const uint8_t sync = 0x55;
    // As in the program: the result is not checked, a port that takes no data fails the identify.
    m_port.Write(&sync, 1);
    Data.RequestedAction = Action::Identify;
    return true;
}

void TSequencerRig::Disconnect()
{
    if (!Data.Connected)
        return;
    Data.AbortAfterStop = true;
    Data.RequestedAction = Action::Stop;
}

void TSequencerRig::RequestRun(int32_t rpm)
{
    Data.SpeedSetpoint = rpm;
    Data.RequestedAction = Action::Run;
}

void TSequencerRig::RequestStop() { Data.RequestedAction = Action::Stop; }

void TSequencerRig::RequestDirection() { Session.AskDirection(!Shown.ForwardDirection); }

void TSequencerRig::RequestDownload(const TSetupBlockInput& input)
{
    uint8_t block[SetupBlockLength] = {};
    m_view.BlockChecksum = BuildSetupBlock(input, block);
    Link.HandOverSetupBlock(block, SetupBlockLength);
    Data.RequestedAction = Action::Download;
}
TSetupBlockInput SoakSetup()
{
    TSetupBlockInput input;
    input.MotorVoltage = 200;
    input.MotorCurrent = 5;
    input.MotorSpeed = 1500;
    input.MotorPoles = 4;
    input.VoltageLimit = 400;
    input.CurrentLimit = 6.3f;
    input.SpeedLimit = 2250;
    input.SpeedLoopKp = 0.713f;
    input.SpeedLoopKi = 0.613f;
    input.SpeedLoopKd = 0.172f;
    input.CurrentLoopKp = 0.5f;
    input.CurrentLoopKi = 0.25f;
    input.CurrentLoopKd = 0.125f;
    input.AccelRate = 60;
    input.DecelRate = 40;
    input.InputVoltage = 230;
    input.PwmFrequencyKHz = 16;
    input.OscillatorMHz = 20;
    return input;
}
