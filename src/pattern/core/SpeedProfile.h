// A speed pattern: up to four speed profiles P1 to P4 and the repeat line that says how
// often each runs. Plain data and its checks; no window and no board.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// "Clockwise" runs the motor forward, "Counter Clockwise" in reverse.
enum class TRotation { Clockwise, CounterClockwise };

// One profile cycle: ramp from the start to the end speed, run, ramp back, stop and idle.
// Times are held in tenths of a second, so one decimal is exact.
struct TSpeedProfile {
    int StartSpeed = 0; // RPM
    int EndSpeed = 0;   // RPM
    int AccelerationTenths = 0;
    int DecelerationTenths = 0;
    int RunTenths = 0;
    int IdleTenths = 0;
    TRotation Rotation = TRotation::Clockwise;

    bool operator==(const TSpeedProfile&) const = default;
};

constexpr int ProfileCount = 4;
// The entries take up to four digits of RPM and up to 999.9 seconds.
constexpr int MaximumEntrySpeed = 9999;
constexpr int MaximumEntryTenths = 9999;

struct TSpeedPattern {
    // Profiles[0] is P1; an absent profile is unused.
    std::array<std::optional<TSpeedProfile>, ProfileCount> Profiles;
    std::string RepeatLine;

    bool operator==(const TSpeedPattern&) const = default;
};

// What the board and its setup allow: every speed must lie in the motor speed range and
// must not exceed the setup's speed limit.
struct TSpeedBounds {
    int SpeedLimit = 0;
    int MinimumSpeed = 0;
    int MaximumSpeed = 0;
};

// The names of a profile's entries, as the pattern file and the window spell them.
namespace ProfileEntry {
inline constexpr const char* StartSpeed = "Start Speed";
inline constexpr const char* EndSpeed = "End Speed";
inline constexpr const char* AccelerationTime = "Acceleration Time";
inline constexpr const char* DecelerationTime = "Deceleration Time";
inline constexpr const char* RunTime = "Run Time";
inline constexpr const char* IdleTime = "Idle Time";
inline constexpr const char* Direction = "Direction";
} // namespace ProfileEntry

// "P1" to "P4" for index 0 to 3.
std::string ProfileName(int index);

// "Clockwise" or "Counter Clockwise"; parsing ignores letter case and surrounding blanks.
std::string RotationText(TRotation rotation);
std::optional<TRotation> ParseRotation(const std::string& text);

// Tenths of a second as seconds with one decimal: 15 -> "1.5".
std::string SecondsText(int tenths);
// "1.5", "12", "0.0", "1.500000" -> tenths; empty when the text is not a time of 0.0 to 999.9
// seconds with at most one significant decimal.
std::optional<int> ParseSeconds(const std::string& text);
// Digits only (surrounding blanks allowed), 0 to 9999; empty otherwise.
std::optional<int> ParseSpeed(const std::string& text);

// The repeat line's faults and the profiles it names that are not defined; empty when the
// line can be run with the profiles at hand.
std::vector<std::string> CheckRepeatLine(const TSpeedPattern& pattern);

// The problems that keep a pattern from being run on a board with these bounds, each naming
// the profile and the entry (or the part of the repeat line); empty when it may run.
std::vector<std::string> CheckPattern(const TSpeedPattern& pattern, const TSpeedBounds& bounds);
