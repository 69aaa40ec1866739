// The board's answers to requests, its download memory and the injected faults.
#include "board/SimulatedBoard.h"
#include "board/RequestLog.h"
#include "link/Frame.h"
#include "link/FrameReceiver.h"
#include "link/SetupBlock.h"
#include "link/Telemetry.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the framed bytes of a request by copying Size bytes out of the encoded frame buffer.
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
    // The receiver's clock always returns 0, so a partial frame never times out while the test
    // decodes. Only completed frames are collected, with their command and data.
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    std::vector<TFrame> frames;
    for (uint8_t byte : bytes) {
        if (receiver.AcceptByte(byte, reply))
            frames.push_back({reply.Command, Bytes(reply.Data, reply.Data + reply.Length)});
    }
    return frames;
}

// The identification text that an Identify request must carry to get an answer.
const Bytes Text(Protocol::IdentificationText, Protocol::IdentificationText + Protocol::IdentificationTextLength);

class Board : public ::testing::Test {
protected:
    // Creates a new board for each call, with default behaviour and setup unless others are given.
    // This lets a test remake the board inside a loop.
    void Make(TBoardBehaviour behaviour = {}, TStoredSetup setup = {})
    {
        board = std::make_unique<TSimulatedBoard>(behaviour, setup);
    }

    // Sends one request at the current test time and decodes only the output due by then. An
    // answer that is delayed beyond now does not appear here.
    std::vector<TFrame> Ask(uint8_t command, const Bytes& data)
    {
        const Bytes request = Encode(command, data);
        board->Receive(request.data(), static_cast<int>(request.size()), now);
        return Decode(board->TakeOutput(now));
    }

    // Moves the test clock forward and lets the board simulate up to the new time.
    void RunFor(int32_t ms)
    {
        now += ms;
        board->Advance(now);
    }

    int64_t now = 0;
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
    // The acknowledge comes first and carries the requested command code as its data. The identity
    // frame follows.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Command, Protocol::Acknowledge);
    EXPECT_EQ(frames[0].Data, Bytes{Protocol::Identify});
    EXPECT_EQ(frames[1].Command, Protocol::Identify);
    // The four identity fields come first, then the stored checksum low byte first: 0x1234 is sent
    // as 0x34, 0x12.
    EXPECT_EQ(frames[1].Data, (Bytes{7, 2, 0x21, 40, 0x34, 0x12}));
}

TEST_F(Board, RequestsItDoesNotUnderstandGetNoAnswer)
{
    Make();
    // The refused requests are: a short or misspelt identification text, unknown code 0x30,
    // set-speed with 1, 2 or 4 bytes (3 are taken), direction with 0 or 2 bytes (1 is taken), stop
    // and status carrying data, identify with an extra byte, and downloads of 42 and 44 bytes. The
    // last entry is raw bytes not built by EncodeFrame.
    const std::vector<Bytes> unanswered = {
        Encode(Protocol::Identify, {'H', 'L', 'V', 'R'}),
        Encode(Protocol::Identify, {'X', 'L', 'V', 'R', 'B'}),
        Encode(0x30, {}),
        Encode(Protocol::SetSpeed, {0x10}),
        Encode(Protocol::SetSpeed, {0xB8, 0x0B}),
        Encode(Protocol::SetSpeed, {0xB8, 0x0B, 0x32, 0x00}),
        Encode(Protocol::Direction, {}),
        Encode(Protocol::Direction, {1, 0}),
        Encode(Protocol::Stop, {0}),
        Encode(Protocol::Status, {0}),
        Encode(Protocol::Identify, {'H', 'L', 'V', 'R', 'B', 0}),
        Encode(Protocol::Download, Bytes(42, 0)),
        Encode(Protocol::Download, Bytes(44, 0)),
        {0x55, 0x02, 0x03, 0x04, 0x04, 0x03, 0xFF},
    };
    for (const Bytes& bytes : unanswered) {
        board->Receive(bytes.data(), static_cast<int>(bytes.size()), now);
        EXPECT_TRUE(board->TakeOutput(now).empty());
    }
}

