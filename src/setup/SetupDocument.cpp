/*
 * Keeps one setup as key and text entries, together with range limits and unit label texts, for
 * either the brush or the brushless configuration. Load and LoadDefaults set the configuration and
 * fill everything. LoadFile replaces only the entries and keeps configuration, limits and labels,
 * so Rows() still returns the rows of the setup loaded before. Change applies a batch to a copy,
 * checks formats, enable flags and ranges, and commits only when all of them pass. BuildBlock
 * turns the entries into a download block and checksum, and SaveFile and Store write the entries
 * back through TConfigFile in one update.
 */
#include "setup/SetupDocument.h"

#include "base/Invariant.h"
#include "config/ConfigFile.h"

#include <algorithm>
#include <fstream>

namespace {

const char* const RestoreSection = "Restore";

const std::string& TextOf(const TSetupEntries& entries, const std::string& key)
{
    // A missing key yields a reference to this static empty string, so the returned reference
    // stays valid; when a key appears more than once, the first match wins.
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
    // With X2 at -1 and X4 at 0 the first of the pair wins and this returns false; with both at 0,
    // or both non-zero, the second is taken and this returns true.
    return Flag(entries, second) || !Flag(entries, first);
}

// A check of the feedback type list, which the operator sets freely.
bool IsFeedbackType(const std::string& key) { return key.rfind("Feedback Type ", 0) == 0; }

// The rows the remembered setup reads back: the checksum and the unit labels are only written.
bool IsRemembered(const TSetupRow& row) { return row.Kind != TRowKind::Checksum && row.Kind != TRowKind::UnitLabel; }

// Rows whose value is a flag, written "-1" or "0" whatever form it was read in.
bool IsFlag(const TSetupRow& row)
{
    return row.Kind == TRowKind::Enabled || row.Kind == TRowKind::Led || row.Kind == TRowKind::ListItem ||
           row.Kind == TRowKind::Radio;
}

} // namespace

void TSetupDocument::Load(const std::string& profilePath, bool brush)
{
    const TSetupConfiguration configuration = brush ? TSetupConfiguration::Brush : TSetupConfiguration::Brushless;
    TConfigFile file;
    file.Open(profilePath);
    file.BeginUpdate();
    TSetupEntries entries;
    // A key that is absent from the profile takes the row's RestoreDefault.
    for (const TSetupRow& row : SetupRowsOf(configuration))
        if (IsRemembered(row))
            entries.emplace_back(row.Key, file.ReadString(RestoreSection, row.Key, row.RestoreDefault));
    TSetupLimits limits;
    TSetupEntries labels;
    for (const TRangeRow& row : RangeRowsOf(configuration)) {
        // Label-text rows are read from the Data Labels section into the unit labels; every other
        // range row is read by ReadRange into the limits.
        if (row.Kind == TRangeKind::LabelText)
            labels.emplace_back(row.Key, file.ReadString("Data Labels", row.Key, row.TextDefault));
        else
            ReadRange(file, row, limits.Ranges);
    }
    ReadVoltageKinds(file, limits);
    file.Commit();
    // Everything is read into locals, and the members are replaced only after Commit returns, so
    // the document changes in a single step once the whole read is done.
    m_Configuration = configuration;
    m_Entries = std::move(entries);
    m_Limits = limits;
    m_UnitLabels = std::move(labels);
}

void TSetupDocument::SaveFile(const std::string& path, const std::string& controlTypeName, uint16_t checksum) const
{
    TConfigFile file;
    file.Open(path);
    // One replacement for the whole setup: a refused store leaves the file as it was.
    file.BeginUpdate();
    file.WriteString(RestoreSection, "Control Type", controlTypeName);
    // Unlike Store, every row is written here, including the checksum and unit label rows, and
    // flag rows keep their text exactly as held.
    for (const TSetupRow& row : Rows()) {
        // StoreKey, when set, is the key name written to the file; the entry itself is still
        // looked up by row.Key.
        const std::string key = row.StoreKey ? row.StoreKey : row.Key;
        if (row.Kind == TRowKind::Checksum)
            file.WriteString(RestoreSection, key, ConfigText::FormatInteger(checksum));
        else if (row.Kind == TRowKind::UnitLabel)
            file.WriteString("Data Labels", key, TextOf(m_UnitLabels, row.Key));
        else
            file.WriteString(RestoreSection, key, TextOf(m_Entries, row.Key));
    }
    file.Commit();
}

