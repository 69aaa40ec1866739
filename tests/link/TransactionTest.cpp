// The transaction's state table: sends, acknowledges, data replies, retries and time-outs.
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace LinkTest;

const uint8_t StopCode = Protocol::Stop;
const uint8_t StatusCode = Protocol::Status;

class Transaction : public ::testing::Test {
protected:
    LinkResult Run(uint8_t command, bool expectData)
    {
        return bench.RunToEnd([&](std::string& message) {
            return bench.Link.RunTransaction(bench.Link.Transaction, message, 120, command, nullptr, 0, expectData);
        });
    }

    TLinkBench bench;
};

TEST_F(Transaction, AcknowledgeEndsARequestWithoutDataOnTheTickAfterTheSend)
{
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run(StopCode, false), LinkResult::Done);
    EXPECT_EQ(bench.Ticks, 2);
    EXPECT_EQ(bench.Requests().size(), 1u);
    EXPECT_FALSE(bench.Link.FrameReceived);
    EXPECT_EQ(bench.Link.Transaction.State, TransactionState::New);
}

TEST_F(Transaction, DataReplyEndsTheExchangeOneTickLaterAndIsLeftInReply)
{
    bench.Answer = [](const TReply& request) {
        Bytes answer = Acknowledge(request.Command);
        const Bytes data = Encode(request.Command, {9, 8, 7});
        answer.insert(answer.end(), data.begin(), data.end());
        return answer;
    };
    EXPECT_EQ(Run(StatusCode, true), LinkResult::Done);
    EXPECT_EQ(bench.Ticks, 3);
    EXPECT_EQ(bench.Link.Reply.Command, StatusCode);
    EXPECT_EQ(bench.Link.Reply.Data[0], 9);
}

// A data reply that came twice: the second copy waits on the line and is no answer to the
// next request.
TEST_F(Transaction, RepeatedDataReplyIsNotTakenAsTheNextRequestsAnswer)
{
    bench.Answer = [](const TReply& request) {
        Bytes answer = Acknowledge(request.Command);
        if (request.Command == StatusCode) {
            const Bytes data = Encode(StatusCode, {9, 8, 7});
            answer.insert(answer.end(), data.begin(), data.end());
            answer.insert(answer.end(), data.begin(), data.end());
        }
        return answer;
    };
    ASSERT_EQ(Run(StatusCode, true), LinkResult::Done);
    EXPECT_EQ(Run(StopCode, false), LinkResult::Done);
    EXPECT_EQ(bench.Link.Health.WrongAnswers, 0u);
    EXPECT_EQ(bench.Link.Health.Resends, 0u);
    EXPECT_EQ(bench.Requests().size(), 2u);
}

TEST_F(Transaction, SilentBoardGivesNoResponseOnTheHundredTwentiethCallAfterOneSend)
{
    EXPECT_EQ(Run(StopCode, false), LinkResult::NoAnswer);
    EXPECT_EQ(bench.Ticks, 121);
    EXPECT_EQ(bench.Message, "No Response");
    EXPECT_EQ(bench.Requests().size(), 1u);
    EXPECT_EQ(bench.Link.Transaction.State, TransactionState::New);
    EXPECT_EQ(bench.Link.Health.TimeOuts, 1u);
}

struct TWrongAnswer {
    const char* Name;
    Bytes Frame;
};

class TransactionWrongAnswer : public Transaction, public ::testing::WithParamInterface<TWrongAnswer> {};

TEST_P(TransactionWrongAnswer, IsResentUntilTheRetriesAreUsedUp)
{
    bench.Answer = [](const TReply&) { return GetParam().Frame; };
    EXPECT_EQ(Run(StopCode, false), LinkResult::NoAnswer);
    EXPECT_EQ(bench.Message, "Invalid Response");
    const std::vector<TReply> requests = bench.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const TReply& request : requests)
        EXPECT_EQ(request.Command, StopCode);
    EXPECT_EQ(bench.Link.Health.RequestsSent, 1u);
    EXPECT_EQ(bench.Link.Health.Resends, 2u);
    EXPECT_EQ(bench.Link.Health.WrongAnswers, 3u);
}