TEST_F(Board, EveryWholeRequestIsHandedToTheLogAnsweredOrNot)
{
    TBoardBehaviour behaviour;
    behaviour.Silent = true;
    Make(behaviour);
    std::vector<TFrame> logged;
    // OnRequest is called for every completed frame. This includes a silent board and a request of
    // the wrong length.
    board->OnRequest = [&](int64_t, const TReply& request) {
        logged.push_back({request.Command, Bytes(request.Data, request.Data + request.Length)});
    };
    const Bytes wrongLength = Encode(Protocol::SetSpeed, {0xB8, 0x0B});
    const Bytes stop = Encode(Protocol::Stop, {});
    Bytes line = {0x55, 0x03}; // bytes outside a frame are no request
    line.insert(line.end(), wrongLength.begin(), wrongLength.end());
    line.insert(line.end(), stop.begin(), stop.end());
    board->Receive(line.data(), static_cast<int>(line.size()), now);
    // Exactly two entries means the two stray bytes at the start neither became a request nor
    // swallowed the frame after them.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].Command, Protocol::SetSpeed);
    EXPECT_EQ(logged[0].Data, (Bytes{0xB8, 0x0B}));
    EXPECT_EQ(logged[1].Command, Protocol::Stop);
    EXPECT_TRUE(logged[1].Data.empty());
}

TEST_F(Board, CommandsWithoutDataReplyGetTheAcknowledgeOnly)
{
    Make();
    const std::pair<uint8_t, Bytes> requests[] = {{Protocol::Stop, {}},
                                                  {Protocol::SetSpeed, {0xB8, 0x0B, 0x32}},
                                                  {Protocol::Direction, {0}},
                                                  {Protocol::Download, Bytes(Protocol::SetupBlockLength, 0)}};
    // A request with no data reply gets only the acknowledge, and the acknowledge's data is the
    // request's command code.
    for (const auto& [command, data] : requests) {
        const std::vector<TFrame> frames = Ask(command, data);
        ASSERT_EQ(frames.size(), 1u) << int(command);
        EXPECT_EQ(frames[0].Command, Protocol::Acknowledge);
        EXPECT_EQ(frames[0].Data, Bytes{command});
    }
}

TEST_F(Board, MotorCommandsTakenAreHandedOnWithTheirValue)
{
    Make();
    std::vector<std::tuple<int64_t, uint8_t, int>> taken;
    board->OnMotorCommand = [&taken](int64_t at, uint8_t command, int value) {
        taken.emplace_back(at, command, value);
    };
    now = 250;
    // The set-speed value is the first two bytes, low byte first: 0xB8, 0x0B is 0x0BB8, which is
    // 3000. The third byte is not part of the handed-on value.
    Ask(Protocol::SetSpeed, {0xB8, 0x0B, 0x32});
    Ask(Protocol::Direction, {0});
    now = 400;
    Ask(Protocol::Stop, {});
    // Neither a status request nor a set-speed of the wrong length is a motor command taken.
    Ask(Protocol::Status, {});
    Ask(Protocol::SetSpeed, {0xB8});
    const std::vector<std::tuple<int64_t, uint8_t, int>> expected = {
        {250, Protocol::SetSpeed, 3000}, {250, Protocol::Direction, 0}, {400, Protocol::Stop, 0}};
    // Each motor command taken is handed on with the test time it arrived at. Stop is handed on
    // with a value of 0.
    EXPECT_EQ(taken, expected);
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
    // At this point the direction byte is 1, because the board starts going forward.
    EXPECT_EQ(status[0], 1);
    EXPECT_GT(status[1], 0);
    EXPECT_GT(status[2], 0);
    EXPECT_GT(status[3], 0);
    // Samples fall as the temperature rises (ShownTemperature(100) is 52 and ShownTemperature(130)
    // is 26). A byte below the 25 °C sample therefore means the motor is warmer than 25 °C.
    EXPECT_LT(status[4], TemperatureToSample(25));
    EXPECT_EQ(status[5] | (status[6] << 8), 3000);
    // Bytes 5 and 6 are the speed, low byte first. Byte 7 is the fault byte, which is zero with no
    // fault.
    EXPECT_EQ(status[7], 0);

    Ask(Protocol::Direction, {0});
    RunFor(3000);
    frames = Ask(Protocol::Status, {});
    EXPECT_EQ(frames[1].Data[0], 0);
    // Three seconds after Direction 0 the reversal is complete: the direction byte is 0 and the
    // speed is back at 3000.
    EXPECT_EQ(frames[1].Data[5] | (frames[1].Data[6] << 8), 3000);
}

