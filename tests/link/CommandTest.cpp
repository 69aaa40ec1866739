// The six command operations: request data, data replies and their codes.
#include "LinkTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace LinkTest;

// Answers every request as a board would: acknowledge, then for identify and status a data
// reply with the given code and bytes.
std::function<Bytes(const TReply&)> BoardAnswering(uint8_t identifyCode, Bytes identifyData, uint8_t statusCode,
                                                   Bytes statusData)
{
    // The lambda captures the codes and data by value, so it keeps working after the arguments are
    // gone. Commands other than identify and status get only the acknowledge.
    return [=](const TReply& request) {
        Bytes answer = Acknowledge(request.Command);
        Bytes data;
        if (request.Command == Protocol::Identify)
            data = Encode(identifyCode, identifyData);
        else if (request.Command == Protocol::Status)
            data = Encode(statusCode, statusData);
        answer.insert(answer.end(), data.begin(), data.end());
        return answer;
    };
}

// Control type 19, device type 1, firmware 0x21, oscillator 20 MHz, then the checksum low byte
// first: 0x34, 0x12 gives 0x1234.
const Bytes IdentifyData = {19, 1, 0x21, 20, 0x34, 0x12};

// A setup block of SetupBlockLength bytes, byte i holding first + i.
Bytes CountingBlock(uint8_t first)
{
    // The cast wraps past 255, so a block starting near the top counts on from 0.
    Bytes block(Protocol::SetupBlockLength);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(first + i);
    return block;
}
// Eight bytes, handed unchanged to OnStatusReply in StatusReplyIsHandedOn.
const Bytes StatusData = {1, 0x80, 0x40, 0, 0x82, 0x10, 0x27, 0};

class Command : public ::testing::Test {
protected:
    // Hands the operation to the bench's RunToEnd and returns its final result. The operation
    // receives the bench's message string.
    LinkResult Run(const std::function<LinkResult(std::string&)>& operation) { return bench.RunToEnd(operation); }

    TReply OnlyRequest()
    {
        const std::vector<TReply> requests = bench.Requests();
        EXPECT_EQ(requests.size(), 1u);
        // An empty result returns a default TReply, so a failed count expectation does not also
        // read past the end of the vector.
        return requests.empty() ? TReply{} : requests.front();
    }

    TLinkBench bench;
    // Bound to bench's link at construction; bench is declared first, so it exists before this
    // reference is taken.
    TBoardLink& link = bench.Link;
};

TEST_F(Command, IdentifySendsTheTextAndFillsTheBoardIdentity)
{
    bench.Answer = BoardAnswering(Protocol::Identify, IdentifyData, Protocol::Status, StatusData);
    EXPECT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done);
    // An identify takes three ticks of the bench to reach Done.
    EXPECT_EQ(bench.Ticks, 3);
    const TReply request = OnlyRequest();
    EXPECT_EQ(request.Command, Protocol::Identify);
    // The identify request carries the identification text, byte for byte.
    EXPECT_EQ(Bytes(request.Data, request.Data + request.Length),
              Bytes(Protocol::IdentificationText, Protocol::IdentificationText + Protocol::IdentificationTextLength));
    EXPECT_EQ(link.ControlTypeCode(), 19);
    EXPECT_EQ(link.DeviceTypeCode(), 1);
    EXPECT_EQ(link.FirmwareVersion(), 0x21);
    EXPECT_EQ(link.OscillatorMHz(), 20);
    EXPECT_EQ(link.BoardChecksum(), 0x1234);
}

// Demo mode stands in for an identify, and an ended connection forgets the codes; both
// leave the checksum and the oscillator the board reported.
TEST_F(Command, AssumedAndForgottenIdentityKeepTheReportedChecksumAndOscillator)
{
    // Oscillator 40 and checksum bytes 0xEF, 0xBE (0xBEEF) differ from what AssumeIdentity sets,
    // so the test can see which values survive.
    bench.Answer = BoardAnswering(Protocol::Identify, {7, 2, 0x23, 40, 0xEF, 0xBE}, Protocol::Status, StatusData);
    ASSERT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done);
    // Only the control type, device type and firmware are replaced.
    link.AssumeIdentity(19, 1, 0x10);
    EXPECT_EQ(link.ControlTypeCode(), 19);
    EXPECT_EQ(link.DeviceTypeCode(), 1);
    EXPECT_EQ(link.FirmwareVersion(), 0x10);
    // Zeroes the three codes but keeps the oscillator and checksum from the identify reply.
    link.ForgetIdentity();
    EXPECT_EQ(link.ControlTypeCode(), 0);
    EXPECT_EQ(link.DeviceTypeCode(), 0);
    EXPECT_EQ(link.FirmwareVersion(), 0);
    EXPECT_EQ(link.OscillatorMHz(), 40);
    EXPECT_EQ(link.BoardChecksum(), 0xBEEF);
}

