// CSerial on real pseudo-terminals: transfers, line settings, exclusive use, failures.
#include "board/PseudoTerminal.h"
#include "link/Serial.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadMaster(int fd)
{
    Bytes bytes;
    uint8_t buffer[256];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    return bytes;
}

void WriteMaster(int fd, const Bytes& bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The bytes reach the slave's queue through the line discipline; let them settle.
    usleep(20000);
}

termios LineSettings(const TPseudoTerminal& terminal)
{
    termios settings{};
    EXPECT_EQ(tcgetattr(terminal.MasterFd(), &settings), 0);
    return settings;
}

class SerialOnPty : public ::testing::Test {
protected:
    bool OpenDefault() { return port.Open(terminal.SlavePath(), 9600, 8, 'N', 1.0f); }

    TPseudoTerminal terminal;
    CSerial port;
};

TEST_F(SerialOnPty, TransfersBytesBothWaysAndReadsOnlyWhatIsAsked)
{
    ASSERT_TRUE(OpenDefault()) << port.LastErrorText();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.LastError(), TPortError::None);

    const Bytes out = {0x02, 0x04, 0x02, 0x00, 0x11, 0x11, 0x04, 0x03};
    EXPECT_TRUE(port.Write(out.data(), static_cast<int>(out.size())));
    usleep(20000);
    EXPECT_EQ(ReadMaster(terminal.MasterFd()), out);

    WriteMaster(terminal.MasterFd(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(port.BytesWaiting(), 10);
    uint8_t byte = 0xFF;
    EXPECT_EQ(port.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(port.BytesWaiting(), 9);
    uint8_t rest[32] = {};
    EXPECT_EQ(port.Read(rest, sizeof rest), 9);
    EXPECT_EQ(rest[8], 9);
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(rest, sizeof rest), 0);
}

TEST_F(SerialOnPty, OpenSetsARawLineWithoutFlowControl)
{
    ASSERT_TRUE(OpenDefault());
    const termios settings = LineSettings(terminal);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(settings.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP));
    EXPECT_FALSE(settings.c_oflag & OPOST);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

// A pseudo-terminal always keeps 8 data bits and clears PARENB, so only the stop bits,
// the rate and the parity kind (PARODD, CMSPAR) can be seen on it; the data bits and
// letter rules are checked on LineSettingsFor itself.
struct TLineCase {
    char Parity;
    float StopBits;
    tcflag_t ParityKind;
    bool TwoStopBits;
};

class SerialLineSettings : public SerialOnPty, public ::testing::WithParamInterface<TLineCase> {};

TEST_P(SerialLineSettings, ReachTheLine)
{
    const TLineCase& line = GetParam();
    ASSERT_TRUE(port.Open(terminal.SlavePath(), 19200, 8, line.Parity, line.StopBits)) << port.LastErrorText();
    const termios settings = LineSettings(terminal);
    EXPECT_EQ(settings.c_cflag & (PARODD | CMSPAR), line.ParityKind);
    EXPECT_EQ((settings.c_cflag & CSTOPB) != 0, line.TwoStopBits);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B19200));
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialLineSettings,
                         ::testing::Values(TLineCase{'E', 2.0f, 0, true}, TLineCase{'O', 1.0f, PARODD, false},
                                           TLineCase{'M', 1.4f, PARODD | CMSPAR, false},
                                           TLineCase{'S', 2.5f, CMSPAR, false}, TLineCase{'N', 1.0f, 0, false}));

TEST_F(SerialOnPty, LowerCaseParityLeavesTheParityOfTheLastOpen)
{
    ASSERT_TRUE(port.Open(terminal.SlavePath(), 9600, 8, 'O', 1.0f));
    port.Close();
    ASSERT_TRUE(port.Open(terminal.SlavePath(), 9600, 8, 'n', 1.0f));
    EXPECT_EQ(LineSettings(terminal).c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(PARODD));
}

TEST_F(SerialOnPty, SecondOpenKeepsTheFirstSettings)
{
    ASSERT_TRUE(port.Open(terminal.SlavePath(), 9600, 8, 'N', 1.0f));
    EXPECT_TRUE(port.Open(terminal.SlavePath(), 19200, 8, 'O', 2.0f));
    const termios settings = LineSettings(terminal);
    EXPECT_FALSE(settings.c_cflag & (CSTOPB | PARODD));
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));
}

TEST_F(SerialOnPty, OpenDiscardsWhatWasQueuedBefore)
{
    WriteMaster(terminal.MasterFd(), {1, 2, 3});
    ASSERT_TRUE(OpenDefault());
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(SerialOnPty, PortHeldByAnotherIsBusyUntilReleased)
{
    ASSERT_TRUE(OpenDefault());
    CSerial other;
    EXPECT_FALSE(other.Open(terminal.SlavePath(), 9600, 8, 'N', 1.0f));
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.LastError(), TPortError::Busy);
    EXPECT_FALSE(other.LastErrorText().empty());

    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(other.Open(terminal.SlavePath(), 9600, 8, 'N', 1.0f)) << other.LastErrorText();
}

