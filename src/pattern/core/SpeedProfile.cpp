/*
 * Converts profile entries between text and numbers and collects every problem that keeps a speed
 * pattern from running. CheckPattern lists the repeat line's problems first. It then checks each
 * defined profile in order P1 to P4, with each entry checked against the board's bounds or the
 * time range. Unlike the repeat line parser it does not stop at the first problem, so each
 * offending entry gets its own line.
 */
#include "pattern/core/SpeedProfile.h"

#include "config/ConfigFile.h"
#include "pattern/core/RepeatLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

std::string Trimmed(const std::string& text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto begin = std::find_if_not(text.begin(), text.end(), blank);
    const auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    // For an all-blank text, begin ends up past end, hence the empty result instead of a reversed
    // range.
    return begin < end ? std::string(begin, end) : std::string();
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string EntryName(int profile, const char* entry) { return ProfileName(profile) + " \"" + entry + "\""; }

void CheckSpeed(int profile, const char* entry, int rpm, const TSpeedBounds& bounds, std::vector<std::string>& problems)
{
    const std::string speed = std::to_string(rpm) + " RPM";
    const std::string range = "the motor speed range of " + std::to_string(bounds.MinimumSpeed) + " to " +
                              std::to_string(bounds.MaximumSpeed) + " RPM";
    // The range check is either-or, but the limit check stands apart. With a range of 100 to 3000
    // and a limit of 2500, 3200 RPM yields two problems.
    if (rpm < bounds.MinimumSpeed)
        problems.push_back(EntryName(profile, entry) + ": " + speed + " is below " + range);
    else if (rpm > bounds.MaximumSpeed)
        problems.push_back(EntryName(profile, entry) + ": " + speed + " is above " + range);
    if (rpm > bounds.SpeedLimit)
        problems.push_back(EntryName(profile, entry) + ": " + speed + " is above the speed limit of " +
                           std::to_string(bounds.SpeedLimit) + " RPM");
}

void CheckTime(int profile, const char* entry, int tenths, std::vector<std::string>& problems)
{
    if (tenths < 0 || tenths > MaximumEntryTenths)
        problems.push_back(EntryName(profile, entry) + ": " + SecondsText(tenths) + " s is not a time of 0.0 to " +
                           SecondsText(MaximumEntryTenths) + " seconds");
}

void CheckProfile(int index, const TSpeedProfile& profile, const TSpeedBounds& bounds,
                  std::vector<std::string>& problems)
{
    CheckSpeed(index, ProfileEntry::StartSpeed, profile.StartSpeed, bounds, problems);
    CheckSpeed(index, ProfileEntry::EndSpeed, profile.EndSpeed, bounds, problems);
    CheckTime(index, ProfileEntry::AccelerationTime, profile.AccelerationTenths, problems);
    CheckTime(index, ProfileEntry::DecelerationTime, profile.DecelerationTenths, problems);
    CheckTime(index, ProfileEntry::RunTime, profile.RunTenths, problems);
    CheckTime(index, ProfileEntry::IdleTime, profile.IdleTenths, problems);
}

} // namespace

std::string ProfileName(int index) { return "P" + std::to_string(index + 1); }

std::string RotationText(TRotation rotation)
{
    return rotation == TRotation::Clockwise ? "Clockwise" : "Counter Clockwise";
}

std::optional<TRotation> ParseRotation(const std::string& text)
{
    const std::string word = Lower(Trimmed(text));
    if (word == "clockwise")
        return TRotation::Clockwise;
    if (word == "counter clockwise")
        return TRotation::CounterClockwise;
    return std::nullopt;
}

std::string SecondsText(int tenths)
{
    // The sign is kept apart because -5 / 10 is 0 and would lose it: -5 gives "-0.5", and 15 gives
    // "1.5".
    const std::string sign = tenths < 0 ? "-" : "";
    const int magnitude = std::abs(tenths);
    return sign + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

std::optional<int> ParseSeconds(const std::string& text)
{
    double seconds = 0;
    try {
        seconds = ConfigText::ParseFloat(text);
    } catch (const TConversionError&) {
        return std::nullopt; // the caller reports the text itself
    }
    // Tenths must come out whole within a small tolerance for binary rounding. "1.55" is 15.5
    // tenths and is refused; "1.500000" is 15.0 and accepted. Negative times and times above 999.9
    // s are refused too.
    const double tenths = seconds * 10;
    const double whole = std::round(tenths);
    // A second decimal would be dropped silently; "1.500000" as written by other tools is fine.
    if (std::abs(tenths - whole) > 1e-6 || whole < 0 || whole > MaximumEntryTenths)
        return std::nullopt;
    return static_cast<int>(whole);
}

std::optional<int> ParseSpeed(const std::string& text)
{
    const std::string digits = Trimmed(text);
    // The text is at most four plain digits, so stoi can neither overflow nor throw. A sign, an
    // inner blank or "1e3" fails, while "0042" is 42.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    return std::stoi(digits);
}

std::vector<std::string> CheckRepeatLine(const TSpeedPattern& pattern)
{
    std::vector<std::string> problems;
    const auto parsed = ParseRepeatLine(pattern.RepeatLine);
    if (const auto* fault = std::get_if<TRepeatLineError>(&parsed)) {
        problems.push_back("Repeat line, " + fault->Message());
    } else {
        std::array<bool, ProfileCount> reported{};
        for (const TRepeatTerm& term : std::get<std::vector<TRepeatTerm>>(parsed)) {
            // Each undefined profile is reported once, at the column of its first use. In "1*P1 +
            // 2*P3 + 1*P3" with P3 absent, one problem names column 8.
            if (pattern.Profiles[term.Profile] || reported[term.Profile])
                continue;
            reported[term.Profile] = true;
            problems.push_back(ProfileName(term.Profile) + " is named in the repeat line (column " +
                               std::to_string(term.Column) + ") but is not defined");
        }
    }
    return problems;
}

std::vector<std::string> CheckPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds)
{
    // A defined profile is checked even when the repeat line never names it. An undefined one
    // shows up only through the repeat line check.
    std::vector<std::string> problems = CheckRepeatLine(pattern);
    for (int index = 0; index < ProfileCount; ++index)
        if (pattern.Profiles[index])
            CheckProfile(index, *pattern.Profiles[index], bounds, problems);
    return problems;
}
