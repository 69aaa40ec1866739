// The COM dialog's list of ports: fixed names, then the serial ports found on this machine,
// looked for again while the dialog is open.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;

// A serial port the system reports, with what it knows of the device behind it.
struct TFoundPort {
    QString SystemLocation; // such as /dev/ttyUSB0
    QString Description;
    QString Manufacturer;
    QString SerialNumber;
};

// Where the found ports come from; tests give their own.
using TPortEnumerator = std::function<QList<TFoundPort>()>;

// The serial ports of this machine, as Qt Serial Port finds them.
QList<TFoundPort> AvailablePorts();

// "/dev/ttyUSB0  (FT232R USB UART, FTDI, A50285BI)": the path, then what the system knows of it.
QString DescribePort(const TFoundPort& port);

// Whether two port names open the same device ("COM1" and /dev/ttyS0 on Linux).
bool SamePort(const QString& a, const QString& b);

// Makes list hold the fixed names, then the found ports, each item's data its path; a found
// port that a fixed name opens is told beside that name, not listed again. The item chosen
// stays chosen, and stays listed where it was even when its port has gone; a list that is
// already so is not touched.
void RefreshPortList(QComboBox& list, const QStringList& fixedNames, const QList<TFoundPort>& found);
