// Connection control: opening the port, the connect handshake's start, the abort, and the
// COM settings dialog.
#include "mainwindow/Main.h"

#include "config/AppSettings.h"
#include "mainwindow/ComSettingsDialog.h"
#include "session/PortDiagnosis.h"
#include "widgets/BlinkLed.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {
// Shared by the warning for a port name that is too long and by ShowPortError.
const QString kPortErrorCaption = "COM Port Error";
// What the COM settings dialog's "Reconnect Lost Port" sets when it is checked.
constexpr int kReconnectSecondsWhenChecked = 60;
} // namespace

// With no port awaited and no connection, an open setup window is closed first, then the port is
// opened; a refused disconnect is reported through Refused like any other command.
void TfrmMain::ConnectVrHyperButtonClick()
{
    // While a lost port is awaited the button reads "Abort": the wait ends, nothing is opened.
    // While connected it stops the motor, then ends the connection.
    if (Session.AwaitingPort() || Session.Connected()) {
        Refused("disconnect", Session.Disconnect(Told("disconnect")));
        return;
    }
    if (SetupVrPowerButton->isActive())
        ShowSetupForm(false);
    OpenComPort();
}

// Starts the connect handshake. On acceptance the blinking green LED shows it under way. A name
// over the session's limit gets its own warning, and an unavailable port shows the port error with
// the refusal's text as detail. Refused reports only a refusal, and the status bar is refreshed in
// every case.
void TfrmMain::OpenComPort()
{
    const TCommandTaken taken = Session.Connect(Told("connect"));
    if (taken.Accepted()) {
        ComVrBlinkLed->setLedPalette(TLedPalette::BlinkingGreen);
    } else if (taken.Refusal == CommandError::OutOfRange) {
        Dialogs::Message(this, {kPortErrorCaption,
                                QString("The serial port name \"%1\" is longer than %2 characters and cannot be used.")
                                    .arg(QString::fromStdString(Session.ComPortName()))
                                    .arg(TBoardSession::MaxPortNameLength),
                                "Choose the port in COM Setup, or give it a shorter name (for example a symbolic "
                                "link such as /dev/rotobench) in \"Com Port\" of Rotobench.ini.",
                                Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
    } else if (taken.Refusal == CommandError::PortUnavailable) {
        ShowPortError(QString::fromStdString(taken.Text));
    }
    Refused("connect", taken);
    UpdateStatusBarText();
}

std::optional<std::string> TfrmMain::OpenSerialPort(const std::string& name, int baudRate)
{
    // The port is opened with 8 data bits, no parity and one stop bit; success gives no text,
    // failure gives the described error.
    if (SerialPort.Open(name, baudRate, 8, 'N', 1.0f))
        return std::nullopt;
    return PortErrorDetail().toStdString();
}

QString TfrmMain::PortErrorDetail() const
{
    // The detail joins the session's port name with the serial port's last error code and text.
    return QString::fromStdString(
        DescribePortError(Session.ComPortName(), SerialPort.LastError(), SerialPort.LastErrorText()));
}

void TfrmMain::ShowPortError(const QString& detail)
{
    Dialogs::Message(this, {kPortErrorCaption,
                            "Selected serial port is not available.Make sure that selected port is present and "
                            "board is connected to it.",
                            detail, Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
}

void TfrmMain::ShowConnectRefused(const std::string& text)
{
    Dialogs::Message(this,
                     {QStringLiteral("Connect Error"),
                      "The board answered, but its description could not be read from or stored in the "
                      "settings or board profile, so the connection was ended. Free some disk space, or make the files "
                      "and their folder writable, and connect again.",
                      QString::fromStdString(text), Dialogs::Icon::Error, Dialogs::Buttons::Ok});
}

// The COM settings button is enabled again only here, and the speed box is reset to 0.
void TfrmMain::ShowDisconnected()
{
    ComVrBlinkLed->setLedPalette(TLedPalette::SteadyRed);
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(false);
    ComSetVrHyperButton->setEnabled(true);
    SpeedEdit->setText("0");
    ConnectVrHyperButton->setCaption("Connect");
    ShowInstrumentsReading(false);
}

void TfrmMain::ReopenSetupForm()
{
    // Closing and reopening shows the window that ActiveSetupWindow picks now; with the setup
    // button inactive nothing happens.
    if (SetupVrPowerButton->isActive()) {
        ShowSetupForm(false);
        ShowSetupForm(true);
    }
}

void TfrmMain::ShowPortLost()
{
    ComVrBlinkLed->setLedPalette(TLedPalette::BlinkingRed);
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(false);
    // Unlike ShowDisconnected, the COM settings stay locked while the port is awaited, and the
    // caption reads "Abort" for the wait's abort branch.
    ComSetVrHyperButton->setEnabled(false);
    ConnectVrHyperButton->setCaption("Abort");
    ShowInstrumentsReading(false);
}

void TfrmMain::ConnectionEnded()
{
    UpdateStatusBarText();
    emit connectionChanged(false);
}

void TfrmMain::ShowConnectedControls()
{
    ComSetVrHyperButton->setEnabled(false);
    // The caption reads "Abort" while connected too; the click then disconnects. Link health is
    // reset before listeners hear of the connection.
    ConnectVrHyperButton->setCaption("Abort");
    ComVrBlinkLed->setLedPalette(TLedPalette::SteadyGreen);
    ShowInstrumentsReading(true);
    Session.ResetLinkHealth();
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
        // winId creates the native window, so windowHandle below has a window whose frame margins
        // can be read.
        m_frmComSet->winId(); // the native window: its frame is known from its first showing on
        const QSize outer = m_frmComSet->size().grownBy(m_frmComSet->windowHandle()->frameMargins());
        // For example a 1920 by 1080 screen and a 400 by 260 outer size move the dialog to 760,
        // 410.
        m_frmComSet->move(size.width() / 2 - outer.width() / 2, size.height() / 2 - outer.height() / 2);
    }
    m_frmComSet->Preset(QString::fromStdString(Session.ComPortName()), m_comPresets.BaudRateIndex,
                        m_comPresets.AutoConnect);
    m_frmComSet->PresetReconnect(m_comPresets.ReconnectSeconds > 0);
    // Cleared before exec, so a dialog dismissed without acceptance changes no setting.
    m_frmComSet->Accepted = false;
    m_frmComSet->exec();
    if (!m_frmComSet->Accepted)
        return;
    Session.SetPort(m_frmComSet->PortText.toStdString(), m_frmComSet->RateText.toInt());
    m_comPresets.BaudRateIndex = m_frmComSet->RateIndex();
    m_comPresets.AutoConnect = m_frmComSet->AutoConnectChecked();
    // The port is written to the file together with its list index and the baud rate's index.
    WriteComSettings(SettingsPath(), m_frmComSet->PortText.toStdString(), m_frmComSet->RateText.toStdString(),
                     m_frmComSet->PortIndex(), m_comPresets.BaudRateIndex, m_comPresets.AutoConnect);
    // A time set in the file stays while the box stays checked.
    if (m_frmComSet->ReconnectChecked() != (m_comPresets.ReconnectSeconds > 0)) {
        // Only a change of the box's state writes: a file value of 120 stays while the box stays
        // checked, unchecking gives 0, and checking from 0 gives 60.
        m_comPresets.ReconnectSeconds = m_frmComSet->ReconnectChecked() ? kReconnectSecondsWhenChecked : 0;
        WriteReconnectSeconds(SettingsPath(), m_comPresets.ReconnectSeconds);
        Session.PortReturn.SetLimitSeconds(m_comPresets.ReconnectSeconds);
    }
}
