// TConfigFile: INI file access where a read never leaves a key absent.
//
// A read of a missing section or key writes the caller's default into the file and
// returns it, so files fill themselves with every key the program asks for. One object
// serves one operation: the file is read afresh at its first read and parsed once for all
// the operation's reads (a file that is not a regular file, or larger than
// FileRead::MaximumBytes, is refused before it is read); every write replaces the file
// atomically (a temporary file of its own beside it, then rename) under the file's lock,
// reading it again there, keeping all other sections, keys and comments, the file's mode
// and owner, and the file behind a symbolic link.
//
// An operation that writes many keys groups them: between BeginUpdate and Commit, writes
// and written-back defaults are held (reads see them) and Commit puts them all into the
// file in one replacement. A failed Commit leaves the file as it was, and so does an
// update that is never committed (the operation failed before its end).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CSimpleIniAdapter;

// A write the file system refused: "Unable to write to <path>".
class TConfigWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that exists but could not be read, or is refused (not a regular file, too large):
// "Unable to read <path>", with the cause when known. Reading it as empty
// would let the next write-back replace the whole file with one key.
class TConfigReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a real number, read by ReadFloat.
class TConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TConfigFile {
public:
    TConfigFile();
    ~TConfigFile();
    TConfigFile(const TConfigFile&) = delete;
    TConfigFile& operator=(const TConfigFile&) = delete;

    // Binds the object to the file at path; the file need not exist.
    void Open(const std::string& path);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
    int ReadInteger(const std::string& section, const std::string& key, int def);
    double ReadFloat(const std::string& section, const std::string& key, float def);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Holds the writes that follow until Commit.
    void BeginUpdate();
    // Writes what is held in one replacement (none when nothing changes) and ends the
    // update. Raises TConfigWriteError; the file is then as it was.
    void Commit();

    const std::string& Path() const { return m_path; }

    // Called with the path of every file replaced, in any TConfigFile; for tests that count.
    using TReplaceObserver = std::function<void(const std::string& path)>;
    static void SetReplaceObserver(TReplaceObserver observer);

private:
    struct TPendingWrite {
        std::string Section, Key, Value;
        bool OnlyIfMissing; // a written-back default yields to a value written meanwhile
    };

    void Load();
    void Apply(const TPendingWrite& write);
    void Hold(TPendingWrite write);

    std::unique_ptr<CSimpleIniAdapter> m_pINI;
    std::string m_path;
    std::vector<TPendingWrite> m_pending;
    bool m_updating = false;
    bool m_loaded = false; // m_pINI holds the file as this operation read it, with its writes
};

// Text conversions of the INI files, shared with the callers that format values themselves.
namespace ConfigText {
// Decimal-prefix rule: blanks, optional sign, digits up to the first other character; else 0.
int ParseInteger(const std::string& text);
// Strict conversion with "." whatever the locale; throws TConversionError.
double ParseFloat(const std::string& text);
std::string FormatInteger(int value);
// "%f": six decimals, "." whatever the locale.
std::string FormatFloat(double value);
}