TEST_F(Command, IdentifyReplyWithAnotherCodeIsSevenWithAnEmptyMessageAndChangesNothing)
{
    // The identify is answered with a data reply carrying the status code.
    bench.Answer = BoardAnswering(Protocol::Status, IdentifyData, Protocol::Status, StatusData);
    bench.Message = "old text";
    EXPECT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::WrongIdentifyReply);
    // The stale message is cleared, and this failure writes no text of its own.
    EXPECT_EQ(bench.Message, "");
    EXPECT_EQ(link.ControlTypeCode(), 0);
    EXPECT_EQ(link.BoardChecksum(), 0);
    // The failed identify leaves its step idle, so a later identify starts from the beginning.
    EXPECT_EQ(link.IdentifyStep().Step, StepState::Idle);
    EXPECT_EQ(link.Health().WrongAnswers, 1u) << "the History window's link health counts it";
}

TEST_F(Command, StatusReplyIsHandedOn)
{
    bench.Answer = BoardAnswering(Protocol::Identify, IdentifyData, Protocol::Status, StatusData);
    Bytes seen;
    // The handler receives a pointer to the reply data; the test copies eight bytes from it.
    bench.OnStatusReply = [&](const uint8_t* data) { seen.assign(data, data + 8); };
    EXPECT_EQ(Run([&](std::string& m) { return link.PollStatus(m); }), LinkResult::Done);
    EXPECT_EQ(seen, StatusData);
    const TReply request = OnlyRequest();
    EXPECT_EQ(request.Command, Protocol::Status);
    // The status request carries no data.
    EXPECT_EQ(request.Length, 0);
}

TEST_F(Command, StatusReplyWithAnotherCodeIsFiveWithTheCodeInTheMessage)
{
    bench.Answer = BoardAnswering(Protocol::Identify, IdentifyData, Protocol::Identify, StatusData);
    bool handedOn = false;
    bench.OnStatusReply = [&](const uint8_t*) { handedOn = true; };
    EXPECT_EQ(Run([&](std::string& m) { return link.PollStatus(m); }), LinkResult::WrongStatusReply);
    // The received code appears in decimal inside the message.
    EXPECT_EQ(bench.Message, "Invalid response (73) received.");
    EXPECT_FALSE(handedOn);
    EXPECT_EQ(link.Health().WrongAnswers, 1u) << "the History window's link health counts it";
}

TEST_F(Command, StatusReplyWithAThreeDigitCodeFitsTheMessage)
{
    // 255, the largest byte code, gives the longest number the message has to hold.
    bench.Answer = BoardAnswering(Protocol::Identify, IdentifyData, 255, StatusData);
    EXPECT_EQ(Run([&](std::string& m) { return link.PollStatus(m); }), LinkResult::WrongStatusReply);
    EXPECT_EQ(bench.Message, "Invalid response (255) received.");
}

struct TSpeedCase {
    int32_t Rpm;
    Bytes OnTheWire;
};

class SpeedCommand : public Command, public ::testing::WithParamInterface<TSpeedCase> {};

TEST_P(SpeedCommand, CarriesSetPointLowHighAndRevolutionsPerSecond)
{
    // Speed commands get only an acknowledge and no data reply.
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run([&](std::string& m) { return link.SendSpeedCommand(GetParam().Rpm, m); }), LinkResult::Done);
    const TReply request = OnlyRequest();
    EXPECT_EQ(request.Command, Protocol::SetSpeed);
    EXPECT_EQ(Bytes(request.Data, request.Data + request.Length), GetParam().OnTheWire);
}

INSTANTIATE_TEST_SUITE_P(Command, SpeedCommand,
                         ::testing::Values(TSpeedCase{3000, {0xB8, 0x0B, 0x32}}, TSpeedCase{59, {0x3B, 0x00, 0x00}},
                                           TSpeedCase{0, {0x00, 0x00, 0x00}}));

