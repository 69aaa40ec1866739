/*
 * Builds the static tables that tie each setup-file key to its window control, its default, the
 * value member it fills and the closures that bound it. There is one table for the brushless
 * configuration and one for the brush configuration, plus the range keys read from the "Data
 * Ranges" section. Small builders make one row each, and wrappers such as Following and Initially
 * set one more field on a row already built, so a row's traits stack by nesting calls. Bounds are
 * closures over a reader and the limits, so a bound can track another entry's current value. The
 * tables are built once on first use and handed out by reference, and the lookups return pointers
 * into them.
 */
#include "setup/SetupTables.h"

#include "config/ConfigFile.h"

#include <algorithm>

namespace SetupLists {
// An Index row keeps the position of the shown item, not its text: here "2" is item 0 and "20" is
// item 9, so the bounds built from the count run from 0 to 9.
const std::vector<const char*> MotorPoles = {"2", "4", "6", "8", "10", "12", "14", "16", "18", "20"};
const std::vector<const char*> MfmFilter = {"Filter Disabled", "1:1", "1:2", "1:4", "1:16", "1:32", "1:64", "1:128"};
const std::vector<const char*> InputVoltageType = {"AC", "DC"};
const std::vector<const char*> PwmFrequency = {"4", "8", "10", "16", "20", "30"};
const std::vector<const char*> Oscillator = {"4", "8"};
} // namespace SetupLists