TEST_F(Board, DownloadIsKeptReportedAndHandedOn)
{
    Make();
    TStoredSetup kept;
    board->OnSetupDownloaded = [&](const TStoredSetup& setup) { kept = setup; };
    Bytes block(Protocol::SetupBlockLength, 0);
    // The checksum weights each byte by its index plus one. Index 21 counts times 22 and index 22
    // times 23, so 10 x 22 + 5 x 23 = 335 = 0x014F.
    block[21] = 10; // 600 RPM/s
    block[22] = 5;
    block[0] = 0x4F; // 10 x 22 + 5 x 23 = 0x014F
    block[1] = 0x01;
    Ask(Protocol::Download, block);

    EXPECT_TRUE(kept.Present);
    EXPECT_EQ(kept.Checksum, 0x014F);
    // The whole downloaded block, first two bytes included, is kept and handed on unchanged.
    EXPECT_EQ(Bytes(kept.Block.begin(), kept.Block.end()), block);
    const std::vector<TFrame> frames = Ask(Protocol::Identify, Text);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Data[4], 0x4F);
    EXPECT_EQ(frames[1].Data[5], 0x01);

    Ask(Protocol::SetSpeed, {0xE8, 0x03, 0x10});
    RunFor(1000);
    // The downloaded rate of 10 becomes 600 RPM/s, so a 1000 RPM setpoint (0xE8, 0x03) reaches 600
    // RPM after one second.
    EXPECT_NEAR(board->Motor().VelocityRpm(), 600, 1);
}

TEST_F(Board, ForgetfulBoardAcknowledgesADownloadAndKeepsItsOldSetup)
{
    TBoardBehaviour behaviour;
    behaviour.ForgetDownloads = true;
    Make(behaviour);
    bool handedOn = false;
    board->OnSetupDownloaded = [&](const TStoredSetup&) { handedOn = true; };
    Bytes block(Protocol::SetupBlockLength, 0);
    block[0] = 0x4F;
    // The forgetful board still acknowledges the download. It does not hand the setup on, and its
    // identity keeps reporting the factory checksum.
    const std::vector<TFrame> acknowledge = Ask(Protocol::Download, block);
    ASSERT_EQ(acknowledge.size(), 1u);
    EXPECT_EQ(acknowledge[0].Command, Protocol::Acknowledge);
    EXPECT_FALSE(handedOn);
    const std::vector<TFrame> frames = Ask(Protocol::Identify, Text);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].Data[4] | (frames[1].Data[5] << 8), TStoredSetup::FactoryChecksum);
}

TEST_F(Board, TimedFaultShowsInStatusStopsTheMotorAndIsClearedByStop)
{
    TBoardBehaviour behaviour;
    behaviour.TimedFaults = {{500, 0x81}};
    Make(behaviour);
    Ask(Protocol::SetSpeed, {0xE8, 0x03, 0x10});
    // The fault is due at 500 ms. The board does not show it at 490 ms and does show it at 510 ms.
    RunFor(490);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0);
    RunFor(20);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0x81);
    RunFor(2000);
    // A pending fault brings the motor to a stop on its own.
    EXPECT_EQ(board->Motor().VelocityRpm(), 0);
    Ask(Protocol::Stop, {});
    // A Stop clears the timed fault once the board has advanced after it.
    RunFor(10);
    EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[7], 0);
}