TEST_F(Command, ResendsRepeatTheSpeedBytesBuiltAtTheStart)
{
    int answers = 0;
    // The first two answers are frames with another code, so the request is sent again; the third
    // answer acknowledges it.
    bench.Answer = [&](const TReply& request) { return ++answers < 3 ? Encode(7, {}) : Acknowledge(request.Command); };
    int32_t setpoint = 3000;
    EXPECT_EQ(Run([&](std::string& m) {
                  const LinkResult result = link.SendSpeedCommand(setpoint, m);
                  // After the first call the setpoint drops to 59, yet every resend still carries
                  // 3000's bytes: the data is built once, when the command starts.
                  setpoint = 59;
                  return result;
              }),
              LinkResult::Done);
    const std::vector<TReply> requests = bench.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const TReply& request : requests)
        EXPECT_EQ(Bytes(request.Data, request.Data + 3), (Bytes{0xB8, 0x0B, 0x32}));
}

// A setup block handed over while a set-speed or direction request waits for its
// acknowledge must not reach the board in the resend of that request.
TEST_F(Command, ResendsCarryTheirOwnDataWhenADownloadIsHandedOverMeanwhile)
{
    struct TCase {
        const char* Name;
        std::function<LinkResult(TBoardLink&, std::string&)> Operation;
        Bytes Data;
    };
    const TCase cases[] = {
        {"set speed", [](TBoardLink& l, std::string& m) { return l.SendSpeedCommand(3000, m); }, {0xB8, 0x0B, 0x32}},
        {"direction", [](TBoardLink& l, std::string& m) { return l.SendDirectionCommand(1, m); }, {0x01}},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        // A fresh bench for each case shadows the fixture's bench, so requests from one case do
        // not count in the other.
        TLinkBench bench;
        const auto operation = [&](std::string& m) { return each.Operation(bench.Link, m); };
        bool answeredWrongly = false;
        // The first answer carries the status code instead of an acknowledge, which forces exactly
        // one resend; every later request is acknowledged.
        bench.Answer = [&](const TReply& request) {
            if (answeredWrongly)
                return Acknowledge(request.Command);
            answeredWrongly = true;
            return Encode(Protocol::Status, {});
        };
        // One tick sends the request and leaves it waiting, the window in which the block is
        // handed over.
        EXPECT_EQ(bench.Tick(operation), LinkResult::Pending);
        const Bytes block = CountingBlock(0xC0);
        // A counting block from 0xC0 differs from both commands' data, so any leak into a resend
        // would show.
        bench.Link.HandOverSetupBlock(block.data(), Protocol::SetupBlockLength);
        EXPECT_EQ(bench.RunToEnd(operation), LinkResult::Done);
        const std::vector<TReply> requests = bench.Requests();
        // The first send and its one resend.
        ASSERT_EQ(requests.size(), 2u);
        for (const TReply& request : requests)
            EXPECT_EQ(Bytes(request.Data, request.Data + request.Length), each.Data);
    }
}

