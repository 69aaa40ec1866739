/*
 * Round-trips speed patterns through the pattern file's load and save functions in a scratch
 * directory. The tests check the written INI form, case-insensitive names, the exact wording of
 * every load error, and that a save either replaces the whole file or throws and leaves what was
 * there. The fixture builds a two-profile pattern and turns load failures into text, so each test
 * compares whole error messages. Profile times are held in tenths of a second and written with one
 * decimal, so 123 is written as 12.3.
 */
#include "pattern/core/PatternFile.h"

#include "config/IniTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace IniTest;

namespace {

class PatternFileTest : public ::testing::Test {
protected:
    TScratchDir dir;
    // Declared after dir, so the scratch directory already exists when its File call builds this
    // path.
    std::string path = dir.File("bench.rbp");

    // Defines only P1 and P3. P3 sits at the range edges: 0 and 9999 tenths, written as 0.0 and
    // 999.9. Its repeat term has spaces, which the saved Repeat line keeps exactly as given.
    static TSpeedPattern TwoProfiles()
    {
        TSpeedPattern pattern;
        pattern.RepeatLine = "2*P1 + 3 * P3";
        pattern.Profiles[0] = TSpeedProfile{600, 1200, 10, 10, 20, 5, TRotation::Clockwise};
        pattern.Profiles[2] = TSpeedProfile{1500, 300, 0, 9999, 1, 123, TRotation::CounterClockwise};
        return pattern;
    }

    // The text of the file's loading error; empty when it loaded.
    std::string LoadError() const
    {
        // The loaded pattern is discarded; only whether loading throws, and with what text,
        // matters.
        try {
            LoadPatternFile(path);
        } catch (const TPatternFileError& error) {
            return error.what();
        }
        return {};
    }
};

// One P1 section whose times 1.0, 1.0, 2.0 and 0.5 load as 10, 10, 20 and 5 tenths; later tests
// reuse its text from [P1] onward.
const char* const BenchText = "[Pattern]\nRepeat=2*P1\n"
                              "[P1]\nStart Speed=600\nEnd Speed=1200\nAcceleration Time=1.0\n"
                              "Deceleration Time=1.0\nRun Time=2.0\nIdle Time=0.5\nDirection=Clockwise\n";

} // namespace

TEST_F(PatternFileTest, SavedPatternReadsBackTheSameInTheDocumentedForm)
{
    SavePatternFile(path, TwoProfiles());
    EXPECT_EQ(LoadPatternFile(path), TwoProfiles());
    EXPECT_EQ(SectionEntries(path, "Pattern"), (TEntries{{"Repeat", "2*P1 + 3 * P3"}}));
    EXPECT_EQ(SectionEntries(path, "P3"), (TEntries{{"Start Speed", "1500"},
                                                    {"End Speed", "300"},
                                                    {"Acceleration Time", "0.0"},
                                                    {"Deceleration Time", "999.9"},
                                                    {"Run Time", "0.1"},
                                                    {"Idle Time", "12.3"},
                                                    {"Direction", "Counter Clockwise"}}));
    EXPECT_TRUE(SectionEntries(path, "P2").empty()) << "an unused profile has no section";
    // Afterwards the directory must hold exactly the one saved file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no scratch file is left";
}

TEST_F(PatternFileTest, MissingSectionIsAnUnusedProfileAndLoadingNeverChangesTheFile)
{
    WriteText(path, BenchText);
    const TSpeedPattern pattern = LoadPatternFile(path);
    EXPECT_EQ(pattern.RepeatLine, "2*P1");
    EXPECT_EQ(pattern.Profiles[0], (TSpeedProfile{600, 1200, 10, 10, 20, 5, TRotation::Clockwise}));
    EXPECT_FALSE(pattern.Profiles[1]);
    EXPECT_FALSE(pattern.Profiles[2]);
    EXPECT_FALSE(pattern.Profiles[3]);
    EXPECT_EQ(ReadText(path), BenchText) << "settings files fill themselves; a pattern file must not";
}

TEST_F(PatternFileTest, NamesAndKeysMatchWithoutLetterCase)
{
    // Whole-second times without a decimal are accepted: 1, 2, 3 and 4 become 10, 20, 30 and 40
    // tenths, and the lower-case [p2] fills the second profile slot.
    WriteText(path, "[pattern]\nrepeat = 1*p2\n[p2]\nSTART SPEED=10\nend speed=20\nacceleration time=1\n"
                    "deceleration time=2\nrun time=3\nidle time=4\ndirection=counter clockwise\n");
    const TSpeedPattern pattern = LoadPatternFile(path);
    EXPECT_EQ(pattern.Profiles[1], (TSpeedProfile{10, 20, 10, 20, 30, 40, TRotation::CounterClockwise}));
}

