// TfrmComSet: the COM settings dialog: port, line rate, automatic connection at start and
// waiting for a port that went away.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TCheckLed;

class TfrmComSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComSet(QWidget* parent = nullptr);

    // Presets the lists and the check LED before the dialog is shown.
    void Preset(int portIndex, int rateIndex, bool autoConnect);
    int PortIndex() const;
    int RateIndex() const;
    bool AutoConnectChecked() const;
    // "Reconnect Lost Port": whether a port that went away is waited for.
    void PresetReconnect(bool reconnect);
    bool ReconnectChecked() const;

    void OKButtonClick();
    void CancelButtonClick();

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

private:
    // The fixed names COM1..COM6, then the serial ports found on this machine.
    void FillPortList();
};
