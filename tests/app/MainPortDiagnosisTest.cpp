// What the port error box explains beyond its fixed text.
#include "app/PortDiagnosis.h"

#include <gtest/gtest.h>

namespace {

TEST(PortDiagnosis, PermissionRefusalNamesTheDevicesGroupAndTheRelogin)
{
    // /dev/null belongs to a group on every Linux machine; its name is what the text must carry.
    const std::string detail = DescribePortError("/dev/null", TPortError::PermissionDenied, "Permission denied");
    EXPECT_NE(detail.find("Reason: Permission denied"), std::string::npos) << detail;
    EXPECT_NE(detail.find("belongs to the group \"root\""), std::string::npos) << detail;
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
    EXPECT_NE(detail.find("Port: COM3 (/dev/ttyS2)"), std::string::npos) << detail;
    EXPECT_NE(detail.find("No such port on this computer"), std::string::npos) << detail;
}

} // namespace
