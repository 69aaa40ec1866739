// The request/response exchange: send, wait for the acknowledge, perhaps wait for the data
// reply, resend after a wrong answer, give up after a time-out or too many wrong answers.
#include "link/BoardLink.h"

namespace {

using enum TransactionState;

const char* const NoResponseText = "No Response";
const char* const InvalidResponseText = "Invalid Response";
const char* const TransmitErrorText = "Transmit error.";

}

LinkResult TBoardLink::RunTransaction(TTransaction& transaction, std::string& message, int32_t replyTicks,
                                      uint8_t command, const uint8_t* data, int count, bool expectData)
{
    LinkResult result = LinkResult::InternalError;
    switch (transaction.State) {
    case New:
    case SendRequest: {
        const bool firstSend = transaction.State == New;
        if (firstSend) {
            // A frame that came before the request is not its answer.
            m_frameReceived = false;
            transaction.RetriesLeft = m_maxCommandRetries;
        }
        if (SendFrame(m_port, command, data, count)) {
            ++(firstSend ? m_health.RequestsSent : m_health.Resends);
            transaction.TicksLeft = Protocol::AcknowledgeWaitTicks;
            transaction.State = AwaitAcknowledge;
            result = LinkResult::Pending;
        } else {
            ++m_health.TransmitErrors;
            message = TransmitErrorText;
            result = LinkResult::TransmitError;
        }
        break;
    }
    case AwaitAcknowledge:
        if (m_frameReceived) {
            m_frameReceived = false;
            if (m_reply.Command == Protocol::Acknowledge && m_reply.Data[0] == command) {
                transaction.TicksLeft = replyTicks;
                if (expectData) {
                    transaction.State = AwaitDataReply;
                    result = LinkResult::Pending;
                } else {
                    result = LinkResult::Done;
                }
            } else {
                ++m_health.WrongAnswers;
                --transaction.RetriesLeft;
                if (transaction.RetriesLeft > 0) {
                    transaction.State = SendRequest;
                    result = LinkResult::Pending;
                } else {
                    message = InvalidResponseText;
                    result = LinkResult::NoAnswer;
                }
            }
        } else if (--transaction.TicksLeft > 0) {
            result = LinkResult::Pending;
        } else {
            ++m_health.TimeOuts;
            message = NoResponseText;
            result = LinkResult::NoAnswer;
        }
        break;
    case AwaitDataReply:
        if (m_frameReceived) {
            // Whatever came is the data reply; the command operation checks its code.
            m_frameReceived = false;
            result = LinkResult::Done;
        } else if (--transaction.TicksLeft > 0) {
            result = LinkResult::Pending;
        } else {
            ++m_health.TimeOuts;
            message = NoResponseText;
            result = LinkResult::NoDataReply;
        }
        break;
    default:
        // No input reaches another state; the record was changed from outside. Report it
        // as an internal error and start afresh next time instead of ending the program.
        result = LinkResult::InternalError;
        break;
    }
    if (result != LinkResult::Pending)
        transaction.State = New;
    return result;
}
