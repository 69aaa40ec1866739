#include "setup/SetupDocument.h"

#include "config/ConfigFile.h"
#include "setup/SetupTables.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

const char* const RestoreSection = "Restore";
const char* const RangesSection = "Data Ranges";

// A key of the remembered setup with its "Restore" default, in the order of the window's rows.
struct TKeyRow {
    const char* Key;
    const char* Default;
    bool BrushlessOnly = false;
};

const std::vector<TKeyRow>& KeyRows()
{
    static const std::vector<TKeyRow> rows = {
        {"Motor Type", "Brushless DC Motor"},
        {"Motor Voltage Entry Enabled", "1"},
        {"Motor Voltage", "200"},
        {"Motor Current Entry Enabled", "1"},
        {"Motor Current", "5"},
        {"Motor Frequency Enabled", "1", true},
        {"Motor Frequency 50Hz Selected", "0", true},
        {"Motor Frequency 60Hz Selected", "1", true},
        {"Motor Speed Entry Enabled", "1"},
        {"Motor Speed", "1500"},
        {"Motor Poles Selection Enabled", "1", true},
        {"Motor Poles Selection Index", "0", true},
        {"Feedback Type Selection Enabled", "1"},
        {"Feedback Type None", "1"},
        {"Feedback Type Optical Encoder", "0"},
        {"Feedback Type Hall Sensor", "0"},
        {"PPR Entry Enabled", "1"},
        {"Encoder PPR", "1024"},
        {"Hall Sensor Phase Angle Selection Enabled", "1"},
        {"Hall Sensor Phase Angle 60", "1"},
        {"Hall Sensor Phase Angle 120", "1"},
        {"Velocity Mode Selection Enabled", "1"},
        {"Velocity Mode X2", "0"},
        {"Velocity Mode X4", "1"},
        {"MFM Filter Selection Enabled", "1", true},
        {"MFM Filter Selection Index", "0", true},
        {"System Voltage Limit Entry Enabled", "1"},
        {"System Voltage Limit", "400"},
        {"System Current Limit Entry Enabled", "1"},
        {"System Current Limit", "6.3"},
        {"System Speed Limit Entry Enabled", "1"},
        {"System Speed Limit", "7000"},
        {"Speed Loop Kp Entry Enabled", "1"},
        {"Speed Loop Kp", "0.713"},
        {"Speed Loop Ki Entry Enabled", "1"},
        {"Speed Loop Ki", "0.613"},
        {"Speed Loop Kd Entry Enabled", "1"},
        {"Speed Loop Kd", "0.172"},
        {"Current Loop Kp Entry Enabled", "1", true},
        {"Current Loop Kp", "0.615", true},
        {"Current Loop Ki Entry Enabled", "1", true},
        {"Current Loop Ki", "0.376", true},
        {"Current Loop Kd Entry Enabled", "1", true},
        {"Current Loop Kd", "0.542", true},
        {"Accelaration Rate Entry Enabled", "1", true},
        {"Accelaration Rate", "120", true},
        {"Deceleration Rate Entry Enabled", "1", true},
        {"Deceleration Rate", "40", true},
        {"Input Voltage Entry Enabled", "1", true},
        {"Input Voltage", "110", true},
        {"Input Voltage Type Entry Enabled", "1", true},
        {"Input Voltage Type Index", "0", true},
        {"PWM Frequency Selection Enabled", "1", true},
        {"PWM Frequency", "4", true},
        {"PWM Alignment Selection Enabled", "1", true},
        {"Edge Algined PWM", "1", true},
        {"Center Aligned PWM", "1", true},
        {"V/F Curve Entry Enabled", "0", true},
    };
    return rows;
}

// A "Data Ranges" key and the bound it fills.
struct TRangeKey {
    const char* Key;
    bool IsFloat;
    float Default;
    float TSetupRanges::*Member;
};

