// The board's answers to requests, its download memory and the injected faults.
#include "board/SimulatedBoard.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(uint8_t command, const Bytes& data)
{
    const TEncodedFrame frame = EncodeFrame(command, data.data(), static_cast<int>(data.size()));
    return Bytes(frame.Bytes, frame.Bytes + frame.Size);
}

struct TFrame {
    uint8_t Command;
    Bytes Data;
};

std::vector<TFrame> Decode(const Bytes& bytes)
{
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    std::vector<TFrame> frames;
    for (uint8_t byte : bytes) {
        if (receiver.AcceptByte(byte, reply))
            frames.push_back({reply.Command, Bytes(reply.Data, reply.Data + reply.Length)});
    }
    return frames;
}

const Bytes Text(Protocol::IdentificationText, Protocol::IdentificationText + Protocol::IdentificationTextLength);

class Board : public ::testing::Test {
protected:
    void Make(TBoardBehaviour behaviour = {}, TStoredSetup setup = {})
    {
        board = std::make_unique<TSimulatedBoard>(behaviour, setup);
    }

    std::vector<TFrame> Ask(uint8_t command, const Bytes& data)
    {
        const Bytes request = Encode(command, data);
        board->Receive(request.data(), static_cast<int>(request.size()), now);
        return Decode(board->TakeOutput(now));
    }

    void RunFor(int32_t ms)
    {
        now += ms;
        board->Advance(now);
    }

    int32_t now = 0;
    std::unique_ptr<TSimulatedBoard> board;
};

TEST_F(Board, IdentifyWithTheTextGetsAcknowledgeAndIdentity)
{
    TStoredSetup setup;
    setup.Checksum = 0x1234;
    setup.Present = true;
    TBoardBehaviour behaviour;
    behaviour.Identity = {7, 2, 0x21, 40};
    Make(behaviour, setup);

    const std::vector<TFrame> frames = Ask(Protocol::Identify, Text);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Command, Protocol::Acknowledge);
    EXPECT_EQ(frames[0].Data, Bytes{Protocol::Identify});
    EXPECT_EQ(frames[1].Command, Protocol::Identify);
    EXPECT_EQ(frames[1].Data, (Bytes{7, 2, 0x21, 40, 0x34, 0x12}));
}

TEST_F(Board, RequestsItDoesNotUnderstandGetNoAnswer)
{
    Make();
    const std::vector<Bytes> unanswered = {
        Encode(Protocol::Identify, {'H', 'L', 'V', 'R'}),
        Encode(Protocol::Identify, {'X', 'L', 'V', 'R', 'B'}),
        Encode(0x30, {}),
        Encode(Protocol::SetSpeed, {0x10}),
        Encode(Protocol::Direction, {}),
        Encode(Protocol::Download, Bytes(42, 0)),
        {0x55, 0x02, 0x03, 0x04, 0x04, 0x03, 0xFF},
    };
    for (const Bytes& bytes : unanswered) {
        board->Receive(bytes.data(), static_cast<int>(bytes.size()), now);
        EXPECT_TRUE(board->TakeOutput(now).empty());
    }
}

TEST_F(Board, CommandsWithoutDataReplyGetTheAcknowledgeOnly)
{
    Make();
    const std::pair<uint8_t, Bytes> requests[] = {{Protocol::Stop, {}},
                                                  {Protocol::SetSpeed, {0xB8, 0x0B, 0x32}},
                                                  {Protocol::Direction, {0}},
                                                  {Protocol::Download, Bytes(Protocol::SetupBlockLength, 0)}};
    for (const auto& [command, data] : requests) {
        const std::vector<TFrame> frames = Ask(command, data);
        ASSERT_EQ(frames.size(), 1u) << int(command);
        EXPECT_EQ(frames[0].Command, Protocol::Acknowledge);
        EXPECT_EQ(frames[0].Data, Bytes{command});
    }
}

TEST_F(Board, StatusReportsTheRunningMotor)
{
    Make();
    Ask(Protocol::SetSpeed, {0xB8, 0x0B, 0x32});
    RunFor(2000);
    std::vector<TFrame> frames = Ask(Protocol::Status, {});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Data, Bytes{Protocol::Status});
    ASSERT_EQ(frames[1].Command, Protocol::Status);
    ASSERT_EQ(frames[1].Data.size(), 8u);
    const Bytes& status = frames[1].Data;
    EXPECT_EQ(status[0], 1);
    EXPECT_GT(status[1], 0);
    EXPECT_GT(status[2], 0);
    EXPECT_GT(status[3], 0);
    EXPECT_LT(status[4], TemperatureToSample(25));
    EXPECT_EQ(status[5] | (status[6] << 8), 3000);
    EXPECT_EQ(status[7], 0);

    Ask(Protocol::Direction, {0});
    RunFor(3000);
    frames = Ask(Protocol::Status, {});
    EXPECT_EQ(frames[1].Data[0], 0);
    EXPECT_EQ(frames[1].Data[5] | (frames[1].Data[6] << 8), 3000);
}

