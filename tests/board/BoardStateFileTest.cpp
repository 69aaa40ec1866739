// The board's state file: the downloaded block and checksum across restarts.
#include "board/BoardStateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Each test works in its own temporary directory. The directory name uses the gtest random seed
// and the test name, so runs and tests do not share files, and the directory is removed both
// before and after the test.
class BoardStateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = std::filesystem::temp_directory_path() /
                    ("rotobench-board-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                     "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left behind by an earlier run that stopped before TearDown.
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        path = (directory / "board.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
    std::string path;
    std::string error;
};

TEST_F(BoardStateFile, MissingFileIsAnEmptyBoardWithoutError)
{
    // A file that does not exist is not an error. The result is an empty setup: Present is false
    // and the checksum is the factory checksum.
    const TStoredSetup setup = LoadBoardState(path, error);
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(setup.Present);
    EXPECT_EQ(setup.Checksum, TStoredSetup::FactoryChecksum);
}

TEST_F(BoardStateFile, SavedSetupComesBackAndNoTemporaryFileStays)
{
    TStoredSetup saved;
    // Each byte is i * 7 truncated to eight bits, so no two neighbouring bytes are equal and a
    // shifted or reordered block would not compare equal.
    for (size_t i = 0; i < saved.Block.size(); ++i)
        saved.Block[i] = static_cast<uint8_t>(i * 7);
    saved.Checksum = 0xE504;
    saved.Present = true;
    ASSERT_TRUE(SaveBoardState(path, saved, error)) << error;
    saved.Checksum = 0x04E5;
    // The second save replaces the first: only the second checksum, 0x04E5, must come back.
    ASSERT_TRUE(SaveBoardState(path, saved, error)) << error;

    const TStoredSetup loaded = LoadBoardState(path, error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(loaded.Present);
    EXPECT_EQ(loaded.Checksum, 0x04E5);
    EXPECT_EQ(loaded.Block, saved.Block);
    // Exactly one directory entry, board.state, means the save left no temporary file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);
}

TEST_F(BoardStateFile, DamagedFileIsReportedAndGivesAnEmptyBoard)
{
    // Forty-four bytes is more than the block holds. The same length is refused by the board as a
    // download.
    std::string tooManyBytes = "checksum=1\nblock=";
    for (int i = 0; i < 44; ++i)
        tooManyBytes += "00 ";
    // The damaged forms are a checksum with no block line, a checksum above 16 bits with a
    // one-byte block, non-hex block bytes, and too many block bytes.
    const std::string contents[] = {"checksum=12\n", "checksum=70000\nblock=00\n", "block=zz\nchecksum=1\n",
                                    tooManyBytes + "\n"};
    for (const std::string& text : contents) {
        // The temporary stream is flushed and closed at the end of this statement, before
        // LoadBoardState reads the file.
        std::ofstream(path) << text;
        const TStoredSetup loaded = LoadBoardState(path, error);
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(loaded.Present) << text;
        EXPECT_EQ(loaded.Checksum, TStoredSetup::FactoryChecksum) << text;
    }
}

TEST_F(BoardStateFile, UnwritablePlaceIsReported)
{
    TStoredSetup setup;
    // The parent directory does not exist, so the save must fail and report a reason rather than
    // create directories.
    EXPECT_FALSE(SaveBoardState((directory / "missing" / "board.state").string(), setup, error));
    EXPECT_FALSE(error.empty());
}

}
