// The remembered setup: the one model of the motor setup that the session owns. The setup
// windows show and edit it, the JSON commands read and change it, a download sends it and, once
// the board has taken it, stores it in the board profile. The keys, defaults and rules are those
// of the setup windows' rows; the values stay texts, so a key reads back as it was written.
#pragma once

#include "link/SetupBlock.h"
#include "setup/SetupModel.h"
#include "setup/SetupTables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the block takes from the identify reply and the board description.
struct TBlockTiming {
    uint8_t OscillatorMHz = 0;
    uint8_t PwmTimerPreScaler = 1;
    uint8_t VelocityPulseDecimation = 1;
    uint8_t Timer5PreScaler = 1;
};

using TSetupEntries = std::vector<std::pair<std::string, std::string>>;

class TSetupDocument {
public:
    // Reads "Restore" and "Data Ranges" of the profile for the configuration (brush: "Setup Form
    // Type" 1), the keys its setup window reads; missing keys are written back with their
    // defaults. Raises the configuration file's errors.
    void Load(const std::string& profilePath, bool brush);
    // The configuration's defaults and the default ranges, without any file.
    void LoadDefaults(bool brush);
    bool Brush() const { return m_Configuration == TSetupConfiguration::Brush; }

    // Every key of the remembered setup, in the order of the profile's rows.
    const TSetupEntries& Entries() const { return m_Entries; }
    const std::string& Text(const std::string& key) const;

    // Takes all of changes or none: each key must be a value the setup window lets the operator
    // enter (an entry, a selection index, a feedback type), enabled, and within the bounds its
    // entry is held to with the other changes in place. A key given its present text changes
    // nothing and is taken whatever it is, so that Entries() can be given back whole.
    // A new motor speed brings its speed limit along unless the limit is among the changes.
    // Only the setup in memory changes: the profile keeps the setup last downloaded. Returns the
    // refusal.
    std::optional<std::string> Change(const TSetupEntries& changes);
    // A setup window's whole state: every key of this setup that entries hold takes its text,
    // unchecked, as a window's controls hold what a load gave them.
    void Assign(const TSetupEntries& entries);

    // The speed limit the set-point is held to, as the setup window gives it.
    int SpeedLimit() const;
    const TSetupRanges& Ranges() const { return m_Limits.Ranges; }

    // The parameter block and its checksum; the refusal text when a value may not be sent.
    std::optional<std::string> BuildBlock(const TBlockTiming& timing, uint8_t block[SetupBlockLength],
                                          uint16_t& checksum) const;

    // After a download: the whole setup, headed by the board's control type, with the checksum
    // of its block, into the profile's "Restore" section in one replacement. Raises the
    // configuration file's errors; the file is then as it was.
    void Store(const std::string& profilePath, const std::string& controlTypeName, uint16_t checksum) const;

    // What the telemetry's speed formula takes of the setup: the feedback devices ticked, the
    // encoder's pulses, the velocity mode (2 or 4) and the motor's poles; nothing for a value
    // that does not read or that this configuration does not have.
    TFeedbackChecks Feedback() const;
    std::optional<int> EncoderPPR() const;
    int VelocityMode() const;
    std::optional<int> MotorPoles() const;

    // Writes the remembered setup into a setup file as the setup window's Save does: "Control
    // Type", every key in its order, the checksum of the last download, the unit labels. An
    // existing file is updated in place, other keys kept. Raises the configuration file's errors.
    void SaveFile(const std::string& path, const std::string& controlTypeName, uint16_t checksum) const;
    // Takes a setup file into the remembered setup as the window's Load does: refused when the
    // file cannot be read or was written for another control type; keys the file lacks are
    // written into it with their defaults. The profile keeps the setup last downloaded. Returns
    // the refusal. Raises the configuration file's errors.
    std::optional<std::string> LoadFile(const std::string& path, const std::string& controlTypeName);

private:
    const std::vector<TSetupRow>& Rows() const;
    // The row of a value the operator enters or picks, or nullptr.
    const TSetupRow* EntryRow(const std::string& key) const;
    const char* EnabledKey(const TSetupRow& row) const;
    TSetupReader Reader(const TSetupEntries& entries) const;
    // The item the list of key shows for its stored index; -1: none.
    int ListIndex(const TSetupEntries& entries, const std::string& key) const;
    std::string* Find(TSetupEntries& entries, const std::string& key) const;
    std::optional<std::string> CheckEntry(const TSetupEntries& entries, const std::string& key) const;

    TSetupConfiguration m_Configuration = TSetupConfiguration::Brushless;
    TSetupEntries m_Entries;
    TSetupLimits m_Limits;
    TSetupEntries m_UnitLabels; // "Data Labels" texts a setup file carries
};
