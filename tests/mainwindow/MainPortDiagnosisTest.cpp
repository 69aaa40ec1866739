// What the port error box explains beyond its fixed text.
#include "session/PortDiagnosis.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The text must quote the system's reason and name the owning group. It must also point to the
// udev rule file named here, and the usermod command must be absent from it.
TEST(PortDiagnosis, DeviceOfAPowerfulGroupPointsToTheUdevRuleNeverToJoiningIt)
{
    // /dev/null belongs to the group root on every Linux machine.
    const std::string detail = DescribePortError("/dev/null", TPortError::PermissionDenied, "Permission denied");
    EXPECT_NE(detail.find("Reason: Permission denied"), std::string::npos) << detail;
    EXPECT_NE(detail.find("belongs to the group \"root\""), std::string::npos) << detail;
    EXPECT_NE(detail.find("do not join it"), std::string::npos) << detail;
    EXPECT_NE(detail.find("60-rotobench-serial.rules"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("usermod"), std::string::npos) << detail;
}

TEST(PortDiagnosis, DeviceOfAnOrdinaryGroupNamesItAndTheRelogin)
{
    // Tries the group dialout and falls back to tty, so the test can run on systems that have only
    // one of the two.
    const group* ordinary = getgrnam("dialout");
    if (!ordinary)
        ordinary = getgrnam("tty");
    // mkstemp replaces the six X's in this buffer with a unique suffix and creates the file. The
    // descriptor is closed at once because only the file's group matters.
    char path[] = "/tmp/rotobench-port-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // A uid of -1 leaves the owner alone and changes only the group. If no group was found or the
    // change is refused, the file is removed and the test is skipped, not failed.
    if (!ordinary || chown(path, static_cast<uid_t>(-1), ordinary->gr_gid) != 0) {
        unlink(path);
        GTEST_SKIP() << "no ordinary group to give the test device";
    }
    // The file is unlinked before any check runs, so it is gone whatever the expectations report.
    const std::string detail = DescribePortError(path, TPortError::PermissionDenied, "Permission denied");
    unlink(path);
    // The expected command names the group actually found, with $USER kept literal.
    EXPECT_NE(detail.find(std::string("sudo usermod -aG ") + ordinary->gr_name + " $USER"), std::string::npos)
        << detail;
    EXPECT_NE(detail.find("log in again"), std::string::npos) << detail;
}

TEST(PortDiagnosis, BusyPortSaysAnotherProgramHoldsIt)
{
    const std::string detail = DescribePortError("/dev/ttyUSB0", TPortError::Busy, "Device or resource busy");
    EXPECT_NE(detail.find("Another program holds the port open"), std::string::npos) << detail;
}

TEST(PortDiagnosis, ComNameShowsTheDeviceItStandsFor)
{
    const std::string detail = DescribePortError("COM3", TPortError::NotFound, "No such file or directory");
    // COM3 is expected to map to /dev/ttyS2, so COMn maps to /dev/ttyS(n-1).
    EXPECT_NE(detail.find("Port: COM3 (/dev/ttyS2)"), std::string::npos) << detail;
    EXPECT_NE(detail.find("No such port on this computer"), std::string::npos) << detail;
}

} // namespace