std::optional<std::string> TSetupDocument::LoadFile(const std::string& path, const std::string& controlTypeName)
{
    // A file that cannot be opened is refused before any TConfigFile touches it.
    if (!std::ifstream(path, std::ios::binary).is_open())
        return std::string("Could not open selected file.");
    std::string fileType;
    {
        // Read without writing back: a refused file stays as it was.
        TConfigFile probe;
        probe.Open(path);
        probe.BeginUpdate();
        // A file without the Control Type key reads as "No Info" and so fails the comparison below
        // against any other required name.
        fileType = probe.ReadString(RestoreSection, "Control Type", "No Info");
    }
    if (fileType != controlTypeName)
        return "File format mismatch error, Selected File Control type is '" + fileType +
               "', Required Control type is '" + controlTypeName + "'";
    // The rows read are those of the current configuration: limits, unit labels and
    // m_Configuration stay as they were, and a key absent from the file takes its row's
    // RestoreDefault.
    TSetupEntries entries;
    TConfigFile file;
    file.Open(path);
    file.BeginUpdate();
    for (const TSetupRow& row : Rows())
        if (IsRemembered(row))
            entries.emplace_back(row.Key, file.ReadString(RestoreSection, row.Key, row.RestoreDefault));
    file.Commit();
    m_Entries = std::move(entries);
    return std::nullopt;
}

// Fills entries and unit labels from the rows' own defaults, with no file read; the limits go back
// to a default-constructed TSetupLimits.
void TSetupDocument::LoadDefaults(bool brush)
{
    m_Configuration = brush ? TSetupConfiguration::Brush : TSetupConfiguration::Brushless;
    m_Entries.clear();
    for (const TSetupRow& row : Rows())
        if (IsRemembered(row))
            m_Entries.emplace_back(row.Key, row.RestoreDefault);
    m_Limits = TSetupLimits{};
    m_UnitLabels.clear();
    for (const TRangeRow& row : RangeRowsOf(m_Configuration))
        if (row.Kind == TRangeKind::LabelText)
            m_UnitLabels.emplace_back(row.Key, row.TextDefault);
}

void TSetupDocument::Assign(const TSetupEntries& entries)
{
    // Only keys already held are overwritten, and without any check; unknown keys are ignored, and
    // when entries repeats a key, the last value wins.
    for (auto& [key, text] : m_Entries)
        for (const auto& [name, value] : entries)
            if (name == key)
                text = value;
}

const std::string& TSetupDocument::Text(const std::string& key) const { return TextOf(m_Entries, key); }

TFeedbackChecks TSetupDocument::Feedback() const
{
    return {Flag(m_Entries, "Feedback Type None"), Flag(m_Entries, "Feedback Type Optical Encoder"),
            Flag(m_Entries, "Feedback Type Hall Sensor")};
}

std::optional<int> TSetupDocument::EncoderPPR() const
{
    try {
        return SetupText::ToInteger(TextOf(m_Entries, "Encoder PPR"));
    } catch (const TConversionError&) {
        return std::nullopt; // the formula keeps what it had, as after a window's failed load
    }
}

int TSetupDocument::VelocityMode() const
{
    // X4 wins when set, and with neither flag set the mode is still 4; only X2 on with X4 off
    // gives 2.
    return SecondOfPair(m_Entries, "Velocity Mode X2", "Velocity Mode X4") ? 4 : 2;
}