TEST_F(Board, OverTemperatureTripsAndClearsOnlyOnceCooled)
{
    TBoardBehaviour behaviour;
    behaviour.TripCelsius = 40;
    Make(behaviour);
    // Setting the temperature directly skips minutes of simulated heating. Any temperature above
    // the 40 °C trip raises the fault on the next advance.
    board->Motor().SetTemperature(41);
    RunFor(10);
    EXPECT_EQ(board->FaultBits(), TSimulatedBoard::OverTemperatureFault);
    Ask(Protocol::Stop, {});
    // A Stop while the motor is still above the trip does not clear the fault.
    EXPECT_EQ(board->FaultBits(), TSimulatedBoard::OverTemperatureFault);
    board->Motor().SetTemperature(34);
    // At 34 °C, six below the trip, the Stop followed by an advance clears the fault.
    Ask(Protocol::Stop, {});
    RunFor(10);
    EXPECT_EQ(board->FaultBits(), 0);
}

TEST_F(Board, DroppedAcknowledgesLeaveTheDataReply)
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 100;
    Make(behaviour);
    // With every acknowledge dropped, a status request still gets its data frame. A stop, whose
    // only answer is the acknowledge, gets nothing.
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
    // Every byte of the sent answer differs from the clean answer, and the length stays the same.
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_NE(sent[i], clean[i]) << i;
}

TEST_F(Board, SameSeedGivesTheSameFaults)
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 50;
    behaviour.Seed = 7;
    // Each run makes a new board with seed 7 and records whether each of 32 stops was answered (1)
    // or dropped (0).
    auto pattern = [&] {
        Make(behaviour);
        Bytes answered;
        for (int i = 0; i < 32; ++i)
            answered.push_back(static_cast<uint8_t>(Ask(Protocol::Stop, {}).size()));
        return answered;
    };
    const Bytes first = pattern();
    EXPECT_EQ(pattern(), first);
    // The sequence must contain both dropped and answered stops, so equal runs are not equal
    // merely because every stop had the same result.
    EXPECT_NE(std::count(first.begin(), first.end(), 0), 0);
    EXPECT_NE(std::count(first.begin(), first.end(), 1), 0);
}

TEST_F(Board, DelayedAnswersFallDueLate)
{
    TBoardBehaviour behaviour;
    behaviour.ReplyDelayMs = 50;
    Make(behaviour);
    // A 50 ms delay means nothing is due at time 0. The answer waits until 50 and is not released
    // at 49.
    EXPECT_TRUE(Ask(Protocol::Stop, {}).empty());
    ASSERT_TRUE(board->NextOutputDueMs().has_value());
    EXPECT_EQ(*board->NextOutputDueMs(), 50);
    EXPECT_TRUE(board->TakeOutput(49).empty());
    EXPECT_EQ(Decode(board->TakeOutput(50)).size(), 1u);
    // Once the answer is taken, nothing is left pending.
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
    // A silent board ignores the set-speed request, not just the reply, so the motor never starts.
    EXPECT_EQ(board->Motor().VelocityRpm(), 0);
}

// The log names every request that arrives, also one the board refuses or, silent, ignores.
TEST_F(Board, EveryArrivingRequestIsLoggedWithItsTimeAndData)
{
    TBoardBehaviour behaviour;
    behaviour.Silent = true;
    Make(behaviour);
    std::vector<std::string> log;
    board->OnRequest = [&log](int64_t nowMs, const TReply& request) { log.push_back(RequestLogLine(nowMs, request)); };
    now = 1520;
    Ask(Protocol::Stop, {});
    Ask(Protocol::SetSpeed, {0xDC, 0x05, 0x00});
    Ask(Protocol::Stop, {0x01}); // a wrong length: refused, still logged
    Ask(0x30, {});
    const Bytes garbage = {0x55, 0xFF};
    board->Receive(garbage.data(), static_cast<int>(garbage.size()), now);
    // Each line is the time, the request name and the data bytes in upper-case hex. An unknown
    // code is named by its decimal value (0x30 gives code-48), and the stray bytes are not logged.
    EXPECT_EQ(log, (std::vector<std::string>{"1520 stop", "1520 set-speed DC 05 00", "1520 stop 01", "1520 code-48"}));
}

