// TBoardLink over CSerial against the simulated board, on a real pseudo-terminal.
#include "board/BoardServer.h"
#include "board/PseudoTerminal.h"
#include "board/SimulatedBoard.h"
#include "link/BoardLink.h"
#include "link/Serial.h"
#include "link/SetupBlock.h"
#include "link/Telemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using Operation = std::function<LinkResult(std::string&)>;

// The fixture joins the two ends of a pseudo-terminal. The simulated board answers through a
// TBoardServer on the master descriptor, while TBoardLink talks through a CSerial opened on the
// slave path. Run calls server->Turn, so each test must call Start before its first Run.
class LinkAgainstBoard : public ::testing::Test {
protected:
    void Start(const TBoardBehaviour& behaviour = {}, const TStoredSetup& setup = {})
    {
        // The board is built before the server because the server is constructed from *board. The
        // member order also destroys server before board.
        board = std::make_unique<TSimulatedBoard>(behaviour, setup);
        server = std::make_unique<TBoardServer>(terminal.MasterFd(), *board);
        // 9600 baud, 8 data bits, no parity and 1 stop bit, the same settings the other tests open
        // with.
        ASSERT_TRUE(port.Open(terminal.SlavePath(), 9600, 8, 'N', 1.0f)) << port.LastErrorText();
        const uint8_t sync = 0x55;
        // One byte is written as soon as the port is open, before any operation runs.
        ASSERT_TRUE(port.Write(&sync, 1));
    }

