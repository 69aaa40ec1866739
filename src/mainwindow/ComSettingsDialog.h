// TfrmComSet: the COM settings dialog: port, line rate, automatic connection at start and
// waiting for a port that went away.
#pragma once

#include "mainwindow/PortList.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class TCheckLed;

class TfrmComSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComSet(QWidget* parent = nullptr);

    // Presets the lists and the check LED before the dialog is shown. The port shown is the one
    // in use, whatever its name; it is listed if no entry opens it.
    void Preset(const QString& portName, int rateIndex, bool autoConnect);
    int PortIndex() const;
    int RateIndex() const;
    bool AutoConnectChecked() const;
    // "Reconnect Lost Port": whether a port that went away is waited for.
    void PresetReconnect(bool reconnect);
    bool ReconnectChecked() const;

    void OKButtonClick();
    void CancelButtonClick();

    // While the dialog is shown its list of found ports is refreshed this often.
    static constexpr int PortRefreshMs = 1000;
    // Where the found ports come from (the machine's serial ports unless a test gives others).
    void SetPortEnumerator(TPortEnumerator enumerator) { m_enumerator = std::move(enumerator); }
    // One refresh of the found ports, as the dialog's timer makes it; none while the list is
    // dropped down, so the row under the pointer stays where it is.
    void RefreshPorts();

    bool Accepted = false;
    QString PortText;
    QString RateText;

    QLabel* COMPortLabel = nullptr;
    QComboBox* COMPortComboBox = nullptr;
    QLabel* BaudRateLabel = nullptr;
    QComboBox* BaudRateComboBox = nullptr;
    TCheckLed* AutoConnectChkLED = nullptr;
    TCheckLed* ReconnectChkLED = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The fixed names COM1..COM6, then the serial ports found on this machine.
    void FillPortList();

    TPortEnumerator m_enumerator = AvailablePorts;
    // The port in use when the dialog was preset: OK keeps its name unless another is picked.
    QString m_presetPort;
    QTimer m_portRefresh;
};
