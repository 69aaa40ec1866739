/*
 * Implements the setup rules that need no widget: parsing entry texts, checking entries and
 * download values against bounds, scaling the speed and current meters, deriving speed limits and
 * resolving the feedback list. The SetupText parsers feed RangeViolation and DownloadViolation.
 * Both follow one rule: float values compare in single precision, integer values after both bounds
 * are truncated toward zero. FieldRoom asks the block layout what a field's bytes carry and passes
 * it GainMaxima, since gains travel as a share of their maximum. The only state kept across calls
 * is the noneChecked flag that ResolveFeedbackClick updates.
 */
#include "setup/SetupModel.h"

#include "config/ConfigFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace SetupText {

namespace {
// Space, tab, carriage return and line feed are the only blanks trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
} // namespace

// Digits accumulate in 64 bits. The loop refuses any magnitude past int's maximum plus one, the
// size int's minimum needs, so a long digit string throws instead of overflowing. "-2147483648"
// reaches 2147483648, is negated and accepted; "2147483648" passes the loop but fails the final
// check.
int ToInteger(const std::string& text)
{
    const std::string t = Trimmed(text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    // A text that is empty after trimming, or is only a sign, throws here; past this point t holds
    // at least one character, so t[0] below exists.
    if (i == t.size())
        throw TConversionError("'" + text + "' is not a valid integer value");
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            throw TConversionError("'" + text + "' is not a valid integer value");
        value = value * 10 + (t[i] - '0');
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            throw TConversionError("'" + text + "' is not a valid integer value");
    }
    if (t[0] == '-')
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw TConversionError("'" + text + "' is not a valid integer value");
    return static_cast<int>(value);
}

double ToNumber(const std::string& text) { return ConfigText::ParseFloat(text); }

// An empty or all-blank box counts as 0 instead of throwing.
double BoxValue(const std::string& text) { return Trimmed(text).empty() ? 0.0 : ToNumber(text); }

// 3.9 gives 3, -3.9 gives -3, NaN gives 0, and 1e12 gives int's maximum instead of overflowing.
int Truncate(double value)
{
    if (std::isnan(value))
        return 0;
    const double t = std::trunc(value);
    // int's limits convert to double exactly, so these comparisons clamp at the true bounds.
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

} // namespace SetupText

// On the integer path the bounds are truncated first: with bounds 1.9 and 99.7, "100" is refused
// with "between 1 and 99" and "1" is accepted. The float path compares and reports in single
// precision with three decimals.
std::optional<std::string> RangeViolation(const std::string& text, bool isFloat, float min, float max)
{
    char message[160];
    if (isFloat) {
        const float value = static_cast<float>(SetupText::ToNumber(text));
        if (value > max || value < min) {
            std::snprintf(message, sizeof message, "Please Enter Data between %0.3f and %0.3f",
                          static_cast<double>(min), static_cast<double>(max));
            return std::string(message);
        }
        return std::nullopt;
    }
    const int value = SetupText::ToInteger(text);
    const int low = SetupText::Truncate(min);
    const int high = SetupText::Truncate(max);
    if (value > high || value < low) {
        std::snprintf(message, sizeof message, "Please Enter Data between %d and %d", low, high);
        return std::string(message);
    }
    return std::nullopt;
}

// Only the six gain maxima are set; every other member keeps its default.
TSetupBlockInput GainMaxima(const TSetupRanges& r)
{
    TSetupBlockInput maxima;
    maxima.SpeedLoopKpMax = r.SpeedLoopKPMax;
    maxima.SpeedLoopKiMax = r.SpeedLoopKIMax;
    maxima.SpeedLoopKdMax = r.SpeedLoopKDMax;
    maxima.CurrentLoopKpMax = r.CurrentLoopKPMax;
    maxima.CurrentLoopKiMax = r.CurrentLoopKIMax;
    maxima.CurrentLoopKdMax = r.CurrentLoopKDMax;
    return maxima;
}

// A key with no block field gets bounds of 0 to 0. Otherwise the lower bound is the field's Least
// and the upper bound is what its bytes carry for this configuration.
TBounds FieldRoom(const std::string& key, TSetupConfiguration configuration, const TSetupRanges& ranges)
{
    const TBlockField* field = BlockFieldOf(key.c_str());
    if (!field)
        return {};
    return {field->Least, BlockFieldRoom(*field, configuration, GainMaxima(ranges))};
}

