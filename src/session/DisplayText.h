// Texts of the live display, built without a window so tests check them directly.
#pragma once

#include <cstdint>
#include <string>

namespace DisplayText {

// "RPM|01450": the unit, a bar, and the speed with at least five digits.
std::string SpeedCaption(const std::string& rpmLabel, int32_t speed);
// "3.5 Amps" from tenths of an ampere, rounded to two significant digits; exponent form from 100 A.
std::string CurrentCaption(int32_t tenths);
// "  Name0.  Name2." for the set bits, bit 0 first.
std::string FaultText(uint8_t faultBits, const std::string (&faultNames)[8]);
// Two blanks before each of the three status bar texts.
std::string StatusBarText(const std::string (&statusText)[3]);
// "0x04E5": a setup checksum as the board reports it.
std::string ChecksumText(uint16_t checksum);

} // namespace DisplayText
