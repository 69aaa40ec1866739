/*
 * Checks how ReadSystemSettings, WriteComSettings and WriteReconnectSeconds map the settings file
 * in the application directory onto TSystemSettings. Each test gets a fresh scratch directory from
 * the fixture, so the first read in a test starts with no file at all. Reads are expected to fill
 * absent keys with defaults and store them, and writes to replace keys where they stand rather
 * than append duplicates. The tests also check how value texts convert: non-zero flags read as on,
 * non-numeric numbers read as zero, and byte-sized counts keep only their low eight bits.
 */
#include "config/AppSettings.h"

#include "config/IniTestSupport.h"

#include <gtest/gtest.h>

using namespace IniTest;

namespace {

// Each test gets its own TScratchDir, and path is built from it by SettingsFilePath, so files
// written in one test never reach another.
class AppSettingsTest : public ::testing::Test {
protected:
    TScratchDir dir;
    // Members are initialised in declaration order, so this runs after dir exists; moving path
    // above dir would call Path() on an unbuilt directory.
    std::string path = SettingsFilePath(dir.Path().string());
};

} // namespace

TEST_F(AppSettingsTest, SettingsFileLivesInTheApplicationDirectory)
{
    EXPECT_EQ(fs::path(path), dir.Path() / "Rotobench.ini");
}

// The file does not exist yet, so every field is a default, and the read itself is expected to
// create the System section with exactly these seven keys in this order.
TEST_F(AppSettingsTest, FirstReadWritesTheSevenDefaultsInOrder)
{
    const TSystemSettings settings = ReadSystemSettings(path);

    EXPECT_EQ(settings.ComPortName, "COM1");
    EXPECT_EQ(settings.BaudRate, 9600);
    EXPECT_EQ(settings.ComPortIndex, 0);
    EXPECT_EQ(settings.BaudRateIndex, 3);
    EXPECT_TRUE(settings.AutoConnect);
    EXPECT_EQ(settings.MaxCommandRetries, 3);
    EXPECT_EQ(settings.MaxStatusRetries, 5);
    EXPECT_EQ(SectionEntries(path, "System"), (TEntries{{"Com Port", "COM1"},
                                                        {"Baud Rate", "9600"},
                                                        {"Com Port Index", "0"},
                                                        {"Baud Rate Index", "3"},
                                                        {"Auto Connect", "1"},
                                                        {"Maximum Command Retries", "3"},
                                                        {"Maximum Status Refresh Retries Before Abort", "5"}}));
    // The Key=Value form with no blanks around '=' is checked on the raw text rather than through
    // the parsed entries.
    EXPECT_NE(ReadText(path).find("Com Port=COM1\n"), std::string::npos) << "Key=Value without blanks";
}

TEST_F(AppSettingsTest, AutoConnectIsOnForAnyNonZeroValue)
{
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"-1", true}, {"2", true}, {"1", true}, {"0", false}, {"off", false}};
    for (const auto& c : cases) {
        WriteText(path, std::string("[System]\nAuto Connect=") + c.text + "\n");
        EXPECT_EQ(ReadSystemSettings(path).AutoConnect, c.on) << "Auto Connect=" << c.text;
    }
}

TEST_F(AppSettingsTest, StatusRetriesKeepTheirLowEightBits)
{
    const struct {
        const char* text;
        uint8_t held;
    } cases[] = {{"256", 0}, {"257", 1}, {"255", 255}, {"-1", 255}};
    for (const auto& c : cases) {
        WriteText(path, std::string("[System]\nMaximum Status Refresh Retries Before Abort=") + c.text + "\n");
        EXPECT_EQ(ReadSystemSettings(path).MaxStatusRetries, c.held) << c.text;
    }
}

TEST_F(AppSettingsTest, SectionWithOnlyThePortGainsTheOtherKeys)
{
    // Only one key is present; the read must keep COM4 and add the six missing keys after it,
    // giving seven keys with Com Port still first.
    WriteText(path, "[System]\nCom Port=COM4\n");
    const TSystemSettings settings = ReadSystemSettings(path);
    EXPECT_EQ(settings.ComPortName, "COM4");
    EXPECT_EQ(settings.BaudRate, 9600);
    const auto keys = SectionKeys(path, "System");
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(SectionEntries(path, "System").front(), (std::pair<std::string, std::string>{"Com Port", "COM4"}));
}

