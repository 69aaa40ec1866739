/*
 * Checks ReadBoardDescription, which finds the board name for a control-type byte in the Control
 * Type section of the settings file. It then reads that board's section, and reads fault names and
 * a checksum from a per-board profile file in the same directory. The fixture keeps the
 * application directory and the settings path in one scratch directory per test. Read passes a
 * previous description so that values not read this time can carry over. Absent keys are expected
 * to be written back with defaults into both files, byte values to be cut and then bounded, and a
 * profile name that leaves the application directory to be refused with a warning.
 */
#include "config/BoardProfile.h"

#include "config/AppSettings.h"
#include "config/IniTestSupport.h"

#include <gtest/gtest.h>

using namespace IniTest;

namespace {

// The 29 keys a board section holds after a read with every phase shown, in the order they are
// written; tests compare whole key lists against it, so its order matters.
const std::vector<std::string> AllBoardKeys = {
    "RPM Label",
    "Display Current R",
    "Current-R Label",
    "Current-R Max Received Value_X10",
    "Current-R Green Zone_%",
    "Current-R Yellow Zone_%",
    "Display Current Y",
    "Current-Y Label",
    "Current-Y Max Received Value_X10",
    "Current-Y Green Zone_%",
    "Current-Y Yellow Zone_%",
    "Display Current B",
    "Current-B Label",
    "Current-B Max Received Value_X10",
    "Current-B Green Zone_%",
    "Current-B Yellow Zone_%",
    "Setup Form Type",
    "Temperature Max Received Value",
    "Temperature Max Value",
    "Temperature Min Received Value",
    "Temperature Min Value",
    "Temperature Trip point",
    "INI File Name",
    "Status Refresh Rate_X10mS",
    "RPM Formula Type",
    "Velocity Pulse Decimation",
    "Timer 5 PreScaler",
    "PWM Timer PreScaler",
    "Moving Average Filter Length",
};

class BoardProfileTest : public ::testing::Test {
protected:
    TScratchDir dir;
    std::string appDirectory = dir.Path().string();
    std::string settingsPath = SettingsFilePath(appDirectory);

    // A settings file naming control type 0x13 "Test Board", with extra board keys.
    void WriteTestBoard(const std::string& boardKeys)
    {
        // Replaces the whole settings file, so each call drops the keys an earlier read added;
        // 0x13 is ControlTypeKey(19), the control type the tests pass to Read.
        WriteText(settingsPath, "[Control Type]\n0x13=Test Board\n[Test Board]\n" + boardKeys);
    }

    // deviceType and previous default to 0 and an empty description, so Read(n) acts as a first
    // read of control type n.
    TBoardDescription Read(uint8_t controlType, uint8_t deviceType = 0, const TBoardDescription& previous = {})
    {
        return ReadBoardDescription(appDirectory, controlType, deviceType, previous);
    }
};

} // namespace

TEST(BoardProfileNames, ControlTypeKeyHasTwoCapitalHexDigits)
{
    // The byte is written as 0x and two zero-padded upper-case hex digits: 19 gives 0x13 and 171
    // gives 0xAB.
    EXPECT_EQ(ControlTypeKey(0), "0x00");
    EXPECT_EQ(ControlTypeKey(19), "0x13");
    EXPECT_EQ(ControlTypeKey(171), "0xAB");
    EXPECT_EQ(ControlTypeKey(255), "0xFF");
}

TEST(BoardProfileNames, ProfilePathJoinsTheDirectoryAndTheName)
{
    EXPECT_EQ(fs::path(BoardProfileFilePath("/opt/bench", "13.ini")), fs::path("/opt/bench/13.ini"));
}