std::optional<int> TSetupDocument::MotorPoles() const
{
    // Only the brushless configuration has poles. An index outside the list also gives nothing;
    // otherwise the listed item's text is converted to an integer.
    if (m_Configuration != TSetupConfiguration::Brushless)
        return std::nullopt;
    const int shown = ListIndex(m_Entries, "Motor Poles Selection Index");
    if (shown < 0)
        return std::nullopt;
    return SetupText::ToInteger(SetupLists::MotorPoles[static_cast<size_t>(shown)]);
}

const std::vector<TSetupRow>& TSetupDocument::Rows() const { return SetupRowsOf(m_Configuration); }

const TSetupRow* TSetupDocument::EntryRow(const std::string& key) const
{
    // Only a value row that has a Bounds function counts as an enterable entry. CheckEntry calls
    // Bounds without checking for one, so only such rows may reach it.
    const TSetupRow* row = ValueRowOf(Rows(), key);
    return row && row->Bounds ? row : nullptr;
}

const char* TSetupDocument::EnabledKey(const TSetupRow& row) const
{
    const TSetupRow* enabled = EnabledRowOf(Rows(), row.Control);
    RB_INVARIANT(enabled != nullptr);
    return enabled->Key;
}

TSetupReader TSetupDocument::Reader(const TSetupEntries& entries) const
{
    // Both readers capture entries by reference, so the reader must not outlive the entries it was
    // built on.
    return {[&entries](const std::string& key) { return Number(entries, key); },
            [this, &entries](const std::string& key) { return ListIndex(entries, key); }};
}

int TSetupDocument::ListIndex(const TSetupEntries& entries, const std::string& key) const
{
    // A list shows no item for an index outside it, and then reports -1.
    const TSetupRow* row = ValueRowOf(Rows(), key);
    RB_INVARIANT(row != nullptr && row->Items != nullptr);
    const int value = ConfigText::ParseInteger(TextOf(entries, key));
    // With a four-item list, a text of "2" gives 2, while "4" or "-1" gives -1.
    return value >= 0 && value < static_cast<int>(row->Items->size()) ? value : -1;
}

std::string* TSetupDocument::Find(TSetupEntries& entries, const std::string& key) const
{
    for (auto& [name, text] : entries)
        if (name == key)
            return &text;
    return nullptr;
}

std::optional<std::string> TSetupDocument::CheckEntry(const TSetupEntries& entries, const std::string& key) const
{
    // key must have an EntryRow, because the result is dereferenced without a check. If Bounds
    // gives nothing, there is nothing to check; otherwise the text is checked, as a float or an
    // integer according to the row, against Min and Max cast to float.
    const TSetupRow* entry = EntryRow(key);
    const std::optional<TBounds> bounds = entry->Bounds(Reader(entries), m_Limits);
    if (!bounds)
        return std::nullopt;
    if (std::optional<std::string> violation = RangeViolation(
            TextOf(entries, key), entry->IsFloat(), static_cast<float>(bounds->Min), static_cast<float>(bounds->Max)))
        return "\"" + key + "\": " + *violation;
    return std::nullopt;
}

