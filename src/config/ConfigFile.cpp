#include "config/ConfigFile.h"

#include "base/Invariant.h"
#include "config/FileRead.h"
#include "config/FileReplace.h"
#include "config/FileText.h"

#define SI_CONVERT_ICU
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>

#include <strings.h>
#include <utility>

// Keys that a file holds twice are all kept (a user's line is never dropped); reads and
// writes use the first, as the INI functions of the format's origin do.
class CSimpleIniAdapter : public CSimpleIniA {
public:
    CSimpleIniAdapter() : CSimpleIniA(false, true, false) { SetSpaces(false); }
    // The stored form of the file last loaded, kept for the write-back.
    FileText::TForm Form = FileText::TForm::Bytes;
};

namespace {

// A header that lost its "]" still names its section: the keys under it stay its own, and
// the header is whole again once the file is written.
std::string CloseSectionHeaders(const std::string& text)
{
    std::string closed;
    closed.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t contentEnd = end;
        if (contentEnd > start && text[contentEnd - 1] == '\r')
            --contentEnd;
        const std::size_t first = text.find_first_not_of(" \t", start);
        const bool header = first < contentEnd && text[first] == '[';
        closed.append(text, start, contentEnd - start);
        if (header && text.find(']', first) >= contentEnd)
            closed += ']';
        closed.append(text, contentEnd, end - contentEnd + (end < text.size() ? 1 : 0));
        start = end + 1;
    }
    return closed;
}

// A missing file reads as empty: defaults are then written back. A file that exists but
// cannot be read, or that is no INI file at all (too large, a FIFO), is an error, never an
// empty file to overwrite.
void LoadFresh(CSimpleIniAdapter& ini, const std::string& path)
{
    ini.Reset();
    ini.Form = FileText::TForm::Bytes;
    std::optional<std::string> data = FileRead::ReadWhole(path);
    if (!data)
        return;
    // Broken UTF-16 cannot be written back as it was: refused, never replaced by defaults.
    std::optional<FileText::TDecoded> decoded = FileText::Decode(*data);
    if (!decoded)
        throw TConfigReadError("Unable to read " + path + ": broken UTF-16 text");
    ini.Form = decoded->Form;
    std::string text = std::move(decoded->Text);
    // The parser stops at a zero byte; as a line break, the sections after it survive. Before
    // headers are closed: a header that a zero byte ends must get its "]" on its own line.
    std::replace(text.begin(), text.end(), '\0', '\n');
    text = CloseSectionHeaders(text);
    if (ini.LoadData(text) < 0)
        throw TConfigReadError("Unable to read " + path);
}

std::string StoredText(const CSimpleIniAdapter& ini, const std::string& path)
{
    std::string data;
    if (ini.Save(data) < 0)
        throw TConfigWriteError("Unable to write to " + path);
    return FileText::Encode(data, ini.Form);
}

bool KeyExists(const CSimpleIniAdapter& ini, const std::string& section, const std::string& key)
{
    return ini.GetSectionSize(section.c_str()) > 0 && ini.GetValue(section.c_str(), key.c_str()) != nullptr;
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

namespace {
TConfigFile::TReplaceObserver& ReplaceObserver()
{
    static TConfigFile::TReplaceObserver observer;
    return observer;
}
} // namespace

TConfigFile::TConfigFile() = default;
TConfigFile::~TConfigFile() = default;

void TConfigFile::SetReplaceObserver(TReplaceObserver observer) { ReplaceObserver() = std::move(observer); }

void TConfigFile::Open(const std::string& path)
{
    m_pINI = std::make_unique<CSimpleIniAdapter>();
    m_path = path;
    m_pending.clear();
    m_updating = false;
    m_loaded = false;
}

namespace {
// Writes the first of the keys that the file holds under this name, in its place and its
// spelling, or adds the key. Further keys of the same name stay (after it, in their order).
void SetFirst(CSimpleIniAdapter& ini, const std::string& section, const std::string& key, const std::string& value)
{
    // The names come once each, in the spelling of the first key that bears them.
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.c_str(), keys);
    const auto named = std::find_if(keys.begin(), keys.end(), [&](const CSimpleIniA::Entry& entry) {
        return strcasecmp(entry.pItem, key.c_str()) == 0;
    });
    if (named == keys.end()) {
        ini.SetValue(section.c_str(), key.c_str(), value.c_str());
        return;
    }
    const std::string spelling = named->pItem;
    CSimpleIniA::TNamesDepend values;
    ini.GetAllValues(section.c_str(), spelling.c_str(), values);
    values.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> others;
    for (auto entry = std::next(values.begin()); entry != values.end(); ++entry)
        others.emplace_back(entry->pItem);
    // A forced write replaces every copy with one at the first copy's place.
    ini.SetValue(section.c_str(), spelling.c_str(), value.c_str(), nullptr, true);
    for (const std::string& other : others)
        ini.SetValue(section.c_str(), spelling.c_str(), other.c_str());
}
} // namespace

