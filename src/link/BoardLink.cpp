// The six command operations on top of the transaction, and the link's receive step.
#include "link/BoardLink.h"

#include <algorithm>
#include <utility>

TBoardLink::TBoardLink(ISerialPort& port, std::function<int64_t()> clockMs)
    : Receiver(std::move(clockMs))
    , m_port(port)
{
}

bool TBoardLink::ReceiveFrame()
{
    const uint64_t overflow = m_port.InputOverflowBytes();
    Health.InputOverflow += overflow - m_overflowCounted;
    m_overflowCounted = overflow;
    return Receiver.ReceiveFrame(m_port, Reply);
}

void TBoardLink::ResetHealth()
{
    Health.Reset();
    Receiver.ResetDrops();
}

LinkResult TBoardLink::RunCommand(TCommandStep& step, std::string& message, uint8_t command, const uint8_t* data,
                               int count, bool expectData)
{
    message.clear();
    if (step.Step == StepState::Idle) {
        step.Step = StepState::TransactionUnderWay;
        FrameReceived = false;
        step.Command = command;
        // Counted in a local, so that the optimiser sees a data-less command copy nothing.
        const int length = data == nullptr ? 0 : std::clamp(count, 0, static_cast<int>(sizeof step.Data));
        step.Count = length;
        if (length > 0)
            std::copy(data, data + length, step.Data);
        // A fresh command starts a fresh transaction, so an exchange left pending by an
        // aborted connection can neither skip this request's send nor take its answers.
        Transaction.State = TransactionState::New;
    }
    LinkResult result = LinkResult::InternalError;
    if (step.Step == StepState::TransactionUnderWay)
        result = RunTransaction(Transaction, message, Protocol::DataReplyWaitTicks, step.Command, step.Data,
                                step.Count, expectData);
    if (result != LinkResult::Pending)
        step.Step = StepState::Idle;
    return result;
}

LinkResult TBoardLink::IdentifyBoard(std::string& message)
{
    const LinkResult result = RunCommand(IdentifyStep, message, Protocol::Identify, Protocol::IdentificationText,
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

LinkResult TBoardLink::SendSpeedCommand(int32_t speedSetpoint, std::string& message)
{
    const uint8_t data[Protocol::SetSpeedDataLength] = {static_cast<uint8_t>(speedSetpoint),
                                                         static_cast<uint8_t>(speedSetpoint >> 8),
                                                         static_cast<uint8_t>(speedSetpoint / 60)};
    return RunCommand(SpeedStep, message, Protocol::SetSpeed, data, Protocol::SetSpeedDataLength, false);
}

LinkResult TBoardLink::SendStopCommand(std::string& message)
{
    return RunCommand(StopStep, message, Protocol::Stop, nullptr, 0, false);
}

LinkResult TBoardLink::SendDirectionCommand(uint8_t requestedDirection, std::string& message)
{
    const uint8_t data[Protocol::DirectionDataLength] = {requestedDirection};
    return RunCommand(DirectionStep, message, Protocol::Direction, data, Protocol::DirectionDataLength, false);
}

LinkResult TBoardLink::PollStatus(std::string& message)
{
    const LinkResult result = RunCommand(StatusStep, message, Protocol::Status, nullptr, 0, true);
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

LinkResult TBoardLink::SendSetupBlock(std::string& message)
{
    // RunCommand cuts a block length beyond the 64 bytes of TxPayload to them.
    static_assert(sizeof TxPayload == sizeof DownloadStep.Data);
    return RunCommand(DownloadStep, message, Protocol::Download, TxPayload, SetupBlockLength, false);
}
