// The transaction's state table: sends, acknowledges, data replies, retries and time-outs.
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace LinkTest;

// In the tests below, Stop is sent without expecting data and Status is sent expecting it.
const uint8_t StopCode = Protocol::Stop;
const uint8_t StatusCode = Protocol::Status;

// Puts a frame into the link's slot as the sequencer's tick does: an acknowledge of the
// stop that comes before the stop has been sent.
void HoldEarlyAcknowledge(TLinkBench& bench)
{
    // ReceiveFrame moves the queued acknowledge into the link's slot and MarkFrameReceived flags
    // it, so the slot is already full when the transaction starts.
    bench.Port.Queue(Acknowledge(StopCode));
    ASSERT_TRUE(bench.Link.ReceiveFrame());
    bench.Link.MarkFrameReceived();
}

class Transaction : public ::testing::Test {
protected:
    // Every run waits 120 ticks, sends no payload and uses the fixture's TTransaction record. A
    // finished run leaves that record in New, so it can be reused.
    LinkResult Run(uint8_t command, bool expectData)
    {
        return bench.RunToEnd([&](std::string& message) {
            return bench.Link.RunTransaction(transaction, message, 120, command, nullptr, 0, expectData);
        });
    }

    TLinkBench bench;
    TTransaction transaction;
};

TEST_F(Transaction, AcknowledgeEndsARequestWithoutDataOnTheTickAfterTheSend)
{
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run(StopCode, false), LinkResult::Done);
    // Tick 1 sends and the bench queues the acknowledge, which the next tick's receive picks up,
    // so the run ends on tick 2 with the slot cleared.
    EXPECT_EQ(bench.Ticks, 2);
    EXPECT_EQ(bench.Requests().size(), 1u);
    EXPECT_FALSE(bench.Link.FrameReceived());
    EXPECT_EQ(transaction.State, TransactionState::New);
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
    // The acknowledge arrives on tick 2 and the data frame on tick 3; the data frame is left in
    // Reply for the caller.
    EXPECT_EQ(bench.Ticks, 3);
    EXPECT_EQ(bench.Link.Reply().Command, StatusCode);
    EXPECT_EQ(bench.Link.Reply().Data[0], 9);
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
    // The spare copy of the data reply is still on the line during the Stop run, yet it adds no
    // wrong answer and no resend.
    EXPECT_EQ(bench.Link.Health().WrongAnswers, 0u);
    EXPECT_EQ(bench.Link.Health().Resends, 0u);
    EXPECT_EQ(bench.Requests().size(), 2u);
}

TEST_F(Transaction, SilentBoardGivesNoResponseOnTheHundredTwentiethCallAfterOneSend)
{
    EXPECT_EQ(Run(StopCode, false), LinkResult::NoAnswer);
    // Tick 1 sends, and ticks 2 to 121 wait; the 120th waiting call gives up.
    EXPECT_EQ(bench.Ticks, 121);
    EXPECT_EQ(bench.Message, "No Response");
    EXPECT_EQ(bench.Requests().size(), 1u);
    EXPECT_EQ(transaction.State, TransactionState::New);
    EXPECT_EQ(bench.Link.Health().TimeOuts, 1u);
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
    // The default setting gives three sends: one counted as sent and two as resends, with each of
    // the three answers counted as wrong.
    ASSERT_EQ(requests.size(), 3u);
    for (const TReply& request : requests)
        EXPECT_EQ(request.Command, StopCode);
    EXPECT_EQ(bench.Link.Health().RequestsSent, 1u);
    EXPECT_EQ(bench.Link.Health().Resends, 2u);
    EXPECT_EQ(bench.Link.Health().WrongAnswers, 3u);
}

// Each frame is wrong for a different reason: reply code 7, an acknowledge of SetSpeed, or an
// acknowledge with no command byte.
const TWrongAnswer WrongAnswers[] = {
    {"OtherReplyCode", Encode(7, {StopCode})},
    {"AcknowledgeOfAnotherCommand", Acknowledge(Protocol::SetSpeed)},
    {"AcknowledgeWithoutData", Encode(Protocol::Acknowledge, {})},
};

