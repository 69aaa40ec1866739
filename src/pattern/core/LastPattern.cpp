#include "pattern/core/LastPattern.h"

#include "config/ConfigFile.h"

std::string LastPattern::Read(const std::string& settingsPath)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    // The empty default written back by a read is held and never committed: the key comes
    // into the file once a pattern is loaded or saved, and a start does not rewrite the file.
    ini.BeginUpdate();
    return ini.ReadString(Section, Key, "");
}

void LastPattern::Write(const std::string& settingsPath, const std::string& patternPath)
{
    TConfigFile ini;
    ini.Open(settingsPath);
    ini.WriteString(Section, Key, patternPath);
}