// Likewise a block handed over again while a download is under way leaves the resend alone.
TEST_F(Command, DownloadResendCarriesTheBlockItStartedWith)
{
    int answers = 0;
    bench.Answer = [&](const TReply& request) {
        // The first answer is a status-code frame, forcing one resend of the download.
        return ++answers < 2 ? Encode(Protocol::Status, {}) : Acknowledge(request.Command);
    };
    const Bytes first(Protocol::SetupBlockLength, 0x11);
    const Bytes second(Protocol::SetupBlockLength, 0x22);
    link.HandOverSetupBlock(first.data(), Protocol::SetupBlockLength);
    EXPECT_EQ(bench.Tick([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Pending);
    // The second block arrives while the first download waits for its acknowledge.
    link.HandOverSetupBlock(second.data(), Protocol::SetupBlockLength);
    EXPECT_EQ(Run([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done);
    const std::vector<TReply> requests = bench.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const TReply& request : requests)
        EXPECT_EQ(Bytes(request.Data, request.Data + request.Length), Bytes(Protocol::SetupBlockLength, 0x11));
}

TEST_F(Command, DirectionStopAndDownloadSendTheirCodesAndData)
{
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run([&](std::string& m) { return link.SendDirectionCommand(0, m); }), LinkResult::Done);
    EXPECT_EQ(Run([&](std::string& m) { return link.SendStopCommand(m); }), LinkResult::Done);
    const Bytes block = CountingBlock(1);
    link.HandOverSetupBlock(block.data(), Protocol::SetupBlockLength);
    EXPECT_EQ(Run([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done);

    // Requests accumulate across the three runs on the same bench, oldest first.
    const std::vector<TReply> requests = bench.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Command, Protocol::Direction);
    EXPECT_EQ(Bytes(requests[0].Data, requests[0].Data + requests[0].Length), Bytes{0});
    EXPECT_EQ(requests[1].Command, Protocol::Stop);
    EXPECT_EQ(requests[1].Length, 0);
    EXPECT_EQ(requests[2].Command, Protocol::Download);
    ASSERT_EQ(requests[2].Length, Protocol::SetupBlockLength);
    // The counting block from 1 holds 1 + 42 = 43 at index 42.
    EXPECT_EQ(requests[2].Data[42], 43);
}

// The download sends the length handed over with the block, and no length the request
// data cannot hold is taken.
TEST_F(Command, DownloadSendsTheLengthHandedOverWhichMustFitTheRequest)
{
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    // The block holds one byte more than the request can carry, so the length passed below, not
    // the buffer's size, sets what is sent.
    const Bytes block(Protocol::MaxReplyData + 1, 0x5A);
    link.HandOverSetupBlock(block.data(), Protocol::MaxReplyData);
    EXPECT_EQ(Run([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done);
    EXPECT_EQ(OnlyRequest().Length, Protocol::MaxReplyData);

    // A length over MaxReplyData, a zero length and a null block each end the program naming the
    // failed condition.
    EXPECT_DEATH(link.HandOverSetupBlock(block.data(), Protocol::MaxReplyData + 1),
                 "Assertion failed: .*length <= Protocol::MaxReplyData, file BoardLink, line [0-9]+");
    EXPECT_DEATH(link.HandOverSetupBlock(block.data(), 0), "Assertion failed: .*length > 0");
    EXPECT_DEATH(link.HandOverSetupBlock(nullptr, Protocol::SetupBlockLength), "Assertion failed: block != nullptr");
}

TEST_F(Command, FailureTextsComeFromTheTransaction)
{
    // No Answer is set here, so the board stays silent and the stop ends with NoAnswer.
    EXPECT_EQ(Run([&](std::string& m) { return link.SendStopCommand(m); }), LinkResult::NoAnswer);
    EXPECT_EQ(bench.Message, "No Response");
    // The failed stop leaves its step idle for the retry below.
    EXPECT_EQ(link.StopStep().Step, StepState::Idle);
    // The next call clears the message before it starts.
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    EXPECT_EQ(Run([&](std::string& m) { return link.SendStopCommand(m); }), LinkResult::Done);
    // The successful retry leaves the message empty, clearing "No Response".
    EXPECT_EQ(bench.Message, "");
}

TEST_F(Command, FreshCommandStartsAFreshTransactionAfterAnAbandonedOne)
{
    // A status poll is acknowledged and then left waiting for its data reply, as when the
    // connection is aborted in the middle of it.
    bench.Answer = [](const TReply& request) { return Acknowledge(request.Command); };
    // Two ticks: the poll is sent and acknowledged, and it then waits for a data reply that this
    // Answer never sends.
    for (int tick = 0; tick < 2; ++tick)
        EXPECT_EQ(bench.Tick([&](std::string& m) { return link.PollStatus(m); }), LinkResult::Pending);
    ASSERT_EQ(link.Transaction().State, TransactionState::AwaitDataReply);

    // The next command sends its own request and takes only its own answers.
    bench.Answer = BoardAnswering(Protocol::Identify, IdentifyData, Protocol::Status, StatusData);
    // The identify starts its own transaction instead of resuming the status poll's wait.
    EXPECT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done);
    const std::vector<TReply> requests = bench.Requests();
    // The abandoned status poll and the identify, one request each.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Command, Protocol::Identify);
    // The checksum comes from the identify's data reply, not from anything left by the status
    // poll.
    EXPECT_EQ(link.BoardChecksum(), 0x1234);
}

}
