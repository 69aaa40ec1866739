// The remembered setup of a board profile without a window: what a session with no display
// reads, changes, downloads and stores. The keys, defaults and rules are those of the setup
// windows; the values stay the texts the profile holds, so a key reads back as it was written.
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

    // Every key of the remembered setup, in the order of the profile's rows.
    const TSetupEntries& Entries() const { return m_Entries; }
    const std::string& Text(const std::string& key) const;

    // Takes all of changes or none: each key must be a value the setup window lets the operator
    // enter (an entry, a selection index, a feedback type), enabled, and within the bounds its
    // entry is held to with the other changes in place. A key given its present text changes
    // nothing and is taken whatever it is, so that Entries() can be given back whole.
    // A new motor speed brings its speed limit along unless the limit is among the changes.
    // On success the changed keys are written to the profile in one replacement (which raises
    // the configuration file's errors; nothing then changes here). Returns the refusal.
    std::optional<std::string> Change(const TSetupEntries& changes, const std::string& profilePath);

    // The speed limit the set-point is held to, as the setup window gives it.
    int SpeedLimit() const;
    const TSetupRanges& Ranges() const { return m_Limits.Ranges; }

    // The parameter block and its checksum; the refusal text when a value may not be sent.
    std::optional<std::string> BuildBlock(const TBlockTiming& timing, uint8_t block[SetupBlockLength],
                                          uint16_t& checksum) const;

    // After a download: the board's control type and the checksum, as the window stores them.
    static void StoreDownload(const std::string& profilePath, const std::string& controlTypeName, uint16_t checksum);

    // Writes the remembered setup into a setup file as the setup window's Save does: "Control
    // Type", every key in its order, the checksum of the last download, the unit labels. An
    // existing file is updated in place, other keys kept. Raises the configuration file's errors.
    void SaveFile(const std::string& path, const std::string& controlTypeName, uint16_t checksum) const;
    // Takes a setup file into the remembered setup (and the profile) as the window's Load does:
    // refused when the file cannot be read or was written for another control type; keys the
    // file lacks are written into it with their defaults. Returns the refusal. Raises the
    // configuration file's errors.
    std::optional<std::string> LoadFile(const std::string& path, const std::string& controlTypeName,
                                        const std::string& profilePath);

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
