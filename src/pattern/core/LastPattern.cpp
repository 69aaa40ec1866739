#include "pattern/core/LastPattern.h"

#include "config/ConfigFile.h"

std::string LastPattern::Read(const std::string& settingsPath)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    return ini.ReadString(Section, Key, "");
}

void LastPattern::Write(const std::string& settingsPath, const std::string& patternPath)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    ini.WriteString(Section, Key, patternPath);
}
