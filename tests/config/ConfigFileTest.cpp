/*
 * Tests TConfigFile against files in a fresh scratch directory, checking results through
 * IniTestSupport's plain reading of the text rather than through the library itself. Each test
 * seeds the file with WriteText, opens a TConfigFile on the path, then reads or writes. A read of
 * a missing key stores its default in text form, while a read of a present key leaves the file
 * byte for byte unchanged. Section and key names match without regard to letter case, integers
 * follow a decimal-prefix rule clamped to 32 bits, and floats must parse in full. A refused read
 * or write throws an error whose message names the path.
 */
#include "config/ConfigFile.h"

#include "config/IniTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

using namespace IniTest;

namespace {

class ConfigFileTest : public ::testing::Test {
protected:
    // Declared before path because members are built in declaration order, and path is taken from
    // this directory.
    TScratchDir dir;
    std::string path = dir.File("test.ini");
};

} // namespace

TEST_F(ConfigFileTest, MissingFileGainsEveryDefaultInItsTextForm)
{
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("Main", "Name", "COM1"), "COM1");
    EXPECT_EQ(ini.ReadInteger("Main", "Count", 3), 3);
    EXPECT_EQ(ini.ReadInteger("Main", "Negative", -7), -7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Gain", 1.5f), 1.5);
    // 0.2f widened to double is not exactly 0.2, so the expectation widens the same float instead
    // of comparing with 0.2.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Small", 0.2f), static_cast<double>(0.2f));

    // Defaults are appended in read order, and floats are written with six decimals, so 1.5
    // becomes "1.500000".
    EXPECT_EQ(
        SectionEntries(path, "Main"),
        (TEntries{{"Name", "COM1"}, {"Count", "3"}, {"Negative", "-7"}, {"Gain", "1.500000"}, {"Small", "0.200000"}}));
}

TEST_F(ConfigFileTest, ExistingSectionGainsOnlyTheMissingKey)
{
    WriteText(path, "[Main]\nA=1\nB=two\n");
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadInteger("Main", "C", 9), 9);
    EXPECT_EQ(SectionEntries(path, "Main"), (TEntries{{"A", "1"}, {"B", "two"}, {"C", "9"}}));
}

TEST_F(ConfigFileTest, SectionHeaderWithoutKeysCountsAsMissing)
{
    WriteText(path, "[Empty]\n[Other]\nX=1\n");
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("Empty", "Key", "default"), "default");
    EXPECT_EQ(SectionEntries(path, "Empty"), (TEntries{{"Key", "default"}}));
    EXPECT_EQ(SectionEntries(path, "Other"), (TEntries{{"X", "1"}}));
    const std::string text = ReadText(path);
    // find equal to rfind means the header occurs once: the key went under the existing [Empty]
    // rather than under a new copy of it.
    EXPECT_EQ(text.find("[Empty]"), text.rfind("[Empty]")) << "one header only:\n" << text;
}

TEST_F(ConfigFileTest, NamesMatchWithoutLetterCaseAndKeepTheFileSpelling)
{
    WriteText(path, "[SYSTEM]\nCOM PORT=COM4\n");
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("System", "Com Port", "COM1"), "COM4");
    ini.WriteString("system", "com port", "COM5");
    EXPECT_EQ(ini.ReadInteger("System", "Baud Rate", 9600), 9600);

    // The write through "com port" kept the file's "COM PORT" spelling, while the new key takes
    // the caller's spelling under the existing [SYSTEM] header.
    EXPECT_EQ(SectionEntries(path, "SYSTEM"), (TEntries{{"COM PORT", "COM5"}, {"Baud Rate", "9600"}}));
    EXPECT_EQ(ReadText(path).find("[System]"), std::string::npos);
}

TEST_F(ConfigFileTest, IntegersReadByTheDecimalPrefixRule)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"12abc", 12},
        {"3.7", 3},
        {"0x10", 0},
        {"", 0},
        {" 42", 42},
        {"-1", -1},
        {"+8", 8},
        {"abc", 0},
        {"\t7 ", 7},
        {"- 5", 0},
        {"99999999999", 2147483647},
        // Far beyond 64 bits too: the nearest 32-bit value, never a wrapped one.
        {"99999999999999999999999", 2147483647},
        {"-99999999999999999999999", std::numeric_limits<int>::min()},
    };
    // Each case rewrites the file and opens a fresh TConfigFile. The default 55 never comes back,
    // because the key is always present.
    for (const auto& c : cases) {
        const std::string content = std::string("[S]\nK=") + c.text + "\n";
        WriteText(path, content);
        TConfigFile ini;
        ini.Open(path);
        EXPECT_EQ(ini.ReadInteger("S", "K", 55), c.value) << "text '" << c.text << "'";
        EXPECT_EQ(ReadText(path), content) << "a present key is never rewritten";
    }
}

TEST_F(ConfigFileTest, FloatsNeedTheWholeTextToBeANumberWithADot)
{
    const struct {
        const char* text;
        double value;
    } numbers[] = {{"2.5", 2.5}, {" 0.25 ", 0.25}, {"-3", -3.0}, {"1e2", 100.0}, {".5", 0.5}, {"+1.5", 1.5}};
    for (const auto& c : numbers) {
        WriteText(path, std::string("[S]\nK=") + c.text + "\n");
        TConfigFile ini;
        ini.Open(path);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "K", 9.0f), c.value) << "text '" << c.text << "'";
    }
    // Each of these throws instead of falling back to the default. An empty float is an error,
    // while an empty integer reads as 0.
    for (const char* text : {"abc", "1,5", "1.5x", "", "nan", "inf"}) {
        WriteText(path, std::string("[S]\nK=") + text + "\n");
        TConfigFile ini;
        ini.Open(path);
        EXPECT_THROW(ini.ReadFloat("S", "K", 9.0f), TConversionError) << "text '" << text << "'";
    }
}