INSTANTIATE_TEST_SUITE_P(Transaction, TransactionWrongAnswer, ::testing::ValuesIn(WrongAnswers),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Transaction, RetrySettingsOfOneOrLessAllowOneSendOnly)
{
    // 1, 0 and negative values all allow a single send. A fresh bench and record for each value
    // keep the counts apart.
    for (int retries : {1, 0, -2}) {
        SCOPED_TRACE(retries);
        TLinkBench local;
        TTransaction own;
        local.Link.SetMaxCommandRetries(retries);
        local.Answer = [](const TReply&) { return Encode(7, {}); };
        const LinkResult result = local.RunToEnd([&](std::string& message) {
            return local.Link.RunTransaction(own, message, 120, StopCode, nullptr, 0, false);
        });
        EXPECT_EQ(result, LinkResult::NoAnswer);
        EXPECT_EQ(local.Message, "Invalid Response");
        EXPECT_EQ(local.Requests().size(), 1u);
    }
}

// The setting counts the sends up to 255, the most it may be; a device that always answers
// wrongly must not keep a request going for good.
TEST_F(Transaction, RetrySettingsAllowThatManySendsUpTo255)
{
    // Settings of 256 and above are held to 255 sends.
    const std::pair<int, int> cases[] = {{11, 11}, {255, 255}, {256, 255}, {2000000000, 255}};
    for (const auto& [retries, sends] : cases) {
        SCOPED_TRACE(retries);
        TLinkBench local;
        TTransaction own;
        local.Link.SetMaxCommandRetries(retries);
        local.Answer = [](const TReply&) { return Encode(7, {}); };
        EXPECT_EQ(local.RunToEnd([&](std::string& message) {
            return local.Link.RunTransaction(own, message, 120, StopCode, nullptr, 0, false);
        }),
                  LinkResult::NoAnswer);
        EXPECT_EQ(local.Requests().size(), static_cast<size_t>(sends));
    }
}

TEST_F(Transaction, WrongAnswerThenAcknowledgeSucceedsAfterOneResend)
{
    int answers = 0;
    // The first answer is wrong, and the resend gets the acknowledge.
    bench.Answer = [&](const TReply& request) { return ++answers == 1 ? Encode(7, {}) : Acknowledge(request.Command); };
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
    HoldEarlyAcknowledge(bench);
    // No Answer is set, so once the early acknowledge is discarded at the send nothing else
    // arrives and the run times out.
    EXPECT_EQ(Run(StopCode, false), LinkResult::NoAnswer);
    EXPECT_EQ(bench.Message, "No Response");

    // The same waiting frame, with an acknowledge still queued in the port behind it.
    TLinkBench queued;
    HoldEarlyAcknowledge(queued);
    // A second acknowledge still waiting in the port survives the discard and completes the run.
    queued.Port.Queue(Acknowledge(StopCode));
    const LinkResult result = queued.RunToEnd([&](std::string& message) {
        return queued.Link.RunTransaction(transaction, message, 120, StopCode, nullptr, 0, false);
    });
    EXPECT_EQ(result, LinkResult::Done);
}

TEST_F(Transaction, FailedWriteReportsTransmitErrorInTheSameCall)
{
    bench.Port.FailWritesAfter = 4;
    // The failing write is reported in the very first tick, before any answer could come.
    EXPECT_EQ(bench.Tick([&](std::string& message) {
        return bench.Link.RunTransaction(transaction, message, 120, StopCode, nullptr, 0, false);
    }),
              LinkResult::TransmitError);
    EXPECT_EQ(bench.Message, "Transmit error.");
    // The record goes back to New so that the next call starts over.
    EXPECT_EQ(transaction.State, TransactionState::New);
    EXPECT_EQ(bench.Link.Health().TransmitErrors, 1u);
}

TEST_F(Transaction, StateOutsideTheTableIsAnInternalErrorAndStartsAfresh)
{
    // The record is the caller's, so only a caller can put it outside the table.
    transaction.State = TransactionState(9);
    std::string message = "kept";
    EXPECT_EQ(bench.Link.RunTransaction(transaction, message, 120, StopCode, nullptr, 0, false),
              LinkResult::InternalError);
    // The message is left as it was, and nothing is written to the port.
    EXPECT_EQ(message, "kept");
    EXPECT_EQ(transaction.State, TransactionState::New);
    EXPECT_TRUE(bench.Port.Written.empty());
}

}
