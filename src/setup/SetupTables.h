// The tables that drive the setup windows: which profile key fills which control, which
// bound holds which entry, which text becomes which value. Each configuration builds its
// own tables from its controls; the walks over them are shared.
#pragma once

#include "setup/SetupModel.h"

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QWidget;
class TNumericEdit;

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
    const char* RestoreDefault = ""; // default of the "Restore" section, as text
    const char* FactoryDefault = nullptr; // default of the "Default" section; nullptr: the same
    QWidget* Control = nullptr;
    QWidget* Partner = nullptr;
    int Item = 0;
    const char* StoreKey = nullptr; // spelling StoreSetup writes; nullptr: Key
    // What the form shows before its first restore, where that differs on purpose from
    // RestoreDefault; nullptr: RestoreDefault.
    const char* InitialText = nullptr;
};

namespace SetupRows {
inline TSetupRow Text(const char* key, const char* def, QWidget* edit)
{
    return {TRowKind::Text, key, def, nullptr, edit};
}
inline TSetupRow Enabled(const char* key, QWidget* control, QWidget* partner = nullptr, const char* def = "1")
{
    return {TRowKind::Enabled, key, def, nullptr, control, partner};
}
inline TSetupRow Led(const char* key, const char* def, QWidget* led, const char* factoryDef = nullptr)
{
    return {TRowKind::Led, key, def, factoryDef, led};
}
inline TSetupRow ListItem(const char* key, const char* def, QWidget* list, int item)
{
    return {TRowKind::ListItem, key, def, nullptr, list, nullptr, item};
}
inline TSetupRow Radio(const char* key, const char* def, QWidget* button)
{
    return {TRowKind::Radio, key, def, nullptr, button};
}
inline TSetupRow Index(const char* key, const char* def, QWidget* list)
{
    return {TRowKind::Index, key, def, nullptr, list};
}
inline TSetupRow Position(const char* key, const char* def, QWidget* bar, QWidget* edit, const char* storeKey = nullptr)
{
    return {TRowKind::Position, key, def, nullptr, bar, edit, 0, storeKey};
}
// The row with the form's own initial entry.
inline TSetupRow Initially(const char* text, TSetupRow row)
{
    row.InitialText = text;
    return row;
}
inline TSetupRow Checksum() { return {TRowKind::Checksum, "Downloaded Value CheckSum", "0"}; }
inline TSetupRow UnitLabel(const char* key, QWidget* label) { return {TRowKind::UnitLabel, key, "", nullptr, label}; }
} // namespace SetupRows

// The control's own enabled property, whatever its containers say: FormActivate disables
// whole groups while the motor runs, which says nothing about the entries themselves.
bool OwnEnabled(const QWidget* control);

// One key of "Data Ranges" (or a unit label of "Data Labels" read among them).
enum class TRangeKind { Integer, Float, LabelText };

struct TRangeRow {
    TRangeKind Kind = TRangeKind::Integer;
    const char* Key = "";
    float Default = 0;
    float TSetupRanges::*Member = nullptr;
    const char* TextDefault = nullptr; // LabelText
    QLabel* Label = nullptr;           // LabelText
};

// A box whose text becomes a value member when the setup is loaded.
struct TValueRow {
    QLineEdit* Edit = nullptr;
    int TSetupValues::*Integer = nullptr;
    float TSetupValues::*Float = nullptr;
};

// The range check of a numeric box, run on click, exit and Enter.
struct TEntryRule {
    TNumericEdit* Edit = nullptr;
    bool IsFloat = false;
    // min and max; nothing when the entry has no range at the moment (no input voltage type).
    std::function<std::optional<std::pair<float, float>>()> Bounds;
    // Stores the accepted text and carries it further.
    std::function<void()> Accepted;
    // Runs after the check whatever its outcome.
    std::function<void()> AfterCheck;
};
