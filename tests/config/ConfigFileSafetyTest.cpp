// How INI files survive their writers: concurrent copies of the program, grouped writes,
// the file's own protections and nature, and files that editors left in odd shapes.
#include "config/ConfigFile.h"
#include "config/FileRead.h"

#include "config/IniTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <set>
#include <tuple>

using namespace IniTest;

namespace {

// Every test records the files TConfigFile reports replacing through the replace observer, so
// tests can count whole-file replacements; TearDown clears the observer, so the lambda holding
// this is not called after the fixture is gone.
class ConfigFileSafetyTest : public ::testing::Test {
protected:
    TScratchDir dir;
    std::string path = dir.File("test.ini");
    std::vector<std::string> replaced;

    void SetUp() override
    {
        TConfigFile::SetReplaceObserver([this](const std::string& file) { replaced.push_back(file); });
    }
    void TearDown() override { TConfigFile::SetReplaceObserver({}); }

    // Lists the scratch directory by file name, so tests can check that no temporary or leftover
    // file remains beside the INI file.
    std::set<std::string> DirectoryNames() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            names.insert(entry.path().filename().string());
        return names;
    }
};

// --- Concurrent writers ----------------------------------------------------------------

TEST_F(ConfigFileSafetyTest, ConcurrentCopiesNeverLoseAKey)
{
    // The user's own key is written first; each child checks after every round that it survives
    // the other writers.
    WriteText(path, "[System]\nCom Port=/dev/ttyUSB0\n");
    constexpr int Writers = 4, Rounds = 30;
    std::vector<pid_t> children;
    for (int writer = 0; writer < Writers; ++writer) {
        // Each forked child runs its own TConfigFile on the same path, like a separate copy of the
        // program, and reports only through its exit status. _exit skips the exit handlers and
        // output buffers copied from the parent.
        const pid_t child = ::fork();
        if (child == 0) {
            for (int round = 0; round < Rounds; ++round) {
                TConfigFile ini;
                ini.Open(path);
                const std::string key = "Writer " + std::to_string(writer) + " Round " + std::to_string(round);
                // Even rounds write one key directly. Odd rounds group a read, which stores its
                // default, with another write in one update, so plain writes and committed updates
                // race each other.
                if (round % 2 == 0) {
                    ini.WriteString("Writers", key, std::to_string(round));
                } else {
                    ini.BeginUpdate();
                    ini.ReadInteger("Writers", key, round);
                    ini.WriteString("Last", "Writer " + std::to_string(writer), std::to_string(round));
                    ini.Commit();
                }
                // Every key this copy wrote, and the user's own, are still there.
                for (int earlier = 0; earlier <= round; ++earlier) {
                    const std::string mine = "Writer " + std::to_string(writer) + " Round " + std::to_string(earlier);
                    if (ini.ReadString("Writers", mine, "lost") == "lost" ||
                        ini.ReadString("System", "Com Port", "lost") != "/dev/ttyUSB0") {
                        std::fprintf(stderr, "writer %d lost a key in round %d\n", writer, round);
                        ::_exit(1);
                    }
                }
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Four writers times thirty rounds gives 120 distinct keys, and there is one Last key per
    // writer; a directory holding only test.ini shows that no temporary file stayed behind.
    EXPECT_EQ(SectionEntries(path, "Writers").size(), static_cast<std::size_t>(Writers * Rounds));
    EXPECT_EQ(SectionEntries(path, "Last").size(), static_cast<std::size_t>(Writers));
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{"test.ini"});
}

// --- Grouped writes ----------------------------------------------------------------------

TEST_F(ConfigFileSafetyTest, AnUpdateReplacesTheFileOnceAndReadsSeeItsWrites)
{
    WriteText(path, "[S]\nKept=1\n");
    TConfigFile ini;
    ini.Open(path);
    // Inside an update, reads of absent keys store their defaults, and writes are seen by later
    // reads.
    ini.BeginUpdate();
    for (int key = 0; key < 40; ++key)
        EXPECT_EQ(ini.ReadInteger("S", "Key " + std::to_string(key), key), key);
    ini.WriteString("S", "Key 3", "written");
    EXPECT_EQ(ini.ReadString("S", "Key 3", "default"), "written");
    EXPECT_EQ(ReadText(path), "[S]\nKept=1\n"); // nothing reaches the file before Commit
    ini.Commit();
    // Forty stored defaults plus Kept make 41 entries, yet the observer saw exactly one
    // replacement for the whole update.
    EXPECT_EQ(replaced, std::vector<std::string>{path});
    EXPECT_EQ(SectionEntries(path, "S").size(), 41u);
    EXPECT_EQ(ini.ReadString("S", "Key 3", "default"), "written");

    // The same values again change nothing, so nothing is replaced.
    ini.BeginUpdate();
    // Rewriting the same value and reading a key the first update already stored leave the content
    // unchanged, so Commit replaces nothing and the count stays 1.
    ini.WriteString("S", "Key 3", "written");
    ini.ReadInteger("S", "Key 7", 0);
    ini.Commit();
    EXPECT_EQ(replaced.size(), 1u);
}

TEST_F(ConfigFileSafetyTest, AnUpdateNeverCommittedOrRefusedLeavesTheFileAsItWas)
{
    WriteText(path, "[S]\nA=1\n");
    {
        // Destroying the object with an uncommitted update discards it: neither the write nor the
        // stored default reaches the file.
        TConfigFile ini;
        ini.Open(path);
        ini.BeginUpdate();
        ini.WriteString("S", "A", "2");
        ini.ReadInteger("S", "B", 3);
    } // the operation ended early
    EXPECT_EQ(ReadText(path), "[S]\nA=1\n");

    ::chmod(path.c_str(), 0444);
    // With the file read-only, Commit throws TConfigWriteError, the text stays as it was, and the
    // observer sees no replacement.
    TConfigFile ini;
    ini.Open(path);
    ini.BeginUpdate();
    ini.WriteString("S", "A", "2");
    ini.ReadInteger("S", "B", 3);
    EXPECT_THROW(ini.Commit(), TConfigWriteError);
    EXPECT_EQ(ReadText(path), "[S]\nA=1\n");
    EXPECT_TRUE(replaced.empty());
}

TEST_F(ConfigFileSafetyTest, AWriteDefersToAValueStoredMeanwhileOnlyForDefaults)
{
    TConfigFile ini;
    ini.Open(path);
    ini.BeginUpdate();
    // Com Port is absent, so this read stores COM1 as a default in the pending update.
    EXPECT_EQ(ini.ReadString("System", "Com Port", "COM1"), "COM1");
    ini.WriteString("System", "Baud Rate", "19200");
    WriteText(path, "[System]\nCom Port=/dev/ttyUSB1\nBaud Rate=9600\n"); // another copy's store
    // At Commit, the default stored for Com Port gives way to the value that appeared in the
    // meantime, while the explicit Baud Rate write still replaces 9600.
    ini.Commit();
    EXPECT_EQ(SectionEntries(path, "System"), (TEntries{{"Com Port", "/dev/ttyUSB1"}, {"Baud Rate", "19200"}}));
}

// --- The file's protections and nature -------------------------------------------------

TEST_F(ConfigFileSafetyTest, ReadOnlyFileRefusesEveryWriteForAnyUser)
{
    WriteText(path, "[S]\nA=1\n");
    ::chmod(path.c_str(), 0444);
    // Tries one plain write and one read that must store a default. It counts each one that
    // succeeds, or that throws a message other than Unable to write to and the path, so 0 means
    // both were refused with that message.
    const auto refused = [&] {
        TConfigFile ini;
        ini.Open(path);
        int failures = 0;
        for (const auto& write : std::vector<std::function<void()>>{[&] { ini.WriteString("S", "A", "2"); },
                                                                    [&] { ini.ReadInteger("S", "B", 1); }}) {
            try {
                write();
                ++failures;
            } catch (const TConfigWriteError& error) {
                // The comparison's bool adds 1 when the message is wrong.
                failures += std::string(error.what()) != "Unable to write to " + path;
            }
        }
        return failures;
    };
    EXPECT_EQ(refused(), 0); // as this user, the superuser too: the file says read-only
    EXPECT_EQ(InChildProcess(dir.Path(), refused), 0);
    EXPECT_EQ(ReadText(path), "[S]\nA=1\n");
}

TEST_F(ConfigFileSafetyTest, WriteGoesThroughSymbolicLinksAndKeepsModeAndOwner)
{
    fs::create_directory(dir.Path() / "real");
    const std::string real = dir.File("real/profile.ini");
    WriteText(real, "[S]\nA=1\n");
    ::chmod(real.c_str(), 0600);
    // Two relative links form a chain: test.ini points to middle.ini, which points into real.
    fs::create_symlink("real/profile.ini", dir.Path() / "middle.ini");
    fs::create_symlink("middle.ini", path);
    struct stat before {};
    ASSERT_EQ(::stat(real.c_str(), &before), 0);

    TConfigFile ini;
    ini.Open(path);
    // A write and a default-storing read both go through both links to the real file; afterwards
    // the links must still be links, and the real file must keep mode 0600 and its owner and
    // group.
    ini.WriteString("S", "A", "2");
    ini.ReadInteger("S", "B", 3);

    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "middle.ini"));
    EXPECT_EQ(SectionEntries(real, "S"), (TEntries{{"A", "2"}, {"B", "3"}}));
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// A long session writes the files thousands of times: no write may keep a descriptor.
TEST_F(ConfigFileSafetyTest, WritesLeaveNoFileOpen)
{
    // Counts this process's open descriptors by listing /proc/self/fd on Linux; the listing's own
    // descriptor is open in both counts, so it cancels out.
    const auto openFiles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
    TConfigFile ini;
    ini.Open(path);
    // This first write happens before the baseline is taken, so only descriptors that pile up with
    // each later write can fail the test.
    ini.WriteString("S", "K", "first");
    const auto before = openFiles();
    for (int write = 0; write < 20; ++write)
        ini.WriteString("S", "K", std::to_string(write));
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(ini.ReadString("S", "K", ""), "19");
}

TEST_F(ConfigFileSafetyTest, LoopingLinkIsRefused)
{
    // test.ini links to itself, so resolving it loops; the write must throw instead of replacing
    // the link.
    fs::create_symlink("test.ini", path);
    TConfigFile ini;
    ini.Open(path);
    EXPECT_THROW(ini.WriteString("S", "A", "1"), TConfigWriteError);
}

// A settings file linked to a device node (the null device here, made in the scratch folder)
// is never replaced by a plain file: the write is refused and the node stays.
TEST_F(ConfigFileSafetyTest, LinkToADeviceNodeIsNeverReplaced)
{
    const std::string node = dir.File("null-device");
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "this user or file system cannot make a device node";
    fs::create_symlink("null-device", path);
    TConfigFile ini;
    ini.Open(path);
    // The write must throw, the node must stay a character device, the link must stay a link, and
    // no temporary file may be left in the directory.
    EXPECT_THROW(ini.WriteString("S", "A", "1"), TConfigWriteError);
    struct stat info {};
    ASSERT_EQ(::stat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"null-device", "test.ini"}));
}

