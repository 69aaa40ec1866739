/*
 * Keeps a combo box of serial ports in step with the system. The fixed names come first, each with
 * its own name as path. Each found port then either notes its description beside the fixed entry
 * for the same device, as compared by SerialDeviceName, or is appended. The current choice
 * survives even when its port has gone. The box is rebuilt only when its items would differ, and
 * with its signals blocked.
 */
#include "mainwindow/PortList.h"

#include "link/PortSettings.h"

#include <QComboBox>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {
// Each item keeps its port path as item data under this role; ItemsOf reads it back so the old and
// new lists can be compared.
constexpr int kPathRole = Qt::UserRole;

struct TListItem {
    QString Text;
    QString Path;
    // The defaulted equality compares both text and path, so a changed description alone also
    // rebuilds the box.
    bool operator==(const TListItem&) const = default;
};

std::vector<TListItem> ItemsOf(const QComboBox& list)
{
    std::vector<TListItem> items;
    for (int i = 0; i < list.count(); ++i)
        items.push_back({list.itemText(i), list.itemData(i, kPathRole).toString()});
    return items;
}
} // namespace

QList<TFoundPort> AvailablePorts()
{
    QList<TFoundPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append({info.systemLocation(), info.description(), info.manufacturer(), info.serialNumber()});
    return ports;
}

// For example a port with only a description gives "COM3  (USB Serial Port)"; with no facts at all
// the text is the location alone.
QString DescribePort(const TFoundPort& port)
{
    QStringList facts;
    for (const QString& fact : {port.Description, port.Manufacturer, port.SerialNumber})
        if (!fact.isEmpty())
            facts << fact;
    QString text = port.SystemLocation;
    if (!facts.isEmpty())
        text += "  (" + facts.join(", ") + ")";
    return text;
}

bool SamePort(const QString& a, const QString& b)
{
    return SerialDeviceName(a.toStdString()) == SerialDeviceName(b.toStdString());
}

void RefreshPortList(QComboBox& list, const QStringList& fixedNames, const QList<TFoundPort>& found)
{
    std::vector<TListItem> wanted;
    for (const QString& name : fixedNames)
        wanted.push_back({name, name});
    for (const TFoundPort& port : found) {
        // Only the fixed entries are searched, so two found ports never merge with each other,
        // only with a fixed name.
        const auto fixed = std::find_if(wanted.begin(), wanted.begin() + fixedNames.size(), [&](const TListItem& item) {
            return SamePort(item.Path, port.SystemLocation);
        });
        if (fixed != wanted.begin() + fixedNames.size())
            fixed->Text = fixed->Path + "  = " + DescribePort(port);
        else
            wanted.push_back({DescribePort(port), port.SystemLocation});
    }

    const int chosen = list.currentIndex();
    const std::vector<TListItem> before = ItemsOf(list);
    int wantedChosen = -1;
    if (chosen >= 0) {
        const TListItem& item = before[static_cast<size_t>(chosen)];
        for (size_t i = 0; i < wanted.size() && wantedChosen < 0; ++i)
            if (SamePort(wanted[i].Path, item.Path))
                wantedChosen = static_cast<int>(i);
        // A port that has gone stays while it is chosen: another one must never take its place.
        if (wantedChosen < 0) {
            // The clamp keeps the insert position inside the new list: a port chosen at index 5 of
            // the old list, with 3 items wanted now, is put back at index 3, the end.
            wantedChosen = std::min(chosen, static_cast<int>(wanted.size()));
            wanted.insert(wanted.begin() + wantedChosen, item);
        }
    }
    // An unchanged list leaves the box untouched, choice included.
    if (wanted == before)
        return;
    // Only the list changes, never the choice: nobody is told of a change of selection.
    const QSignalBlocker quiet(list);
    list.clear();
    for (const TListItem& item : wanted)
        list.addItem(item.Text, item.Path);
    // With nothing chosen before, wantedChosen stays -1 and the box shows no selection.
    list.setCurrentIndex(wantedChosen);
}