std::optional<std::string> TSetupDocument::Change(const TSetupEntries& changes)
{
    // Works in two passes over a copy. The first pass writes each changed text after the format
    // and enable checks. The second range-checks the changed keys with every change of the batch
    // already in place, so bounds that depend on other entries see the new values. Any refusal
    // returns its message and leaves m_Entries untouched.
    TSetupEntries candidate = m_Entries;
    std::vector<std::string> changed;
    for (const auto& [key, text] : changes) {
        const std::string* present = Find(candidate, key);
        // Keys whose text already matches are left out of the changed list, so they are not
        // range-checked either.
        if (present && *present == text)
            continue; // as it is: nothing to check, nothing to write
        // "1" and "-1" are both stored as "-1", so setting "1" on a check that already holds "-1"
        // still counts as a change.
        if (present && IsFeedbackType(key)) {
            // A check of the feedback list: on or off, written as the window writes a flag.
            if (text != "0" && text != "1" && text != "-1")
                return "\"" + key + "\" must be 0 (off) or -1 (on)";
            *Find(candidate, key) = text == "0" ? "0" : "-1";
            changed.push_back(key);
            continue;
        }
        const TSetupRow* entry = EntryRow(key);
        // A key that is held but has no EntryRow gets the second message; a key not held at all
        // gets the first.
        if (!entry) {
            if (!Find(candidate, key))
                return "\"" + key + "\" is not a key of this setup";
            return "\"" + key +
                   "\" is not a value that can be entered; the values are the numeric entries, the "
                   "selection indices and the feedback type";
        }
        const char* enabledKey = EnabledKey(*entry);
        // The enable flag is read from the current entries and not from the candidate, so it
        // reflects the setup as it was before this batch.
        if (!Flag(m_Entries, enabledKey))
            return "\"" + key + "\" cannot be changed: \"" + enabledKey + "\" is off in this setup";
        *Find(candidate, key) = text;
        changed.push_back(key);
    }
    // When the batch sets System Speed Limit itself, a new Motor Speed does not overwrite it, and
    // the given limit is range-checked like any other entry.
    const bool hasSpeedLimit = std::find(changed.begin(), changed.end(), "System Speed Limit") != changed.end();
    for (const std::string& key : changed) {
        if (!EntryRow(key))
            continue; // a feedback type: no range
        try {
            if (std::optional<std::string> violation = CheckEntry(candidate, key))
                return violation;
            // For example, changing Motor Speed alone to "3000" writes
            // SpeedLimitForMotorSpeed(3000, factor) into System Speed Limit once the speed has
            // passed its own range check; the candidate must already hold that key.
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
    m_Entries = std::move(candidate);
    return std::nullopt;
}

int TSetupDocument::SpeedLimit() const
{
    double limit = 0;
    try {
        limit = Number(m_Entries, "System Speed Limit");
    } catch (const TConversionError&) {
        return 0; // a limit that does not read lets no speed through
    }
    return HeldSpeedLimit(limit, m_Limits.Ranges);
}

std::optional<std::string> TSetupDocument::BuildBlock(const TBlockTiming& timing, uint8_t block[SetupBlockLength],
                                                      uint16_t& checksum) const
{
    // Collects the block input and one TDownloadValue per downloaded row, then checks every value.
    // Only when all of them pass does it build the block and write checksum; any refusal returns
    // its message with block and checksum untouched.
    TSetupBlockInput input;
    std::vector<TDownloadValue> values;
    try {
        const TSetupEntries& e = m_Entries;
        auto number = [&e](const char* key) { return Number(e, key); };
        auto index = [this, &e](const char* key) { return ListIndex(e, key); };
        // The number the list of key shows, as the window reads it; nothing when it shows no item.
        auto item = [this, &index](const char* key) -> std::optional<int> {
            const int shown = index(key);
            if (shown < 0)
                return std::nullopt;
            return SetupText::ToInteger((*ValueRowOf(Rows(), key)->Items)[static_cast<size_t>(shown)]);
        };
        const bool brushless = m_Configuration == TSetupConfiguration::Brushless;
        input = GainMaxima(m_Limits.Ranges);
        input.Configuration = m_Configuration;
        for (const TBlockField& field : SetupBlockFields()) {
            if (!field.Carries(m_Configuration))
                continue;
            const TSetupRow* row = ValueRowOf(Rows(), field.Key);
            if (row && row->Items) {
                const std::optional<int> shown = item(field.Key);
                // A list the values below do not check must show an item; the others are
                // refused there with the other values.
                if (!shown && !row->Downloaded)
                    return "The setup was not downloaded: \"" + std::string(field.Key) +
                           "\" picks no item of its list.";
                // A downloaded list that shows no item is written as 0 here; its index of -1 still
                // reaches the value checks below.
                input.*field.Whole = shown.value_or(0);
            } else if (field.Whole) {
                input.*field.Whole = SetupText::ToInteger(TextOf(e, field.Key));
            } else {
                input.*field.Real = static_cast<float>(number(field.Key));
            }
        }
        input.OpticalEncoder = Flag(e, "Feedback Type Optical Encoder");
        input.HallSensor = Flag(e, "Feedback Type Hall Sensor");
        // The X4 flag and the mode number come from the same pair rule, so they always agree: X4
        // set, or neither flag set, gives 4.
        input.VelocityModeX4 = SecondOfPair(e, "Velocity Mode X2", "Velocity Mode X4");
        input.VelocityMode = input.VelocityModeX4 ? 4 : 2;
        input.HallSensor120Phase = SecondOfPair(e, "Hall Sensor Phase Angle 60", "Hall Sensor Phase Angle 120");
        input.MotorVoltageTypeDC = m_Limits.MotorVoltageDC;
        input.VoltageLimitTypeDC = m_Limits.VoltageLimitDC;
        input.OscillatorMHz = timing.OscillatorMHz;
        input.PwmTimerPreScaler = timing.PwmTimerPreScaler;
        input.VelocityPulseDecimation = timing.VelocityPulseDecimation;
        input.Timer5PreScaler = timing.Timer5PreScaler;
        // Brushless-only fields; for a brush setup they keep what GainMaxima gave them. Edge and
        // centre alignment are always opposites, and 50 Hz is chosen only when the 60 Hz flag is
        // off and the 50 Hz flag is on.
        if (brushless) {
            input.MotorFreq50 = !SecondOfPair(e, "Motor Frequency 50Hz Selected", "Motor Frequency 60Hz Selected");
            input.MfmFilterIndex = index("MFM Filter Selection Index");
            input.InputVoltageTypeIndex = index("Input Voltage Type Index");
            input.PwmCenterAligned = SecondOfPair(e, "Edge Algined PWM", "Center Aligned PWM");
            input.PwmEdgeAligned = !input.PwmCenterAligned;
        }
        // Each value with the room of its bytes, and the bounds of its entry while the entry is in use.
        const TSetupReader reader = Reader(e);
        for (const TSetupRow& row : Rows()) {
            if (!row.Downloaded)
                continue;
            // After a load the window enables the encoder's box by the feedback list, whatever
            // its enabled key says.
            const bool inUse =
                row.Control == TSetupControl::EncoderPPREdit ? input.OpticalEncoder : Flag(e, EnabledKey(row));
            // A row that is not in use still has its value checked against the room of its bytes,
            // but carries no entry bounds. List rows carry their shown index, or -1 when no item
            // is shown.
            values.push_back({row.Key, row.Items ? index(row.Key) : number(row.Key), row.IsFloat(),
                              inUse ? DownloadBoundsOf(row, reader, m_Limits) : std::nullopt,
                              RoomOf(row, m_Configuration, m_Limits.Ranges), row.Follows ? row.Follows : ""});
        }
    } catch (const TConversionError& error) {
        return std::string("The setup was not downloaded: ") + error.what();
    }
    // Checked only after every value has been read, so a conversion error is reported before any
    // range violation; the first violation in row order is returned.
    for (const TDownloadValue& value : values)
        if (std::optional<std::string> violation = DownloadViolation(value))
            return violation;
    checksum = BuildSetupBlock(input, block);
    return std::nullopt;
}

// Writes the profile in one update, as SaveFile does, with three differences: flag rows are
// written as "-1" or "0" from their value, the checksum goes through ChecksumText, and unit label
// rows are left out. For example, a flag held as "1" is stored as "-1".
void TSetupDocument::Store(const std::string& profilePath, const std::string& controlTypeName, uint16_t checksum) const
{
    TConfigFile file;
    file.Open(profilePath);
    file.BeginUpdate();
    file.WriteString(RestoreSection, "Control Type", controlTypeName);
    for (const TSetupRow& row : Rows()) {
        const std::string key = row.StoreKey ? row.StoreKey : row.Key;
        if (row.Kind == TRowKind::Checksum)
            file.WriteString(RestoreSection, key, ChecksumText(checksum));
        else if (IsFlag(row))
            file.WriteString(RestoreSection, key, Flag(m_Entries, row.Key) ? "-1" : "0");
        else if (IsRemembered(row))
            file.WriteString(RestoreSection, key, TextOf(m_Entries, row.Key));
    }
    file.Commit();
}
