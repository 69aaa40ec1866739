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
    // Bytes queued for reading now; never waits.
    virtual int BytesWaiting() = 0;
    // Reads at most maxCount of the queued bytes; never waits. Returns the count read.
    virtual int Read(uint8_t* dest, int maxCount) = 0;
};
