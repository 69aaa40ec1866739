#include "pattern/core/PatternFile.h"

#include "config/ConfigFile.h"
#include "config/FileReplace.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PatternSection = "Pattern";
constexpr const char* RepeatKey = "Repeat";

// A read of a missing key returns the caller's default. Ours is a lone blank, which no
// value read from a file can be: the INI reader trims values.
const std::string AbsentValue = " ";

// Reads one profile section; values that cannot be read are added to problems.
class TProfileReader {
public:
    TProfileReader(TConfigFile& ini, int index, std::vector<std::string>& problems)
        : m_ini(ini), m_section(ProfileName(index)), m_problems(problems)
    {
    }

    std::optional<TSpeedProfile> Read()
    {
        TSpeedProfile profile;
        Take(ProfileEntry::StartSpeed, ParseSpeed, profile.StartSpeed, "a speed of 0 to 9999 RPM");
        Take(ProfileEntry::EndSpeed, ParseSpeed, profile.EndSpeed, "a speed of 0 to 9999 RPM");
        const char* time = "a time of 0.0 to 999.9 seconds with one decimal";
        Take(ProfileEntry::AccelerationTime, ParseSeconds, profile.AccelerationTenths, time);
        Take(ProfileEntry::DecelerationTime, ParseSeconds, profile.DecelerationTenths, time);
        Take(ProfileEntry::RunTime, ParseSeconds, profile.RunTenths, time);
        Take(ProfileEntry::IdleTime, ParseSeconds, profile.IdleTenths, time);
        Take(ProfileEntry::Direction, ParseRotation, profile.Rotation, "\"Clockwise\" or \"Counter Clockwise\"");
        if (m_missing.size() == 7)
            return std::nullopt; // no section: the profile is unused
        for (const std::string& key : m_missing)
            m_problems.push_back("[" + m_section + "] \"" + key + "\" is missing");
        return profile;
    }

private:
    template <typename Value>
    void Take(const char* key, std::optional<Value> (*parse)(const std::string&), Value& value, const char* expected)
    {
        const std::string text = m_ini.ReadString(m_section, key, AbsentValue);
        if (text == AbsentValue) {
            m_missing.push_back(key);
            return;
        }
        if (const std::optional<Value> parsed = parse(text))
            value = *parsed;
        else
            m_problems.push_back("[" + m_section + "] \"" + key + "\" = \"" + text + "\" is not " + expected);
    }

    TConfigFile& m_ini;
    std::string m_section;
    std::vector<std::string>& m_problems;
    std::vector<std::string> m_missing;
};

[[noreturn]] void ThrowProblems(const std::string& path, const std::vector<std::string>& problems)
{
    std::string text = "The pattern file " + path + " is not a usable pattern:";
    for (const std::string& problem : problems)
        text += "\n" + problem;
    throw TPatternFileError(text);
}

// The file's text, as the settings files are written: two blank lines between sections and
// "key=value" lines.
std::string PatternText(const TSpeedPattern& pattern)
{
    std::string text;
    const auto section = [&text](const std::string& name) { text += (text.empty() ? "[" : "\n\n[") + name + "]\n"; };
    const auto entry = [&text](const std::string& key, const std::string& value) { text += key + "=" + value + "\n"; };
    section(PatternSection);
    entry(RepeatKey, pattern.RepeatLine);
    for (int index = 0; index < ProfileCount; ++index) {
        if (!pattern.Profiles[index])
            continue;
        const TSpeedProfile& profile = *pattern.Profiles[index];
        section(ProfileName(index));
        entry(ProfileEntry::StartSpeed, std::to_string(profile.StartSpeed));
        entry(ProfileEntry::EndSpeed, std::to_string(profile.EndSpeed));
        entry(ProfileEntry::AccelerationTime, SecondsText(profile.AccelerationTenths));
        entry(ProfileEntry::DecelerationTime, SecondsText(profile.DecelerationTenths));
        entry(ProfileEntry::RunTime, SecondsText(profile.RunTenths));
        entry(ProfileEntry::IdleTime, SecondsText(profile.IdleTenths));
        entry(ProfileEntry::Direction, RotationText(profile.Rotation));
    }
    return text;
}

} // namespace

TSpeedPattern LoadPatternFile(const std::string& path)
{
    // A missing file would read as empty, and a directory too: neither is a pattern.
    std::error_code unknown; // a file whose kind cannot be told is not read
    if (!fs::is_regular_file(path, unknown))
        throw TPatternFileError("Unable to read " + path);

    TSpeedPattern pattern;
    std::vector<std::string> problems;
    try {
        TConfigFile ini;
        ini.Open(path);
        // The defaults that reads of absent keys write back are held and never committed,
        // so the pattern file is left as it was.
        ini.BeginUpdate();
        pattern.RepeatLine = ini.ReadString(PatternSection, RepeatKey, AbsentValue);
        if (pattern.RepeatLine == AbsentValue)
            problems.push_back(std::string("[") + PatternSection + "] \"" + RepeatKey + "\" is missing");
        for (int index = 0; index < ProfileCount; ++index)
            pattern.Profiles[index] = TProfileReader(ini, index, problems).Read();
    } catch (const TConfigReadError& failure) {
        // Its text already names the file: "Unable to read <path>", with the cause if known.
        throw TPatternFileError(failure.what());
    }
    if (problems.empty())
        problems = CheckRepeatLine(pattern);
    if (!problems.empty())
        ThrowProblems(path, problems);
    return pattern;
}

void SavePatternFile(const std::string& path, const TSpeedPattern& pattern)
{
    // Replaced whole, so no section of an older file survives and no reader sees half a pattern.
    // The replacement follows the path's links and refuses files that must not be written.
    FileReplace::TFileReplacement replacement(path);
    if (!replacement.Opened() || !replacement.Replace(PatternText(pattern)))
        throw TPatternFileError("Unable to write to " + path);
}
