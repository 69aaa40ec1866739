#include "link/Serial.h"

#include "link/PortSettings.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>
#include <cstring>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

constexpr int WriteTimeoutMs = 5000;

QSerialPort::DataBits QtDataBits(int dataBits)
{
    switch (dataBits) {
    case 5: return QSerialPort::Data5;
    case 6: return QSerialPort::Data6;
    case 7: return QSerialPort::Data7;
    default: return QSerialPort::Data8;
    }
}

QSerialPort::Parity QtParity(TParity parity)
{
    switch (parity) {
    case TParity::Odd: return QSerialPort::OddParity;
    case TParity::Even: return QSerialPort::EvenParity;
    case TParity::Mark: return QSerialPort::MarkParity;
    case TParity::Space: return QSerialPort::SpaceParity;
    case TParity::None: break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits QtStopBits(TStopBits stopBits)
{
    switch (stopBits) {
    case TStopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case TStopBits::Two: return QSerialPort::TwoStop;
    case TStopBits::One: break;
    }
    return QSerialPort::OneStop;
}

}

CSerial::CSerial() : m_port(std::make_unique<QSerialPort>())
{
    QObject::connect(m_port.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError)
            m_lineLost = true;
    });
    // Qt reads the device whenever the event loop runs; its own buffer is kept to the size
    // of the input queue and emptied into it at once, so neither grows with a busy line.
    m_port->setReadBufferSize(static_cast<qint64>(TInputQueue::Capacity));
    QObject::connect(m_port.get(), &QSerialPort::readyRead, [this] { TakeInReceivedBytes(); });
}

CSerial::~CSerial() { Close(); }

bool CSerial::Open(const std::string& portName, int rate, int dataBits, char parity, float stopBits)
{
    if (m_portOpen)
        return true;
    // The system takes a name up to its first NUL: "/dev/ttyS0<NUL>x" would open another
    // device than the one written.
    if (portName.find('\0') != std::string::npos) {
        m_lastError = TPortError::Other;
        m_lastErrorText = "The port name holds a NUL character.";
        return false;
    }

    const std::string device = SerialDeviceName(portName);
    const TLineSettings settings = LineSettingsFor(dataBits, parity, stopBits);
    m_port->setPortName(QString::fromStdString(device));
    // Qt applies these while it opens the port; one it cannot set makes the open fail.
    m_port->setBaudRate(rate);
    m_port->setDataBits(QtDataBits(settings.DataBits));
    if (settings.Parity)
        m_port->setParity(QtParity(*settings.Parity));
    m_port->setStopBits(QtStopBits(settings.StopBits));
    m_port->setFlowControl(QSerialPort::NoFlowControl);

    m_lineLost = false;
    if (!m_port->open(QIODevice::ReadWrite)) {
        RecordOpenFailure(device);
        return false;
    }
    if (!LockDevice()) {
        m_port->close();
        return false;
    }
    // A pseudo-terminal has no modem lines and refuses these calls; that does not make
    // the port unusable, so their results are not tested.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(false);
    m_port->clearError();

    m_lastError = TPortError::None;
    m_lastErrorText.clear();
    m_device = device;
    m_portOpen = true;
    Purge();
    return true;
}

