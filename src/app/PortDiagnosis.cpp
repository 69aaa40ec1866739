/*
 * Builds the text shown to the operator when a serial port cannot be opened: the port name, the
 * device name it maps to when that differs, the system's reason, and advice for a permission, busy
 * or not-found error. For a permission error it names the group that owns the device file, found
 * with stat and getgrgid on Unix-like systems; where that lookup fails, or on other systems, the
 * advice stays generic.
 */
#include "app/PortDiagnosis.h"

#include "link/PortSettings.h"

#if defined(__unix__) || defined(__APPLE__)
#include <grp.h>
#include <sys/stat.h>
#endif

namespace {

// Returns an empty name when stat fails, when the group id has no entry, or on systems without
// these calls.
std::string DeviceGroup(const std::string& devicePath)
{
#if defined(__unix__) || defined(__APPLE__)
    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0)
        return {};
    if (const group* owner = ::getgrgid(info.st_gid))
        return owner->gr_name;
#else
    (void)devicePath;
#endif
    return {};
}

} // namespace

std::string DescribePortError(const std::string& portName, TPortError error, const std::string& osText)
{
    const std::string device = SerialDeviceName(portName);
    std::string detail = "Port: " + portName;
    if (device != portName)
        detail += " (" + device + ")";
    // An empty system text is shown as "unknown".
    detail += "\nReason: " + (osText.empty() ? std::string("unknown") : osText);
    switch (error) {
    case TPortError::PermissionDenied: {
        const std::string group = DeviceGroup(device);
        detail += "\n\nYour user may not open this device.";
        if (!group.empty())
            detail += " It belongs to the group \"" + group + "\": add your user to it (for example: sudo usermod -aG " +
                      group + " $USER) and log in again.";
        else
            detail += " Add your user to the group that owns it and log in again.";
        break;
    }
    case TPortError::Busy:
        detail += "\n\nAnother program holds the port open. Close it (a terminal program, a second Rotobench or "
                  "ModemManager) and connect again.";
        break;
    case TPortError::NotFound:
        detail += "\n\nNo such port on this computer. Check the cable or adapter and choose the port in COM Setup.";
        break;
    // Any other error gets only the port and reason lines, with no advice.
    default: break;
    }
    return detail;
}
