// The pattern file last loaded or saved, remembered in the application settings file in a
// section of its own, so that the pattern window shows it again at the next start.
#pragma once

#include <string>

namespace LastPattern {
inline constexpr const char* Section = "Pattern Window";
inline constexpr const char* Key = "Last Pattern File";

// The remembered path, empty when none. The file is not changed. Raises TConfigReadError.
std::string Read(const std::string& settingsPath);
// Raises TConfigWriteError.
void Write(const std::string& settingsPath, const std::string& patternPath);
} // namespace LastPattern