TEST_F(AppSettingsTest, NonNumericRateReadsAsZero)
{
    WriteText(path, "[System]\nBaud Rate=fast\n");
    // fast is not a number, so the rate is 0 rather than the 9600 default: a present but
    // unparsable key is not treated as absent.
    EXPECT_EQ(ReadSystemSettings(path).BaudRate, 0);
}

TEST_F(AppSettingsTest, LongPortNameIsKeptWhole)
{
    // A name far longer than a COM name and full of slashes must come back unchanged, with no
    // length limit or path handling applied.
    const std::string longName = "/dev/serial/by-id/usb-bench-board-port0";
    WriteText(path, "[System]\nCom Port=" + longName + "\n");
    EXPECT_EQ(ReadSystemSettings(path).ComPortName, longName);
}

TEST_F(AppSettingsTest, ComSettingsAreWrittenInOrderWithFlagTexts)
{
    // The baud rate goes in as text and the indexes as integers; true is stored as -1 and false as
    // 0, unlike the 1 that a first read stores as the default.
    WriteComSettings(path, "COM3", "19200", 2, 4, true);
    EXPECT_EQ(SectionEntries(path, "System"), (TEntries{{"Com Port", "COM3"},
                                                        {"Baud Rate", "19200"},
                                                        {"Com Port Index", "2"},
                                                        {"Baud Rate Index", "4"},
                                                        {"Auto Connect", "-1"}}));
    const TSystemSettings settings = ReadSystemSettings(path);
    EXPECT_EQ(settings.ComPortName, "COM3");
    EXPECT_EQ(settings.BaudRate, 19200);
    EXPECT_TRUE(settings.AutoConnect);

    WriteComSettings(path, "COM1", "9600", 0, 3, false);
    EXPECT_EQ(SectionEntries(path, "System")[4], (std::pair<std::string, std::string>{"Auto Connect", "0"}));
    EXPECT_FALSE(ReadSystemSettings(path).AutoConnect);
    // The read between the two writes added the two retry keys, so five written plus two gives
    // seven; more would mean the second write appended its keys.
    EXPECT_EQ(SectionKeys(path, "System").size(), 7u) << "the written keys are replaced, not repeated";
}

TEST_F(AppSettingsTest, PortLossAndDownloadKeysAreOffByDefaultAndFillThemselves)
{
    const TSystemSettings defaults = ReadSystemSettings(path);
    EXPECT_EQ(defaults.ReconnectSeconds, 0);
    EXPECT_FALSE(defaults.VerifyDownload);
    // The first read also creates the Port Loss and Download sections, each holding its one key
    // set to 0, meaning off.
    EXPECT_EQ(SectionEntries(path, "Port Loss"), (TEntries{{"Reconnect Seconds", "0"}}));
    EXPECT_EQ(SectionEntries(path, "Download"), (TEntries{{"Verify Download", "0"}}));

    // Section and key names are lower case here, so lookup is expected to ignore case; -1 turns
    // verification on, as any non-zero value would.
    WriteText(path, "[port loss]\nreconnect seconds=60\n[Download]\nVerify Download=-1\n");
    const TSystemSettings set = ReadSystemSettings(path);
    EXPECT_EQ(set.ReconnectSeconds, 60);
    EXPECT_TRUE(set.VerifyDownload);

    // Writing over the lower-case names already in the file keeps their spelling and position
    // instead of adding a second key in the usual spelling.
    WriteReconnectSeconds(path, 0);
    EXPECT_EQ(ReadSystemSettings(path).ReconnectSeconds, 0);
    EXPECT_EQ(SectionEntries(path, "port loss"), (TEntries{{"reconnect seconds", "0"}}))
        << "the key is replaced where it stands, not repeated";
}