void TConfigFile::Apply(const TPendingWrite& write)
{
    if (!write.OnlyIfMissing || !KeyExists(*m_pINI, write.Section, write.Key))
        SetFirst(*m_pINI, write.Section, write.Key, write.Value);
}

// The file is parsed at the first read of the operation, not at every read: a whole parse
// per key made large files block the tick for seconds. Writes held since are on top.
void TConfigFile::Load()
{
    RB_INVARIANT(m_pINI);
    if (m_loaded)
        return;
    LoadFresh(*m_pINI, m_path);
    for (const TPendingWrite& write : m_pending)
        Apply(write);
    m_loaded = true;
}

void TConfigFile::Hold(TPendingWrite write)
{
    // Reads of this operation see the write at once; Commit applies it to the file as it is then.
    if (m_loaded)
        Apply(write);
    m_pending.push_back(std::move(write));
    if (!m_updating)
        Commit();
}

void TConfigFile::BeginUpdate()
{
    RB_INVARIANT(m_pINI);
    m_updating = true;
}

void TConfigFile::Commit()
{
    RB_INVARIANT(m_pINI);
    m_updating = false;
    // Whatever happens below, the held writes belong to this attempt only.
    const std::vector<TPendingWrite> pending = std::exchange(m_pending, {});
    if (pending.empty())
        return;

    // Until the file is read again below, what this object holds may differ from the file.
    m_loaded = false;
    FileReplace::TFileReplacement replacement(m_path);
    if (!replacement.Opened())
        throw TConfigWriteError("Unable to write to " + m_path);
    // Read again under the lock: what another writer stored meanwhile is kept.
    LoadFresh(*m_pINI, m_path);
    const std::string before = StoredText(*m_pINI, m_path);
    for (const TPendingWrite& write : pending)
        Apply(write);
    const std::string after = StoredText(*m_pINI, m_path);
    if (after == before) {
        m_loaded = true;
        return;
    }
    if (!replacement.Replace(after))
        throw TConfigWriteError("Unable to write to " + m_path);
    m_loaded = true;
    if (ReplaceObserver())
        ReplaceObserver()(m_path);
}

std::string TConfigFile::ReadString(const std::string& section, const std::string& key, const std::string& def)
{
    Load();
    if (KeyExists(*m_pINI, section, key))
        return m_pINI->GetValue(section.c_str(), key.c_str());
    Hold({section, key, def, true});
    return def;
}

int TConfigFile::ReadInteger(const std::string& section, const std::string& key, int def)
{
    Load();
    if (KeyExists(*m_pINI, section, key))
        return ConfigText::ParseInteger(m_pINI->GetValue(section.c_str(), key.c_str()));
    Hold({section, key, ConfigText::FormatInteger(def), true});
    return def;
}

double TConfigFile::ReadFloat(const std::string& section, const std::string& key, float def)
{
    Load();
    if (KeyExists(*m_pINI, section, key))
        return ConfigText::ParseFloat(m_pINI->GetValue(section.c_str(), key.c_str()));
    Hold({section, key, ConfigText::FormatFloat(static_cast<double>(def)), true});
    return def;
}

void TConfigFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    RB_INVARIANT(m_pINI);
    Hold({section, key, value, false});
}