    // Ticks as the sequencer does until the operation ends; the board gets its turn
    // between ticks. Ticks are a few milliseconds apart instead of 10.
    LinkResult Run(const Operation& operation)
    {
        // There are 2000 ticks, each with at least a 2 ms sleep plus the board's turn, so an
        // operation gets about four seconds or more before it counts as never ended.
        for (int tick = 0; tick < 2000; ++tick) {
            // A new frame is read only when none is waiting. MarkFrameReceived then flags it for
            // the operation called on this same tick.
            if (!link.FrameReceived() && link.ReceiveFrame())
                link.MarkFrameReceived();
            const LinkResult result = operation(message);
            // Any result other than Pending ends the run, whether it is success or failure. The
            // operation's text is left in message.
            if (result != LinkResult::Pending)
                return result;
            // The board reads and answers what the link sent on this tick before the next tick
            // polls for a reply.
            server->Turn(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "operation never ended";
        // ADD_FAILURE marks the test failed. InternalError keeps the caller's expectations from
        // matching a real outcome.
        return LinkResult::InternalError;
    }

    // Gives milliseconds since the fixture was built. The link uses it as its clock, so its
    // timeouts follow real elapsed time.
    int32_t ClockMs() const
    {
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    // start is the first member, so its time is taken before link exists and can call ClockMs.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    TPseudoTerminal terminal;
    // port must be declared before link, which is constructed from it. Destruction runs in reverse
    // order, so link goes before port and port goes before terminal.
    CSerial port;
    // Given the data of every accepted status reply, when set.
    std::function<void(const uint8_t* data)> onStatusReply;
    // The reply lambda reads onStatusReply on each call, so a test can set it after construction.
    // While it is empty, status data is dropped.
    TBoardLink link{port, [this] { return ClockMs(); },
                    [this](const uint8_t* data) {
                        if (onStatusReply)
                            onStatusReply(data);
                    }};
    std::unique_ptr<TSimulatedBoard> board;
    // server is declared after board, so it is destroyed first and never outlives the board it was
    // built from.
    std::unique_ptr<TBoardServer> server;
    std::string message;
};

TEST_F(LinkAgainstBoard, IdentifyFillsTheBoardIdentityAndChecksum)
{
    TBoardBehaviour behaviour;
    behaviour.Identity = {7, 2, 0x23, 40};
    TStoredSetup setup;
    // Present marks the stored setup as existing, so its checksum 0xBEEF is the one the board
    // reports.
    setup.Checksum = 0xBEEF;
    setup.Present = true;
    Start(behaviour, setup);

    EXPECT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;
    EXPECT_EQ(link.ControlTypeCode(), 7);
    EXPECT_EQ(link.DeviceTypeCode(), 2);
    EXPECT_EQ(link.FirmwareVersion(), 0x23);
    EXPECT_EQ(link.OscillatorMHz(), 40);
    EXPECT_EQ(link.BoardChecksum(), 0xBEEF);
}

TEST_F(LinkAgainstBoard, StatusPollsFollowTheMotor)
{
    Start();
    std::vector<uint8_t> last;
    // Each accepted status reply is copied into last, StatusReplyLength bytes at a time. Only the
    // newest reply is kept.
    onStatusReply = [&](const uint8_t* data) { last.assign(data, data + Protocol::StatusReplyLength); };
    ASSERT_EQ(Run([&](std::string& m) { return link.SendSpeedCommand(1500, m); }), LinkResult::Done) << message;

    int polls = 0;
    // The loop polls until bytes 5 and 6, read low byte first, give 1500 (0xDC, 0x05), or until
    // 500 polls have run.
    do {
        ASSERT_EQ(Run([&](std::string& m) { return link.PollStatus(m); }), LinkResult::Done) << message;
        ++polls;
    } while ((last[5] | (last[6] << 8)) != 1500 && polls < 500);

    EXPECT_EQ(last[0], 1);
    EXPECT_GT(last[1], 0);
    EXPECT_EQ(last[5] | (last[6] << 8), 1500);
    EXPECT_EQ(last[7], 0);
}

TEST_F(LinkAgainstBoard, DownloadedChecksumIsReportedByTheNextIdentify)
{
    Start();
    // Only the body: the board works the checksum out itself.
    uint8_t block[Protocol::SetupBlockLength] = {};
    // The block is all zeros apart from the voltage and speed fields. The speed is stored low byte
    // first: 0xB8 | 0x0B << 8 = 3000.
    block[2] = 0x18; // 24 V
    block[5] = 0xB8; // 3000 RPM
    block[6] = 0x0B;
    // The block must be handed over before SendSetupBlock, which sends what it was given.
    link.HandOverSetupBlock(block, Protocol::SetupBlockLength);
    ASSERT_EQ(Run([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done) << message;
    ASSERT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;
    // This is the board's own checksum of the body, read back through the identify that follows
    // the download.
    EXPECT_EQ(link.BoardChecksum(), 0x04E5);
}

TEST_F(LinkAgainstBoard, SilentBoardGivesNoResponse)
{
    TBoardBehaviour behaviour;
    behaviour.Silent = true;
    Start(behaviour);
    EXPECT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::NoAnswer);
    EXPECT_EQ(message, "No Response");
    // The silent board counts only one request sent for the whole identify.
    EXPECT_EQ(link.Health().RequestsSent, 1u);
}

TEST_F(LinkAgainstBoard, DroppedAcknowledgesAreMadeGoodByResends)
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 50;
    // A fixed seed sets which acknowledges the board drops.
    behaviour.Seed = 3;
    Start(behaviour);
    int done = 0;
    for (int poll = 0; poll < 10; ++poll)
        done += Run([&](std::string& m) { return link.PollStatus(m); }) == LinkResult::Done ? 1 : 0;
    // The data reply in place of a lost acknowledge is a wrong answer: the poll goes out again.
    EXPECT_GT(link.Health().Resends, 0u);
    // At least 7 of the 10 polls must still end Done despite half the acknowledges being dropped.
    EXPECT_GE(done, 7);
}

TEST_F(LinkAgainstBoard, CorruptedFramesAreDroppedAndCounted)
{
    TBoardBehaviour behaviour;
    behaviour.CorruptBytePercent = 10;
    behaviour.Seed = 5;
    Start(behaviour);
    // drops is a reference, so the loop condition sees the counters as each Run updates them. Poll
    // results are ignored because corrupted replies may fail a poll.
    const TFrameDrops& drops = link.Receiver().Drops();
    // The loop stops at the first bad checksum or trailer, or after 20 polls.
    for (int poll = 0; poll < 20 && drops.BadChecksum + drops.BadTrailer == 0; ++poll)
        Run([&](std::string& m) { return link.PollStatus(m); });
    EXPECT_GT(drops.BadChecksum + drops.BadTrailer, 0u);
}

TEST_F(LinkAgainstBoard, SpeedFollowsTheDownloadedEncoderSetup)
{
    Start();
    TSetupBlockInput input;
    input.MotorSpeed = 3000;
    input.OpticalEncoder = true;
    input.VelocityModeX4 = true;
    input.EncoderPPR = 250;
    input.OscillatorMHz = 20;
    uint8_t block[SetupBlockLength];
    // BuildSetupBlock fills the whole block from the input, checksum included. This differs from
    // the hand-filled body in the download test.
    BuildSetupBlock(input, block);
    link.HandOverSetupBlock(block, SetupBlockLength);
    ASSERT_EQ(Run([&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done) << message;
    ASSERT_EQ(Run([&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;

    TTelemetry telemetry;
    telemetry.RpmFormulaType = TTelemetry::RpmOpticalEncoder;
    // The oscillator value comes from the identify that followed the download, not from the input.
    telemetry.OscillatorMHz = link.OscillatorMHz();
    telemetry.EncoderPPR = 250;
    // VelocityMode 4 and EncoderPPR 250 match VelocityModeX4 and EncoderPPR in the block, so the
    // RPM formula agrees with the board's setup.
    telemetry.VelocityMode = 4;
    onStatusReply = [&](const uint8_t* data) { telemetry.ProcessStatus(data); };
    ASSERT_EQ(Run([&](std::string& m) { return link.SendSpeedCommand(3000, m); }), LinkResult::Done) << message;
    // Polling continues until the computed speed reaches 3000, or until 500 polls have run.
    for (int polls = 0; polls < 500 && telemetry.Values.SpeedValue != 3000; ++polls)
        ASSERT_EQ(Run([&](std::string& m) { return link.PollStatus(m); }), LinkResult::Done) << message;
    EXPECT_EQ(telemetry.Values.SpeedValue, 3000);
}

// A request whose data has not its command's length gets no acknowledge.
TEST_F(LinkAgainstBoard, RequestsOfTheWrongLengthAreNotAcknowledged)
{
    Start();
    // Only the first three bytes are set; the rest are zero. Each case sends a prefix of this
    // buffer with the chosen count.
    const uint8_t data[Protocol::MaxReplyData] = {0xB8, 0x0B, 0x32};
    struct TCase {
        uint8_t Command;
        int WrongCount, RightCount;
    };
    const TCase cases[] = {
        {Protocol::SetSpeed, 2, 3}, {Protocol::Direction, 2, 1}, {Protocol::Stop, 1, 0}, {Protocol::Download, 42, 43}};
    // One transaction object is reused for every send in every case.
    TTransaction transaction;
    for (const TCase& each : cases) {
        SCOPED_TRACE(int(each.Command));
        // send returns an operation that holds count by copy. The other captures are references,
        // which stay valid for the Run that uses them.
        auto send = [&](int count) {
            return [&, count](std::string& m) {
                return link.RunTransaction(transaction, m, Protocol::DataReplyWaitTicks, each.Command, data, count,
                                           false);
            };
        };
        // The wrong length comes first. The right length that follows shows the board still
        // answers after ignoring a request.
        EXPECT_EQ(Run(send(each.WrongCount)), LinkResult::NoAnswer);
        EXPECT_EQ(message, "No Response");
        EXPECT_EQ(Run(send(each.RightCount)), LinkResult::Done) << message;
    }
}

}
