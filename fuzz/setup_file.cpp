// Setup files as the Load button reads them. The setup window's own load walks its widgets,
// so this target reads the same keys with the same defaults through TConfigFile and turns
// the texts into values and meter scales as the window does. Properties: a read returns
// what the next read of the same key returns; once the keys have been read, reading them
// all again changes nothing in the file; a key written back with its default reads back
// as that default.
#include "FuzzCheck.h"
#include "config/ConfigFile.h"
#include "setup/SetupModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

enum class TKeyKind { Text, Integer, Number, Flag };

struct TKey {
    const char* Name;
    const char* Default;
    TKeyKind Kind;
};

// "Restore" of both setup window configurations, in the windows' order.
const TKey RestoreKeys[] = {
    {"Motor Type", "Brushless DC Motor", TKeyKind::Text},
    {"Motor Voltage Entry Enabled", "1", TKeyKind::Flag},
    {"Motor Voltage", "200", TKeyKind::Integer},
    {"Motor Current Entry Enabled", "1", TKeyKind::Flag},
    {"Motor Current", "5", TKeyKind::Number},
    {"Motor Frequency Enabled", "1", TKeyKind::Flag},
    {"Motor Frequency 50Hz Selected", "0", TKeyKind::Flag},
    {"Motor Frequency 60Hz Selected", "1", TKeyKind::Flag},
    {"Motor Speed Entry Enabled", "1", TKeyKind::Flag},
    {"Motor Speed", "1500", TKeyKind::Integer},
    {"Steps Per Revolution Entry Enabled", "1", TKeyKind::Flag},
    {"Steps Per Revolution", "64", TKeyKind::Integer},
    {"Motor Poles Selection Enabled", "1", TKeyKind::Flag},
    {"Motor Poles Selection Index", "0", TKeyKind::Flag},
    {"Feedback Type Selection Enabled", "1", TKeyKind::Flag},
    {"Feedback Type None", "1", TKeyKind::Flag},
    {"Feedback Type Optical Encoder", "0", TKeyKind::Flag},
    {"Feedback Type Hall Sensor", "0", TKeyKind::Flag},
    {"PPR Entry Enabled", "1", TKeyKind::Flag},
    {"Encoder PPR", "1024", TKeyKind::Integer},
    {"Hall Sensor Phase Angle Selection Enabled", "1", TKeyKind::Flag},
    {"Hall Sensor Phase Angle 60", "1", TKeyKind::Flag},
    {"Hall Sensor Phase Angle 120", "1", TKeyKind::Flag},
    {"Velocity Mode Selection Enabled", "1", TKeyKind::Flag},
    {"Velocity Mode X2", "0", TKeyKind::Flag},
    {"Velocity Mode X4", "1", TKeyKind::Flag},
    {"MFM Filter Selection Enabled", "1", TKeyKind::Flag},
    {"MFM Filter Selection Index", "0", TKeyKind::Flag},
    {"System Voltage Limit Entry Enabled", "1", TKeyKind::Flag},
    {"System Voltage Limit", "400", TKeyKind::Integer},
    {"System Current Limit Entry Enabled", "1", TKeyKind::Flag},
    {"System Current Limit", "6.3", TKeyKind::Number},
    {"System Speed Limit Entry Enabled", "1", TKeyKind::Flag},
    {"System Speed Limit", "7000", TKeyKind::Integer},
    {"Speed Loop Kp Entry Enabled", "1", TKeyKind::Flag},
    {"Speed Loop Kp", "0.713", TKeyKind::Number},
    {"Speed Loop Ki Entry Enabled", "1", TKeyKind::Flag},
    {"Speed Loop Ki", "0.613", TKeyKind::Number},
    {"Speed Loop Kd Entry Enabled", "1", TKeyKind::Flag},
    {"Speed Loop Kd", "0.172", TKeyKind::Number},
    {"Current Loop Kp Entry Enabled", "1", TKeyKind::Flag},
    {"Current Loop Kp", "0.615", TKeyKind::Number},
    {"Current Loop Ki Entry Enabled", "1", TKeyKind::Flag},
    {"Current Loop Ki", "0.376", TKeyKind::Number},
    {"Current Loop Kd Entry Enabled", "1", TKeyKind::Flag},
    {"Current Loop Kd", "0.542", TKeyKind::Number},
    {"Accelaration Rate Entry Enabled", "1", TKeyKind::Flag},
    {"Accelaration Rate", "120", TKeyKind::Integer},
    {"Deceleration Rate Entry Enabled", "1", TKeyKind::Flag},
    {"Deceleration Rate", "40", TKeyKind::Integer},
    {"Input Voltage Entry Enabled", "1", TKeyKind::Flag},
    {"Input Voltage", "110", TKeyKind::Integer},
    {"Input Voltage Type Entry Enabled", "1", TKeyKind::Flag},
    {"Input Voltage Type Index", "0", TKeyKind::Flag},
    {"PWM Frequency Selection Enabled", "1", TKeyKind::Flag},
    {"PWM Frequency", "4", TKeyKind::Flag},
    {"PWM Frequency Slider Bar Enabled", "1", TKeyKind::Flag},
    {"PWM Frequency Slider Bar Position", "20", TKeyKind::Flag},
    {"PWM Duty Cycle Slider Bar Enabled", "1", TKeyKind::Flag},
    {"PWM Duty Cycle Slider Bar Position", "50", TKeyKind::Flag},
    {"PWM Alignment Selection Enabled", "1", TKeyKind::Flag},
    {"Edge Algined PWM", "1", TKeyKind::Flag},
    {"Center Aligned PWM", "1", TKeyKind::Flag},
    {"Oscillator Frequency Selection Enabled", "1", TKeyKind::Flag},
    {"Oscillator Frequency Selection Index", "1", TKeyKind::Flag},
    {"Stepping Mode Selection Enabled", "1", TKeyKind::Flag},
    {"Full Step Selected", "1", TKeyKind::Flag},
    {"Half Step Selected", "0", TKeyKind::Flag},
    {"Micro Step Selected", "0", TKeyKind::Flag},
    {"V/F Curve Entry Enabled", "0", TKeyKind::Flag},
};

