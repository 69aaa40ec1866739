// ISerialPort: the three port calls the link logic relies on.
//
// Everything above the OS adapter (frame encoder, receiver, transactions, the simulated
// board's tests) reaches the line only through these, so a byte queue can stand in for it.
#pragma once

#include <cstdint>

class ISerialPort {
public:
    virtual ~ISerialPort() = default;
    // True only when all count bytes were written.
    virtual bool Write(const uint8_t* data, int count) = 0;
    // Writes without waiting for the line: true when all count bytes left at once; what did
    // not is thrown away, never sent later. A port that never waits writes as Write does.
    virtual bool WriteNow(const uint8_t* data, int count) { return Write(data, count); }
    // Bytes queued for reading now; never waits.
    virtual int BytesWaiting() = 0;
    // Reads at most maxCount of the queued bytes; never waits. Returns the count read.
    virtual int Read(uint8_t* dest, int maxCount) = 0;
    // Whether received bytes are already queued for reading; neither reads nor waits. A port
    // that cannot tell without reading says no.
    virtual bool InputWaiting() const { return false; }
    // Received bytes the full input queue had to throw away since the port was made; a port
    // whose queue has no bound never throws any away.
    virtual uint64_t InputOverflowBytes() const { return 0; }
    // True while the open port itself has gone away (hung up, a resource error, its device node
    // removed), as opposed to a line on which nothing answers. A port that cannot go away never is.
    virtual bool PortLost() const { return false; }
};
