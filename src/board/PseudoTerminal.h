// TPseudoTerminal: a pseudo-terminal pair standing in for a serial cable.
//
// The simulated board works on the master side; a program opens the slave by its path
// as if it were a serial port. Both sides are raw (no echo, no line editing, 8-bit). The
// board keeps its own descriptor of the slave, so the program may close and reopen the
// port without the master seeing a hang-up.
#pragma once

#include <string>

class TPseudoTerminal {
public:
    // Throws std::system_error when the operating system gives no pseudo-terminal.
    TPseudoTerminal();
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    // The board's end, non-blocking; -1 after HangUp.
    int MasterFd() const { return m_masterFd; }
    // The path a program opens, such as /dev/pts/3.
    const std::string& SlavePath() const { return m_slavePath; }

    // Closes both of the board's descriptors: the program's side then sees the line end.
    void HangUp();

private:
    int m_masterFd = -1;
    int m_slaveFd = -1;
    std::string m_slavePath;
};

// Puts a terminal descriptor into raw 8-bit mode; false when the descriptor is no terminal.
bool MakeRaw(int fd);