bool CSerial::LockDevice()
{
#ifdef Q_OS_UNIX
    // Qt's lock file goes by the name written and TIOCEXCL does not bind the superuser: a
    // symbolic link to the device, or a second copy run as root, would open it again. A lock
    // on the open device itself binds every name and every user.
    int result;
    do
        result = ::flock(static_cast<int>(m_port->handle()), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    if (errno == EWOULDBLOCK) {
        m_lastError = TPortError::Busy;
        m_lastErrorText = "The device is in use by another program.";
    } else {
        m_lastError = TPortError::Other;
        m_lastErrorText = std::string("The device cannot be locked: ") + std::strerror(errno);
    }
    return false;
#else
    // Windows opens a port for one program only.
    return true;
#endif
}

void CSerial::RecordOpenFailure(const std::string& device)
{
    m_lastErrorText = m_port->errorString().toStdString();
    switch (m_port->error()) {
    case QSerialPort::DeviceNotFoundError: m_lastError = TPortError::NotFound; break;
    case QSerialPort::PermissionError:
#ifdef Q_OS_UNIX
        // Qt reports a port locked or held exclusively by someone else as a permission
        // error too; a device we may read and write is then simply busy.
        m_lastError = QFileInfo(QString::fromStdString(device)).isReadable() &&
                              QFileInfo(QString::fromStdString(device)).isWritable()
                          ? TPortError::Busy
                          : TPortError::PermissionDenied;
#else
        // Windows answers "access denied" for a port that another program holds.
        m_lastError = TPortError::Busy;
#endif
        break;
    default: m_lastError = TPortError::Other; break;
    }
    m_port->clearError();
}

bool CSerial::Close()
{
    if (m_portOpen) {
        m_port->close();
        m_portOpen = false;
    }
    return true;
}

bool CSerial::PortLost() const
{
    if (!m_portOpen)
        return false;
#ifdef Q_OS_UNIX
    // A node that is gone (an unplugged adapter, a link that points nowhere) may not have made
    // the driver report an error yet; either tells of a port that will not answer again.
    if (!QFileInfo::exists(QString::fromStdString(m_device)))
        return true;
#endif
    // Windows names its ports without files to look at; its driver's error alone tells.
    return m_lineLost;
}

bool CSerial::Usable() const { return m_portOpen && !m_lineLost; }

bool CSerial::Write(const uint8_t* data, int count)
{
    if (!Usable() || count < 0)
        return false;
#ifdef Q_OS_UNIX
    // Qt's write arms a write notifier, wakes the event loop, writes in the wait and disarms
    // the notifier again: a dozen system calls for a frame of eight bytes, at every poll. With
    // nothing queued before it the frame goes straight to the (non-blocking) device; what the
    // device does not take at once, or an error, goes Qt's way, which reports it.
    if (count > 0 && m_port->bytesToWrite() == 0) {
        ssize_t written;
        do
            written = ::write(static_cast<int>(m_port->handle()), data, static_cast<std::size_t>(count));
        while (written < 0 && errno == EINTR);
        if (written == count)
            return true;
        if (written > 0) {
            data += written;
            count -= static_cast<int>(written);
        }
    }
#endif
    if (m_port->write(reinterpret_cast<const char*>(data), count) != count)
        return false;
    const QDeadlineTimer deadline(WriteTimeoutMs);
    while (m_port->bytesToWrite() > 0 && !m_lineLost) {
        if (!m_port->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            break;
    }
    if (m_port->bytesToWrite() == 0 && !m_lineLost)
        return true;
    // What did not leave in time must not go out later in the middle of another frame.
    m_port->clear(QSerialPort::Output);
    return false;
}

bool CSerial::WriteNow(const uint8_t* data, int count)
{
    if (!Usable() || count < 0)
        return false;
    // Qt's flush hands the device what it takes without blocking.
    if (m_port->write(reinterpret_cast<const char*>(data), count) == count && m_port->flush() &&
        m_port->bytesToWrite() == 0)
        return true;
    m_port->clear(QSerialPort::Output);
    return false;
}

void CSerial::TakeInReceivedBytes()
{
    // Asked on every tick, mostly with nothing there: the read's own overhead is then spared.
    if (m_port->bytesAvailable() <= 0)
        return;
    char chunk[512];
    for (;;) {
        const qint64 read = m_port->read(chunk, sizeof chunk);
        if (read <= 0)
            return;
        m_input.Push(reinterpret_cast<const uint8_t*>(chunk), static_cast<std::size_t>(read));
    }
}

int CSerial::BytesWaiting()
{
    if (!Usable())
        return 0;
    TakeInReceivedBytes();
    if (m_input.Size() == 0 && DeviceMayHaveNews()) {
        // Without the event loop Qt reads the device only during a wait; a zero-time wait
        // takes in what the driver has queued and returns at once.
        m_port->waitForReadyRead(0);
        if (m_port->error() == QSerialPort::TimeoutError)
            m_port->clearError();
        TakeInReceivedBytes();
    }
    return m_lineLost ? 0 : static_cast<int>(m_input.Size());
}

bool CSerial::InputWaiting() const { return Usable() && m_input.Size() > 0; }

bool CSerial::DeviceMayHaveNews() const
{
#ifdef Q_OS_UNIX
    // Most ticks find nothing: Qt's wait that times out then sets and clears an error, with
    // its translated text and two signals, a hundred times a second. A poll of the device
    // tells first whether there are bytes, or an error or hang-up for Qt's wait to report.
    pollfd device{static_cast<int>(m_port->handle()), POLLIN, 0};
    int result;
    do
        result = ::poll(&device, 1, 0);
    while (result < 0 && errno == EINTR);
    return result != 0;
#else
    return true;
#endif
}

int CSerial::Read(uint8_t* dest, int maxCount)
{
    const int waiting = BytesWaiting();
    if (waiting <= 0 || maxCount <= 0)
        return 0;
    return static_cast<int>(m_input.Take(dest, static_cast<std::size_t>(std::min(maxCount, waiting))));
}

bool CSerial::Purge()
{
    m_input.Clear();
    // Qt refuses (with a warning) to clear a closed port; report the failure quietly.
    if (!m_portOpen)
        return false;
    return m_port->clear(QSerialPort::AllDirections);
}
