// The setup parameter model and the calculations of the setup windows, free of any widget,
// so that the rules (range checks, meter scaling, feedback choices) can be checked directly.
#pragma once

#include "link/SetupBlock.h"

#include <cstdint>
#include <optional>
#include <string>

// Last accepted value of each numeric setup parameter.
struct TSetupValues {
    int MotorVoltage = 0;   // volts
    float MotorCurrent = 0; // amperes
    int MotorSpeed = 0;     // rated speed, RPM
    int MotorPoles = 0;
    int EncoderPPR = 0;
    int VelocityMode = 0; // 2 for X2, 4 for X4
    int VoltageLimit = 0; // volts
    float CurrentLimit = 0;
    int SpeedLimit = 0; // RPM
    float SpeedLoopKp = 0, SpeedLoopKi = 0, SpeedLoopKd = 0;
    float CurrentLoopKp = 0, CurrentLoopKi = 0, CurrentLoopKd = 0;
    int AccelRate = 0;
    int DecelRate = 0;
    int InputVoltage = 0; // volts
};

// Bounds from the board profile's "Data Ranges"; every bound travels as a single-precision
// float (integer entries truncate it). Until the first refresh they hold the keys' defaults
// (DefaultRanges, from the range rows).
struct TSetupRanges {
    float MotorRatedSpeedMin = 0, MotorRatedSpeedMax = 0;
    float MotorRatedVoltageMin = 0;
    float MotorRatedCurrentMin = 0;
    float EncoderPPRMin = 0, EncoderPPRMax = 0;
    float SystemVoltageLimitMax = 0;
    float SystemSpeedLimitMin = 0;
    float SpeedLimitFactor = 0;
    float SystemCurrentLimitMax = 0;
    float SpeedLoopKPMin = 0, SpeedLoopKPMax = 0;
    float SpeedLoopKIMin = 0, SpeedLoopKIMax = 0;
    float SpeedLoopKDMin = 0, SpeedLoopKDMax = 0;
    float CurrentLoopKPMin = 0, CurrentLoopKPMax = 0;
    float CurrentLoopKIMin = 0, CurrentLoopKIMax = 0;
    float CurrentLoopKDMin = 0, CurrentLoopKDMax = 0;
    float AccelRateMin = 0, AccelRateMax = 0;
    float DecelRateMin = 0, DecelRateMax = 0;
    float InputVoltageMinDC = 0, InputVoltageMaxDC = 0;
    float InputVoltageMinAC = 0, InputVoltageMaxAC = 0;
};

// A motor rated in AC volts may take at most the voltage limit divided by 1.4142.
constexpr double AcVoltageFactor = 0.7071135624381276;

namespace SetupText {
// An entry's text as a whole decimal integer (blanks around it allowed); anything else,
// the empty text included, throws TConversionError.
int ToInteger(const std::string& text);
// An entry's text as a decimal number with "." as separator; throws TConversionError.
double ToNumber(const std::string& text);
// What a numeric box reports as its value: 0 for an empty text, else ToNumber.
double BoxValue(const std::string& text);
// Truncation toward zero, held within the 32-bit range.
int Truncate(double value);
} // namespace SetupText

// The range check of an entry. Returns the warning text when the entry's text lies outside
// min..max (both inclusive), nothing when it is accepted; throws TConversionError for a text
// that is not a number. Float entries compare in single precision; integer entries compare
// with both bounds truncated toward zero.
std::optional<std::string> RangeViolation(const std::string& text, bool isFloat, float min, float max);

// Inclusive bounds of a value.
struct TBounds {
    double Min = 0;
    double Max = 0;
};

// The profile's maximum gains, as the block builder takes them.
TSetupBlockInput GainMaxima(const TSetupRanges& ranges);

// What the block's field of the value of key carries: the room of its bytes, and for the
// ratings (voltages, speeds) at least 1, since no motor is rated 0 and a setup file may lock an
// entry at any value. Gains travel as their share of their maximum. Keys of no field get no
// room.
TBounds FieldRoom(const std::string& key, TSetupConfiguration configuration, const TSetupRanges& ranges);

// One value of the parameter block as a download checks it. Nothing that a download sends is
// taken on trust: a value read from a file was never held to any range.
struct TDownloadValue {
    std::string Key; // its key in the remembered setup, which names it to the operator
    double Value = 0;
    bool IsFloat = false;
    // The bounds that "Data Ranges" fixes whatever the other entries hold; they apply while the
    // value's entry is in use (enabled), and are absent otherwise.
    std::optional<TBounds> Fixed;
    // What the value's bytes in the block carry without losing bits; always applies.
    TBounds Room;
    // The entry whose value the bounds of this one follow; empty: none.
    std::string Follows = {};
};

// The refusal text when the value lies outside its bounds, nothing when it may be sent: it names
// the value, its bounds, the entry they follow and, when the block cannot carry the value, what
// the block carries. As in the range check of an entry, float values compare in single
// precision and integer values with their bounds truncated toward zero.
std::optional<std::string> DownloadViolation(const TDownloadValue& value);

// The speed meter's scale for a speed limit and the motor speed shown in the setup.
struct TSpeedMeterScale {
    int MaxValue = 0;
    int Percent1 = 0;
    int Percent2 = 0;
};
int SpeedMeterMaximum(int speedLimit);
// Zone sizes for a motor speed on a scale of maxValue (maxValue from SpeedMeterMaximum).
TSpeedMeterScale SpeedMeterZones(int maxValue, int motorSpeed);

// A phase current meter's scale for a current limit in amperes.
struct TCurrentMeterScale {
    int MaxTenths = 0;
    std::string MaxLabel;
    std::string MidLabel;
};
TCurrentMeterScale CurrentMeterScale(double currentLimit);

// The speed limit that follows an accepted motor speed.
int SpeedLimitForMotorSpeed(int motorSpeed, float factor);
// The highest speed limit any rated speed of the ranges gives.
double HighestSpeedLimit(const TSetupRanges& ranges);
// The speed limit that holds the main window's speed entry: the setup's own, but never above the
// highest limit the ranges allow nor the room of its bytes, however the stored setup was written.
int HeldSpeedLimit(double speedLimit, const TSetupRanges& ranges);

// The three items of the feedback list.
struct TFeedbackChecks {
    bool None = false;
    bool OpticalEncoder = false;
    bool HallSensor = false;
};
// The list after the operator clicked one of its check boxes: "None" and the devices
// exclude each other, the newer choice winning. noneChecked remembers which side was chosen last.
TFeedbackChecks ResolveFeedbackClick(TFeedbackChecks checks, bool& noneChecked);
// The speed formula for the checked devices (2 encoder, 3 Hall; the encoder wins); with no
// device checked the current type stays.
int RpmFormulaFor(const TFeedbackChecks& checks, int currentType);

// The checksum as the profile keeps it: a signed 16-bit decimal.
std::string ChecksumText(std::uint16_t checksum);
