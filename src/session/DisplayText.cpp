/*
 * Builds the live display's texts as plain strings with snprintf: a zero-padded speed caption, a
 * current caption rounded to two significant digits, the names of set fault bits, the joined
 * status bar and a hex checksum.
 */
#include "session/DisplayText.h"

#include <cmath>
#include <cstdio>

namespace DisplayText {

std::string SpeedCaption(const std::string& rpmLabel, int32_t speed)
{
    char digits[24];
    // %.5d pads with zeros to five digits: 1450 gives "01450", and -12 gives "-00012".
    std::snprintf(digits, sizeof digits, "%.5d", speed);
    return rpmLabel + "|" + digits;
}

std::string CurrentCaption(int32_t tenths)
{
    const double amps = tenths * 0.1;
    char text[32];
    if (amps == 0) {
        std::snprintf(text, sizeof text, "%.1f", 0.0);
    } else {
        // Round to two significant digits first, as the meters' captions always have.
        const double magnitude = std::pow(10.0, std::floor(std::log10(std::fabs(amps))) - 1);
        // Zero is handled above because log10(0) has no value. Example: 347 tenths is 34.7 A,
        // magnitude 1, rounded 35; 1234 tenths is 123.4, magnitude 10, rounded 120, printed
        // "1.2E+02".
        const double rounded = std::round(amps / magnitude) * magnitude;
        if (std::fabs(rounded) >= 100)
            std::snprintf(text, sizeof text, "%.1E", rounded);
        else
            std::snprintf(text, sizeof text, "%.1f", rounded);
    }
    return std::string(text) + " Amps";
}

std::string FaultText(uint8_t faultBits, const std::string (&faultNames)[8])
{
    std::string text;
    for (int bit = 0; bit < 8; ++bit)
        if (faultBits & (1u << bit))
            text += "  " + faultNames[bit] + ".";
    return text;
}

std::string StatusBarText(const std::string (&statusText)[3])
{
    std::string text;
    for (const std::string& part : statusText)
        text += "  " + part;
    return text;
}

std::string ChecksumText(uint16_t checksum)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", checksum);
    return text;
}

} // namespace DisplayText
