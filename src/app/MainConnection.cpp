// Connection control: opening the port, the connect handshake's start, the abort, and the
// COM settings dialog.
#include "app/Main.h"

#include "app/Comport.h"
#include "app/PortDiagnosis.h"
#include "config/AppSettings.h"
#include "widgets/BlinkLed.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {
// The settings hold port names of at most this many characters; a longer one is refused
// rather than cut, since a cut path would open another device.
constexpr size_t kMaxPortNameLength = 19;
const QString kPortErrorCaption = "COM Port Error";
} // namespace

void TfrmMain::ConnectVrHyperButtonClick()
{
    if (Data.Connected) {
        Data.AbortAfterStop = true;
        RequestStop();
        return;
    }
    if (SetupVrPowerButton->isActive())
        ShowSetupForm(false);
    OpenComPort();
}

void TfrmMain::OpenComPort()
{
    SerialPort.Close();
    if (Data.ComPortName.size() > kMaxPortNameLength) {
        Dialogs::Message(this, {kPortErrorCaption,
                                QString("The serial port name \"%1\" is longer than %2 characters and cannot be used.")
                                    .arg(QString::fromStdString(Data.ComPortName))
                                    .arg(kMaxPortNameLength),
                                "Choose the port in COM Setup, or give it a shorter name (for example a symbolic "
                                "link such as /dev/rotobench) in \"Com Port\" of Rotobench.ini.",
                                Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
        AbortSequence();
    } else if (SerialPort.Open(Data.ComPortName, Data.BaudRate, 8, 'N', 1.0f)) {
        ComVrBlinkLed->setColorIndex(1);
        const uint8_t sync = 0x55;
        // The sync byte's write result is not checked: a port that takes no data fails the identify.
        SerialPort.Write(&sync, 1);
        Data.RequestedAction = Action::Identify;
    } else {
        ShowPortError(PortErrorDetail());
        AbortSequence();
    }
    UpdateStatusBarText();
}

QString TfrmMain::PortErrorDetail() const
{
    return QString::fromStdString(
        DescribePortError(Data.ComPortName, SerialPort.LastError(), SerialPort.LastErrorText()));
}

void TfrmMain::ShowPortError(const QString& detail)
{
    Dialogs::Message(this, {kPortErrorCaption,
                            "Selected serial port is not available.Make sure that selected port is present and "
                            "board is connected to it.",
                            detail, Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
}

void TfrmMain::AbortSequence()
{
    SerialPort.Close();
    ComVrBlinkLed->setColorIndex(4);
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(false);
    ComSetVrHyperButton->setEnabled(true);
    Data.StatusText[0] = "Not Connected";
    // Beside it, when the board took a speed and never acknowledged a stop since.
    Data.StatusText[1] = Data.MotorMayBeRunning ? MotorMayBeRunningText : "";
    Data.StatusText[2].clear();
    // A board that is no longer connected cannot be stopped; the text above says so.
    Data.StopRequested = false;
    Link.ControlTypeCode = 0;
    Link.DeviceTypeCode = 0;
    Link.FirmwareVersion = 0;
    Shown.SpeedValue = 0;
    Shown.TemperatureValue = 25;
    Shown.CurrentRValue = Shown.CurrentYValue = Shown.CurrentBValue = 0;
    Shown.FaultBits = 0;
    Data.SpeedSetpoint = 0;
    SpeedEdit->setText("0");
    Data.Connected = false;
    Data.SetupValid = false;
    LoadBoardProfile();
    if (SetupVrPowerButton->isActive()) {
        ShowSetupForm(false);
        ShowSetupForm(true);
    }
    ConnectVrHyperButton->setCaption("Connect");
    Data.RequestedAction = Action::ShowStatus;
    UpdateStatusBarText();
    emit connectionChanged(false);
}

void TfrmMain::ShowConnectedControls()
{
    ComSetVrHyperButton->setEnabled(false);
    ConnectVrHyperButton->setCaption("Abort");
    ComVrBlinkLed->setColorIndex(3);
    // Link health counts from the moment the connection is made.
    Link.ResetHealth();
    PollTimes.Reset();
    emit connectionChanged(true);
}

void TfrmMain::ComSetVrHyperButtonClick()
{
    if (!m_frmComSet)
        return;
    // The dialog's fixed client size keeps all of its content visible; an outer size of 380 by
    // 224 would assume one platform's thin frame. It is centred by the outer size it has here.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        m_frmComSet->winId(); // the native window: its frame is known from its first showing on
        const QSize outer = m_frmComSet->size().grownBy(m_frmComSet->windowHandle()->frameMargins());
        m_frmComSet->move(size.width() / 2 - outer.width() / 2, size.height() / 2 - outer.height() / 2);
    }
    m_frmComSet->Preset(ComPortIndex, BaudRateIndex, AutoConnect);
    m_frmComSet->Accepted = false;
    m_frmComSet->exec();
    if (!m_frmComSet->Accepted)
        return;
    Data.ComPortName = m_frmComSet->PortText.toStdString();
    Data.BaudRate = m_frmComSet->RateText.toInt();
    SettingsPath = SettingsFilePath(AppDirectory);
    ComPortIndex = m_frmComSet->PortIndex();
    BaudRateIndex = m_frmComSet->RateIndex();
    AutoConnect = m_frmComSet->AutoConnectChecked();
    WriteComSettings(SettingsPath, m_frmComSet->PortText.toStdString(), m_frmComSet->RateText.toStdString(),
                     ComPortIndex, BaudRateIndex, AutoConnect);
}