TEST_F(Board, RequestSplitAcrossReceivesIsAnswered)
{
    Make();
    const Bytes request = Encode(Protocol::Identify, Text);
    // One byte arrives per millisecond. The board keeps the partial frame between Receive calls
    // and answers once the frame is complete.
    for (size_t i = 0; i < request.size(); ++i) {
        now += 1;
        board->Receive(&request[i], 1, now);
    }
    EXPECT_EQ(Decode(board->TakeOutput(now)).size(), 2u);
}

// The board reports the checksum of the block it holds, worked out by the block rule,
// whatever the sender put into the block's first two bytes.
TEST_F(Board, ReportedChecksumIsComputedFromTheBlock)
{
    struct TCase {
        uint8_t Low, High;
    };
    for (const TCase sent : {TCase{0xE5, 0x04}, TCase{0, 0}, TCase{0xFF, 0xFF}}) {
        Make();
        Bytes block(Protocol::SetupBlockLength, 0);
        block[0] = sent.Low;
        block[1] = sent.High;
        // The weighted sum is 0x18 x 3 + 0xB8 x 6 + 0x0B x 7 = 72 + 1104 + 77 = 1253 = 0x04E5.
        // This is reported whatever bytes 0 and 1 hold.
        block[2] = 0x18; // 24 V
        block[5] = 0xB8; // 3000 RPM
        block[6] = 0x0B;
        ASSERT_EQ(Ask(Protocol::Download, block).size(), 1u);
        const std::vector<TFrame> frames = Ask(Protocol::Identify, Text);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].Data[4], 0xE5) << int(sent.Low);
        EXPECT_EQ(frames[1].Data[5], 0x04) << int(sent.Low);
    }
}

TEST_F(Board, ChecksumAgreesWithTheProgramsBlockBuilder)
{
    TSetupBlockInput input;
    input.MotorVoltage = 300;
    input.MotorCurrent = 6.3f;
    input.MotorSpeed = 3000;
    input.MotorPoles = 4;
    input.OpticalEncoder = true;
    input.EncoderPPR = 250;
    input.SpeedLimit = 4000;
    input.SpeedLoopKp = 0.5f;
    input.AccelRate = 100;
    input.InputVoltage = 230;
    input.PwmFrequencyKHz = 20;
    input.OscillatorMHz = 20;
    uint8_t block[SetupBlockLength];
    const uint16_t programs = BuildSetupBlock(input, block);
    Make();
    Ask(Protocol::Download, Bytes(block, block + SetupBlockLength));
    // The checksum BuildSetupBlock returns must match the one the board computes from the same
    // block.
    EXPECT_EQ(board->Setup().Checksum, programs);
}