TEST_F(BoardProfileTest, EmptyDirectoryDescribesTheUnidentifiedBoardAndFillsBothFiles)
{
    // With no settings file, control type 0 has no name, so the fallback name Information Not
    // Available is also used as the board section's name, and every value below is a default.
    const TBoardDescription board = Read(0);

    EXPECT_EQ(board.ControlTypeName, "Information Not Available");
    EXPECT_EQ(board.RpmLabel, "RPM");
    const char* labels[] = {"Phase-R Current", "Phase-Y Current", "Phase-B Current"};
    for (int phase = 0; phase < 3; ++phase) {
        EXPECT_TRUE(board.Phases[phase].Show);
        EXPECT_EQ(board.Phases[phase].Label, labels[phase]);
        EXPECT_EQ(board.Phases[phase].MaxReceived, 100);
        EXPECT_EQ(board.Phases[phase].GreenZone, 60);
        EXPECT_EQ(board.Phases[phase].YellowZone, 20);
    }
    EXPECT_EQ(board.SetupFormType, 0);
    EXPECT_EQ(board.TemperatureMaxReceived, 0);
    EXPECT_EQ(board.TemperatureMaxValue, 140);
    EXPECT_EQ(board.TemperatureMinReceived, 130);
    EXPECT_EQ(board.TemperatureMinValue, 25);
    EXPECT_EQ(board.TemperatureTripPoint, 85);
    // The default profile name is the control-type byte as two hex digits plus .ini, so 0 gives
    // 00.ini.
    EXPECT_EQ(board.BoardProfileName, "00.ini");
    EXPECT_EQ(board.StatusRefreshRate, 10);
    EXPECT_EQ(board.RpmFormulaType, 0);
    EXPECT_EQ(board.VelocityPulseDecimation, 1);
    EXPECT_EQ(board.Timer5PreScaler, 1);
    EXPECT_EQ(board.PwmTimerPreScaler, 1);
    EXPECT_EQ(board.HistoryLength, 1);
    EXPECT_EQ(board.DeviceName, "HX7720MCU0");
    for (const auto& name : board.FaultNames)
        EXPECT_EQ(name, "Undefined");
    EXPECT_EQ(board.DownloadedChecksum, 0);
    EXPECT_TRUE(board.Warning.empty());

    EXPECT_EQ(SectionEntries(settingsPath, "Control Type"), (TEntries{{"0x00", "Information Not Available"}}));
    // All 29 board keys are written back under the fallback name, in AllBoardKeys order.
    EXPECT_EQ(SectionKeys(settingsPath, "Information Not Available"), AllBoardKeys);
    EXPECT_EQ(SectionEntries(settingsPath, "Device Type"), (TEntries{{"0", "HX7720MCU0"}}));

    // The profile file is created beside the settings file, with eight Undefined fault names
    // numbered 0 to 7 and a zero checksum.
    const std::string profile = dir.File("00.ini");
    EXPECT_EQ(SectionEntries(profile, "Fault Type"), (TEntries{{"0", "Undefined"},
                                                               {"1", "Undefined"},
                                                               {"2", "Undefined"},
                                                               {"3", "Undefined"},
                                                               {"4", "Undefined"},
                                                               {"5", "Undefined"},
                                                               {"6", "Undefined"},
                                                               {"7", "Undefined"}}));
    EXPECT_EQ(SectionEntries(profile, "Restore"), (TEntries{{"Downloaded Value CheckSum", "0"}}));
}

