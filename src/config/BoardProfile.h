// The board description: what the settings file and the board profile file say about the
// board that identified itself by its control type and device type codes.
//
// ReadBoardDescription looks up the board's names, reads its board section of the settings
// file (labels, current meters, temperature scaling, speed formula, timing) and then the
// fault names and the remembered setup checksum from its board profile file. Every key it
// misses is written back with its default; the main window applies the result.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TPhaseDescription {
    bool Show = false;
    std::string Label;
    int MaxReceived = 0; // tenths of an ampere that a raw reading of 255 stands for
    int GreenZone = 0;   // percent of the meter scale
    int YellowZone = 0;
};

struct TBoardDescription {
    enum Phase { PhaseR = 0, PhaseY = 1, PhaseB = 2 };

    std::string ControlTypeName;
    std::string RpmLabel;
    std::array<TPhaseDescription, 3> Phases; // R, Y, B
    uint8_t SetupFormType = 0;
    int TemperatureMaxReceived = 0;
    int TemperatureMaxValue = 0;
    int TemperatureMinReceived = 0;
    int TemperatureMinValue = 0;
    int TemperatureTripPoint = 0;
    std::string BoardProfileName = "NoInfo.ini";
    int StatusRefreshRate = 0; // idle ticks of 10 ms between status polls, at least 1
    uint8_t RpmFormulaType = 0;
    uint8_t VelocityPulseDecimation = 0;
    uint8_t Timer5PreScaler = 0;
    uint8_t PwmTimerPreScaler = 0;
    uint8_t HistoryLength = 0; // averaging window, 1..255
    std::string DeviceName;
    std::array<std::string, 8> FaultNames;
    uint16_t DownloadedChecksum = 0;
    // Set when "INI File Name" was refused and the default name used instead.
    std::string Warning;
};

// Key of "Control Type": "0x" and two capital hexadecimal digits.
std::string ControlTypeKey(uint8_t controlTypeCode);

// The board profile file inside the application directory.
std::string BoardProfileFilePath(const std::string& appDirectory, const std::string& boardProfileName);

// Reads the description of the board with these codes. A phase whose display key is off
// keeps the label, full scale and zones of previous; its other keys are not read.
// Each file gets its missing keys in one write. A refused write raises TConfigWriteError.
TBoardDescription ReadBoardDescription(const std::string& appDirectory, uint8_t controlTypeCode, uint8_t deviceTypeCode,
                                       const TBoardDescription& previous);
