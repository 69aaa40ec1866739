// TOutputWriter on a real pipe whose reader does not read: writes never wait, telemetry is
// dropped and counted, replies are kept up to their cap, and a reader that went away only
// ends the writing.
#include "app/OutputWriter.h"
#include "support/CoreApplication.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class OutputWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestCoreApplication();
        // A reader that went away makes writes fail, as the program itself arranges.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fcntl(fds[1], F_SETPIPE_SZ, 4096);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override
    {
        for (int fd : fds)
            if (fd >= 0)
                close(fd);
    }

    // Everything the pipe holds now, as lines.
    std::vector<std::string> ReadLines()
    {
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = read(fds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(count));
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    int fds[2] = {-1, -1};
};

TEST_F(OutputWriterTest, TelemetryIsDroppedAndCountedAndRepliesAreKept)
{
    TOutputWriter writer(
        fds[1], [](const std::string& line, uint64_t dropped) { return line + " dropped=" + std::to_string(dropped); });
    const std::string padding(90, '.');
    constexpr int kLines = 400; // far more than the pipe and the held lines take
    for (int i = 0; i < kLines; ++i)
        writer.Write("t" + std::to_string(i) + padding, TOutputWriter::TKind::Droppable);
    const uint64_t dropped = writer.DroppedLines();
    EXPECT_GT(dropped, 0u);
    // The next line taken carries their number, whatever its kind; the one after it does not.
    writer.Write("reply", TOutputWriter::TKind::Kept);
    writer.Write("next reply", TOutputWriter::TKind::Kept);
    EXPECT_LE(writer.HeldBytes(), TOutputWriter::DroppableLines * (padding.size() + 6) + 64);

    // The reader reads again: everything held goes out, the reply after the telemetry before it.
    std::vector<std::string> lines;
    const auto readAll = [&] {
        while (writer.HeldBytes() > 0) {
            const std::vector<std::string> more = ReadLines();
            lines.insert(lines.end(), more.begin(), more.end());
            writer.Flush(100);
        }
        const std::vector<std::string> rest = ReadLines();
        lines.insert(lines.end(), rest.begin(), rest.end());
    };
    readAll();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines) - dropped + 2);
    EXPECT_EQ(lines[lines.size() - 2], "reply dropped=" + std::to_string(dropped));
    EXPECT_EQ(lines.back(), "next reply");
    writer.Write("after", TOutputWriter::TKind::Droppable);
    readAll();
    EXPECT_EQ(lines.back(), "after");
}

TEST_F(OutputWriterTest, RepliesPastTheirCapCallForTheEndOnce)
{
    TOutputWriter writer(fds[1], {});
    int overflows = 0;
    writer.OnOverflow = [&overflows] { ++overflows; };
    const std::string reply(1000, 'r');
    for (size_t written = 0; written < TOutputWriter::KeptBytes + 64 * 1024; written += reply.size() + 1)
        writer.Write(reply, TOutputWriter::TKind::Kept);
    QCoreApplication::processEvents();
    EXPECT_EQ(overflows, 1);
    // Nothing kept was dropped.
    EXPECT_EQ(writer.DroppedLines(), 0u);
    EXPECT_GT(writer.HeldBytes(), TOutputWriter::KeptBytes);
}

TEST_F(OutputWriterTest, ReaderThatWentAwayEndsTheWritingOnly)
{
    TOutputWriter writer(fds[1], {});
    int overflows = 0;
    writer.OnOverflow = [&overflows] { ++overflows; };
    close(fds[0]);
    fds[0] = -1;
    const std::string reply(1000, 'r');
    for (size_t written = 0; written < TOutputWriter::KeptBytes + 64 * 1024; written += reply.size() + 1)
        writer.Write(reply, TOutputWriter::TKind::Kept);
    QCoreApplication::processEvents();
    EXPECT_EQ(overflows, 0);
    EXPECT_EQ(writer.HeldBytes(), 0u);
    EXPECT_FALSE(writer.Flush(0));
}

// What code prints with << reaches the writer line by line.
TEST_F(OutputWriterTest, StreamsHandOverWholeLines)
{
    TOutputWriter writer(fds[1], {});
    writer.Stream(TOutputWriter::TKind::Kept) << "one " << 1 << "\ntwo" << std::flush;
    EXPECT_EQ(ReadLines(), std::vector<std::string>{"one 1"});
    writer.Stream(TOutputWriter::TKind::Kept) << std::endl;
    EXPECT_EQ(ReadLines(), std::vector<std::string>{"two"});
}

} // namespace