TEST_F(ConfigFileTest, EmptyValueExistsAndIsNotRewritten)
{
    const std::string content = "[S]\nText=\nNumber=\n";
    WriteText(path, content);
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("S", "Text", "default"), "");
    // The key exists, so its empty text reads as 0, not as the default 5.
    EXPECT_EQ(ini.ReadInteger("S", "Number", 5), 0);
    EXPECT_EQ(ReadText(path), content);
}

TEST_F(ConfigFileTest, WriteKeepsOtherSectionsAndComments)
{
    WriteText(path, "; settings of the bench\n[A]\n; the port\nPort=COM2\n[B]\nX=1\n");
    TConfigFile ini;
    ini.Open(path);
    ini.WriteString("A", "Port", "COM3");
    ini.WriteString("C", "New", "yes");

    const std::string text = ReadText(path);
    EXPECT_NE(text.find("; settings of the bench"), std::string::npos) << text;
    EXPECT_NE(text.find("; the port"), std::string::npos) << text;
    EXPECT_EQ(SectionEntries(path, "A"), (TEntries{{"Port", "COM3"}}));
    EXPECT_EQ(SectionEntries(path, "B"), (TEntries{{"X", "1"}}));
    EXPECT_EQ(SectionEntries(path, "C"), (TEntries{{"New", "yes"}}));
}

TEST_F(ConfigFileTest, EachOperationReadsTheFileAfreshAndOnce)
{
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("S", "K", "first"), "first");
    // This edit lands between two operations of ini, after its first read stored "first".
    WriteText(path, "[S]\nK=edited\nL=added\n");
    // One operation parses the file once: its later reads see what it read and wrote.
    EXPECT_EQ(ini.ReadString("S", "K", "other"), "first");
    // The next operation, and a new Open, read the file as it is now.
    TConfigFile next;
    next.Open(path);
    EXPECT_EQ(next.ReadString("S", "K", "first"), "edited");
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("S", "L", "none"), "added");
    // A write reads the file again under its lock and keeps what another writer stored.
    WriteText(path, "[S]\nK=edited\nL=added\nM=third\n");
    // The external write of M happens after ini's last read, so only the fresh read taken under
    // the write's lock can keep M.
    ini.WriteString("S", "N", "4");
    EXPECT_EQ(ini.ReadString("S", "M", "none"), "third");
    EXPECT_EQ(ReadText(path), "[S]\nK=edited\nL=added\nM=third\nN=4\n");
}

TEST_F(ConfigFileTest, WritesLeaveNoTemporaryFileBehind)
{
    TConfigFile ini;
    ini.Open(path);
    ini.WriteString("S", "A", "1");
    ini.ReadInteger("S", "B", 2);
    std::vector<std::string> names;
    // Only test.ini may remain, so any temporary file used during a write or a default store must
    // be gone by now.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"test.ini"});
}

TEST_F(ConfigFileTest, RefusedWriteInReadOnlyDirectoryNamesThePath)
{
    WriteText(path, "[S]\nA=1\n");
    // The child returns 0 on the expected error, 1 if the write went through and 2 if the message
    // differs.
    const int result = InChildProcess(dir.Path(), [&] {
        // Permissions change only inside the child. The scratch directory's destructor adds
        // owner_all back before removing it.
        fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        TConfigFile ini;
        ini.Open(path);
        try {
            ini.WriteString("S", "A", "2");
            return 1;
        } catch (const TConfigWriteError& error) {
            return std::string(error.what()) == "Unable to write to " + path ? 0 : 2;
        }
    });
    EXPECT_EQ(result, 0);
    // The refused write must leave the old text in place.
    EXPECT_EQ(ReadText(path), "[S]\nA=1\n");
}

TEST_F(ConfigFileTest, RefusedWriteOfADefaultNamesThePath)
{
    // A regular file where the directory should be refuses the write for every user.
    WriteText(dir.File("plain"), "");
    const std::string blocked = dir.File("plain") + "/test.ini";
    TConfigFile ini;
    ini.Open(blocked);
    try {
        // The missing key makes this read store its default, and that write is what fails.
        ini.ReadInteger("S", "A", 1);
        FAIL() << "write succeeded";
    } catch (const TConfigWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + blocked);
    }
}

namespace {

TEST_F(ConfigFileTest, ZeroBytesDoNotHideTheSectionsAfterThem)
{
    // The explicit length is needed because the literal holds a zero byte, at which a plain C
    // string would end.
    WriteText(path, std::string("[S]\nA=1\n\0\x01junk\n[T]\nB=2\n", 24));
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("T", "B", "lost"), "2");
    // A write after the zero bytes must keep section T, which the next read checks.
    ini.WriteString("S", "A", "3");
    EXPECT_EQ(ini.ReadString("T", "B", "lost"), "2");
    EXPECT_EQ(ini.ReadInteger("S", "A", 0), 3);
}

TEST_F(ConfigFileTest, FileThatCannotBeReadIsAnErrorNotAnEmptyFile)
{
    // The path exists as a directory, so the read must throw TConfigReadError instead of treating
    // it as an empty file and storing defaults.
    fs::create_directory(path); // exists, and no read of it gives INI text
    TConfigFile ini;
    ini.Open(path);
    try {
        ini.ReadInteger("S", "A", 1);
        FAIL() << "read succeeded";
    } catch (const TConfigReadError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to read " + path + ": it is a folder, not a settings, profile, setup or pattern file");
    }
}

} // namespace
