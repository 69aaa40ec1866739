/*
 * Turns a failed serial open into a message for the operator: the port name, the device name when
 * it differs, the OS reason, and advice chosen by the error kind. For a permission refusal it
 * looks up the group that owns the device file with stat and getgrgid. It warns against joining
 * any group on a fixed privileged list and points to a udev rule instead.
 */
#include "session/PortDiagnosis.h"

#include "link/PortSettings.h"

#if defined(__unix__) || defined(__APPLE__)
#include <grp.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>

namespace {

// Groups whose members hold power over the whole machine (root, its sudo and admin groups,
// raw disks and kernel memory, the container daemons). A device owned by one of them is
// never a reason to join it.
bool PrivilegedGroup(const std::string& group)
{
    // Names are compared exactly, so a group such as dialout is not on the list and the advice
    // says to join it.
    static const std::array<const char*, 11> groups = {"root", "sudo",   "wheel",  "adm", "admin", "disk",
                                                       "kmem", "shadow", "docker", "lxd", "staff"};
    return std::any_of(groups.begin(), groups.end(), [&](const char* name) { return group == name; });
}

const char* const kUdevRuleAdvice =
    "Give your user access to the adapter with the udev rule 60-rotobench-serial.rules that comes with "
    "Rotobench (packaging/60-rotobench-serial.rules in the source, share/doc/rotobench when installed); "
    "its comments say how to install it.";

std::string DeviceGroup(const std::string& devicePath)
{
#if defined(__unix__) || defined(__APPLE__)
    struct stat info {};
    // A path that stat cannot reach, or a gid with no group entry, gives an empty name, as do
    // platforms without these calls; the caller treats that like an unknown group.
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
    // An empty OS text is shown as "unknown", so the Reason line always has a value.
    detail += "\nReason: " + (osText.empty() ? std::string("unknown") : osText);
    switch (error) {
    case TPortError::PermissionDenied: {
        const std::string group = DeviceGroup(device);
        detail += "\n\nYour user may not open this device.";
        if (PrivilegedGroup(group))
            detail += " It belongs to the group \"" + group +
                      "\", which has power over the whole machine: do not join it. " + kUdevRuleAdvice;
        else if (!group.empty())
            detail += " It belongs to the group \"" + group +
                      "\": add your user to it (for example: sudo usermod -aG " + group + " $USER) and log in again.";
        else
            detail += std::string(" ") + kUdevRuleAdvice; // a group without a name may be a powerful one
        break;
    }
    case TPortError::Busy:
        detail += "\n\nAnother program holds the port open. Close it (a terminal program, a second Rotobench or "
                  "ModemManager) and connect again.";
        break;
    case TPortError::NotFound:
        detail += "\n\nNo such port on this computer. Check the cable or adapter and choose the port in COM Setup.";
        break;
    // Other error kinds get only the port and reason lines.
    default: break;
    }
    return detail;
}