const std::vector<TRangeKey>& RangeKeys()
{
    using R = TSetupRanges;
    static const std::vector<TRangeKey> keys = {
        {"Motor Rated Speed Min", false, 100, &R::MotorRatedSpeedMin},
        {"Motor Rated Speed Max", false, 8000, &R::MotorRatedSpeedMax},
        {"Motor Rated Voltage Min", false, 100, &R::MotorRatedVoltageMin},
        {"Motor Rated Current Min_F", true, 0.2f, &R::MotorRatedCurrentMin},
        {"Encoder PPR Min", false, 0, &R::EncoderPPRMin},
        {"Encoder PPR Max", false, 999, &R::EncoderPPRMax},
        {"System Voltage Limit Max", false, 400, &R::SystemVoltageLimitMax},
        {"System Speed Limit Min", false, 100, &R::SystemSpeedLimitMin},
        {"Speed Limit to Rated Speed Factor", true, 1.5f, &R::SpeedLimitFactor},
        {"System Current Limit Max_F", true, 6.3f, &R::SystemCurrentLimitMax},
        {"Speed Loop KP Min_F", true, 0, &R::SpeedLoopKPMin},
        {"Speed Loop KP Max_F", true, 1, &R::SpeedLoopKPMax},
        {"Speed Loop KI Min_F", true, 0, &R::SpeedLoopKIMin},
        {"Speed Loop KI Max_F", true, 1, &R::SpeedLoopKIMax},
        {"Speed Loop KD Min_F", true, 0, &R::SpeedLoopKDMin},
        {"Speed Loop KD Max_F", true, 1, &R::SpeedLoopKDMax},
        {"Current Loop KP Min_F", true, 0, &R::CurrentLoopKPMin},
        {"Current Loop KP Max_F", true, 1, &R::CurrentLoopKPMax},
        {"Current Loop KI Min_F", true, 0, &R::CurrentLoopKIMin},
        {"Current Loop KI Max_F", true, 1, &R::CurrentLoopKIMax},
        {"Current Loop KD Min_F", true, 0, &R::CurrentLoopKDMin},
        {"Current Loop KD Max_F", true, 1, &R::CurrentLoopKDMax},
        {"System Acceleration Rate Min", false, 1, &R::AccelRateMin},
        {"System Acceleration Rate Max", false, 120, &R::AccelRateMax},
        {"System Deceleration Rate Min", false, 1, &R::DecelRateMin},
        {"System Deceleration Rate Max", false, 120, &R::DecelRateMax},
        {"Input Voltage Min DC", false, 100, &R::InputVoltageMinDC},
        {"Input Voltage Max DC", false, 350, &R::InputVoltageMaxDC},
        {"Input Voltage Min AC", false, 80, &R::InputVoltageMinAC},
        {"Input Voltage Max AC", false, 250, &R::InputVoltageMaxAC},
    };
    return keys;
}

// The item lists of the brushless window: a stored index picks one of them.
const std::vector<int> MotorPoleItems = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
constexpr int MfmFilterItems = 8;
constexpr int InputVoltageTypeItems = 2; // AC, DC
const std::vector<int> PwmFrequencyItems = {4, 8, 10, 16, 20, 30};

using TBoundsOf = std::function<std::optional<TBounds>(const TSetupEntries&, const TSetupLimits&)>;

// A value the operator enters or picks: its enabled key and the bounds its entry is held to.
struct TEntryKey {
    const char* Key;
    const char* EnabledKey;
    bool IsFloat;
    bool BrushlessOnly;
    TBoundsOf Bounds; // nothing: no range at the moment
};

const std::string& TextOf(const TSetupEntries& entries, const std::string& key)
{
    static const std::string none;
    for (const auto& [name, text] : entries)
        if (name == key)
            return text;
    return none;
}

// An entry's value as the window's box reports it; throws TConversionError.
double Number(const TSetupEntries& entries, const std::string& key)
{
    return SetupText::BoxValue(TextOf(entries, key));
}

// A flag as the window reads it: an integer, any non-zero value meaning true.
bool Flag(const TSetupEntries& entries, const std::string& key)
{
    return ConfigText::ParseInteger(TextOf(entries, key)) != 0;
}

// Of an exclusive pair of check LEDs restored one after the other, whether the second ends
// checked: it wins when set, and the pair never ends with nothing checked.
bool SecondOfPair(const TSetupEntries& entries, const std::string& first, const std::string& second)
{
    return Flag(entries, second) || !Flag(entries, first);
}

TBoundsOf Fixed(float TSetupRanges::*min, float TSetupRanges::*max)
{
    return [min, max](const TSetupEntries&, const TSetupLimits& l) { return TBounds{l.Ranges.*min, l.Ranges.*max}; };
}

TBoundsOf Items(size_t count)
{
    return [count](const TSetupEntries&, const TSetupLimits&) { return TBounds{0, static_cast<double>(count) - 1}; };
}

