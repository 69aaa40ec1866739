// The rotobench-board program: its printed path, its state file and its hang-up.
#include "support/BoardProcess.h"
#include "board/SimulatedBoard.h"
#include "link/BoardLink.h"
#include "link/Serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets a state-file path made unique by process id, deleted before and after the test.
// Run has no board turn here because the board is a separate process that answers on its own.
class BoardProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        statePath =
            std::filesystem::temp_directory_path() / ("rotobench-board-process-" + std::to_string(getpid()) + ".state");
        // Removing the file first keeps a file already at that path from feeding the board's
        // start.
        std::filesystem::remove(statePath);
    }
    void TearDown() override { std::filesystem::remove(statePath); }

    LinkResult Run(TBoardLink& link, const std::function<LinkResult(std::string&)>& operation)
    {
        // There are 1000 ticks with at least 3 ms of sleep each, so an operation gets about three
        // seconds.
        for (int tick = 0; tick < 1000; ++tick) {
            if (!link.FrameReceived() && link.ReceiveFrame())
                link.MarkFrameReceived();
            const LinkResult result = operation(message);
            if (result != LinkResult::Pending)
                return result;
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        ADD_FAILURE() << "operation never ended";
        return LinkResult::InternalError;
    }

    // It is static so it can be handed to TBoardLink as a plain function. It counts milliseconds
    // of the steady clock.
    static int32_t ClockMs()
    {
        return static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    std::filesystem::path statePath;
    std::string message;
};

// Two board processes share the state file. The first takes a download and is terminated; the
// second must report the downloaded checksum.
TEST_F(BoardProgramTest, DownloadedChecksumSurvivesARestart)
{
    {
        TBoardProcess board({"--state", statePath.string(), "--control-type", "7"});
        const std::string path = board.FirstLine();
        // FirstLine is the device path the program prints. rfind with position 0 checks that the
        // path starts with "/dev/".
        ASSERT_EQ(path.rfind("/dev/", 0), 0u) << path;
        CSerial port;
        ASSERT_TRUE(port.Open(path, 9600, 8, 'N', 1.0f)) << port.LastErrorText();
        TBoardLink link(port, ClockMs);
        ASSERT_EQ(Run(link, [&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;
        EXPECT_EQ(link.ControlTypeCode(), 7);
        // Before any download, the board reports the factory checksum.
        EXPECT_EQ(link.BoardChecksum(), TStoredSetup::FactoryChecksum);

        uint8_t block[Protocol::SetupBlockLength] = {};
        block[2] = 0x18; // 24 V, 3000 RPM: checksum 0x04E5
        block[5] = 0xB8;
        block[6] = 0x0B;
        link.HandOverSetupBlock(block, Protocol::SetupBlockLength);
        ASSERT_EQ(Run(link, [&](std::string& m) { return link.SendSetupBlock(m); }), LinkResult::Done) << message;
        // The port is closed before the process is ended, and Terminate must report exit status 0.
        port.Close();
        EXPECT_EQ(board.Terminate(), 0);
    }
    // The first board has been destroyed with its scope, and its state file remains.
    ASSERT_TRUE(std::filesystem::exists(statePath));

    TBoardProcess board({"--state", statePath.string()});
    CSerial port;
    ASSERT_TRUE(port.Open(board.FirstLine(), 9600, 8, 'N', 1.0f)) << port.LastErrorText();
    TBoardLink link(port, ClockMs);
    ASSERT_EQ(Run(link, [&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;
    // The restarted board has no --control-type option and reports 19, so the 7 from the first run
    // is not carried over.
    EXPECT_EQ(link.ControlTypeCode(), 19);
    EXPECT_EQ(link.BoardChecksum(), 0x04E5);
}

TEST_F(BoardProgramTest, HangUpEndsTheLineWithoutHangingThePort)
{
    TBoardProcess board({"--hangup-after", "0.3"});
    CSerial port;
    ASSERT_TRUE(port.Open(board.FirstLine(), 9600, 8, 'N', 1.0f)) << port.LastErrorText();
    TBoardLink link(port, ClockMs);
    ASSERT_EQ(Run(link, [&](std::string& m) { return link.IdentifyBoard(m); }), LinkResult::Done) << message;

    // A poll under way when the line ends waits in vain; the next one cannot be sent.
    LinkResult result = LinkResult::Done;
    // Each poll may end Done before the hang-up, NoAnswer if it was in flight at the hang-up, or
    // TransmitError once sending fails. The loop stops at the first TransmitError.
    for (int poll = 0; poll < 200 && result != LinkResult::TransmitError; ++poll) {
        result = Run(link, [&](std::string& m) { return link.PollStatus(m); });
        ASSERT_TRUE(result == LinkResult::Done || result == LinkResult::NoAnswer || result == LinkResult::TransmitError)
            << int(result);
    }
    EXPECT_EQ(result, LinkResult::TransmitError);
    EXPECT_EQ(message, "Transmit error.");
    // The board exits with status 0 after its hang-up.
    EXPECT_EQ(board.Wait(), 0);
    uint8_t buffer[8];
    // After the line ends, Read returns 0 without blocking, and Close still succeeds.
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(port.Close());
}

}