TEST_F(ConfigFileSafetyTest, NewFileGetsTheUsualModeAndLeftoversOfKilledWritesGo)
{
    // umask 022 fixes the expected mode of the new file at 0644 whatever the caller's mask; the
    // old mask is put back after the read.
    const mode_t mask = ::umask(022);
    WriteText(dir.File(".test.ini.tmp-Ab12Cd"), "[S]\nhalf"); // a write killed before its rename
    WriteText(dir.File(".test.ini.tmp-notes.txt"), "mine");   // not a leftover of this program
    TConfigFile ini;
    ini.Open(path);
    // Reading an absent key stores its default, which creates the file; the check below expects
    // this to remove the leftover in temporary-file form and keep the other file.
    EXPECT_EQ(ini.ReadInteger("S", "A", 1), 1);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(DirectoryNames(), (std::set<std::string>{"test.ini", ".test.ini.tmp-notes.txt"}));
}

} // namespace

namespace {

// --- Files in odd shapes ----------------------------------------------------------------

TEST_F(ConfigFileSafetyTest, HeaderWithoutItsBracketKeepsItsKeysAndTheFileStopsGrowing)
{
    // Files edited on Windows end their lines with CR LF: the bracket then goes before the CR.
    // A zero byte reads as a line break, so a header it ends is closed on its own line.
    for (const std::string eol : {std::string("\n"), std::string("\r\n"), std::string("\0\n", 2)}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        // The header [Restore has no closing bracket, yet Motor Speed must still be found under
        // Restore.
        WriteText(path, "[System]" + eol + "Com Port=/dev/ttyUSB0" + eol + "[Restore" + eol + "Motor Speed=1200" + eol);
        std::uintmax_t size = 0;
        // Five separate opens each write Motor Type; from the second one on, the size must not
        // change, so the unclosed header does not cause a new Restore section to be appended each
        // time.
        for (int write = 0; write < 5; ++write) {
            TConfigFile ini;
            ini.Open(path);
            EXPECT_EQ(ini.ReadString("Restore", "Motor Speed", "1500"), "1200");
            ini.WriteString("Restore", "Motor Type", "Brushless DC Motor");
            EXPECT_EQ(ini.ReadString("System", "Com Port", "COM1"), "/dev/ttyUSB0");
            if (write > 0) {
                EXPECT_EQ(fs::file_size(path), size) << ReadText(path);
            }
            size = fs::file_size(path);
        }
        // Restore ends with exactly its old key and the one key written.
        EXPECT_EQ(SectionEntries(path, "Restore"),
                  (TEntries{{"Motor Speed", "1200"}, {"Motor Type", "Brushless DC Motor"}}));
    }
}

TEST_F(ConfigFileSafetyTest, DuplicateKeysUseTheFirstAndKeepEveryLine)
{
    // A appears twice, and a comment line sits between the keys.
    WriteText(path, "[S]\nA=first\nB=1\nA=second\n; a note\nC=3\n");
    TConfigFile ini;
    ini.Open(path);
    EXPECT_EQ(ini.ReadString("S", "A", "none"), "first");
    // Lower-case a replaces the first A, so key names match regardless of case; the original
    // spelling A is kept, and the A=second line and the comment stay as they were.
    ini.WriteString("S", "a", "changed");
    ini.WriteString("S", "B", "2");
    EXPECT_EQ(ini.ReadString("S", "A", "none"), "changed");
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("A=changed\n"), std::string::npos) << text;
    EXPECT_NE(text.find("A=second\n"), std::string::npos) << text;
    EXPECT_NE(text.find("; a note\nC=3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("B=2\n"), std::string::npos) << text;
}

// Builds UTF-16 from ASCII text only: the matching byte-order mark comes first, then each byte
// becomes a unit with a zero high byte, high byte first when bigEndian is set.
std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

TEST_F(ConfigFileSafetyTest, UnicodeFilesAreReadAndWrittenBackInTheirOwnForm)
{
    const std::string text = "[System]\nCom Port=/dev/ttyUSB0\n";
    // Reading Baud Rate stores its default, so the file gains one line, and it must be written
    // back in the same encoding and with the same mark it had.
    for (const auto& [name, stored, written] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"UTF-16 little-endian", Utf16(text, false), Utf16(text + "Baud Rate=9600\n", false)},
             {"UTF-16 big-endian", Utf16(text, true), Utf16(text + "Baud Rate=9600\n", true)},
             {"UTF-8 with a mark", "\xEF\xBB\xBF" + text, "\xEF\xBB\xBF" + text + "Baud Rate=9600\n"}}) {
        WriteText(path, stored);
        TConfigFile ini;
        ini.Open(path);
        EXPECT_EQ(ini.ReadString("System", "Com Port", "COM1"), "/dev/ttyUSB0") << name;
        EXPECT_EQ(ini.ReadInteger("System", "Baud Rate", 9600), 9600) << name;
        EXPECT_EQ(ReadText(path), written) << name;
    }
}

