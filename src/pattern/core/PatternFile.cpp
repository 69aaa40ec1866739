#include "pattern/core/PatternFile.h"

#include "config/ConfigFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* PatternSection = "Pattern";
constexpr const char* RepeatKey = "Repeat";

// A read of a missing key fills the settings file with the default. Our default is a lone
// blank, which no value read from a file can be: the INI reader trims values.
const std::string AbsentValue = " ";

// A newly made, empty file of our own, removed again unless it is kept.
class TScratchFile {
public:
    TScratchFile(const fs::path& directory, const std::string& stem)
    {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const fs::path candidate = directory / (stem + "." + std::to_string(entropy()) + ".part");
            // "x": made here or not at all, so no other file is ever taken over.
            if (std::FILE* file = std::fopen(candidate.string().c_str(), "wx")) {
                std::fclose(file);
                m_path = candidate;
            }
        }
    }
    ~TScratchFile()
    {
        if (m_path.empty())
            return;
        std::error_code ignored; // a scratch file left behind is untidy, not wrong
        fs::remove(m_path, ignored);
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    bool Made() const { return !m_path.empty(); }
    const fs::path& Path() const { return m_path; }
    // Moves the file to target in one step; false when the file system refused.
    bool MoveTo(const fs::path& target)
    {
        std::error_code failed;
        fs::rename(m_path, target, failed);
        if (failed)
            return false;
        m_path.clear();
        return true;
    }

private:
    fs::path m_path;
};

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::error_code unknown; // a file whose kind cannot be told is not read
    if (!fs::is_regular_file(path, unknown))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return data;
}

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

} // namespace

TSpeedPattern LoadPatternFile(const std::string& path)
{
    // Reading through the settings-file rules would write defaults into the pattern file;
    // a private copy takes them instead.
    const std::optional<std::string> data = ReadWholeFile(path);
    if (!data)
        throw TPatternFileError("Unable to read " + path);
    TScratchFile copy(fs::temp_directory_path(), "rotobench-pattern");
    if (!copy.Made())
        throw TPatternFileError("Unable to read " + path + ": no room for a working copy");
    {
        std::ofstream out(copy.Path(), std::ios::binary | std::ios::trunc);
        out << *data;
        if (!out.flush())
            throw TPatternFileError("Unable to read " + path + ": no room for a working copy");
    }

    TSpeedPattern pattern;
    std::vector<std::string> problems;
    try {
        TConfigFile ini;
        ini.Open(copy.Path().string());
        pattern.RepeatLine = ini.ReadString(PatternSection, RepeatKey, AbsentValue);
        if (pattern.RepeatLine == AbsentValue)
            problems.push_back(std::string("[") + PatternSection + "] \"" + RepeatKey + "\" is missing");
        for (int index = 0; index < ProfileCount; ++index)
            pattern.Profiles[index] = TProfileReader(ini, index, problems).Read();
    } catch (const std::runtime_error& failure) {
        // The copy could not be read as INI text, or not written with the absent keys.
        throw TPatternFileError("Unable to read " + path + ": " + failure.what());
    }
    if (problems.empty())
        problems = CheckRepeatLine(pattern);
    if (!problems.empty())
        ThrowProblems(path, problems);
    return pattern;
}

void SavePatternFile(const std::string& path, const TSpeedPattern& pattern)
{
    const fs::path target(path);
    const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Written beside the target and moved over it, so no reader ever sees half a pattern
    // and no section of an older file survives.
    TScratchFile scratch(directory, target.filename().string());
    if (!scratch.Made())
        throw TPatternFileError("Unable to write to " + path);
    try {
        TConfigFile ini;
        ini.Open(scratch.Path().string());
        ini.WriteString(PatternSection, RepeatKey, pattern.RepeatLine);
        for (int index = 0; index < ProfileCount; ++index) {
            if (!pattern.Profiles[index])
                continue;
            const TSpeedProfile& profile = *pattern.Profiles[index];
            const std::string section = ProfileName(index);
            ini.WriteString(section, ProfileEntry::StartSpeed, std::to_string(profile.StartSpeed));
            ini.WriteString(section, ProfileEntry::EndSpeed, std::to_string(profile.EndSpeed));
            ini.WriteString(section, ProfileEntry::AccelerationTime, SecondsText(profile.AccelerationTenths));
            ini.WriteString(section, ProfileEntry::DecelerationTime, SecondsText(profile.DecelerationTenths));
            ini.WriteString(section, ProfileEntry::RunTime, SecondsText(profile.RunTenths));
            ini.WriteString(section, ProfileEntry::IdleTime, SecondsText(profile.IdleTenths));
            ini.WriteString(section, ProfileEntry::Direction, RotationText(profile.Rotation));
        }
    } catch (const std::runtime_error&) {
        // TConfigFile's text names the scratch file; the operator knows only the target.
        throw TPatternFileError("Unable to write to " + path);
    }
    if (!scratch.MoveTo(target))
        throw TPatternFileError("Unable to write to " + path);
}
