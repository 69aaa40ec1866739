/*
 * Lets the operator pick a serial port, a line rate and the two connection options, and hands the
 * choice back in public fields. The port list is rebuilt from six fixed COM names plus whatever
 * the enumerator reports: at construction, at each Preset, and on every timer tick, with the timer
 * running only between showEvent and hideEvent. Each list entry carries its port path as item
 * data, which Preset matches against and OK reads back. The caller presets the dialog, shows it,
 * then reads Accepted, PortText and RateText.
 */
#include "mainwindow/ComSettingsDialog.h"

#include "widgets/CheckLed.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kFixedPortCount = 6;
// Item data role holding an entry's port path; the text shown may differ, so Preset and OK compare
// by this role.
constexpr int kPathRole = Qt::UserRole;
} // namespace

TfrmComSet::TfrmComSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("COM Port Settings");
    setObjectName("frmComSet");
    setFixedSize(340, 215);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    COMPortLabel = new QLabel("COM Port", this);
    COMPortLabel->setGeometry(24, 24, 90, 24);
    COMPortComboBox = new QComboBox(this);
    COMPortComboBox->setGeometry(120, 24, 196, 26);
    COMPortComboBox->setEditable(false);
    BaudRateLabel = new QLabel("Baud Rate", this);
    BaudRateLabel->setGeometry(24, 64, 90, 24);
    BaudRateComboBox = new QComboBox(this);
    BaudRateComboBox->setGeometry(120, 64, 196, 26);
    BaudRateComboBox->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    // Index 3 is "9600", the same fallback Preset uses for an out-of-range rate index.
    BaudRateComboBox->setCurrentIndex(3);
    AutoConnectChkLED = new TCheckLed(this);
    AutoConnectChkLED->setGeometry(120, 104, 196, 26);
    AutoConnectChkLED->setCaption("Auto Connect");
    AutoConnectChkLED->setChecked(true);
    ReconnectChkLED = new TCheckLed(this);
    ReconnectChkLED->setGeometry(120, 130, 196, 24);
    ReconnectChkLED->setCaption("Reconnect Lost Port");
    ReconnectChkLED->setToolTip(
        "Wait for a port that went away (a pulled USB adapter) to come back, and connect again");
    OKButton = new QPushButton("OK", this);
    OKButton->setGeometry(72, 160, 88, 30);
    OKButton->setDefault(true);
    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setGeometry(180, 160, 88, 30);
    FillPortList();
    COMPortComboBox->setCurrentIndex(0);

    // Adapters are plugged in while the dialog is open: the list follows.
    m_portRefresh.setInterval(PortRefreshMs);
    connect(&m_portRefresh, &QTimer::timeout, this, [this] { RefreshPorts(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    OKButton->setFocus();
}

void TfrmComSet::FillPortList()
{
    COMPortComboBox->clear();
    RefreshPorts();
}

void TfrmComSet::RefreshPorts()
{
    // Rebuilding the list under an open drop-down would move the rows under the pointer; the next
    // timer tick tries again.
    if (COMPortComboBox->view()->isVisible())
        return;
    QStringList fixedNames;
    for (int i = 1; i <= kFixedPortCount; ++i)
        fixedNames << QString("COM%1").arg(i);
    RefreshPortList(*COMPortComboBox, fixedNames, m_enumerator());
}

void TfrmComSet::showEvent(QShowEvent* event)
{
    m_portRefresh.start();
    QDialog::showEvent(event);
}

void TfrmComSet::hideEvent(QHideEvent* event)
{
    m_portRefresh.stop();
    QDialog::hideEvent(event);
}

void TfrmComSet::Preset(const QString& portName, int rateIndex, bool autoConnect)
{
    FillPortList(); // adapters come and go between showings
    m_presetPort = portName;
    int index = -1;
    // The loop stops at the first entry SamePort accepts, so of several matches the earliest wins.
    for (int i = 0; i < COMPortComboBox->count() && index < 0; ++i)
        if (SamePort(COMPortComboBox->itemData(i, kPathRole).toString(), portName))
            index = i;
    // A port no entry matches is appended with its name as both text and path, so the port in use
    // is still shown and selected.
    if (index < 0) {
        COMPortComboBox->addItem(portName, portName);
        index = COMPortComboBox->count() - 1;
    }
    COMPortComboBox->setCurrentIndex(index);
    // Any rate index outside the list, -1 included, falls back to index 3.
    BaudRateComboBox->setCurrentIndex(rateIndex >= 0 && rateIndex < BaudRateComboBox->count() ? rateIndex : 3);
    AutoConnectChkLED->setChecked(autoConnect);
    OKButton->setFocus();
}

int TfrmComSet::PortIndex() const { return COMPortComboBox->currentIndex(); }
int TfrmComSet::RateIndex() const { return BaudRateComboBox->currentIndex(); }
bool TfrmComSet::AutoConnectChecked() const { return AutoConnectChkLED->isChecked(); }
void TfrmComSet::PresetReconnect(bool reconnect) { ReconnectChkLED->setChecked(reconnect); }
bool TfrmComSet::ReconnectChecked() const { return ReconnectChkLED->isChecked(); }

void TfrmComSet::OKButtonClick()
{
    // The result fields are filled before accept(), so they hold the choice by the time the dialog
    // closes.
    Accepted = true;
    const QString chosen = COMPortComboBox->currentData(kPathRole).toString();
    // If the chosen entry is the preset port under another spelling, the preset name is kept, so
    // accepting unchanged returns the same string; with no preset, the entry's path is used.
    PortText = !m_presetPort.isEmpty() && SamePort(chosen, m_presetPort) ? m_presetPort : chosen;
    RateText = BaudRateComboBox->currentText();
    accept();
}

void TfrmComSet::CancelButtonClick()
{
    Accepted = false;
    reject();
}
