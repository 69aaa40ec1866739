// How Open's arguments become line settings and a device name; no I/O, so tests check it directly.
#pragma once

#include <optional>
#include <string>

enum class TParity { None, Odd, Even, Mark, Space };
enum class TStopBits { One, OneAndHalf, Two };

struct TLineSettings {
    int DataBits = 8;
    // Empty: leave the parity the port has.
    std::optional<TParity> Parity;
    TStopBits StopBits = TStopBits::One;
};

// Data bits 5..8 as given, else 8; stop bits 1.5 and 2.0 exactly, anything else one;
// parity by upper-case letter N O E M S, any other letter leaves it.
TLineSettings LineSettingsFor(int dataBits, char parity, float stopBits);

// The device to open for a port name: a name starting with "/" is a device path; on Linux
// "COM1".."COM256" are /dev/ttyS0 upward; other names go to the serial library unchanged.
std::string SerialDeviceName(const std::string& portName);
