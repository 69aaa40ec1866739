/*
 * Reads the description of one board from two INI files. In the settings file, the board's codes
 * give its names, and its section names the board profile file that holds the fault names and the
 * checksum. ReadBoardDescription starts from a copy of the previous description and fills it from
 * the settings file in one update. It commits that update and only then opens the profile under
 * the name it settled on.
 */
#include "config/BoardProfile.h"

#include "config/AppSettings.h"
#include "config/ConfigFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

struct TPhaseKeys {
    const char* Display;
    const char* Label;
    const char* DefaultLabel;
    const char* MaxReceived;
    const char* GreenZone;
    const char* YellowZone;
};

// Key names for each phase, in the same R, Y, B order as TBoardDescription::Phases.
const TPhaseKeys PhaseKeys[3] = {
    {"Display Current R", "Current-R Label", "Phase-R Current", "Current-R Max Received Value_X10",
     "Current-R Green Zone_%", "Current-R Yellow Zone_%"},
    {"Display Current Y", "Current-Y Label", "Phase-Y Current", "Current-Y Max Received Value_X10",
     "Current-Y Green Zone_%", "Current-Y Yellow Zone_%"},
    {"Display Current B", "Current-B Label", "Phase-B Current", "Current-B Max Received Value_X10",
     "Current-B Green Zone_%", "Current-B Yellow Zone_%"},
};

// Two capital hexadecimal digits plus the terminator fill the buffer: 10 gives "0A".
std::string HexByte(uint8_t value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Keeps the low byte of a key: 300 gives 44, -1 gives 255.
uint8_t Low8(int value) { return static_cast<uint8_t>(value & 0xFF); }

// The profile must stay a file of the application directory: a name that climbs out of
// it or names another directory would let a settings file redirect the program's writes.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

void ReadPhase(TConfigFile& settings, const std::string& section, const TPhaseKeys& keys, TPhaseDescription& phase)
{
    phase.Show = settings.ReadInteger(section, keys.Display, 1) != 0;
    // An off phase returns before its other keys are read, so none of them is written back and the
    // phase keeps the values copied from the previous description.
    if (!phase.Show)
        return;
    phase.Label = settings.ReadString(section, keys.Label, keys.DefaultLabel);
    phase.MaxReceived = settings.ReadInteger(section, keys.MaxReceived, 100);
    phase.GreenZone = settings.ReadInteger(section, keys.GreenZone, 60);
    phase.YellowZone = settings.ReadInteger(section, keys.YellowZone, 20);
}

void ReadBoardSection(TConfigFile& settings, uint8_t controlTypeCode, TBoardDescription& board)
{
    // The section is the control type name, so a code missing from "Control Type" reads, and fills
    // with defaults, the section of the fallback name.
    const std::string& section = board.ControlTypeName;
    board.RpmLabel = settings.ReadString(section, "RPM Label", "RPM");
    for (int phase = 0; phase < 3; ++phase)
        ReadPhase(settings, section, PhaseKeys[phase], board.Phases[phase]);
    board.SetupFormType = Low8(settings.ReadInteger(section, "Setup Form Type", 0));
    board.TemperatureMaxReceived = settings.ReadInteger(section, "Temperature Max Received Value", 0);
    board.TemperatureMaxValue = settings.ReadInteger(section, "Temperature Max Value", 140);
    board.TemperatureMinReceived = settings.ReadInteger(section, "Temperature Min Received Value", 130);
    board.TemperatureMinValue = settings.ReadInteger(section, "Temperature Min Value", 25);
    board.TemperatureTripPoint = settings.ReadInteger(section, "Temperature Trip point", 85);

    // Control type 0x1A gives the default "1A.ini".
    const std::string defaultName = HexByte(controlTypeCode) + ".ini";
    const std::string name = settings.ReadString(section, "INI File Name", defaultName);
    board.BoardProfileName = name;
    // A refused name is replaced only in the description; the settings file keeps it, since a key
    // that is present is never rewritten.
    if (!IsPlainFileName(name)) {
        board.BoardProfileName = defaultName;
        board.Warning = "The board profile name \"" + name + "\" in section \"" + section +
                        "\" is not a plain file name in the application directory; \"" + defaultName +
                        "\" is used instead.";
    }

    // A rate below one tick would poll without pause; an empty window has no average.
    board.StatusRefreshRate = std::max(settings.ReadInteger(section, "Status Refresh Rate_X10mS", 10), 1);
    board.RpmFormulaType = Low8(settings.ReadInteger(section, "RPM Formula Type", 0));
    board.VelocityPulseDecimation = Low8(settings.ReadInteger(section, "Velocity Pulse Decimation", 1));
    board.Timer5PreScaler = Low8(settings.ReadInteger(section, "Timer 5 PreScaler", 1));
    board.PwmTimerPreScaler = Low8(settings.ReadInteger(section, "PWM Timer PreScaler", 1));
    const uint8_t historyLength = Low8(settings.ReadInteger(section, "Moving Average Filter Length", 1));
    // A length whose low byte is zero, such as 256, would give an empty window, so it becomes 1.
    board.HistoryLength = historyLength == 0 ? 1 : historyLength;
}

} // namespace

// Control type 10 gives the key "0x0A"; the device type key is decimal instead.
std::string ControlTypeKey(uint8_t controlTypeCode) { return "0x" + HexByte(controlTypeCode); }

std::string BoardProfileFilePath(const std::string& appDirectory, const std::string& boardProfileName)
{
    return (std::filesystem::path(appDirectory) / boardProfileName).string();
}

TBoardDescription ReadBoardDescription(const std::string& appDirectory, uint8_t controlTypeCode, uint8_t deviceTypeCode,
                                       const TBoardDescription& previous)
{
    TBoardDescription board = previous;
    board.Warning.clear();

    TConfigFile settings;
    settings.Open(SettingsFilePath(appDirectory));
    settings.BeginUpdate();
    board.ControlTypeName =
        settings.ReadString("Control Type", ControlTypeKey(controlTypeCode), "Information Not Available");
    // Must follow the control type name, which names the section it reads.
    ReadBoardSection(settings, controlTypeCode, board);
    // std::to_string gives the decimal code, so device type 7 looks up key "7".
    board.DeviceName = settings.ReadString("Device Type", std::to_string(deviceTypeCode), "HX7720MCU0");
    // Committed before the profile is opened; a refused write raises here and the profile is not
    // read.
    settings.Commit();

    TConfigFile profile;
    profile.Open(BoardProfileFilePath(appDirectory, board.BoardProfileName));
    profile.BeginUpdate();
    for (int bit = 0; bit < 8; ++bit)
        board.FaultNames[bit] = profile.ReadString("Fault Type", std::to_string(bit), "Undefined");
    board.DownloadedChecksum =
        static_cast<uint16_t>(profile.ReadInteger("Restore", "Downloaded Value CheckSum", 0) & 0xFFFF);
    profile.Commit();
    return board;
}
