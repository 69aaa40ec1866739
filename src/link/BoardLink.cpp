// The six command operations on top of the transaction, and the link's receive step.
#include "link/BoardLink.h"

#include <algorithm>
#include <utility>

TBoardLink::TBoardLink(ISerialPort& port, std::function<int32_t()> clockMs)
    : Receiver(std::move(clockMs))
    , m_port(port)
{
}

bool TBoardLink::ReceiveFrame()
{
    return Receiver.ReceiveFrame(m_port, Reply);
}

void TBoardLink::ResetHealth()
{
    Health.Reset();
    Receiver.Drops.Reset();
}

uint8_t TBoardLink::RunCommand(TCommandStep& step, std::string& message, uint8_t command, const uint8_t* data,
                               int count, bool expectData)
{
    message.clear();
    if (step.Step == 0) {
        step.Step = 2;
        FrameReceived = false;
        step.Command = command;
        // A fresh command starts a fresh transaction, so an exchange left pending by an
        // aborted connection can neither skip this request's send nor take its answers.
        Transaction.State = 0;
    }
    uint8_t result = LinkResult::InternalError;
    if (step.Step == 2)
        result = RunTransaction(Transaction, message, Protocol::DataReplyWaitTicks, step.Command, data, count,
                                expectData);
    if (result != LinkResult::Pending)
        step.Step = 0;
    return result;
}

uint8_t TBoardLink::IdentifyBoard(std::string& message)
{
    const uint8_t result = RunCommand(IdentifyStep, message, Protocol::Identify, Protocol::IdentificationText,
                                      Protocol::IdentificationTextLength, true);
    if (result != LinkResult::Done)
        return result;
    if (Reply.Command != Protocol::Identify) {
        ++Health.WrongAnswers;
        return LinkResult::WrongIdentifyReply;
    }
    ControlTypeCode = Reply.Data[0];
    DeviceTypeCode = Reply.Data[1];
    FirmwareVersion = Reply.Data[2];
    OscillatorMHz = Reply.Data[3];
    BoardChecksum = static_cast<uint16_t>(Reply.Data[4] | (Reply.Data[5] << 8));
    return LinkResult::Done;
}

uint8_t TBoardLink::SendSpeedCommand(int32_t speedSetpoint, std::string& message)
{
    if (SpeedStep.Step == 0) {
        TxPayload[0] = static_cast<uint8_t>(speedSetpoint);
        TxPayload[1] = static_cast<uint8_t>(speedSetpoint >> 8);
        TxPayload[2] = static_cast<uint8_t>(speedSetpoint / 60);
    }
    return RunCommand(SpeedStep, message, Protocol::SetSpeed, TxPayload, Protocol::SetSpeedDataLength, false);
}

uint8_t TBoardLink::SendStopCommand(std::string& message)
{
    return RunCommand(StopStep, message, Protocol::Stop, nullptr, 0, false);
}

uint8_t TBoardLink::SendDirectionCommand(uint8_t requestedDirection, std::string& message)
{
    if (DirectionStep.Step == 0)
        TxPayload[0] = requestedDirection;
    return RunCommand(DirectionStep, message, Protocol::Direction, TxPayload, Protocol::DirectionDataLength, false);
}

uint8_t TBoardLink::PollStatus(std::string& message)
{
    const uint8_t result = RunCommand(StatusStep, message, Protocol::Status, nullptr, 0, true);
    if (result != LinkResult::Done)
        return result;
    if (Reply.Command != Protocol::Status) {
        ++Health.WrongAnswers;
        message = "Invalid response (" + std::to_string(Reply.Command) + ") received.";
        return LinkResult::WrongStatusReply;
    }
    if (OnStatusReply)
        OnStatusReply(Reply.Data);
    return LinkResult::Done;
}

uint8_t TBoardLink::SendSetupBlock(std::string& message)
{
    // TxPayload holds 64 bytes; a longer block length must not send what lies beyond it.
    const int count = std::clamp(SetupBlockLength, 0, static_cast<int>(sizeof TxPayload));
    return RunCommand(DownloadStep, message, Protocol::Download, TxPayload, count, false);
}
