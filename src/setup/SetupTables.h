// The tables of the setup: which profile key fills which control, its defaults, which bound
// holds which entry, which text becomes which value. Both setup windows bind the named controls
// to their widgets and walk these rows; the setup without a window (TSetupDocument) walks the
// same rows over the profile's texts, so nothing about a key is said twice.
#pragma once

#include "link/SetupBlock.h"
#include "setup/SetupModel.h"

class TConfigFile;

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The controls of the setup windows that the rows name, called as the windows call them.
enum class TSetupControl {
    None,
    // Both configurations
    MotorTypeEdit,
    MotorVoltageEdit,
    MotorCurrentEdit,
    MotorSpeedEdit,
    FeedBackTypeCheckListBox,
    EncoderPPREdit,
    HallSensor60Phase,
    HallSensor120Phase,
    VelocityModeX2,
    VelocityModeX4,
    VoltageLimitEdit,
    CurrentLimitEdit,
    SpeedLimitEdit,
    SpeedLoopKPEdit,
    SpeedLoopKIEdit,
    SpeedLoopKDEdit,
    // Brushless
    MotorFreq50Chk,
    MotorFreq60Chk,
    MotorPolesComboBox,
    MFMFilterComboBox,
    CurrentLoopKPEdit,
    CurrentLoopKIEdit,
    CurrentLoopKDEdit,
    AccelRateEdit,
    AclRateLabel,
    DecelRateEdit,
    DclRateLabel,
    InputVoltageEdit,
    InputVoltageTypeComboBox,
    PWMfrequencyComboBox,
    PWMEdgeAlignChk,
    PWMCenterAlignChk,
    VF_Curve_Button, // NOLINT(readability-identifier-naming): called as the window calls it
    // Brush
    StepsRevEdit,
    OscFreq,
    PWMFreqBar,
    PWMFreqEdit,
    PWMDutyCycleBar,
    PWMDutyCycleEdit,
    StepperModePanel,
    FullStepBtn,
    HalfStepBtn,
    MicroStepBtn,
};

// Every bound of "Data Ranges" at its key's default.
TSetupRanges DefaultRanges();

// The bounds of "Data Ranges" and the voltage kinds of "Data Labels".
struct TSetupLimits {
    TSetupRanges Ranges = DefaultRanges();
    bool MotorVoltageDC = true;
    bool VoltageLimitDC = true;
};

// What a bound reads of the other entries of the setup: the value the entry of key reports
// (0 for an empty text; throws TConversionError), and the item the list of key shows (-1: none).
struct TSetupReader {
    std::function<double(const std::string& key)> Number;
    std::function<int(const std::string& key)> Index;
};

// The bounds of an entry with the other entries as they stand; nothing: no range at the moment.
using TBoundsRule = std::function<std::optional<TBounds>(const TSetupReader&, const TSetupLimits&)>;

// One key of the remembered setup ("Restore") and of the factory setup ("Default").
enum class TRowKind {
    Text,      // the control's text, unconverted
    Enabled,   // the enabled flag of Control (and of Partner, for a pair)
    Led,       // a check LED of an exclusive pair; its change handler runs
    ListItem,  // the check of item Item of a check list, set without the click handler
    Radio,     // a radio button of a group
    Index,     // the selected item of a drop-down list, set without its change handler
    Position,  // a bar's position, echoed into the companion edit Partner
    Checksum,  // written only: the window's SetupChecksum
    UnitLabel, // written only, into "Data Labels": a unit label's text
};

struct TSetupRow {
    TRowKind Kind = TRowKind::Text;
    const char* Key = "";
    const char* RestoreDefault = "";      // default of the "Restore" section, as text
    const char* FactoryDefault = nullptr; // default of the "Default" section; nullptr: the same
    TSetupControl Control = TSetupControl::None;
    TSetupControl Partner = TSetupControl::None;
    int Item = 0;
    const char* StoreKey = nullptr; // spelling StoreSetup writes; nullptr: Key
    // What the form shows before its first restore, where that differs on purpose from
    // RestoreDefault; nullptr: RestoreDefault.
    const char* InitialText = nullptr;
    // An entry the operator types: the value member its text becomes on a load (at most one
    // of them; a float member makes it a float entry), and the bounds its range check holds
    // it to (none: no range check).
    int TSetupValues::*Integer = nullptr;
    float TSetupValues::*Float = nullptr;
    TBoundsRule Bounds;
    // The bounds a download holds the value to while its entry is in use, whatever the other
    // entries hold; none: Bounds. A download takes every value Bounds accepts as well.
    TBoundsRule DownloadBounds;
    // The entry that Bounds follows; nullptr: none.
    const char* Follows = nullptr;
    // A list's items (Index rows); their count bounds the stored index.
    const std::vector<const char*>* Items = nullptr;
    // A download checks the value against its bounds and the room of its bytes.
    bool Downloaded = false;

    bool IsFloat() const { return Float != nullptr; }
};

// The item lists of the setup windows that a stored index picks from.
namespace SetupLists {
extern const std::vector<const char*> MotorPoles;
extern const std::vector<const char*> MfmFilter;
extern const std::vector<const char*> InputVoltageType;
extern const std::vector<const char*> PwmFrequency;
extern const std::vector<const char*> Oscillator;
} // namespace SetupLists

// One key of "Data Ranges" (or a unit label of "Data Labels" read among them).
enum class TRangeKind { Integer, Float, LabelText };

struct TRangeRow {
    TRangeKind Kind = TRangeKind::Integer;
    const char* Key = "";
    float Default = 0;
    float TSetupRanges::*Member = nullptr;
    const char* TextDefault = nullptr;         // LabelText
    TSetupControl Label = TSetupControl::None; // LabelText
};

// The rows of the configuration, in the order of the profile's keys.
const std::vector<TSetupRow>& SetupRowsOf(TSetupConfiguration configuration);
const std::vector<TRangeRow>& RangeRowsOf(TSetupConfiguration configuration);

// The row of an entry or list that holds a value of key, or nullptr.
const TSetupRow* ValueRowOf(const std::vector<TSetupRow>& rows, const std::string& key);
// The row that enables control, or nullptr.
const TSetupRow* EnabledRowOf(const std::vector<TSetupRow>& rows, TSetupControl control);
// What the block's field of the value of row carries: a list's items, else FieldRoom.
TBounds RoomOf(const TSetupRow& row, TSetupConfiguration configuration, const TSetupRanges& ranges);
// The bounds a download holds the value of row to while its entry is in use: never narrower than
// the bounds its entry has with the other entries as they stand.
std::optional<TBounds> DownloadBoundsOf(const TSetupRow& row, const TSetupReader& reader, const TSetupLimits& limits);

// Reads the bound of row from "Data Ranges" into ranges (label texts are the window's own).
void ReadRange(TConfigFile& file, const TRangeRow& row, TSetupRanges& ranges);
// Reads the voltage kinds of "Data Labels" into limits.
void ReadVoltageKinds(TConfigFile& file, TSetupLimits& limits);