// A line without "=" is not kept; when the line after it begins with a mark's bytes, the
// written file must not turn into a file of another form at the next read.
TEST_F(ConfigFileSafetyTest, PlainFileStaysPlainWhenItsFirstLineGoes)
{
    for (const std::string mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(mark));
        for (const std::string tail : {"", "x"}) { // an odd and an even length for UTF-16
            // The odd key comes before any header, so it belongs to the section with an empty
            // name, which the read below looks up.
            WriteText(path, "no key here\n" + mark + "Strange" + tail + "=1\n");
            TConfigFile ini;
            ini.Open(path);
            // This first read stores a default and rewrites the file without the line that has no
            // '='.
            EXPECT_EQ(ini.ReadString("Restore", "Motor Speed", "1500"), "1500");
            const std::string written = ReadText(path);
            EXPECT_EQ(ini.ReadString("", mark + "Strange" + tail, "lost"), "1");
            EXPECT_EQ(ini.ReadString("Restore", "Motor Speed", "1200"), "1500");
            EXPECT_EQ(ReadText(path), written) << "a second read changes nothing";
        }
    }
}

TEST_F(ConfigFileSafetyTest, BrokenUtf16IsRefusedAndNeverOverwritten)
{
    // substr(2) strips the byte-order mark from the tail, so it continues the same little-endian
    // text after the two raw bytes.
    const std::string broken = Utf16("[System]\n", false) + std::string("\x00\xD8", 2) + Utf16("x", false).substr(2);
    WriteText(path, broken);
    TConfigFile ini;
    ini.Open(path);
    // Reading throws TConfigReadError, and the file stays byte for byte, so no default is stored
    // over text that cannot be decoded.
    EXPECT_THROW(ini.ReadString("System", "Com Port", "COM1"), TConfigReadError);
    EXPECT_EQ(ReadText(path), broken);
}

