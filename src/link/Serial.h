// CSerial: the one serial port of the board link, on Qt Serial Port.
//
// Open takes the port for exclusive use (Qt's lock file, TIOCEXCL and a lock on the device
// itself, which holds whatever name or user opens it), 8-bit raw with the
// requested line settings, no flow control, DTR raised and RTS low, and empties both
// directions. Reads never wait: they return at once with what is queued. Received bytes
// wait in a 4096-byte input queue; when it is full the oldest are thrown away and counted.
// Writes wait at most 5000 ms for the bytes to leave. A port that goes away (device
// unplugged, far end of a pseudo-terminal closed) shows as failed writes and empty reads, and
// as PortLost until the port is closed.
#pragma once

#include "link/InputQueue.h"
#include "link/SerialPort.h"

#include <memory>
#include <string>

class QSerialPort;

// Why the last Open failed, for the operator.
enum class TPortError { None, NotFound, PermissionDenied, Busy, Other };

class CSerial : public ISerialPort {
public:
    using TPortError = ::TPortError;

    CSerial();
    ~CSerial() override;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // A name holding a NUL character is refused.
    // parity: 'N' 'O' 'E' 'M' 'S' (upper case; any other letter leaves the parity);
    // stopBits: 1.5 or 2.0 exactly, else one. Returns true at once, keeping the first
    // settings, when the port is already open.
    bool Open(const std::string& portName, int rate, int dataBits, char parity, float stopBits);
    // Always true, also when nothing was open.
    bool Close();

    bool Write(const uint8_t* data, int count) override;
    bool WriteNow(const uint8_t* data, int count) override;
    int BytesWaiting() override;
    // What the event loop has taken in from the device (as it said it had bytes) and no tick read yet.
    bool InputWaiting() const override;
    int Read(uint8_t* dest, int maxCount) override;
    uint64_t InputOverflowBytes() const override { return m_input.Overflowed(); }
    bool PortLost() const override;
    // Discards what is queued in both directions.
    bool Purge();

    bool IsOpen() const { return m_portOpen; }
    TPortError LastError() const { return m_lastError; }
    // The operating system's reason for the last failed Open.
    std::string LastErrorText() const { return m_lastErrorText; }

private:
    bool Usable() const;
    // The lock on the opened device; false, with the reason recorded, when another holds it.
    bool LockDevice();
    void RecordOpenFailure(const std::string& device);
    // Moves what Qt has read from the device into the bounded input queue.
    void TakeInReceivedBytes();
    // False when the device surely holds nothing new: no bytes, no error, no hang-up.
    bool DeviceMayHaveNews() const;

    std::unique_ptr<QSerialPort> m_port;
    TInputQueue m_input;
    bool m_portOpen = false;
    // Set when the device has gone away; cleared by the next Open.
    bool m_lineLost = false;
    // The device path the open port was opened by (a link stays a link).
    std::string m_device;
    TPortError m_lastError = TPortError::None;
    std::string m_lastErrorText;
};
