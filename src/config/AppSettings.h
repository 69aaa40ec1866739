// The application settings file "Rotobench.ini": its connection settings ("System").
//
// The board lookups ("Control Type", "Device Type" and the board sections) of the same
// file are read by ReadBoardDescription.
#pragma once

#include <cstdint>
#include <string>

struct TSystemSettings {
    std::string ComPortName; // kept whole; the connection refuses names it cannot open
    int BaudRate = 0;
    int ComPortIndex = 0; // presets of the COM settings dialog only
    int BaudRateIndex = 0;
    bool AutoConnect = false;
    int MaxCommandRetries = 0;
    uint8_t MaxStatusRetries = 0; // low 8 bits of the key
    // "Reconnect Seconds" of "Port Loss": how long a port that went away is waited for (0: not).
    int ReconnectSeconds = 0;
    // "Verify Download" of "Download": the board is identified again after every download.
    bool VerifyDownload = false;
};

// AppDirectory + "Rotobench.ini".
std::string SettingsFilePath(const std::string& appDirectory);

// Reads the seven "System" keys in their fixed order, then "Reconnect Seconds" of "Port Loss"
// and "Verify Download" of "Download"; missing ones are written back with their defaults, all
// in one write. A refused write raises TConfigWriteError.
TSystemSettings ReadSystemSettings(const std::string& settingsPath);

// Stores what the COM settings dialog accepted: "Com Port", "Baud Rate", "Com Port Index",
// "Baud Rate Index", "Auto Connect" ("-1" on, "0" off), in this order.
void WriteComSettings(const std::string& settingsPath, const std::string& portText, const std::string& rateText,
                      int portIndex, int rateIndex, bool autoConnect);

// Stores "Reconnect Seconds" of "Port Loss", as the COM settings dialog's check box sets it.
void WriteReconnectSeconds(const std::string& settingsPath, int seconds);