std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// What the window makes of an entry's text when a setup is loaded: every entry becomes a
// value, the speed limit and motor speed scale the speed meter, the current limit scales the
// current meters. A text that is not a number stops the load with a conversion error, which
// the window shows. A positive current limit must give meters with a positive maximum.
void UseValue(const TKey& key, const std::string& text)
{
    const std::string name = key.Name;
    try {
        if (key.Kind == TKeyKind::Integer) {
            const int value = SetupText::ToInteger(text);
            RangeViolation(text, false, 100, 8000);
            if (name == "System Speed Limit")
                SpeedMeterZones(SpeedMeterMaximum(value), 1500);
            if (name == "Motor Speed") {
                SpeedMeterZones(SpeedMeterMaximum(7000), value);
                SpeedLimitForMotorSpeed(value, 1.5f);
            }
        } else if (key.Kind == TKeyKind::Number) {
            const double value = SetupText::ToNumber(text);
            RangeViolation(text, true, 0.2f, 6.3f);
            if (name == "System Current Limit")
                FUZZ_CHECK(!(value > 0) || CurrentMeterScale(value).MaxTenths > 0);
        }
    } catch (const TConversionError&) {
    }
}

// Every read parses the whole file and every missing key rewrites it, so one input reads a
// stretch of the table, chosen by its size, rather than all of it.
constexpr size_t KeysPerInput = 16;

// Reads "Control Type" and the stretch of keys; returns the texts.
std::vector<std::string> ReadAll(TConfigFile& file, const std::vector<TKey>& keys)
{
    std::vector<std::string> texts;
    texts.push_back(file.ReadString("Restore", "Control Type", "No Info"));
    for (const TKey& key : keys) {
        if (key.Kind == TKeyKind::Flag) {
            const int value = file.ReadInteger("Restore", key.Name, ConfigText::ParseInteger(key.Default));
            texts.push_back(ConfigText::FormatInteger(value));
        } else {
            texts.push_back(file.ReadString("Restore", key.Name, key.Default));
        }
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchPath("setup.rbs");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<TKey> keys;
    for (size_t i = 0; i < KeysPerInput; ++i)
        keys.push_back(RestoreKeys[(size + i) % std::size(RestoreKeys)]);
    TConfigFile file;
    file.Open(path);
    try {
        const std::vector<std::string> first = ReadAll(file, keys);
        for (size_t i = 0; i < keys.size(); ++i)
            UseValue(keys[i], first[i + 1]);

        const std::string filled = Content(path);
        const std::vector<std::string> second = ReadAll(file, keys);
        FUZZ_CHECK(second == first);
        FUZZ_CHECK(Content(path) == filled);
    } catch (const TConfigWriteError&) {
        // The scratch file lives in a writable folder; nothing to learn when it is full.
    } catch (const TConfigReadError&) {
        // A file that cannot be read (broken UTF-16, say) is refused whole, and left as it was.
        FUZZ_CHECK(Content(path) == std::string(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