TEST_F(BoardProfileTest, BoardSectionIsNamedByTheControlTypeName)
{
    WriteTestBoard("RPM Label=rev/min\nCurrent-B Label=Bus Current\nTemperature Trip point=70\n"
                   "RPM Formula Type=2\nINI File Name=Bench.ini\n");
    WriteText(dir.File("Bench.ini"), "[Fault Type]\n3=Over Current\n[Restore]\nDownloaded Value CheckSum=1253\n");
    // Appended to the text WriteTestBoard wrote, so the board keys stay and device type 1 gets a
    // name.
    WriteText(settingsPath, ReadText(settingsPath) + "[Device Type]\n1=Bench MCU\n");

    // Control type 19 is key 0x13, which names Test Board; device type 1 selects Bench MCU.
    const TBoardDescription board = Read(19, 1);

    EXPECT_EQ(board.ControlTypeName, "Test Board");
    EXPECT_EQ(board.RpmLabel, "rev/min");
    EXPECT_EQ(board.Phases[TBoardDescription::PhaseB].Label, "Bus Current");
    EXPECT_EQ(board.TemperatureTripPoint, 70);
    EXPECT_EQ(board.RpmFormulaType, 2);
    EXPECT_EQ(board.BoardProfileName, "Bench.ini");
    EXPECT_EQ(board.DeviceName, "Bench MCU");
    EXPECT_EQ(board.FaultNames[3], "Over Current");
    // Fault 3 is read from Bench.ini, while fault 4 is absent there and falls back to Undefined.
    EXPECT_EQ(board.FaultNames[4], "Undefined");
    EXPECT_EQ(board.DownloadedChecksum, 1253);
    // With INI File Name set, the default 13.ini is never created, and no fallback section is
    // written because the control type had a name.
    EXPECT_FALSE(fs::exists(dir.File("13.ini")));
    EXPECT_TRUE(SectionEntries(settingsPath, "Information Not Available").empty());
}

TEST_F(BoardProfileTest, PhaseThatIsOffKeepsPreviousValuesAndAddsNoKeys)
{
    WriteTestBoard("Display Current Y=0\n");
    TBoardDescription previous;
    // The brace list fills TPhaseDescription in the order Show, Label, MaxReceived, GreenZone,
    // YellowZone, as the checks below read them back.
    previous.Phases[TBoardDescription::PhaseY] = {true, "Old label", 77, 11, 22};

    const TBoardDescription board = Read(19, 0, previous);

    const TPhaseDescription& y = board.Phases[TBoardDescription::PhaseY];
    // Display Current Y=0 hides phase Y, so its label, limits and zones come from previous rather
    // than from the file or the defaults.
    EXPECT_FALSE(y.Show);
    EXPECT_EQ(y.Label, "Old label");
    EXPECT_EQ(y.MaxReceived, 77);
    EXPECT_EQ(y.GreenZone, 11);
    EXPECT_EQ(y.YellowZone, 22);
    EXPECT_TRUE(board.Phases[TBoardDescription::PhaseR].Show);

    // The file's own key first, then the keys read, in reading order, without Y's four.
    std::vector<std::string> expected = {"Display Current Y"};
    // Drops Display Current Y, matched by its space, and the four keys starting with Current-Y,
    // which are not read while the phase is hidden; the display key is put first because the file
    // already had it.
    for (const auto& key : AllBoardKeys)
        if (key.find("Current Y") == std::string::npos && key.rfind("Current-Y", 0) != 0)
            expected.push_back(key);
    EXPECT_EQ(SectionKeys(settingsPath, "Test Board"), expected);
}

TEST_F(BoardProfileTest, DefaultProfileNameComesFromTheControlType)
{
    // 171 has no name in an empty directory, so it gets the fallback name, key 0xAB and profile
    // AB.ini, and that profile is created.
    const TBoardDescription board = Read(171);
    EXPECT_EQ(board.BoardProfileName, "AB.ini");
    EXPECT_EQ(SectionEntries(settingsPath, "Control Type"), (TEntries{{"0xAB", "Information Not Available"}}));
    EXPECT_TRUE(fs::exists(dir.File("AB.ini")));
}

TEST_F(BoardProfileTest, ChecksumKeepsItsLowSixteenBits)
{
    const struct {
        const char* text;
        uint16_t held;
    } cases[] = {{"65535", 0xFFFF}, {"-1", 0xFFFF}, {"-32768", 0x8000}, {"65536", 0}, {"1253", 1253}};
    for (const auto& c : cases) {
        // Only the profile is rewritten each round; the settings file from earlier reads still
        // maps control type 0 to profile 00.ini.
        WriteText(dir.File("00.ini"), std::string("[Restore]\nDownloaded Value CheckSum=") + c.text + "\n");
        EXPECT_EQ(Read(0).DownloadedChecksum, c.held) << c.text;
    }
}