std::optional<TBounds> InputVoltageBounds(const TSetupEntries& entries, const TSetupLimits& l)
{
    const int type = ConfigText::ParseInteger(TextOf(entries, "Input Voltage Type Index"));
    if (type == 0)
        return TBounds{l.Ranges.InputVoltageMinAC, l.Ranges.InputVoltageMaxAC};
    if (type == 1)
        return TBounds{l.Ranges.InputVoltageMinDC, l.Ranges.InputVoltageMaxDC};
    return std::nullopt; // no type selected: no range to hold the entry to
}

// The entries the setup window checks, with the bounds it gives them.
const std::vector<TEntryKey>& EntryKeys()
{
    using R = TSetupRanges;
    using E = TSetupEntries;
    using L = TSetupLimits;
    static const std::vector<TEntryKey> keys = {
        {"Motor Voltage", "Motor Voltage Entry Enabled", false, false,
         [](const E& e, const L& l) {
             const double limit = Number(e, "System Voltage Limit");
             return TBounds{l.Ranges.MotorRatedVoltageMin,
                            l.MotorVoltageDC ? limit : SetupText::Truncate(limit * AcVoltageFactor)};
         }},
        {"Motor Current", "Motor Current Entry Enabled", true, false,
         [](const E& e, const L& l) { return TBounds{l.Ranges.MotorRatedCurrentMin, Number(e, "System Current Limit")}; }},
        {"Motor Speed", "Motor Speed Entry Enabled", false, false, Fixed(&R::MotorRatedSpeedMin, &R::MotorRatedSpeedMax)},
        {"Encoder PPR", "PPR Entry Enabled", false, false, Fixed(&R::EncoderPPRMin, &R::EncoderPPRMax)},
        {"System Voltage Limit", "System Voltage Limit Entry Enabled", false, false,
         [](const E& e, const L& l) { return TBounds{Number(e, "Motor Voltage"), l.Ranges.SystemVoltageLimitMax}; }},
        {"System Current Limit", "System Current Limit Entry Enabled", true, false,
         [](const E& e, const L& l) { return TBounds{Number(e, "Motor Current"), l.Ranges.SystemCurrentLimitMax}; }},
        {"System Speed Limit", "System Speed Limit Entry Enabled", false, false,
         [](const E& e, const L& l) {
             return TBounds{l.Ranges.SystemSpeedLimitMin,
                            static_cast<float>(Number(e, "Motor Speed")) * l.Ranges.SpeedLimitFactor};
         }},
        {"Speed Loop Kp", "Speed Loop Kp Entry Enabled", true, false, Fixed(&R::SpeedLoopKPMin, &R::SpeedLoopKPMax)},
        {"Speed Loop Ki", "Speed Loop Ki Entry Enabled", true, false, Fixed(&R::SpeedLoopKIMin, &R::SpeedLoopKIMax)},
        {"Speed Loop Kd", "Speed Loop Kd Entry Enabled", true, false, Fixed(&R::SpeedLoopKDMin, &R::SpeedLoopKDMax)},
        {"Current Loop Kp", "Current Loop Kp Entry Enabled", true, true, Fixed(&R::CurrentLoopKPMin, &R::CurrentLoopKPMax)},
        {"Current Loop Ki", "Current Loop Ki Entry Enabled", true, true, Fixed(&R::CurrentLoopKIMin, &R::CurrentLoopKIMax)},
        {"Current Loop Kd", "Current Loop Kd Entry Enabled", true, true, Fixed(&R::CurrentLoopKDMin, &R::CurrentLoopKDMax)},
        {"Accelaration Rate", "Accelaration Rate Entry Enabled", false, true, Fixed(&R::AccelRateMin, &R::AccelRateMax)},
        {"Deceleration Rate", "Deceleration Rate Entry Enabled", false, true, Fixed(&R::DecelRateMin, &R::DecelRateMax)},
        {"Input Voltage", "Input Voltage Entry Enabled", false, true, InputVoltageBounds},
        {"Motor Poles Selection Index", "Motor Poles Selection Enabled", false, true, Items(MotorPoleItems.size())},
        {"MFM Filter Selection Index", "MFM Filter Selection Enabled", false, true, Items(MfmFilterItems)},
        {"Input Voltage Type Index", "Input Voltage Type Entry Enabled", false, true, Items(InputVoltageTypeItems)},
        {"PWM Frequency", "PWM Frequency Selection Enabled", false, true, Items(PwmFrequencyItems.size())},
    };
    return keys;
}