// Another name for the same device, and a second copy run by the superuser (whom the
// terminal's exclusive mode does not bind), find the device busy all the same.
TEST_F(SerialOnPty, DeviceHeldByAnotherIsBusyUnderEveryName)
{
    const std::string alias = "/tmp/rb-serial-alias-" + std::to_string(getpid());
    unlink(alias.c_str());
    ASSERT_EQ(symlink(terminal.SlavePath().c_str(), alias.c_str()), 0);
    ASSERT_TRUE(OpenDefault());
    for (const std::string& name : {alias, terminal.SlavePath()}) {
        CSerial other;
        EXPECT_FALSE(other.Open(name, 9600, 8, 'N', 1.0f)) << name;
        EXPECT_EQ(other.LastError(), TPortError::Busy) << name;
    }
    EXPECT_TRUE(port.Close());
    CSerial other;
    EXPECT_TRUE(other.Open(alias, 9600, 8, 'N', 1.0f)) << other.LastErrorText();
    unlink(alias.c_str());
}

// The system would take the name only up to the NUL and open the device before it.
TEST_F(SerialOnPty, NameHoldingANulIsRefused)
{
    const std::string name = terminal.SlavePath() + std::string(1, '\0') + "x";
    EXPECT_FALSE(port.Open(name, 9600, 8, 'N', 1.0f));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), TPortError::Other);
}

TEST_F(SerialOnPty, RateTheDriverRefusesFailsTheOpen)
{
    EXPECT_FALSE(port.Open(terminal.SlavePath(), 0, 8, 'N', 1.0f));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), TPortError::Other);
    // The port was released again.
    EXPECT_TRUE(OpenDefault()) << port.LastErrorText();
}

TEST(Serial, MissingPortIsNotFound)
{
    CSerial port;
    EXPECT_FALSE(port.Open("/dev/rotobench-no-such-port", 9600, 8, 'N', 1.0f));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), TPortError::NotFound);
    EXPECT_FALSE(port.LastErrorText().empty());
}

TEST(Serial, ClosedPortDoesNothingAndReportsFailure)
{
    CSerial port;
    const uint8_t byte = 0x55;
    uint8_t buffer[4] = {};
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(port.Purge());
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialOnPty, LineThatEndsGivesFailedWritesAndEmptyReads)
{
    ASSERT_TRUE(OpenDefault());
    terminal.HangUp();
    const uint8_t byte = 0x55;
    uint8_t buffer[4] = {};
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(port.Close());
}

// The port that went away is told apart from a line that is merely quiet, whichever way it went.
TEST_F(SerialOnPty, PortThatWentAwayIsLostUntilClosed)
{
    const std::string link = "/tmp/rotobench-serial-test-" + std::to_string(getpid());
    unlink(link.c_str());
    ASSERT_EQ(symlink(terminal.SlavePath().c_str(), link.c_str()), 0);
    ASSERT_TRUE(port.Open(link, 9600, 8, 'N', 1.0f)) << port.LastErrorText();
    const uint8_t byte = 0x55;
    uint8_t buffer[4] = {};
    EXPECT_TRUE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(port.PortLost()) << "a quiet line is no lost port";

    // The device node's name gone: lost before the driver says anything.
    ASSERT_EQ(unlink(link.c_str()), 0);
    EXPECT_TRUE(port.PortLost());
    ASSERT_EQ(symlink(terminal.SlavePath().c_str(), link.c_str()), 0);
    EXPECT_FALSE(port.PortLost());

    // Hung up under the same name: the driver's error tells.
    terminal.HangUp();
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(port.PortLost());
    port.Close();
    EXPECT_FALSE(port.PortLost()) << "a closed port has nothing to lose";
    unlink(link.c_str());
}

// A line that talks while the program reads nothing (the event loop runs, as in the program
// while a received frame waits to be used) keeps the newest 4096 bytes and counts the rest.
TEST_F(SerialOnPty, InputQueueKeepsTheNewest4096BytesOfAChattyLine)
{
    ASSERT_TRUE(OpenDefault()) << port.LastErrorText();
    Bytes sent(40000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<uint8_t>(i * 7 + i / 256);
    size_t written = 0;
    for (int turn = 0; turn < 5000 && written < sent.size(); ++turn) {
        const ssize_t count =
            write(terminal.MasterFd(), sent.data() + written, std::min<size_t>(1024, sent.size() - written));
        if (count > 0)
            written += static_cast<size_t>(count);
        QCoreApplication::processEvents();
        usleep(500);
    }
    ASSERT_EQ(written, sent.size());
    for (int turn = 0; turn < 50; ++turn) {
        QCoreApplication::processEvents();
        usleep(2000);
    }

    ASSERT_EQ(port.BytesWaiting(), 4096);
    EXPECT_EQ(port.InputOverflowBytes(), sent.size() - 4096);
    Bytes kept(4096);
    EXPECT_EQ(port.Read(kept.data(), 8192), 4096);
    EXPECT_EQ(kept, Bytes(sent.end() - 4096, sent.end()));
}

}
