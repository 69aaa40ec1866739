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

// What a "COM n" name stands for. Linux names its ports by device path, and "COM1".."COM256"
// are the built-in ports /dev/ttyS0 upward; where the system's own port names are "COM n"
// (Windows), or its devices are named otherwise, the name is the system's and stays as it is.
enum class TComNaming { LinuxDevices, SystemNames };
#ifdef __linux__
inline constexpr TComNaming kComNaming = TComNaming::LinuxDevices;
#else
inline constexpr TComNaming kComNaming = TComNaming::SystemNames;
#endif

// The device to open for a port name: a "COM n" name as naming says; every other name (a
// device path such as /dev/ttyUSB0, a short name) goes to the serial library unchanged.
std::string SerialDeviceName(const std::string& portName, TComNaming naming = kComNaming);