// The number of items of the list a stored index picks from (none for the brush's keys).
int ListItems(const std::string& key)
{
    if (key == "Motor Poles Selection Index")
        return static_cast<int>(MotorPoleItems.size());
    if (key == "MFM Filter Selection Index")
        return MfmFilterItems;
    if (key == "Input Voltage Type Index")
        return InputVoltageTypeItems;
    if (key == "PWM Frequency")
        return static_cast<int>(PwmFrequencyItems.size());
    return 0;
}

const TEntryKey* FindEntryKey(const std::string& key, bool brush)
{
    for (const TEntryKey& entry : EntryKeys())
        if (entry.Key == key && !(brush && entry.BrushlessOnly))
            return &entry;
    return nullptr;
}

// The item a stored index picks, or nothing for an index outside the list.
std::optional<int> Item(const std::vector<int>& items, int index)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return std::nullopt;
    return items[static_cast<size_t>(index)];
}

} // namespace

void TSetupDocument::Load(const std::string& profilePath, bool brush)
{
    TConfigFile file;
    file.Open(profilePath);
    file.BeginUpdate();
    TSetupEntries entries;
    for (const TKeyRow& row : KeyRows())
        if (!(brush && row.BrushlessOnly))
            entries.emplace_back(row.Key, file.ReadString(RestoreSection, row.Key, row.Default));
    TSetupLimits limits;
    for (const TRangeKey& range : RangeKeys())
        limits.Ranges.*range.Member =
            range.IsFloat ? static_cast<float>(file.ReadFloat(RangesSection, range.Key, range.Default))
                          : static_cast<float>(file.ReadInteger(RangesSection, range.Key, static_cast<int>(range.Default)));
    limits.MotorVoltageDC = file.ReadInteger("Data Labels", "Motor Voltage Type", 1) != 0;
    limits.VoltageLimitDC = file.ReadInteger("Data Labels", "System Voltage Limt Type", 1) != 0;
    file.Commit();
    m_Brush = brush;
    m_Entries = std::move(entries);
    m_Limits = limits;
}

const std::string& TSetupDocument::Text(const std::string& key) const { return TextOf(m_Entries, key); }

std::string* TSetupDocument::Find(TSetupEntries& entries, const std::string& key) const
{
    for (auto& [name, text] : entries)
        if (name == key)
            return &text;
    return nullptr;
}

std::optional<std::string> TSetupDocument::CheckEntry(const TSetupEntries& entries, const std::string& key) const
{
    const TEntryKey* entry = FindEntryKey(key, m_Brush);
    const std::optional<TBounds> bounds = entry->Bounds(entries, m_Limits);
    if (!bounds)
        return std::nullopt;
    if (std::optional<std::string> violation = RangeViolation(TextOf(entries, key), entry->IsFloat,
                                                              static_cast<float>(bounds->Min),
                                                              static_cast<float>(bounds->Max)))
        return "\"" + key + "\": " + *violation;
    return std::nullopt;
}

std::optional<std::string> TSetupDocument::Change(const TSetupEntries& changes, const std::string& profilePath)
{
    TSetupEntries candidate = m_Entries;
    std::vector<std::string> changed;
    for (const auto& [key, text] : changes) {
        const TEntryKey* entry = FindEntryKey(key, m_Brush);
        if (!entry) {
            if (!Find(candidate, key))
                return "\"" + key + "\" is not a key of this setup";
            return "\"" + key + "\" is not a value that can be entered; the values are the numeric entries and the "
                   "selection indices";
        }
        if (!Flag(m_Entries, entry->EnabledKey))
            return "\"" + key + "\" cannot be changed: \"" + entry->EnabledKey + "\" is off in this setup";
        *Find(candidate, key) = text;
        changed.push_back(key);
    }
    const bool hasSpeedLimit = std::find(changed.begin(), changed.end(), "System Speed Limit") != changed.end();
    const bool hasMotorSpeed = std::find(changed.begin(), changed.end(), "Motor Speed") != changed.end();
    for (const std::string& key : changed) {
        try {
            if (std::optional<std::string> violation = CheckEntry(candidate, key))
                return violation;
            if (key == "Motor Speed" && !hasSpeedLimit) {
                // The speed limit follows the rated speed directly, without a check of its own.
                const int speed = SetupText::ToInteger(TextOf(candidate, key));
                *Find(candidate, "System Speed Limit") =
                    std::to_string(SpeedLimitForMotorSpeed(speed, m_Limits.Ranges.SpeedLimitFactor));
            }
        } catch (const TConversionError& error) {
            return "\"" + key + "\": " + error.what();
        }
    }
    if (hasMotorSpeed && !hasSpeedLimit)
        changed.push_back("System Speed Limit");
    TConfigFile file;
    file.Open(profilePath);
    file.BeginUpdate();
    for (const std::string& key : changed)
        file.WriteString(RestoreSection, key, TextOf(candidate, key));
    file.Commit();
    m_Entries = std::move(candidate);
    return std::nullopt;
}

