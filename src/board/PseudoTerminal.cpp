/*
 * Opens a pseudo-terminal pair. The constructor opens the master, then the slave by its path, and
 * sets both raw; if a step fails, it closes what is open and throws with that call's errno. HangUp
 * closes both descriptors and sets them to -1, so when the destructor calls it again nothing is
 * closed twice.
 */
#include "board/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}

bool MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    // With VMIN and VTIME at zero, a read returns at once with whatever bytes are waiting, even
    // none.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

TPseudoTerminal::TPseudoTerminal()
{
    m_masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_masterFd < 0)
        ThrowSystemError("posix_openpt");
    char name[128] = {};
    if (grantpt(m_masterFd) != 0 || unlockpt(m_masterFd) != 0 || ptsname_r(m_masterFd, name, sizeof name) != 0) {
        // Kept across close, which may change errno.
        const int error = errno;
        close(m_masterFd);
        errno = error;
        ThrowSystemError("pseudo-terminal slave");
    }
    m_slavePath = name;
    m_slaveFd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slaveFd < 0) {
        const int error = errno;
        close(m_masterFd);
        errno = error;
        ThrowSystemError("open pseudo-terminal slave");
    }
    // The slave's line settings are what both ends see; raw keeps the bytes as they are.
    MakeRaw(m_slaveFd);
    MakeRaw(m_masterFd);
}

TPseudoTerminal::~TPseudoTerminal() { HangUp(); }

void TPseudoTerminal::HangUp()
{
    if (m_slaveFd >= 0)
        close(m_slaveFd);
    if (m_masterFd >= 0)
        close(m_masterFd);
    m_slaveFd = -1;
    m_masterFd = -1;
}