std::optional<std::string> DownloadViolation(const TDownloadValue& value)
{
    // The effective bounds are the overlap of Room and Fixed: a room of 0 to 65535 with fixed
    // bounds of 100 to 3000 gives 100 to 3000.
    double low = value.Room.Min, high = value.Room.Max;
    if (value.Fixed) {
        low = std::max(low, value.Fixed->Min);
        high = std::min(high, value.Fixed->Max);
    }
    char message[320];
    std::string explanation;
    // The "follow" note is added only while fixed bounds apply and an entry is named.
    if (value.Fixed && !value.Follows.empty())
        explanation = " Its bounds follow \"" + value.Follows + "\".";
    if (value.IsFloat) {
        const auto v = static_cast<float>(value.Value);
        const auto min = static_cast<float>(low), max = static_cast<float>(high);
        // Written so that a value that is not a number fails too.
        if (min <= v && v <= max)
            return std::nullopt;
        std::snprintf(message, sizeof message,
                      "The setup was not downloaded: \"%s\" is %0.3f, outside its range of %0.3f to %0.3f.",
                      value.Key.c_str(), static_cast<double>(v), static_cast<double>(min), static_cast<double>(max));
        return std::string(message) + explanation;
    }
    // Integers are checked after truncating the value and both bounds toward zero.
    const int v = SetupText::Truncate(value.Value);
    const int min = SetupText::Truncate(low), max = SetupText::Truncate(high);
    if (min <= v && v <= max)
        return std::nullopt;
    std::snprintf(message, sizeof message, "The setup was not downloaded: \"%s\" is %d, outside its range of %d to %d.",
                  value.Key.c_str(), v, min, max);
    // With fixed bounds of 0 to 70000 and a room of 0 to 65535, a value of 66000 fits the entry
    // but not the block, so the message adds "The block carries it from 0 to 65535."
    const int roomMin = SetupText::Truncate(value.Room.Min), roomMax = SetupText::Truncate(value.Room.Max);
    // Where the entry's own bounds take the value and the block does not, say so.
    if (value.Fixed && v >= SetupText::Truncate(value.Fixed->Min) && v <= SetupText::Truncate(value.Fixed->Max) &&
        (v < roomMin || v > roomMax))
        explanation += " The block carries it from " + std::to_string(roomMin) + " to " + std::to_string(roomMax) + ".";
    return std::string(message) + explanation;
}

// 3000 gives 4000 and 2999 gives 3000, so the scale always ends above the limit.
int SpeedMeterMaximum(int speedLimit)
{
    // The next whole thousand strictly above the limit.
    return static_cast<int>(static_cast<long long>(speedLimit) / 1000 * 1000 + 1000);
}

TSpeedMeterScale SpeedMeterZones(int maxValue, int motorSpeed)
{
    TSpeedMeterScale scale;
    scale.MaxValue = maxValue;
    // A limit stored below -999 gives an empty scale: no zone then, rather than a division by zero.
    if (maxValue > 0) {
        // The percentage is worked out in double from a 64-bit product: motor speed 3000 on a
        // scale of 4000 gives 75; it is clamped to 0..100 before truncation.
        const double percent = static_cast<double>(static_cast<long long>(motorSpeed) * 100) / maxValue;
        scale.Percent1 = SetupText::Truncate(std::clamp(percent, 0.0, 100.0));
    }
    // Integer halving of the rest: with Percent1 at 75, Percent2 is 12. On an empty scale Percent1
    // stays 0 and Percent2 is 50.
    scale.Percent2 = (100 - scale.Percent1) / 2;
    return scale;
}

// Rounds the limit up to the next whole 10 A step above it: 25.0 A gives 2, then (2 + 1) * 100 =
// 300 tenths, with labels "30.0" and "15.0"; 30.0 A gives 400 tenths.
TCurrentMeterScale CurrentMeterScale(double currentLimit)
{
    TCurrentMeterScale scale;
    // In 64 bits: a limit beyond any meter gives the largest scale an int holds, never a wrapped one.
    const int64_t tenths = (static_cast<int64_t>(SetupText::Truncate(currentLimit * 0.1)) + 1) * 100;
    scale.MaxTenths =
        static_cast<int>(std::clamp<int64_t>(tenths, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    char text[64];
    // The max label is MaxTenths in amperes, and the mid label is half of that.
    std::snprintf(text, sizeof text, "%.1f", scale.MaxTenths * 0.1);
    scale.MaxLabel = text;
    std::snprintf(text, sizeof text, "%.1f", scale.MaxTenths * 0.05);
    scale.MidLabel = text;
    return scale;
}

int SpeedLimitForMotorSpeed(int motorSpeed, float factor)
{
    // The product is formed in double and then truncated: 3000 at a factor of 1.2 gives 3600.
    return SetupText::Truncate(static_cast<double>(motorSpeed) * static_cast<double>(factor));
}

double HighestSpeedLimit(const TSetupRanges& ranges)
{
    // The product is taken in single precision and only then widened.
    return static_cast<double>(ranges.MotorRatedSpeedMax * ranges.SpeedLimitFactor);
}

int HeldSpeedLimit(double speedLimit, const TSetupRanges& ranges)
{
    // The least of the setup's limit, the ranges' highest and the block's word room, then
    // truncated toward zero.
    return SetupText::Truncate(std::min({speedLimit, HighestSpeedLimit(ranges), BlockRoom::Word}));
}

// The clicked state is compared with the side chosen last. With noneChecked false, checking "None"
// while the encoder is checked clears both devices and sets noneChecked; checking Hall afterwards
// clears "None" and resets it. When "None" and a device are not both checked, nothing changes, the
// flag included.
TFeedbackChecks ResolveFeedbackClick(TFeedbackChecks checks, bool& noneChecked)
{
    const bool device = checks.OpticalEncoder || checks.HallSensor;
    if (noneChecked) {
        if (checks.None && device) {
            checks.None = false;
            noneChecked = false;
        }
    } else if (checks.None && device) {
        checks.OpticalEncoder = false;
        checks.HallSensor = false;
        noneChecked = true;
    }
    return checks;
}

int RpmFormulaFor(const TFeedbackChecks& checks, int currentType)
{
    // The encoder is tested first, so with both devices checked the formula is 2.
    if (checks.OpticalEncoder)
        return 2;
    if (checks.HallSensor)
        return 3;
    return currentType;
}

// The bits are read as a signed 16-bit value: 65535 gives "-1" and 100 gives "100".
std::string ChecksumText(std::uint16_t checksum) { return std::to_string(static_cast<std::int16_t>(checksum)); }