int TSetupDocument::SpeedLimit() const
{
    const double highest = static_cast<double>(m_Limits.Ranges.MotorRatedSpeedMax * m_Limits.Ranges.SpeedLimitFactor);
    double limit = 0;
    try {
        limit = Number(m_Entries, "System Speed Limit");
    } catch (const TConversionError&) {
        return 0; // a limit that does not read lets no speed through
    }
    return SetupText::Truncate(std::min({limit, highest, 65535.0}));
}

std::optional<std::string> TSetupDocument::BuildBlock(const TBlockTiming& timing, uint8_t block[SetupBlockLength],
                                                      uint16_t& checksum) const
{
    TSetupBlockInput input;
    std::vector<TDownloadValue> values;
    try {
        const TSetupEntries& e = m_Entries;
        auto number = [&e](const char* key) { return Number(e, key); };
        // A list shows no item for an index outside it, and then reports -1.
        auto index = [&e](const char* key) {
            const int value = ConfigText::ParseInteger(TextOf(e, key));
            const auto items = ListItems(key);
            return value >= 0 && value < items ? value : -1;
        };
        const bool brushless = !m_Brush;
        input.Configuration = brushless ? TSetupConfiguration::Brushless : TSetupConfiguration::Brush;
        input.MotorVoltage = SetupText::ToInteger(TextOf(e, "Motor Voltage"));
        input.MotorCurrent = static_cast<float>(number("Motor Current"));
        input.MotorSpeed = SetupText::ToInteger(TextOf(e, "Motor Speed"));
        input.OpticalEncoder = Flag(e, "Feedback Type Optical Encoder");
        input.HallSensor = Flag(e, "Feedback Type Hall Sensor");
        input.VelocityModeX4 = SecondOfPair(e, "Velocity Mode X2", "Velocity Mode X4");
        input.VelocityMode = input.VelocityModeX4 ? 4 : 2;
        input.HallSensor120Phase = SecondOfPair(e, "Hall Sensor Phase Angle 60", "Hall Sensor Phase Angle 120");
        input.EncoderPPR = SetupText::ToInteger(TextOf(e, "Encoder PPR"));
        input.VoltageLimit = SetupText::ToInteger(TextOf(e, "System Voltage Limit"));
        input.CurrentLimit = static_cast<float>(number("System Current Limit"));
        input.SpeedLimit = SetupText::ToInteger(TextOf(e, "System Speed Limit"));
        input.SpeedLoopKp = static_cast<float>(number("Speed Loop Kp"));
        input.SpeedLoopKi = static_cast<float>(number("Speed Loop Ki"));
        input.SpeedLoopKd = static_cast<float>(number("Speed Loop Kd"));
        const TSetupRanges& r = m_Limits.Ranges;
        input.SpeedLoopKpMax = r.SpeedLoopKPMax;
        input.SpeedLoopKiMax = r.SpeedLoopKIMax;
        input.SpeedLoopKdMax = r.SpeedLoopKDMax;
        input.MotorVoltageTypeDC = m_Limits.MotorVoltageDC;
        input.VoltageLimitTypeDC = m_Limits.VoltageLimitDC;
        input.OscillatorMHz = timing.OscillatorMHz;
        input.PwmTimerPreScaler = timing.PwmTimerPreScaler;
        input.VelocityPulseDecimation = timing.VelocityPulseDecimation;
        input.Timer5PreScaler = timing.Timer5PreScaler;
        if (brushless) {
            input.MotorFreq50 = !SecondOfPair(e, "Motor Frequency 50Hz Selected", "Motor Frequency 60Hz Selected");
            const std::optional<int> poles = Item(MotorPoleItems, index("Motor Poles Selection Index"));
            const std::optional<int> pwm = Item(PwmFrequencyItems, index("PWM Frequency"));
            if (!poles)
                return std::string("The setup was not downloaded: \"Motor Poles Selection Index\" picks no item "
                                   "of its list.");
            input.MotorPoles = *poles;
            // An index outside its list is refused below, with the other values.
            input.PwmFrequencyKHz = pwm.value_or(0);
            input.MfmFilterIndex = index("MFM Filter Selection Index");
            input.CurrentLoopKp = static_cast<float>(number("Current Loop Kp"));
            input.CurrentLoopKi = static_cast<float>(number("Current Loop Ki"));
            input.CurrentLoopKd = static_cast<float>(number("Current Loop Kd"));
            input.CurrentLoopKpMax = r.CurrentLoopKPMax;
            input.CurrentLoopKiMax = r.CurrentLoopKIMax;
            input.CurrentLoopKdMax = r.CurrentLoopKDMax;
            input.AccelRate = SetupText::ToInteger(TextOf(e, "Accelaration Rate"));
            input.DecelRate = SetupText::ToInteger(TextOf(e, "Deceleration Rate"));
            input.InputVoltage = SetupText::ToInteger(TextOf(e, "Input Voltage"));
            input.InputVoltageTypeIndex = index("Input Voltage Type Index");
            input.PwmCenterAligned = SecondOfPair(e, "Edge Algined PWM", "Center Aligned PWM");
            input.PwmEdgeAligned = !input.PwmCenterAligned;
        }
        // Each value with the room of its bytes, and the bounds of its entry while the entry is in use.
        const double highestSpeedLimit = static_cast<double>(r.MotorRatedSpeedMax * r.SpeedLimitFactor);
        std::vector<const char*> keys{"Motor Voltage",        "Motor Current",        "Motor Speed",
                                      "Encoder PPR",          "System Voltage Limit", "System Current Limit",
                                      "System Speed Limit",   "Speed Loop Kp",        "Speed Loop Ki",
                                      "Speed Loop Kd"};
        if (brushless)
            keys.insert(keys.end(), {"MFM Filter Selection Index", "Current Loop Kp", "Current Loop Ki",
                                     "Current Loop Kd", "Accelaration Rate", "Deceleration Rate", "Input Voltage",
                                     "Input Voltage Type Index"});
        const std::map<std::string, TBounds> listRooms{
            {"MFM Filter Selection Index", {0, MfmFilterItems - 1}},
            {"Input Voltage Type Index", {0, InputVoltageTypeItems - 1}}};
        for (const char* key : keys) {
            const auto list = listRooms.find(key);
            const TBounds room = list != listRooms.end() ? list->second : FieldRoom(key, brushless, r);
            const TEntryKey* entry = FindEntryKey(key, m_Brush);
            const bool inUse = Flag(e, entry->EnabledKey) &&
                               (std::string(key) != "Encoder PPR" || input.OpticalEncoder);
            std::optional<TBounds> fixed = inUse ? entry->Bounds(e, m_Limits) : std::nullopt;
            // Bounds that follow another entry are held by that entry's own bounds.
            if (fixed && std::string(key) == "Motor Voltage")
                fixed->Max = m_Limits.MotorVoltageDC ? r.SystemVoltageLimitMax
                                                     : SetupText::Truncate(r.SystemVoltageLimitMax * AcVoltageFactor);
            else if (fixed && (std::string(key) == "Motor Current" || std::string(key) == "System Current Limit"))
                *fixed = {r.MotorRatedCurrentMin, r.SystemCurrentLimitMax};
            else if (fixed && std::string(key) == "System Voltage Limit")
                fixed->Min = r.MotorRatedVoltageMin;
            else if (fixed && std::string(key) == "System Speed Limit")
                fixed->Max = highestSpeedLimit;
            values.push_back({key, ListItems(key) > 0 ? index(key) : number(key), entry->IsFloat, fixed, room});
        }
    } catch (const TConversionError& error) {
        return std::string("The setup was not downloaded: ") + error.what();
    }
    for (const TDownloadValue& value : values)
        if (std::optional<std::string> violation = DownloadViolation(value))
            return violation;
    checksum = BuildSetupBlock(input, block);
    return std::nullopt;
}

void TSetupDocument::StoreDownload(const std::string& profilePath, const std::string& controlTypeName,
                                   uint16_t checksum)
{
    TConfigFile file;
    file.Open(profilePath);
    file.BeginUpdate();
    file.WriteString(RestoreSection, "Control Type", controlTypeName);
    file.WriteString(RestoreSection, "Downloaded Value CheckSum", ChecksumText(checksum));
    file.Commit();
}