TEST_F(BoardProfileTest, ByteValuedKeysKeepTheirLowEightBitsAndLimitsHold)
{
    // History length is cut to eight bits and then raised to at least 1: 300 keeps 44, while 256
    // and 0 give 1. Refresh rates 0 and -5 both read as 1. Formula type 259 keeps its low eight
    // bits, 3, with no lower bound.
    const struct {
        const char* keys;
        int historyLength;
        int refreshRate;
        int formula;
    } cases[] = {
        {"Moving Average Filter Length=300\n", 44, 10, 0}, {"Moving Average Filter Length=0\n", 1, 10, 0},
        {"Moving Average Filter Length=256\n", 1, 10, 0},  {"Moving Average Filter Length=255\n", 255, 10, 0},
        {"Status Refresh Rate_X10mS=0\n", 1, 1, 0},        {"Status Refresh Rate_X10mS=-5\n", 1, 1, 0},
        {"Status Refresh Rate_X10mS=7\n", 1, 7, 0},        {"RPM Formula Type=259\n", 1, 10, 3},
    };
    for (const auto& c : cases) {
        // Each case rewrites the whole settings file, so only its one key differs from the
        // defaults.
        WriteTestBoard(c.keys);
        const TBoardDescription board = Read(19);
        EXPECT_EQ(board.HistoryLength, c.historyLength) << c.keys;
        EXPECT_EQ(board.StatusRefreshRate, c.refreshRate) << c.keys;
        EXPECT_EQ(board.RpmFormulaType, c.formula) << c.keys;
    }
}

TEST_F(BoardProfileTest, ProfileNameOutsideTheApplicationDirectoryIsRefused)
{
    // Parent steps, absolute paths, either separator, a drive prefix, the names . and .., and an
    // empty name must all be refused.
    const char* refused[] = {"../escape.ini",
                             "/tmp/rotobench-absolute.ini",
                             "sub/inner.ini",
                             "sub\\inner.ini",
                             "C:drive.ini",
                             "..",
                             ".",
                             ""};
    for (const char* name : refused) {
        WriteTestBoard(std::string("INI File Name=") + name + "\n");
        const TBoardDescription board = Read(19);
        // A refused name falls back to the default 13.ini, and the warning quotes the name exactly
        // as written.
        EXPECT_EQ(board.BoardProfileName, "13.ini") << name;
        EXPECT_NE(board.Warning.find(std::string("\"") + name + "\""), std::string::npos)
            << "warning names the refused value: " << board.Warning;
        // The refused value is still the section's first key: WriteTestBoard put it there and the
        // read left it in place.
        EXPECT_EQ(SectionEntries(settingsPath, "Test Board")[0],
                  (std::pair<std::string, std::string>{"INI File Name", name}))
            << "the refused value stays in the file for the user to mend";
    }
    // Neither escaping name was created, while the fallback profile was.
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "escape.ini"));
    EXPECT_FALSE(fs::exists("/tmp/rotobench-absolute.ini"));
    EXPECT_TRUE(fs::exists(dir.File("13.ini")));
}

TEST_F(BoardProfileTest, PlainProfileNameIsUsedAndClearsAnEarlierWarning)
{
    // Spaces and digits in a plain file name are accepted.
    WriteTestBoard("INI File Name=Motor Board 2.ini\n");
    TBoardDescription previous;
    previous.Warning = "old warning";
    // previous carries a warning; an accepted name must replace it with an empty one rather than
    // carry it over the way hidden-phase values are.
    const TBoardDescription board = Read(19, 0, previous);
    EXPECT_EQ(board.BoardProfileName, "Motor Board 2.ini");
    EXPECT_TRUE(board.Warning.empty());
    EXPECT_TRUE(fs::exists(dir.File("Motor Board 2.ini")));
}