TEST_F(Board, DownloadIsKeptReportedAndHandedOn)
{
    Make();
    TStoredSetup kept;
    board->OnSetupDownloaded = [&](const TStoredSetup& setup) { kept = setup; };
    Bytes block(Protocol::SetupBlockLength, 0);
    block[0] = 0xE5;
    block[1] = 0x04;
    block[21] = 10;  // 600 RPM/s
    block[22] = 5;
    Ask(Protocol::Download, block);

    EXPECT_TRUE(kept.Present);
    EXPECT_EQ(kept.Checksum, 0x04E5);
    EXPECT_EQ(Bytes(kept.Block.begin(), kept.Block.end()), block);
    const std::vector<TFrame> frames = Ask(Protocol::Identify, Text);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Data[4], 0xE5);
    EXPECT_EQ(frames[1].Data[5], 0x04);

    Ask(Protocol::SetSpeed, {0xE8, 0x03, 0x10});
    RunFor(1000);
    EXPECT_NEAR(board->Motor().VelocityRpm(), 600, 1);
}

TEST_F(Board, TimedFaultShowsInStatusStopsTheMotorAndIsClearedByStop)
{
    TBoardBehaviour behaviour;
    behaviour.TimedFaults = {{500, 0x81}};
    Make(behaviour);
    Ask(Protocol::SetSpeed, {0xE8, 0x03, 0x10});
    RunFor(490);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0);
    RunFor(20);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0x81);
    RunFor(2000);
    EXPECT_EQ(board->Motor().VelocityRpm(), 0);
    Ask(Protocol::Stop, {});
    RunFor(10);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0);
}

TEST_F(Board, OverTemperatureTripsAndClearsOnlyOnceCooled)
{
    TBoardBehaviour behaviour;
    behaviour.TripCelsius = 40;
    Make(behaviour);
    board->Motor().SetTemperature(41);
    RunFor(10);
    EXPECT_EQ(board->FaultBits(), TSimulatedBoard::OverTemperatureFault);
    Ask(Protocol::Stop, {});
    EXPECT_EQ(board->FaultBits(), TSimulatedBoard::OverTemperatureFault);
    board->Motor().SetTemperature(34);
    Ask(Protocol::Stop, {});
    RunFor(10);
    EXPECT_EQ(board->FaultBits(), 0);
}

TEST_F(Board, DroppedAcknowledgesLeaveTheDataReply)
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 100;
    Make(behaviour);
    const std::vector<TFrame> frames = Ask(Protocol::Status, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Command, Protocol::Status);
    EXPECT_TRUE(Ask(Protocol::Stop, {}).empty());
}

TEST_F(Board, CorruptedBytesDamageTheAnswers)
{
    TBoardBehaviour behaviour;
    behaviour.CorruptBytePercent = 100;
    Make(behaviour);
    const Bytes request = Encode(Protocol::Stop, {});
    board->Receive(request.data(), static_cast<int>(request.size()), now);
    const Bytes sent = board->TakeOutput(now);
    const Bytes clean = Encode(Protocol::Acknowledge, {Protocol::Stop});
    ASSERT_EQ(sent.size(), clean.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NE(sent[i], clean[i]) << i;
}

TEST_F(Board, SameSeedGivesTheSameFaults)
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 50;
    behaviour.Seed = 7;
    auto pattern = [&] {
        Make(behaviour);
        Bytes answered;
        for (int i = 0; i < 32; ++i)
            answered.push_back(static_cast<uint8_t>(Ask(Protocol::Stop, {}).size()));
        return answered;
    };
    const Bytes first = pattern();
    EXPECT_EQ(pattern(), first);
    EXPECT_NE(std::count(first.begin(), first.end(), 0), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), 1), 0);
}

TEST_F(Board, DelayedAnswersFallDueLate)
{
    TBoardBehaviour behaviour;
    behaviour.ReplyDelayMs = 50;
    Make(behaviour);
    EXPECT_TRUE(Ask(Protocol::Stop, {}).empty());
    ASSERT_TRUE(board->NextOutputDueMs().has_value());
    EXPECT_EQ(*board->NextOutputDueMs(), 50);
    EXPECT_TRUE(board->TakeOutput(49).empty());
    EXPECT_EQ(Decode(board->TakeOutput(50)).size(), 1u);
    EXPECT_FALSE(board->NextOutputDueMs().has_value());
}

TEST_F(Board, SilentBoardListensButNeverAnswers)
{
    TBoardBehaviour behaviour;
    behaviour.Silent = true;
    Make(behaviour);
    EXPECT_TRUE(Ask(Protocol::Identify, Text).empty());
    EXPECT_TRUE(Ask(Protocol::SetSpeed, {0xE8, 0x03, 0x10}).empty());
    RunFor(1000);
    EXPECT_EQ(board->Motor().VelocityRpm(), 0);
}

TEST_F(Board, RequestSplitAcrossReceivesIsAnswered)
{
    Make();
    const Bytes request = Encode(Protocol::Identify, Text);
    for (size_t i = 0; i < request.size(); ++i) {
        now += 1;
        board->Receive(&request[i], 1, now);
    }
    EXPECT_EQ(Decode(board->TakeOutput(now)).size(), 2u);
}

}
