// The telemetry recorder: a header and one row per sample, flushed to the file at most once a
// second on an injected clock, and readable while the recorder is still alive (as after a crash).
#include "HistoryTestSupport.h"
#include "history/TelemetryCsv.h"
#include "history/TelemetryRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened yields no lines, and each line comes back without its newline.
std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The wall clock's base ends in three zeros, so a time of 100 ms shows as ".100" in the row's
// timestamp; 35, 0 and 123 appear in the row as tenths: 3.5, 0.0 and 12.3.
TTrendSample Sample(int64_t timeMs, int32_t speed)
{
    TTrendSample sample;
    sample.TimeMs = timeMs;
    sample.WallMs = 1700000000000 + timeMs;
    sample.Values = {speed, 41, 35, 0, 123, speed >= 0, 0x0A};
    return sample;
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep runs and tests from sharing a file.
        path = std::filesystem::temp_directory_path() /
               ("rotobench-recorder-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv");
    }
    void TearDown() override { std::filesystem::remove(path); }

    int64_t now = 0;
    // The recorder reads its clock from now, so the tests move time by assigning to it.
    TTelemetryRecorder recorder{[this] { return now; }};
    std::filesystem::path path;
};

TEST_F(RecorderTest, WritesTheHeaderAndOneRowPerSample)
{
    ASSERT_TRUE(recorder.Start(path)) << recorder.LastError();
    now = 100;
    recorder.WriteSample(Sample(100, 1450));
    // Commands noted between samples go into the next row's last field, joined by ";".
    recorder.NoteCommand("direction");
    recorder.NoteCommand("run");
    now = 200;
    recorder.WriteSample(Sample(200, 1500));
    recorder.Stop();

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n", TelemetryCsv::Header());
    // The first row ends in an empty command field, and its timestamp carries a UTC offset.
    const std::regex row(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.100[+-]\d\d:\d\d,100,1450,3\.5,0\.0,12\.3,41,F,0A,)");
    EXPECT_TRUE(std::regex_match(lines[1], row)) << lines[1];
    EXPECT_NE(lines[2].find(",200,1500,"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(",direction;run")) << "commands since the previous row: " << lines[2];
    EXPECT_EQ(recorder.RowsWritten(), 2u);
}

TEST_F(RecorderTest, FlushesWithinASecondAndRowsSurviveWhileTheRecorderLives)
{
    ASSERT_TRUE(recorder.Start(path));
    EXPECT_EQ(Lines(path).size(), 1u) << "the header is on disk at once";
    EXPECT_EQ(recorder.MsUntilFlushDue(), -1);

    now = 100;
    recorder.WriteSample(Sample(100, 1));
    now = 200;
    recorder.WriteSample(Sample(200, 2));
    EXPECT_EQ(Lines(path).size(), 1u) << "rows wait for the once-a-second flush";
    // Rows are pending and the last flush was at Start, at 0, so the flush is due at 1000: 1000 −
    // 200 = 800.
    EXPECT_EQ(recorder.MsUntilFlushDue(), 800);

    now = 999;
    // At 999 the second has not yet passed, so nothing is written.
    recorder.FlushIfDue();
    EXPECT_EQ(Lines(path).size(), 1u);
    now = 1000;
    recorder.FlushIfDue();
    EXPECT_EQ(Lines(path).size(), 3u) << "a second after the last flush the rows are on disk";
    EXPECT_EQ(recorder.MsUntilFlushDue(), -1);

    // Rows arriving steadily are flushed by the row that comes a second after the last flush.
    for (now = 1100; now <= 2000; now += 100)
        recorder.WriteSample(Sample(now, 3));
    // Header, two rows and the ten rows from 1100 to 2000 make 13; the row at 2000, a second after
    // the flush at 1000, flushed them all.
    EXPECT_EQ(Lines(path).size(), 13u);
    now = 2100;
    recorder.WriteSample(Sample(now, 4));
    // The recorder is still alive, as if the program died here: what was flushed is readable.
    EXPECT_EQ(Lines(path).size(), 13u);
    EXPECT_TRUE(recorder.IsRecording());
}

TEST_F(RecorderTest, StopFlushesTheLastRows)
{
    ASSERT_TRUE(recorder.Start(path));
    now = 10;
    recorder.WriteSample(Sample(10, 1));
    // Stop writes the pending row without waiting for the second to pass.
    recorder.Stop();
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(Lines(path).size(), 2u);
    EXPECT_TRUE(recorder.LastError().empty());
    EXPECT_FALSE(recorder.WriteSample(Sample(20, 1))) << "nothing is written after a stop";
}

TEST_F(RecorderTest, ReportsAFileThatCannotBeCreated)
{
    const std::filesystem::path unwritable = path.parent_path() / "rotobench-no-such-dir" / "x.csv";
    EXPECT_FALSE(recorder.Start(unwritable));
    EXPECT_FALSE(recorder.IsRecording());
    // The error names the file and carries the system's reason.
    EXPECT_NE(recorder.LastError().find("x.csv"), std::string::npos) << recorder.LastError();
    EXPECT_NE(recorder.LastError().find("No such file or directory"), std::string::npos) << recorder.LastError();
}

TEST_F(RecorderTest, AFailedWriteEndsTheRecordingWithItsReasonAndNoTornRow)
{
    ASSERT_TRUE(recorder.Start(path)) << recorder.LastError();
    const std::uintmax_t header = std::filesystem::file_size(path);
    {
        // Room for the header and a row and a half: the third flush fails part-way.
        const std::string row = TelemetryCsv::Row(Sample(0, 1000), "");
        // With the header already on disk, the first row, flushed at 1000, fits whole; the second,
        // flushed at 2000, runs past the limit.
        HistoryTest::TFileSizeLimit full(header + row.size() + row.size() / 2);
        // The loop stops as soon as the failure has ended the recording.
        for (int second = 1; second <= 3 && recorder.IsRecording(); ++second) {
            now = second * 1000;
            recorder.WriteSample(Sample(now, 1000));
        }
    }
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_NE(recorder.LastError().find("File too large"), std::string::npos) << recorder.LastError();
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u) << "the header and the one row that fitted whole";
    // The file holds exactly the header and one whole row, so no part of the failed row was left
    // behind.
    EXPECT_EQ(std::filesystem::file_size(path), header + TelemetryCsv::Row(Sample(1000, 1000), "").size());
    EXPECT_FALSE(recorder.WriteSample(Sample(4000, 1))) << "nothing is written after the failure";
}

