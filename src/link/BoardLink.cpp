// The six command operations on top of the transaction, and the link's receive step.
#include "link/BoardLink.h"

#include "base/Invariant.h"

#include <algorithm>
#include <utility>

// clockMs goes to the receiver to time partial frames; onStatusReply may be empty, which
// PollStatus checks before calling it.
TBoardLink::TBoardLink(ISerialPort& port, std::function<int64_t()> clockMs,
                       std::function<void(const uint8_t* data)> onStatusReply)
    : m_port(port), m_onStatusReply(std::move(onStatusReply)), m_receiver(std::move(clockMs))
{
}

bool TBoardLink::ReceiveFrame()
{
    // The port's overflow count is cumulative, so only its growth since the last call is added: a
    // count of 10 and then 14 adds 4. ResetHealth keeps m_overflowCounted, so after a reset only
    // new overflow counts.
    const uint64_t overflow = m_port.InputOverflowBytes();
    m_health.InputOverflow += overflow - m_overflowCounted;
    m_overflowCounted = overflow;
    return m_receiver.ReceiveFrame(m_port, m_reply);
}

void TBoardLink::ResetHealth()
{
    m_health.Reset();
    m_receiver.ResetDrops();
}

void TBoardLink::HandOverSetupBlock(const uint8_t* block, int length)
{
    // The block must fit m_txPayload, which SendSetupBlock copies into the step's equally sized
    // data.
    RB_INVARIANT(block != nullptr && length > 0 && length <= Protocol::MaxReplyData);
    std::copy(block, block + length, m_txPayload);
    // The last handover's length wins; a download already under way keeps its own copy.
    m_setupBlockLength = length;
}

// For example, 0 becomes 1 send and 300 becomes 255.
void TBoardLink::SetMaxCommandRetries(int retries) { m_maxCommandRetries = std::clamp(retries, 1, MaxSendsPerRequest); }

void TBoardLink::AssumeIdentity(uint8_t controlTypeCode, uint8_t deviceTypeCode, uint8_t firmwareVersion)
{
    // The oscillator and checksum are left as the last identify reply set them.
    m_controlTypeCode = controlTypeCode;
    m_deviceTypeCode = deviceTypeCode;
    m_firmwareVersion = firmwareVersion;
}

LinkResult TBoardLink::RunCommand(TCommandStep& step, std::string& message, uint8_t command, const uint8_t* data,
                                  int count, bool expectData)
{
    // Cleared on every call, so a failure text from an earlier step never outlives it.
    message.clear();
    // Only the first call of a command takes its request; later Pending calls ignore the data
    // passed in.
    if (step.Step == StepState::Idle) {
        step.Step = StepState::TransactionUnderWay;
        // Discards any frame still waiting in the slot, so it can't be taken as this request's
        // answer.
        m_frameReceived = false;
        step.Command = command;
        // Counted in a local, so that the optimiser sees a data-less command copy nothing.
        const int length = data == nullptr ? 0 : std::clamp(count, 0, static_cast<int>(sizeof step.Data));
        // A null data pointer gives 0 bytes, and a count larger than the step's buffer is cut to
        // its size.
        step.Count = length;
        if (length > 0)
            std::copy(data, data + length, step.Data);
        // A fresh command starts a fresh transaction, so an exchange left pending by an
        // aborted connection can neither skip this request's send nor take its answers.
        m_transaction.State = TransactionState::New;
    }
    // Stays InternalError only if the step held a state other than Idle or TransactionUnderWay.
    LinkResult result = LinkResult::InternalError;
    if (step.Step == StepState::TransactionUnderWay)
        result = RunTransaction(m_transaction, message, Protocol::DataReplyWaitTicks, step.Command, step.Data,
                                step.Count, expectData);
    // Any final result, success or failure, frees the step so that the next call starts a new
    // request.
    if (result != LinkResult::Pending)
        step.Step = StepState::Idle;
    return result;
}

LinkResult TBoardLink::IdentifyBoard(std::string& message)
{
    const LinkResult result = RunCommand(m_identifyStep, message, Protocol::Identify, Protocol::IdentificationText,
                                         Protocol::IdentificationTextLength, true);
    if (result != LinkResult::Done)
        return result;
    // A finished transaction still has to be checked for the identify code.
    if (m_reply.Command != Protocol::Identify) {
        ++m_health.WrongAnswers;
        return LinkResult::WrongIdentifyReply;
    }
    m_controlTypeCode = m_reply.Data[0];
    m_deviceTypeCode = m_reply.Data[1];
    m_firmwareVersion = m_reply.Data[2];
    m_oscillatorMHz = m_reply.Data[3];
    // Checksum is little-endian: Data[4] 0x34 and Data[5] 0x12 give 0x1234.
    m_boardChecksum = static_cast<uint16_t>(m_reply.Data[4] | (m_reply.Data[5] << 8));
    return LinkResult::Done;
}

LinkResult TBoardLink::SendSpeedCommand(int32_t speedSetpoint, std::string& message)
{
    // For 1500 RPM (0x05DC) the bytes are 0xDC, 0x05 and 25.
    const uint8_t data[Protocol::SetSpeedDataLength] = {static_cast<uint8_t>(speedSetpoint),
                                                        static_cast<uint8_t>(speedSetpoint >> 8),
                                                        static_cast<uint8_t>(speedSetpoint / 60)};
    return RunCommand(m_speedStep, message, Protocol::SetSpeed, data, Protocol::SetSpeedDataLength, false);
}

LinkResult TBoardLink::SendStopCommand(std::string& message)
{
    return RunCommand(m_stopStep, message, Protocol::Stop, nullptr, 0, false);
}

LinkResult TBoardLink::SendDirectionCommand(uint8_t requestedDirection, std::string& message)
{
    const uint8_t data[Protocol::DirectionDataLength] = {requestedDirection};
    return RunCommand(m_directionStep, message, Protocol::Direction, data, Protocol::DirectionDataLength, false);
}

LinkResult TBoardLink::PollStatus(std::string& message)
{
    const LinkResult result = RunCommand(m_statusStep, message, Protocol::Status, nullptr, 0, true);
    if (result != LinkResult::Done)
        return result;
    if (m_reply.Command != Protocol::Status) {
        ++m_health.WrongAnswers;
        message = "Invalid response (" + std::to_string(m_reply.Command) + ") received.";
        return LinkResult::WrongStatusReply;
    }
    // The handler sees the reply's data in place, during this call.
    if (m_onStatusReply)
        m_onStatusReply(m_reply.Data);
    return LinkResult::Done;
}

LinkResult TBoardLink::SendSetupBlock(std::string& message)
{
    // The handover keeps the length within the payload, and the step's copy holds all of it.
    static_assert(sizeof m_txPayload == sizeof m_downloadStep.Data);
    // Uses the length of the last handover, or SetupBlockLength if none came.
    return RunCommand(m_downloadStep, message, Protocol::Download, m_txPayload, m_setupBlockLength, false);
}
