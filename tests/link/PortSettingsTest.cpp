// Open's arguments as line settings and port names as devices.
#include "link/PortSettings.h"

#include <gtest/gtest.h>

namespace {

// LineSettingsFor keeps 5 through 8 data bits as given and uses 8 for any other value, including 0
// and 9.
TEST(LineSettings, DataBitsOutsideFiveToEightGiveEight)
{
    const std::pair<int, int> cases[] = {{4, 8}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 8}, {0, 8}};
    for (const auto& [given, used] : cases)
        EXPECT_EQ(LineSettingsFor(given, 'N', 1.0f).DataBits, used) << given;
}

TEST(LineSettings, StopBitsOnlyExactValuesSelectOneAndAHalfOrTwo)
{
    // Only 1.5 and 2.0 select other stop bits; 1.4 and 2.5 both fall back to one, so near values
    // are not rounded.
    EXPECT_EQ(LineSettingsFor(8, 'N', 1.0f).StopBits, TStopBits::One);
    EXPECT_EQ(LineSettingsFor(8, 'N', 1.4f).StopBits, TStopBits::One);
    EXPECT_EQ(LineSettingsFor(8, 'N', 1.5f).StopBits, TStopBits::OneAndHalf);
    EXPECT_EQ(LineSettingsFor(8, 'N', 2.0f).StopBits, TStopBits::Two);
    EXPECT_EQ(LineSettingsFor(8, 'N', 2.5f).StopBits, TStopBits::One);
}

TEST(LineSettings, ParityByUpperCaseLetterOtherLettersLeaveIt)
{
    const std::pair<char, TParity> letters[] = {
        {'N', TParity::None}, {'O', TParity::Odd}, {'E', TParity::Even}, {'M', TParity::Mark}, {'S', TParity::Space}};
    for (const auto& [letter, parity] : letters) {
        // The presence check comes first so the dereference on the next line never reads an empty
        // optional.
        ASSERT_TRUE(LineSettingsFor(8, letter, 1.0f).Parity.has_value()) << letter;
        EXPECT_EQ(*LineSettingsFor(8, letter, 1.0f).Parity, parity) << letter;
    }
    // Lower-case letters, unknown letters and the null character leave the parity unset instead of
    // falling back to None.
    for (char letter : {'n', 'e', 'X', '\0'})
        EXPECT_FALSE(LineSettingsFor(8, letter, 1.0f).Parity.has_value()) << letter;
}

TEST(PortName, ComNamesMapToSerialDevicesOnLinux)
{
#ifdef __linux__
    // COM numbers start at 1 and ttyS devices at 0, so COM n maps to ttyS n − 1.
    EXPECT_EQ(SerialDeviceName("COM1"), "/dev/ttyS0");
    EXPECT_EQ(SerialDeviceName("COM256"), "/dev/ttyS255");
    // A number outside 1..256, a leading zero, trailing characters, a lower-case prefix or a sign
    // leaves the name as given.
    for (const char* unchanged : {"COM0", "COM257", "COM01", "COM", "COM1x", "com1", "COM-1"})
        EXPECT_EQ(SerialDeviceName(unchanged), unchanged);
#endif
    EXPECT_EQ(SerialDeviceName("/dev/pts/4"), "/dev/pts/4");
    EXPECT_EQ(SerialDeviceName("ttyUSB0"), "ttyUSB0");
}

// Windows users keep their "COM n" names: there they are the ports' own names.
TEST(PortName, ComNamesPassThroughWhereTheyAreTheSystemsNames)
{
    for (const char* name : {"COM1", "COM3", "COM10", "COM256", "/dev/ttyUSB0"})
        EXPECT_EQ(SerialDeviceName(name, TComNaming::SystemNames), name);
    // Passing the naming mode explicitly checks the Linux mapping on every platform: COM10 becomes
    // ttyS9.
    EXPECT_EQ(SerialDeviceName("COM10", TComNaming::LinuxDevices), "/dev/ttyS9");
}

}