namespace {

using C = TSetupControl;
using R = TSetupRanges;
using V = TSetupValues;

// --- Bounds ----------------------------------------------------------------------------------

TBoundsRule Between(float R::*min, float R::*max)
{
    // The closure keeps only the two member pointers and reads them each time it runs, so ranges
    // that a file loaded after the table was built still apply; the reader is ignored.
    return [min, max](const TSetupReader&, const TSetupLimits& l) {
        return std::optional(TBounds{l.Ranges.*min, l.Ranges.*max});
    };
}

// An entry's value as a bound that follows it: single precision, as the entry holds it.
float Single(const TSetupReader& read, const char* key) { return static_cast<float>(read.Number(key)); }

// The voltages travel in one byte, or with a ninth bit among the voltage flags: an entry is held
// to what its field carries, so that a download never refuses what the entry accepted.
TBoundsRule MotorVoltageBounds(double room)
{
    // The top follows the "System Voltage Limit" entry as it now stands; when the motor voltage is
    // AC that limit is scaled by AcVoltageFactor and truncated, and the result is then capped by
    // room. Example with DC: a limit of 200 gives 100 (the rated minimum by default) to min(200,
    // room).
    return [room](const TSetupReader& read, const TSetupLimits& l) {
        const double limit = Single(read, "System Voltage Limit");
        const double max = l.MotorVoltageDC ? limit : SetupText::Truncate(limit * AcVoltageFactor);
        return std::optional(TBounds{l.Ranges.MotorRatedVoltageMin, std::min(max, room)});
    };
}

TBoundsRule VoltageLimitBounds(double room)
{
    // The lower end is the "Motor Voltage" entry, which mirrors MotorVoltageBounds: the motor
    // voltage cannot rise above the limit and the limit cannot fall below the motor voltage; the
    // fixed maximum is capped by room.
    return [room](const TSetupReader& read, const TSetupLimits& l) {
        return std::optional(TBounds{Single(read, "Motor Voltage"),
                                     std::min(static_cast<double>(l.Ranges.SystemVoltageLimitMax), room)});
    };
}

// Index 0 and 1 follow the order of SetupLists::InputVoltageType, "AC" then "DC"; any other index
// yields no bounds.
std::optional<TBounds> InputVoltageBounds(const TSetupReader& read, const TSetupLimits& l)
{
    switch (read.Index("Input Voltage Type Index")) {
    case 0: return TBounds{l.Ranges.InputVoltageMinAC, l.Ranges.InputVoltageMaxAC};
    case 1: return TBounds{l.Ranges.InputVoltageMinDC, l.Ranges.InputVoltageMaxDC};
    default: return std::nullopt; // no type selected: no range to hold the entry to
    }
}

// A bound that follows another entry is held, on a download, by the fixed bounds of that entry.
std::optional<TBounds> MotorVoltageHeld(const TSetupReader&, const TSetupLimits& l)
{
    // Same shape as MotorVoltageBounds, but with the fixed SystemVoltageLimitMax in place of the
    // limit entry and no room cap; this is the fixed half that DownloadBoundsOf joins with the
    // entry bounds.
    const float max = l.Ranges.SystemVoltageLimitMax;
    return TBounds{l.Ranges.MotorRatedVoltageMin, l.MotorVoltageDC ? max : SetupText::Truncate(max * AcVoltageFactor)};
}

// Shared by both current rows as their download bound, so each is sent if it lies anywhere between
// the rated minimum and the system maximum.
std::optional<TBounds> CurrentsHeld(const TSetupReader&, const TSetupLimits& l)
{
    return TBounds{l.Ranges.MotorRatedCurrentMin, l.Ranges.SystemCurrentLimitMax};
}

// --- Rows ------------------------------------------------------------------------------------

TSetupRow Row(TRowKind kind, const char* key, const char* def, C control, C partner = C::None)
{
    // Only the shared fields are set here; every other field keeps the value a default-built
    // TSetupRow gives it, and the other builders fill in the rest.
    TSetupRow row;
    row.Kind = kind;
    row.Key = key;
    row.RestoreDefault = def;
    row.Control = control;
    row.Partner = partner;
    return row;
}

// A Text row has no value member or bounds of its own; Entry builds on it, and the brush steps row
// adds bounds to it directly.
TSetupRow Text(const char* key, const char* def, C edit) { return Row(TRowKind::Text, key, def, edit); }

// An entry whose text becomes a value member and is held to bounds.
TSetupRow Entry(const char* key, const char* def, C edit, int V::*member, TBoundsRule bounds,
                TBoundsRule downloadBounds = {})
{
    // Setting Downloaded marks the entry as part of the block that is sent; the rules are moved in
    // because callers pass temporary closures.
    TSetupRow row = Text(key, def, edit);
    row.Integer = member;
    row.Bounds = std::move(bounds);
    row.DownloadBounds = std::move(downloadBounds);
    row.Downloaded = true;
    return row;
}

TSetupRow Entry(const char* key, const char* def, C edit, float V::*member, TBoundsRule bounds,
                TBoundsRule downloadBounds = {})
{
    // The float overload goes through the int overload with a null int member and then sets Float,
    // so a row has either Integer or Float set, never both.
    TSetupRow row = Entry(key, def, edit, static_cast<int V::*>(nullptr), std::move(bounds), std::move(downloadBounds));
    row.Float = member;
    return row;
}

// The default "1" leaves a control enabled when its key is missing; a partner lets one row govern
// two controls, and EnabledRowOf matches either one.
TSetupRow Enabled(const char* key, C control, C partner = C::None, const char* def = "1")
{
    return Row(TRowKind::Enabled, key, def, control, partner);
}

TSetupRow Led(const char* key, const char* def, C led, const char* factoryDef = nullptr)
{
    // factoryDef is kept as a second default for the factory setup; it stays null unless given, as
    // for the 60 degree Hall row.
    TSetupRow row = Row(TRowKind::Led, key, def, led);
    row.FactoryDefault = factoryDef;
    return row;
}

TSetupRow ListItem(const char* key, const char* def, C list, int item)
{
    // item is the control's position within the check list box, 0 to 2 for the feedback types.
    TSetupRow row = Row(TRowKind::ListItem, key, def, list);
    row.Item = item;
    return row;
}

TSetupRow Radio(const char* key, const char* def, C button) { return Row(TRowKind::Radio, key, def, button); }

// Items points at one of the SetupLists vectors, which live at namespace scope and so outlive the
// tables; downloaded is false for rows that are not sent as part of the block.
TSetupRow Index(const char* key, const char* def, C list, const std::vector<const char*>& items, bool downloaded)
{
    TSetupRow row = Row(TRowKind::Index, key, def, list);
    row.Items = &items;
    // Only the count is captured, so the bounds run from 0 to count minus 1; for example, the
    // eight MFM filter items give 0 to 7.
    row.Bounds = [count = items.size()](const TSetupReader&, const TSetupLimits&) {
        return std::optional(TBounds{0, static_cast<double>(count) - 1});
    };
    row.Downloaded = downloaded;
    return row;
}

// A Position row pairs a slider bar with the edit that shows its value; a non-null storeKey is a
// second spelling of the key, as the duty-cycle rows use.
TSetupRow Position(const char* key, const char* def, C bar, C edit, const char* storeKey = nullptr)
{
    TSetupRow row = Row(TRowKind::Position, key, def, bar, edit);
    row.StoreKey = storeKey;
    return row;
}

// The row whose bounds follow the entry of key.
TSetupRow Following(const char* key, TSetupRow row)
{
    // Records which entry's current value the bounds closure of this row reads, which is always
    // the key that the closure itself names.
    row.Follows = key;
    return row;
}

// The row with the form's own initial entry.
TSetupRow Initially(const char* text, TSetupRow row)
{
    // InitialText is what the form shows before a setup is loaded; it can differ from
    // RestoreDefault, as with motor speed, which shows 2500 while its default is 1500.
    row.InitialText = text;
    return row;
}

// The checksum row has no control; its default "0" is the checksum value when the key is missing.
TSetupRow Checksum() { return Row(TRowKind::Checksum, "Downloaded Value CheckSum", "0", C::None); }
TSetupRow UnitLabel(const char* key, C label) { return Row(TRowKind::UnitLabel, key, "", label); }

void Append(std::vector<TSetupRow>& to, std::vector<TSetupRow> from)
{
    // from is taken by value so that a braced list can be passed, and its rows are moved rather
    // than copied.
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// --- Rows both configurations share, in the order of the files --------------------------------

// The motor type, voltage and current with the form's initial texts of the configuration.
// voltageRoom: the most the block carries of a voltage in this configuration.
std::vector<TSetupRow> MotorHeadRows(const char* type, const char* voltage, const char* current, double voltageRoom)
{
    // Motor voltage and motor current each follow the matching system limit, and the limits in
    // LimitsAndSpeedLoopRows follow them back; these paired checks keep each rated value at or
    // below its limit.
    return {Initially(type, Text("Motor Type", "Brushless DC Motor", C::MotorTypeEdit)),
            Enabled("Motor Voltage Entry Enabled", C::MotorVoltageEdit),
            Initially(voltage, Following("System Voltage Limit",
                                         Entry("Motor Voltage", "200", C::MotorVoltageEdit, &V::MotorVoltage,
                                               MotorVoltageBounds(voltageRoom), MotorVoltageHeld))),
            Enabled("Motor Current Entry Enabled", C::MotorCurrentEdit),
            Initially(current, Following("System Current Limit",
                                         Entry(
                                             "Motor Current", "5", C::MotorCurrentEdit, &V::MotorCurrent,
                                             [](const TSetupReader& read, const TSetupLimits& l) {
                                                 // The current's upper end is the current limit
                                                 // entry's own value, read in single precision the
                                                 // way the entry holds it.
                                                 return std::optional(TBounds{l.Ranges.MotorRatedCurrentMin,
                                                                              Single(read, "System Current Limit")});
                                             },
                                             CurrentsHeld)))};
}

std::vector<TSetupRow> MotorSpeedRows()
{
    // Motor speed has no following bound; the speed limit instead follows it.
    return {Enabled("Motor Speed Entry Enabled", C::MotorSpeedEdit),
            Initially("2500", Entry("Motor Speed", "1500", C::MotorSpeedEdit, &V::MotorSpeed,
                                    Between(&R::MotorRatedSpeedMin, &R::MotorRatedSpeedMax)))};
}

std::vector<TSetupRow> FeedbackRows()
{
    // The three feedback types are items 0, 1 and 2 of one check list box, and only None is
    // checked by default; the box starts with None unchecked because of its initial "0".
    return {
        Enabled("Feedback Type Selection Enabled", C::FeedBackTypeCheckListBox),
        Initially("0", ListItem("Feedback Type None", "1", C::FeedBackTypeCheckListBox, 0)),
        ListItem("Feedback Type Optical Encoder", "0", C::FeedBackTypeCheckListBox, 1),
        ListItem("Feedback Type Hall Sensor", "0", C::FeedBackTypeCheckListBox, 2),
        Enabled("PPR Entry Enabled", C::EncoderPPREdit),
        Entry("Encoder PPR", "1024", C::EncoderPPREdit, &V::EncoderPPR, Between(&R::EncoderPPRMin, &R::EncoderPPRMax)),
        Enabled("Hall Sensor Phase Angle Selection Enabled", C::HallSensor60Phase, C::HallSensor120Phase),
        // The remembered setup and the factory setup disagree on this default; with both
        // keys missing the later row wins either way and 120 ends checked.
        Initially("0", Led("Hall Sensor Phase Angle 60", "1", C::HallSensor60Phase, "0")),
        Led("Hall Sensor Phase Angle 120", "1", C::HallSensor120Phase),
        Enabled("Velocity Mode Selection Enabled", C::VelocityModeX2, C::VelocityModeX4),
        Led("Velocity Mode X2", "0", C::VelocityModeX2), Led("Velocity Mode X4", "1", C::VelocityModeX4)};
}

// voltageLimit: the remembered and factory default of the voltage limit, which its room must carry.
std::vector<TSetupRow> LimitsAndSpeedLoopRows(double voltageRoom, const char* voltageLimit)
{
    // The voltage limit's download bound drops the room cap and the motor-voltage lower end,
    // running from the rated voltage minimum to SystemVoltageLimitMax.
    return {
        Enabled("System Voltage Limit Entry Enabled", C::VoltageLimitEdit),
        Following(
            "Motor Voltage",
            Entry("System Voltage Limit", voltageLimit, C::VoltageLimitEdit, &V::VoltageLimit,
                  VoltageLimitBounds(voltageRoom),
                  [](const TSetupReader&, const TSetupLimits& l) {
                      return std::optional(TBounds{l.Ranges.MotorRatedVoltageMin, l.Ranges.SystemVoltageLimitMax});
                  })),
        Enabled("System Current Limit Entry Enabled", C::CurrentLimitEdit),
        Following("Motor Current",
                  Entry(
                      "System Current Limit", "6.3", C::CurrentLimitEdit, &V::CurrentLimit,
                      [](const TSetupReader& read, const TSetupLimits& l) {
                          // The current limit cannot go below the motor current entry, and its
                          // upper end stays at the system maximum.
                          return std::optional(TBounds{Single(read, "Motor Current"), l.Ranges.SystemCurrentLimitMax});
                      },
                      CurrentsHeld)),
        Enabled("System Speed Limit Entry Enabled", C::SpeedLimitEdit),
        Initially(
            "2500",
            Following("Motor Speed",
                      Entry(
                          "System Speed Limit", "7000", C::SpeedLimitEdit, &V::SpeedLimit,
                          [](const TSetupReader& read, const TSetupLimits& l) {
                              // The top is the motor speed times SpeedLimitFactor; with the form's
                              // initial speed of 2500 and the default factor of 1.5, the limit may
                              // go up to 3750.
                              return std::optional(TBounds{l.Ranges.SystemSpeedLimitMin,
                                                           Single(read, "Motor Speed") * l.Ranges.SpeedLimitFactor});
                          },
                          [](const TSetupReader&, const TSetupLimits& l) {
                              // On download the speed limit is held by HighestSpeedLimit of the
                              // ranges instead of by the current speed entry.
                              return std::optional(TBounds{l.Ranges.SystemSpeedLimitMin, HighestSpeedLimit(l.Ranges)});
                          }))),
        Enabled("Speed Loop Kp Entry Enabled", C::SpeedLoopKPEdit),
        Entry("Speed Loop Kp", "0.713", C::SpeedLoopKPEdit, &V::SpeedLoopKp,
              Between(&R::SpeedLoopKPMin, &R::SpeedLoopKPMax)),
        Enabled("Speed Loop Ki Entry Enabled", C::SpeedLoopKIEdit),
        Entry("Speed Loop Ki", "0.613", C::SpeedLoopKIEdit, &V::SpeedLoopKi,
              Between(&R::SpeedLoopKIMin, &R::SpeedLoopKIMax)),
        Enabled("Speed Loop Kd Entry Enabled", C::SpeedLoopKDEdit),
        Entry("Speed Loop Kd", "0.172", C::SpeedLoopKDEdit, &V::SpeedLoopKd,
              Between(&R::SpeedLoopKDMin, &R::SpeedLoopKDMax))};
}

// --- The configurations ------------------------------------------------------------------------

std::vector<TSetupRow> BrushlessRows()
{
    // The brushless block carries bit 8 of each voltage among its voltage flags.
    std::vector<TSetupRow> rows = MotorHeadRows("Brushless DC Motor", "200", "5", BlockRoom::NineBits);
    // Of the two frequency LEDs, 60 Hz is the default that is lit.
    Append(rows, {Enabled("Motor Frequency Enabled", C::MotorFreq60Chk, C::MotorFreq50Chk),
                  Led("Motor Frequency 50Hz Selected", "0", C::MotorFreq50Chk),
                  Led("Motor Frequency 60Hz Selected", "1", C::MotorFreq60Chk)});
    Append(rows, MotorSpeedRows());
    // The poles travel as the item the list shows, not as a checked value.
    Append(rows, {Enabled("Motor Poles Selection Enabled", C::MotorPolesComboBox),
                  Index("Motor Poles Selection Index", "0", C::MotorPolesComboBox, SetupLists::MotorPoles, false)});
    Append(rows, FeedbackRows());
    // The MFM filter index is sent, unlike the motor poles index; the default "0" is "Filter
    // Disabled".
    Append(rows, {Enabled("MFM Filter Selection Enabled", C::MFMFilterComboBox),
                  Index("MFM Filter Selection Index", "0", C::MFMFilterComboBox, SetupLists::MfmFilter, true)});
    // The brushless voltage limit defaults to 400, which the nine-bit room must be able to carry.
    Append(rows, LimitsAndSpeedLoopRows(BlockRoom::NineBits, "400"));
    // The input voltage row follows the type index, so its bounds switch between the AC and DC
    // ranges; the PWM frequency default "4" is the item "20" in SetupLists::PwmFrequency.
    Append(
        rows,
        {Enabled("Current Loop Kp Entry Enabled", C::CurrentLoopKPEdit),
         Entry("Current Loop Kp", "0.615", C::CurrentLoopKPEdit, &V::CurrentLoopKp,
               Between(&R::CurrentLoopKPMin, &R::CurrentLoopKPMax)),
         Enabled("Current Loop Ki Entry Enabled", C::CurrentLoopKIEdit),
         Entry("Current Loop Ki", "0.376", C::CurrentLoopKIEdit, &V::CurrentLoopKi,
               Between(&R::CurrentLoopKIMin, &R::CurrentLoopKIMax)),
         Enabled("Current Loop Kd Entry Enabled", C::CurrentLoopKDEdit),
         Entry("Current Loop Kd", "0.542", C::CurrentLoopKDEdit, &V::CurrentLoopKd,
               Between(&R::CurrentLoopKDMin, &R::CurrentLoopKDMax)),
         Enabled("Accelaration Rate Entry Enabled", C::AccelRateEdit),
         Entry("Accelaration Rate", "120", C::AccelRateEdit, &V::AccelRate,
               Between(&R::AccelRateMin, &R::AccelRateMax)),
         Enabled("Deceleration Rate Entry Enabled", C::DecelRateEdit),
         Entry("Deceleration Rate", "40", C::DecelRateEdit, &V::DecelRate, Between(&R::DecelRateMin, &R::DecelRateMax)),
         Enabled("Input Voltage Entry Enabled", C::InputVoltageEdit),
         Following("Input Voltage Type Index",
                   Entry("Input Voltage", "110", C::InputVoltageEdit, &V::InputVoltage, InputVoltageBounds)),
         Enabled("Input Voltage Type Entry Enabled", C::InputVoltageTypeComboBox),
         Index("Input Voltage Type Index", "0", C::InputVoltageTypeComboBox, SetupLists::InputVoltageType, true),
         Enabled("PWM Frequency Selection Enabled", C::PWMfrequencyComboBox),
         Index("PWM Frequency", "4", C::PWMfrequencyComboBox, SetupLists::PwmFrequency, true),
         Enabled("PWM Alignment Selection Enabled", C::PWMEdgeAlignChk, C::PWMCenterAlignChk),
         Led("Edge Algined PWM", "1", C::PWMEdgeAlignChk),
         Initially("0", Led("Center Aligned PWM", "1", C::PWMCenterAlignChk)),
         Enabled("V/F Curve Entry Enabled", C::VF_Curve_Button, C::None, "0"),
         Checksum(),
         UnitLabel("System Acceleration Rate Unit", C::AclRateLabel),
         UnitLabel("System Deceleration Rate Unit", C::DclRateLabel)});
    // The checksum and unit label rows close the table, so they come after every value row they
    // relate to.
    return rows;
}

std::vector<TSetupRow> BrushRows()
{
    // The brush block has no ninth voltage bit: both voltages travel in one byte each.
    std::vector<TSetupRow> rows = MotorHeadRows("Brush DC Motor", "12", "1", BlockRoom::Byte);
    // The brush table takes the same speed rows as the brushless table.
    Append(rows, MotorSpeedRows());
    // Steps per revolution has no key of its own in the ranges; it is held to what its box can show.
    TSetupRow steps = Text("Steps Per Revolution", "64", C::StepsRevEdit);
    // The bounds ignore both reader and limits, so steps per revolution runs from 0 to 350
    // whatever file was loaded.
    steps.Bounds = [](const TSetupReader&, const TSetupLimits&) { return std::optional(TBounds{0, 350}); };
    Append(rows, {Enabled("Steps Per Revolution Entry Enabled", C::StepsRevEdit), steps});
    Append(rows, FeedbackRows());
    // The brush voltage limit defaults to 255, with both voltages held to one byte's room.
    Append(rows, LimitsAndSpeedLoopRows(BlockRoom::Byte, "255"));
    // The duty-cycle keys are written with a lower-case "cycle"; keys match without regard
    // to case, so they are the entries that are read.
    TSetupRow dutyEnabled = Enabled("PWM Duty Cycle Slider Bar Enabled", C::PWMDutyCycleBar);
    dutyEnabled.StoreKey = "PWM Duty cycle Slider Bar Enabled";
    // The oscillator default "1" is the item "8" in SetupLists::Oscillator; of the stepping
    // radios, Full Step is the default.
    Append(rows, {Enabled("PWM Frequency Slider Bar Enabled", C::PWMFreqBar),
                  Position("PWM Frequency Slider Bar Position", "20", C::PWMFreqBar, C::PWMFreqEdit), dutyEnabled,
                  Position("PWM Duty Cycle Slider Bar Position", "50", C::PWMDutyCycleBar, C::PWMDutyCycleEdit,
                           "PWM Duty cycle Slider Bar Position"),
                  Checksum(), Enabled("Oscillator Frequency Selection Enabled", C::OscFreq),
                  Index("Oscillator Frequency Selection Index", "1", C::OscFreq, SetupLists::Oscillator, false),
                  Enabled("Stepping Mode Selection Enabled", C::StepperModePanel),
                  Radio("Full Step Selected", "1", C::FullStepBtn), Radio("Half Step Selected", "0", C::HalfStepBtn),
                  Radio("Micro Step Selected", "0", C::MicroStepBtn)});
    return rows;
}

std::vector<TRangeRow> SharedRangeRows()
{
    using K = TRangeKind;
    // Each range row names a kind, the key in "Data Ranges", the default used when the key is
    // missing, and the member that receives the value; keys ending in "_F" are the ones read as
    // floats.
    return {{K::Integer, "Motor Rated Speed Min", 100, &R::MotorRatedSpeedMin},
            {K::Integer, "Motor Rated Speed Max", 8000, &R::MotorRatedSpeedMax},
            {K::Integer, "Motor Rated Voltage Min", 100, &R::MotorRatedVoltageMin},
            {K::Float, "Motor Rated Current Min_F", 0.2f, &R::MotorRatedCurrentMin},
            {K::Integer, "Encoder PPR Min", 0, &R::EncoderPPRMin},
            {K::Integer, "Encoder PPR Max", 999, &R::EncoderPPRMax},
            {K::Integer, "System Voltage Limit Max", 400, &R::SystemVoltageLimitMax},
            {K::Integer, "System Speed Limit Min", 100, &R::SystemSpeedLimitMin},
            {K::Float, "Speed Limit to Rated Speed Factor", 1.5f, &R::SpeedLimitFactor},
            {K::Float, "System Current Limit Max_F", 6.3f, &R::SystemCurrentLimitMax},
            {K::Float, "Speed Loop KP Min_F", 0, &R::SpeedLoopKPMin},
            {K::Float, "Speed Loop KP Max_F", 1, &R::SpeedLoopKPMax},
            {K::Float, "Speed Loop KI Min_F", 0, &R::SpeedLoopKIMin},
            {K::Float, "Speed Loop KI Max_F", 1, &R::SpeedLoopKIMax},
            {K::Float, "Speed Loop KD Min_F", 0, &R::SpeedLoopKDMin},
            {K::Float, "Speed Loop KD Max_F", 1, &R::SpeedLoopKDMax}};
}

std::vector<TRangeRow> BrushlessRangeRows()
{
    using K = TRangeKind;
    std::vector<TRangeRow> rows = SharedRangeRows();
    // LabelText rows have no member; they carry the label's default text and the label control,
    // and so DefaultRanges and ReadRange skip them.
    const std::vector<TRangeRow> own = {
        {K::Float, "Current Loop KP Min_F", 0, &R::CurrentLoopKPMin},
        {K::Float, "Current Loop KP Max_F", 1, &R::CurrentLoopKPMax},
        {K::Float, "Current Loop KI Min_F", 0, &R::CurrentLoopKIMin},
        {K::Float, "Current Loop KI Max_F", 1, &R::CurrentLoopKIMax},
        {K::Float, "Current Loop KD Min_F", 0, &R::CurrentLoopKDMin},
        {K::Float, "Current Loop KD Max_F", 1, &R::CurrentLoopKDMax},
        {K::Integer, "System Acceleration Rate Min", 1, &R::AccelRateMin},
        {K::Integer, "System Acceleration Rate Max", 120, &R::AccelRateMax},
        {K::LabelText, "System Acceleration Rate Unit", 0, nullptr, "RPS/Sec", C::AclRateLabel},
        {K::Integer, "System Deceleration Rate Min", 1, &R::DecelRateMin},
        {K::Integer, "System Deceleration Rate Max", 120, &R::DecelRateMax},
        {K::LabelText, "System Deceleration Rate Unit", 0, nullptr, "RPS/Sec", C::DclRateLabel},
        {K::Integer, "Input Voltage Min DC", 100, &R::InputVoltageMinDC},
        {K::Integer, "Input Voltage Max DC", 350, &R::InputVoltageMaxDC},
        {K::Integer, "Input Voltage Min AC", 80, &R::InputVoltageMinAC},
        {K::Integer, "Input Voltage Max AC", 250, &R::InputVoltageMaxAC}};
    // The brushless rows are the shared rows followed by their own, so they cover every range
    // either configuration reads.
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

} // namespace

const std::vector<TSetupRow>& SetupRowsOf(TSetupConfiguration configuration)
{
    // Function-local statics are built on the first call, once; every pointer that the lookups
    // return stays valid from then on.
    static const std::vector<TSetupRow> brushless = BrushlessRows();
    static const std::vector<TSetupRow> brush = BrushRows();
    // Every configuration other than Brush gets the brushless table.
    return configuration == TSetupConfiguration::Brush ? brush : brushless;
}

const std::vector<TRangeRow>& RangeRowsOf(TSetupConfiguration configuration)
{
    static const std::vector<TRangeRow> brushless = BrushlessRangeRows();
    // The brush configuration reads only the shared ranges; its current-loop, rate and input
    // voltage members stay at whatever they held before.
    static const std::vector<TRangeRow> brush = SharedRangeRows();
    return configuration == TSetupConfiguration::Brush ? brush : brushless;
}

const TSetupRow* ValueRowOf(const std::vector<TSetupRow>& rows, const std::string& key)
{
    // Only Text and Index rows count as value rows; the key comparison here is exact, and the
    // first match in table order wins.
    for (const TSetupRow& row : rows)
        if ((row.Kind == TRowKind::Text || row.Kind == TRowKind::Index) && key == row.Key)
            return &row;
    // A key with no value row yields null, so the caller must check the result.
    return nullptr;
}

const TSetupRow* EnabledRowOf(const std::vector<TSetupRow>& rows, TSetupControl control)
{
    // A control matches as either main control or partner; passing C::None matches the first
    // Enabled row that has no partner.
    for (const TSetupRow& row : rows)
        if (row.Kind == TRowKind::Enabled && (row.Control == control || row.Partner == control))
            return &row;
    return nullptr;
}

TBounds RoomOf(const TSetupRow& row, TSetupConfiguration configuration, const TSetupRanges& ranges)
{
    // An Index row's room is its item range, such as 0 to 5 for the PWM frequencies; any other row
    // takes FieldRoom for its key.
    if (row.Items)
        return {0, static_cast<double>(row.Items->size()) - 1};
    return FieldRoom(row.Key, configuration, ranges);
}

std::optional<TBounds> DownloadBoundsOf(const TSetupRow& row, const TSetupReader& reader, const TSetupLimits& limits)
{
    // Either rule may be absent; a missing rule adds nothing to the result.
    const std::optional<TBounds> entry = row.Bounds ? row.Bounds(reader, limits) : std::nullopt;
    const std::optional<TBounds> fixed = row.DownloadBounds ? row.DownloadBounds(reader, limits) : std::nullopt;
    // With one rule missing the other is returned, and with both missing the result is empty.
    if (!entry || !fixed)
        return entry ? entry : fixed;
    // An entry may follow another one that a setup file locked outside the fixed bounds; what the
    // entry accepted then is still sent.
    return TBounds{std::min(entry->Min, fixed->Min), std::max(entry->Max, fixed->Max)};
}

TSetupRanges DefaultRanges()
{
    TSetupRanges ranges;
    // The brushless rows are used because they hold every range member; rows without a member, the
    // labels, are skipped.
    for (const TRangeRow& row : RangeRowsOf(TSetupConfiguration::Brushless))
        if (row.Member)
            ranges.*row.Member = row.Default;
    return ranges;
}

void ReadRange(TConfigFile& file, const TRangeRow& row, TSetupRanges& ranges)
{
    // An integer range is read with its default truncated to int and is then stored as a float;
    // label rows fall through both branches and are not read.
    if (row.Kind == TRangeKind::Integer)
        ranges.*row.Member =
            static_cast<float>(file.ReadInteger("Data Ranges", row.Key, static_cast<int>(row.Default)));
    else if (row.Kind == TRangeKind::Float)
        ranges.*row.Member = static_cast<float>(file.ReadFloat("Data Ranges", row.Key, row.Default));
}

void ReadVoltageKinds(TConfigFile& file, TSetupLimits& limits)
{
    // A nonzero value, or a missing key (default 1), means DC; 0 means AC, which makes the voltage
    // bounds use AcVoltageFactor.
    limits.MotorVoltageDC = file.ReadInteger("Data Labels", "Motor Voltage Type", 1) != 0;
    limits.VoltageLimitDC = file.ReadInteger("Data Labels", "System Voltage Limt Type", 1) != 0;
}