// --- Files that are no INI file at all ------------------------------------------------------

// A file far beyond any real one, or a FIFO, is refused at the first read, before it is
// read whole or waited on, and stays as it was; a file just within the limit is read.
TEST_F(ConfigFileSafetyTest, OversizedFilesAndFifosAreRefusedBeforeTheyAreRead)
{
    // The expected message gives the limit in KiB, using integer division of
    // FileRead::MaximumBytes.
    const std::string limitText = std::to_string(FileRead::MaximumBytes / 1024) + " KiB";
    const std::string padding = "[System]\nCom Port=/dev/ttyS3\n;";
    // padding, the run of x and the final newline add up to exactly MaximumBytes, as the assertion
    // confirms; one byte more is the first refused case.
    const std::string atLimit = padding + std::string(FileRead::MaximumBytes - padding.size() - 1, 'x') + "\n";
    ASSERT_EQ(atLimit.size(), FileRead::MaximumBytes);
    WriteText(path, atLimit);
    {
        TConfigFile ini;
        ini.Open(path);
        // A file exactly at the limit is read normally.
        EXPECT_EQ(ini.ReadString("System", "Com Port", "COM1"), "/dev/ttyS3");
    }

    struct TCase {
        const char* name;
        std::function<void()> make;
        std::string cause;
    };
    const TCase cases[] = {
        {"one byte over the limit", [&] { WriteText(path, atLimit + "y"); },
         "the file is " + std::to_string(FileRead::MaximumBytes + 1) + " bytes, more than the " + limitText},
        {"60 MB", [&] { WriteText(path, std::string(60'000'000, 'x')); }, "the file is 60000000 bytes"},
        {"a FIFO nobody writes",
         [&] {
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         "it is a FIFO, not a settings, profile, setup or pattern file"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const auto before = fs::status(path).type();
        // The size is taken only for regular files, since std::filesystem::file_size reports an
        // error for a FIFO.
        const std::uintmax_t size = before == fs::file_type::regular ? fs::file_size(path) : 0;
        TConfigFile ini;
        ini.Open(path);
        try {
            ini.ReadString("System", "Com Port", "COM1");
            ADD_FAILURE() << "read succeeded";
        } catch (const TConfigReadError& error) {
            // rfind at position 0 tests that the message starts with the expected text, so a case
            // may give only the start of its cause, as the 60 MB case does.
            EXPECT_EQ(std::string(error.what()).rfind("Unable to read " + path + ": " + c.cause, 0), 0u)
                << error.what();
        }
        if (before == fs::file_type::regular) {
            // A write to a refused regular file throws the read error rather than a write error,
            // and the unchanged size shows the file was never replaced.
            EXPECT_THROW(ini.WriteString("System", "Com Port", "COM2"), TConfigReadError);
            EXPECT_EQ(fs::file_size(path), size) << "never replaced";
        }
        // The path keeps its file type, so the FIFO was not replaced by a regular file, and the
        // observer saw no replacement.
        EXPECT_EQ(fs::status(path).type(), before);
        EXPECT_TRUE(replaced.empty());
    }
}

} // namespace