// The speed value of a status reply, read back by the program's own formula for the
// downloaded feedback device, gives the motor's speed.
TEST_F(Board, SpeedIsReportedInTheUnitOfTheDownloadedFeedbackDevice)
{
    struct TCase {
        const char* Name;
        bool Encoder, Hall, X4;
        int Poles;
        uint8_t Formula;
        uint16_t SpeedValue; // at 3000 RPM
    };
    // With an encoder, X2 gives twice the X4 value (200 against 100). The encoder is used even
    // when Hall is also set. With Hall, eight poles give half the four-pole value, rounded: 8333
    // and 4167.
    const TCase cases[] = {
        {"no feedback device", false, false, true, 4, TTelemetry::RpmDirect, 3000},
        {"encoder, X4", true, false, true, 4, TTelemetry::RpmOpticalEncoder, 100},
        {"encoder, X2", true, false, false, 4, TTelemetry::RpmOpticalEncoder, 200},
        {"encoder before Hall", true, true, true, 4, TTelemetry::RpmOpticalEncoder, 100},
        {"Hall, 4 poles", false, true, true, 4, TTelemetry::RpmHallSensor, 8333},
        {"Hall, 8 poles", false, true, true, 8, TTelemetry::RpmHallSensor, 4167},
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        TSetupBlockInput input;
        input.MotorSpeed = 3000;
        input.MotorPoles = each.Poles;
        input.OpticalEncoder = each.Encoder;
        input.HallSensor = each.Hall;
        input.VelocityModeX4 = each.X4;
        input.VelocityMode = each.X4 ? 4 : 2;
        input.EncoderPPR = 250;
        input.OscillatorMHz = 20;
        uint8_t block[SetupBlockLength];
        BuildSetupBlock(input, block);
        Make();
        Ask(Protocol::Download, Bytes(block, block + SetupBlockLength));
        Ask(Protocol::SetSpeed, {0xB8, 0x0B, 0x32});
        RunFor(3000);
        const std::vector<TFrame> frames = Ask(Protocol::Status, {});
        ASSERT_EQ(frames.size(), 2u);
        const Bytes& status = frames[1].Data;
        EXPECT_EQ(status[5] | (status[6] << 8), each.SpeedValue);

        // Decoding the status with the program's own formula, using the same oscillator, PPR,
        // velocity mode and poles, must give back 3000 RPM.
        TTelemetry telemetry;
        telemetry.RpmFormulaType = each.Formula;
        telemetry.OscillatorMHz = 20;
        telemetry.EncoderPPR = input.EncoderPPR;
        telemetry.VelocityMode = input.VelocityMode;
        telemetry.MotorPoles = input.MotorPoles;
        telemetry.ProcessStatus(status.data());
        EXPECT_NEAR(telemetry.Values.SpeedValue, 3000, 1);

        Ask(Protocol::Stop, {});
        RunFor(5000);
        // Stopping and waiting 5 s brings the speed to zero, so the next case starts from rest on
        // its new board.
        EXPECT_EQ(Ask(Protocol::Status, {})[1].Data[5], 0);
    }
}

// A 32-bit millisecond count turns negative after 24.8 days; the board's clock counts on.
TEST_F(Board, PartialRequestIsTimedAcrossWhereA32BitCountWouldWrap)
{
    Make();
    const Bytes request = Encode(Protocol::Stop, {});
    // The first four bytes arrive 50 ms before 2^31 ms, and the rest 190 ms later, past that
    // point. The frame is completed and answered.
    now = (int64_t{1} << 31) - 50;
    board->Receive(request.data(), 4, now);
    now += 190;
    board->Receive(request.data() + 4, static_cast<int>(request.size()) - 4, now);
    EXPECT_EQ(Decode(board->TakeOutput(now)).size(), 1u);

    // Begun before the mark and stale after it: dropped, and the next request is answered.
    now = (int64_t{1} << 31) - 50;
    board->Receive(request.data(), 4, now);
    // With a gap of 210 ms the partial frame is dropped as stale. The stale limit therefore lies
    // between 190 and 210 ms.
    now += 210;
    Bytes rest(request.begin() + 4, request.end());
    // The rest of the stale frame is followed by a complete request. Exactly one answer means the
    // tail bytes were not taken as a request and did not swallow the full one.
    rest.insert(rest.end(), request.begin(), request.end());
    board->Receive(rest.data(), static_cast<int>(rest.size()), now);
    EXPECT_EQ(Decode(board->TakeOutput(now)).size(), 1u);
}

TEST_F(Board, ChattyBoardSendsUnaskedStatusFramesAtItsRate)
{
    TBoardBehaviour behaviour;
    behaviour.ChattyBytesPerSecond = 960;
    Make(behaviour);
    RunFor(1000);
    const std::vector<TFrame> frames = Decode(board->TakeOutput(now));
    // 960 bytes per second divided by 16-byte frames is 60 frames in one second.
    EXPECT_EQ(frames.size(), 60u); // 16-byte frames
    for (const TFrame& frame : frames)
        EXPECT_EQ(frame.Command, Protocol::Status);
}

}
