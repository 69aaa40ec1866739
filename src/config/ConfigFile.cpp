#include "config/ConfigFile.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

// Use before Open is a programming error; no input can reach it.
#define CONFIG_ASSERT(expr)                                                                   \
    do {                                                                                      \
        if (!(expr)) {                                                                        \
            std::fprintf(stderr, "Assertion failed: %s, file ConfigFile, line %d\n", #expr, \
                         __LINE__);                                                           \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

class CSimpleIniAdapter : public CSimpleIniA {
public:
    CSimpleIniAdapter() : CSimpleIniA(false, false, false) { SetSpaces(false); }
};

namespace {

namespace fs = std::filesystem;

// A missing file reads as empty: defaults are then written back. A file that exists but
// cannot be read is an error, never an empty file to overwrite.
void LoadFresh(CSimpleIniAdapter& ini, const std::string& path)
{
    ini.Reset();
    std::error_code ignored; // a file whose existence cannot be told is opened and judged below
    const bool exists = fs::exists(path, ignored);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (exists)
            throw TConfigReadError("Unable to read " + path);
        return;
    }
    std::string data;
    try {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        throw TConfigReadError("Unable to read " + path);
    }
    if (in.bad())
        throw TConfigReadError("Unable to read " + path);
    // The parser stops at a zero byte; as a line break, the sections after it survive.
    std::replace(data.begin(), data.end(), '\0', '\n');
    if (ini.LoadData(data) < 0)
        throw TConfigReadError("Unable to read " + path);
}

bool KeyExists(const CSimpleIniAdapter& ini, const std::string& section, const std::string& key)
{
    return ini.GetSectionSize(section.c_str()) > 0 && ini.GetValue(section.c_str(), key.c_str()) != nullptr;
}

bool WriteAll(const fs::path& path, const std::string& data)
{
#if defined(__unix__) || defined(__APPLE__)
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
#else
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
#endif
}

// Replaces the file in one step so a crash or a full disk never leaves half a file.
void SaveAtomically(const CSimpleIniAdapter& ini, const std::string& path)
{
    std::string data;
    if (ini.Save(data) < 0)
        throw TConfigWriteError("Unable to write to " + path);
    fs::path target(path);
    fs::path temp = target;
    temp += ".tmp";
    if (!WriteAll(temp, data)) {
        std::error_code ignored; // the temporary file may not even exist
        fs::remove(temp, ignored);
        throw TConfigWriteError("Unable to write to " + path);
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw TConfigWriteError("Unable to write to " + path);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

namespace ConfigText {

int ParseInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    const long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit)
            value = limit; // saturate: a huge number reads as the nearest 32-bit value
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

double ParseFloat(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    size_t start = begin;
    if (start < end && text[start] == '+')
        ++start;
    double value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    bool digitFirst = start < end && (std::isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.' ||
                                      (text[start] == '-' && start + 1 < end));
    if (start == end || !digitFirst || ec != std::errc() || ptr != last || !std::isfinite(value))
        throw TConversionError("'" + text + "' is not a valid floating point value");
    return value;
}

std::string FormatInteger(int value) { return std::to_string(value); }

std::string FormatFloat(double value)
{
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return "0.000000";
    return std::string(buffer, ptr);
}

} // namespace ConfigText

TConfigFile::TConfigFile() = default;
TConfigFile::~TConfigFile() = default;

void TConfigFile::Open(const std::string& path)
{
    m_pINI = std::make_unique<CSimpleIniAdapter>();
    m_path = path;
}

std::string TConfigFile::ReadString(const std::string& section, const std::string& key, const std::string& def)
{
    CONFIG_ASSERT(m_pINI);
    LoadFresh(*m_pINI, m_path);
    if (KeyExists(*m_pINI, section, key))
        return m_pINI->GetValue(section.c_str(), key.c_str());
    m_pINI->SetValue(section.c_str(), key.c_str(), def.c_str());
    SaveAtomically(*m_pINI, m_path);
    return def;
}

int TConfigFile::ReadInteger(const std::string& section, const std::string& key, int def)
{
    CONFIG_ASSERT(m_pINI);
    LoadFresh(*m_pINI, m_path);
    if (KeyExists(*m_pINI, section, key))
        return ConfigText::ParseInteger(m_pINI->GetValue(section.c_str(), key.c_str()));
    m_pINI->SetValue(section.c_str(), key.c_str(), ConfigText::FormatInteger(def).c_str());
    SaveAtomically(*m_pINI, m_path);
    return def;
}

double TConfigFile::ReadFloat(const std::string& section, const std::string& key, float def)
{
    CONFIG_ASSERT(m_pINI);
    LoadFresh(*m_pINI, m_path);
    if (KeyExists(*m_pINI, section, key))
        return ConfigText::ParseFloat(m_pINI->GetValue(section.c_str(), key.c_str()));
    m_pINI->SetValue(section.c_str(), key.c_str(), ConfigText::FormatFloat(static_cast<double>(def)).c_str());
    SaveAtomically(*m_pINI, m_path);
    return def;
}

void TConfigFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    CONFIG_ASSERT(m_pINI);
    LoadFresh(*m_pINI, m_path);
    m_pINI->SetValue(section.c_str(), key.c_str(), value.c_str());
    SaveAtomically(*m_pINI, m_path);
}
