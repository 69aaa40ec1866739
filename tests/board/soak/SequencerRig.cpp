#include "SequencerRig.h"

#include "app/StatusReply.h"

#include <algorithm>
#include <utility>

TSequencerRig::TSequencerRig(ISerialPort& port, std::function<int32_t()> clockMs, std::function<bool()> openPort,
                             std::function<void()> closePort)
    : Link(port, std::move(clockMs))
    , Sequencer(Data, *this, *this)
    , m_port(port)
    , m_openPort(std::move(openPort))
    , m_closePort(std::move(closePort))
{
    // As the main window does: status replies feed the telemetry and the shown values.
    Link.OnStatusReply = [this](const uint8_t* data) {
        ++Counters.StatusReplies;
        ApplyStatusReply(Telemetry, Shown, data);
    };
    Data.DeviceName = "Simulated board";
    Data.ComPortName = "loopback";
    LoadBoardProfile();
}

bool TSequencerRig::Connect()
{
    m_closePort();
    if (!m_openPort()) {
        AbortSequence();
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

void TSequencerRig::RequestDirection()
{
    RequestedDirection = Shown.ForwardDirection ? 0 : 1;
    Data.RequestedAction = Action::Direction;
}

void TSequencerRig::RequestDownload(const TSetupBlockInput& input)
{
    uint8_t block[SetupBlockLength] = {};
    m_blockChecksum = BuildSetupBlock(input, block);
    std::copy(block, block + SetupBlockLength, Link.TxPayload);
    Data.RequestedAction = Action::Download;
}

uint8_t TSequencerRig::IdentifyBoard(std::string& message)
{
    const uint8_t result = Link.IdentifyBoard(message);
    if (result == LinkResult::Done)
        ++Counters.Connects;
    return result;
}

uint8_t TSequencerRig::SendSpeedCommand(std::string& message)
{
    return Link.SendSpeedCommand(Data.SpeedSetpoint, message);
}

uint8_t TSequencerRig::SendDirectionCommand(std::string& message)
{
    return Link.SendDirectionCommand(RequestedDirection, message);
}

uint8_t TSequencerRig::SendSetupBlock(std::string& message)
{
    const uint8_t result = Link.SendSetupBlock(message);
    if (result == LinkResult::Done)
        ++Counters.Downloads;
    return result;
}

void TSequencerRig::SetDemoIdentity()
{
    Link.ControlTypeCode = 19;
    Link.DeviceTypeCode = 1;
    Link.FirmwareVersion = 0x10;
}

// Mirrors what the main window's abort does to the shared values.
void TSequencerRig::AbortSequence()
{
    ++Counters.Aborts;
    m_closePort();
    Data.StatusText[0] = "Not Connected";
    Data.StatusText[1].clear();
    Data.StatusText[2].clear();
    Link.ControlTypeCode = 0;
    Link.DeviceTypeCode = 0;
    Link.FirmwareVersion = 0;
    Shown = TDisplayedValues{};
    Data.SpeedSetpoint = 0;
    Data.Connected = false;
    Data.SetupValid = false;
    LoadBoardProfile();
    Data.RequestedAction = Action::ShowStatus;
}

void TSequencerRig::LoadBoardProfile()
{
    Data.DownloadedChecksum = m_profileChecksum;
    Telemetry.OscillatorMHz = Link.OscillatorMHz;
}

void TSequencerRig::StoreSetupAfterDownload()
{
    m_profileChecksum = m_blockChecksum;
    Data.DownloadedChecksum = m_profileChecksum;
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