const TWrongAnswer WrongAnswers[] = {
    {"OtherReplyCode", Encode(7, {StopCode})},
    {"AcknowledgeOfAnotherCommand", Acknowledge(Protocol::SetSpeed)},
    {"AcknowledgeWithoutData", Encode(Protocol::Acknowledge, {})},
};

INSTANTIATE_TEST_SUITE_P(Transaction, TransactionWrongAnswer, ::testing::ValuesIn(WrongAnswers),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Transaction, RetrySettingsOfOneOrLessAllowOneSendOnly)
{
    for (int retries : {1, 0, -2}) {
        SCOPED_TRACE(retries);
        TLinkBench local;
        local.Link.MaxCommandRetries = retries;
        local.Answer = [](const TReply&) { return Encode(7, {}); };
        const LinkResult result = local.RunToEnd([&](std::string& message) {
            return local.Link.RunTransaction(local.Link.Transaction, message, 120, StopCode, nullptr, 0, false);
        });
        EXPECT_EQ(result, LinkResult::NoAnswer);
        EXPECT_EQ(local.Message, "Invalid Response");
        EXPECT_EQ(local.Requests().size(), 1u);
    }
}

TEST_F(Transaction, WrongAnswerThenAcknowledgeSucceedsAfterOneResend)
{
    int answers = 0;
    bench.Answer = [&](const TReply& request) {
        return ++answers == 1 ? Encode(7, {}) : Acknowledge(request.Command);
    };
    EXPECT_EQ(Run(StopCode, false), LinkResult::Done);
    EXPECT_EQ(bench.Requests().size(), 2u);
}

TEST_F(Transaction, AcknowledgeWithoutDataReplyGivesCodeThreeAHundredTwentyCallsLater)
{
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run(StatusCode, true), LinkResult::NoDataReply);
    // Send, the acknowledge on the next call, then 120 calls of waiting.
    EXPECT_EQ(bench.Ticks, 2 + 120);
    EXPECT_EQ(bench.Message, "No Response");
}

TEST_F(Transaction, FrameWaitingBeforeTheRequestIsDiscardedButQueuedBytesAreKept)
{
    bench.Link.FrameReceived = true;
    bench.Link.Reply.Command = Protocol::Acknowledge;
    bench.Link.Reply.Data[0] = StopCode;
    EXPECT_EQ(Run(StopCode, false), LinkResult::NoAnswer);
    EXPECT_EQ(bench.Message, "No Response");

    // The same waiting frame, with an acknowledge still queued in the port behind it.
    TLinkBench queued;
    queued.Link.FrameReceived = true;
    queued.Link.Reply = bench.Link.Reply;
    queued.Port.Queue(Acknowledge(StopCode));
    const LinkResult result = queued.RunToEnd([&](std::string& message) {
        return queued.Link.RunTransaction(queued.Link.Transaction, message, 120, StopCode, nullptr, 0, false);
    });
    EXPECT_EQ(result, LinkResult::Done);
}

TEST_F(Transaction, FailedWriteReportsTransmitErrorInTheSameCall)
{
    bench.Port.FailWritesAfter = 4;
    EXPECT_EQ(bench.Tick([&](std::string& message) {
        return bench.Link.RunTransaction(bench.Link.Transaction, message, 120, StopCode, nullptr, 0, false);
    }),
              LinkResult::TransmitError);
    EXPECT_EQ(bench.Message, "Transmit error.");
    EXPECT_EQ(bench.Link.Transaction.State, TransactionState::New);
    EXPECT_EQ(bench.Link.Health.TransmitErrors, 1u);
}

TEST_F(Transaction, StateOutsideTheTableIsAnInternalErrorAndStartsAfresh)
{
    bench.Link.Transaction.State = TransactionState(9);
    std::string message = "kept";
    EXPECT_EQ(bench.Link.RunTransaction(bench.Link.Transaction, message, 120, StopCode, nullptr, 0, false),
              LinkResult::InternalError);
    EXPECT_EQ(message, "kept");
    EXPECT_EQ(bench.Link.Transaction.State, TransactionState::New);
    EXPECT_TRUE(bench.Port.Written.empty());
}

}
