/*
 * Builds the path of the application's settings file and reads or stores its connection keys
 * through TConfigFile. The read and the five-key COM write each run between BeginUpdate and
 * Commit, so every default written back, or every value stored, reaches the file in one
 * replacement, and a refused write leaves the file as it was.
 */
#include "config/AppSettings.h"

#include "config/ConfigFile.h"

#include <filesystem>

namespace {
const char* const SystemSection = "System";
const char* const PortLossSection = "Port Loss";
const char* const ReconnectSecondsKey = "Reconnect Seconds";
}

std::string SettingsFilePath(const std::string& appDirectory)
{
    return (std::filesystem::path(appDirectory) / "Rotobench.ini").string();
}

TSystemSettings ReadSystemSettings(const std::string& settingsPath)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    ini.BeginUpdate();
    TSystemSettings settings;
    settings.ComPortName = ini.ReadString(SystemSection, "Com Port", "COM1");
    settings.BaudRate = ini.ReadInteger(SystemSection, "Baud Rate", 9600);
    settings.ComPortIndex = ini.ReadInteger(SystemSection, "Com Port Index", 0);
    settings.BaudRateIndex = ini.ReadInteger(SystemSection, "Baud Rate Index", 3);
    // Any nonzero value counts as on, so both the "-1" that WriteComSettings stores and the
    // default 1 read as true.
    settings.AutoConnect = ini.ReadInteger(SystemSection, "Auto Connect", 1) != 0;
    settings.MaxCommandRetries = ini.ReadInteger(SystemSection, "Maximum Command Retries", 3);
    // Only the low byte is kept: 261 reads as 5, and 256 as 0.
    settings.MaxStatusRetries =
        static_cast<uint8_t>(ini.ReadInteger(SystemSection, "Maximum Status Refresh Retries Before Abort", 5) & 0xFF);
    settings.ReconnectSeconds = ini.ReadInteger(PortLossSection, ReconnectSecondsKey, 0);
    settings.VerifyDownload = ini.ReadInteger("Download", "Verify Download", 0) != 0;
    // Writes every key found missing above with its default; nothing is written when all were
    // present.
    ini.Commit();
    return settings;
}

void WriteComSettings(const std::string& settingsPath, const std::string& portText, const std::string& rateText,
                      int portIndex, int rateIndex, bool autoConnect)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    ini.BeginUpdate();
    ini.WriteString(SystemSection, "Com Port", portText);
    ini.WriteString(SystemSection, "Baud Rate", rateText);
    ini.WriteString(SystemSection, "Com Port Index", ConfigText::FormatInteger(portIndex));
    ini.WriteString(SystemSection, "Baud Rate Index", ConfigText::FormatInteger(rateIndex));
    ini.WriteString(SystemSection, "Auto Connect", autoConnect ? "-1" : "0");
    ini.Commit();
}

void WriteReconnectSeconds(const std::string& settingsPath, int seconds)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    // Without BeginUpdate the write is held and committed at once, as its own replacement.
    ini.WriteString(PortLossSection, ReconnectSecondsKey, ConfigText::FormatInteger(seconds));
}