TEST_F(RecorderTest, RefusesAnythingButARegularFile)
{
    // A named pipe stands in at the test's path; TearDown removes it like a file.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(recorder.Start(path)) << "a pipe without a reader would hold the program";
    EXPECT_EQ(recorder.LastError(), "Cannot record to " + path.string() + ": not a regular file");
    // /dev/full is a device, not a regular file, and is tried only where it exists.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(recorder.Start("/dev/full"));
        EXPECT_NE(recorder.LastError().find("not a regular file"), std::string::npos) << recorder.LastError();
    }
    EXPECT_FALSE(recorder.IsRecording());
}

TEST(TelemetryCsv, QuotesAFieldThatWouldBreakTheRow)
{
    TTrendSample sample;
    // A field holding quotes and a comma is wrapped in quotes, and each inner quote is doubled.
    EXPECT_TRUE(TelemetryCsv::Row(sample, "say \"hi\", then").ends_with(",\"say \"\"hi\"\", then\"\n"));
}

TEST(TelemetryCsv, WritesNegativeTenthsExactly)
{
    TTrendSample sample;
    sample.Values.CurrentRValue = -5;
    sample.Values.CurrentYValue = -123;
    sample.Values.CurrentBValue = 7;
    // Tenths keep their sign even when the whole part is zero: −5 gives −0.5, −123 gives −12.3 and
    // 7 gives 0.7.
    EXPECT_NE(TelemetryCsv::Row(sample, "").find(",-0.5,-12.3,0.7,"), std::string::npos);
}

} // namespace
