/*
 * Turns Open's raw arguments into line settings and maps Linux "COM n" names to device paths; a
 * value it cannot use falls back to a default instead of failing.
 */
#include "link/PortSettings.h"

#include <charconv>

TLineSettings LineSettingsFor(int dataBits, char parity, float stopBits)
{
    TLineSettings settings;
    settings.DataBits = dataBits >= 5 && dataBits <= 8 ? dataBits : 8;
    // 1.5 and 2.0 are exact in binary, so an exact compare matches them; any other value keeps the
    // default of one stop bit.
    if (stopBits == 1.5f)
        settings.StopBits = TStopBits::OneAndHalf;
    else if (stopBits == 2.0f)
        settings.StopBits = TStopBits::Two;
    switch (parity) {
    case 'N': settings.Parity = TParity::None; break;
    case 'O': settings.Parity = TParity::Odd; break;
    case 'E': settings.Parity = TParity::Even; break;
    case 'M': settings.Parity = TParity::Mark; break;
    case 'S': settings.Parity = TParity::Space; break;
    default: break;
    }
    return settings;
}

std::string SerialDeviceName(const std::string& portName, TComNaming naming)
{
    if (naming == TComNaming::LinuxDevices && portName.size() > 3 && portName.compare(0, 3, "COM") == 0) {
        int number = 0;
        const char* first = portName.data() + 3;
        const char* last = portName.data() + portName.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // Rejects trailing text, a leading zero and numbers outside 1..256: COM3 gives /dev/ttyS2,
        // while COM03, COM3x and COM0 stay unchanged.
        if (error == std::errc() && end == last && *first != '0' && number >= 1 && number <= 256)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return portName;
}