TEST_F(PatternFileTest, EveryBadValueIsReportedWithItsSectionAndKey)
{
    // Four values are bad and Idle Time is absent. The expected text collects every problem into
    // one message: the bad values in file order, then the missing key. The valid End Speed and
    // Deceleration Time draw no complaint. 1.05 fails for its second decimal and -2 for being
    // below 0.0.
    WriteText(path, "[Pattern]\nRepeat=2*P1\n"
                    "[P1]\nStart Speed=fast\nEnd Speed=1200\nAcceleration Time=1.05\n"
                    "Deceleration Time=1.0\nRun Time=-2\nDirection=Sideways\n");
    EXPECT_EQ(LoadError(), "The pattern file " + path +
                               " is not a usable pattern:\n"
                               "[P1] \"Start Speed\" = \"fast\" is not a speed of 0 to 9999 RPM\n"
                               "[P1] \"Acceleration Time\" = \"1.05\" is not a time of 0.0 to 999.9 seconds with one "
                               "decimal\n"
                               "[P1] \"Run Time\" = \"-2\" is not a time of 0.0 to 999.9 seconds with one decimal\n"
                               "[P1] \"Direction\" = \"Sideways\" is not \"Clockwise\" or \"Counter Clockwise\"\n"
                               "[P1] \"Idle Time\" is missing");
}

TEST_F(PatternFileTest, RepeatLineMustBePresentWellFormedAndNameOnlyDefinedProfiles)
{
    const struct {
        const char* pattern;
        const char* problem;
    } cases[] = {
        {"[Pattern]\n", "[Pattern] \"Repeat\" is missing"},
        {"[Pattern]\nRepeat=2*P1 + 1*P9\n", "Repeat line, column 10 (\"P9\"): expected a profile P1 to P4"},
        {"[Pattern]\nRepeat=2*P1 + 1*P2\n", "P2 is named in the repeat line (column 8) but is not defined"},
    };
    // Columns count from 1. In "2*P1 + 1*P9" the P of P9 is at column 10, while an undefined P2 is
    // reported at column 8, where its 1*P2 term begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Keeps the bench's P1 section but replaces its [Pattern] section with the case's own.
        WriteText(path, std::string(c.pattern) + (BenchText + std::string(BenchText).find("[P1]")));
        EXPECT_EQ(LoadError(), "The pattern file " + path + " is not a usable pattern:\n" + c.problem);
    }
}

TEST_F(PatternFileTest, UnreadableOrMissingFileIsReportedByName)
{
    // Nothing has been written at the path yet, so the message must match exactly.
    EXPECT_EQ(LoadError(), "Unable to read " + path);
    std::filesystem::create_directory(path);
    // A directory at the path must be reported with the same opening words; any text after them is
    // left free.
    EXPECT_EQ(LoadError().rfind("Unable to read " + path, 0), 0u) << LoadError();
}

TEST_F(PatternFileTest, SaveReplacesTheWholeFileOrLeavesItAsItWas)
{
    // Extra sections, one of them not a profile at all, give the save something it must drop.
    WriteText(path, std::string(BenchText) + "[P4]\nStart Speed=1\n[Notes]\nOwner=bench 3\n");
    TSpeedPattern pattern = TwoProfiles();
    SavePatternFile(path, pattern);
    EXPECT_TRUE(SectionEntries(path, "P4").empty()) << "no profile of the older pattern survives";
    EXPECT_TRUE(SectionEntries(path, "Notes").empty());
    EXPECT_EQ(LoadPatternFile(path), pattern);

    // A directory in the file's place cannot be replaced, even by the superuser.
    namespace fs = std::filesystem;
    const std::string taken = dir.File("taken.rbp");
    fs::create_directory(taken);
    WriteText(taken + "/inside", "kept");
    // Returning normally fails the test; the only accepted outcome is TPatternFileError with this
    // exact text.
    try {
        SavePatternFile(taken, pattern);
        ADD_FAILURE() << "a pattern replaced a directory";
    } catch (const TPatternFileError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + taken);
    }
    EXPECT_EQ(ReadText(taken + "/inside"), "kept");
    // A missing parent directory must also make the save throw.
    EXPECT_THROW(SavePatternFile(dir.File("no/such/dir.rbp"), pattern), TPatternFileError);
    // Two entries remain: bench.rbp and the taken.rbp directory. The "no" directory was not
    // created, and nothing is left over from the failed saves.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 2) << "no scratch file is left";
}
