// TfrmMain: the main window. It owns the serial port, the board session and the instruments;
// it is the session's view and the host of the setup windows.
#pragma once

#include "app/BoardSession.h"
#include "config/BoardProfile.h"
#include "link/Serial.h"
#include "setup/SetupHost.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QLabel;
class QFrame;
class TAngularMeter;
class TNeedleMeter;
class TThermometer;
class TBlinkLed;
class TScrollText;
class TMatrixText;
class TDigitalClock;
class TNumericEdit;
class TUpDown;
class THyperButton;
class TPowerButton;
class TSetupWindowBase;
class TfrmComSet;
class TfrmRepeat;
class TAboutBox;
class TCloseWait;

// One phase current meter with its labels.
struct TCurrentMeterControls {
    QLabel* Label = nullptr;
    TNeedleMeter* Meter = nullptr;
    QLabel* MidScale = nullptr;
    QLabel* MaxScale = nullptr;
};

class TfrmMain : public QWidget, public TSessionView, public TSetupHost {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr);

    ~TfrmMain() override;

    // The windows created after this one; the main window reaches them through these.
    void AttachWindows(TSetupWindowBase* setup, TfrmComSet* comSet, TfrmRepeat* repeat, TAboutBox* about,
                       TSetupWindowBase* setup1);
    // The History window, reached by the History button.
    void AttachHistory(QWidget* history);

    // Called once the message loop runs: the first tick of Timer1 comes after this.
    void StartSequencer();

    // Closing asks first while the motor runs, and waits for a download under way and for the
    // acknowledge of a stop it sends. After this the next close does neither: the caller has
    // dealt with the motor (the stop after a signal).
    void LetCloseGoAhead() { m_closeGoesAhead = true; }
    // A close waits for the board; the window closes when the wait is over.
    bool CloseUnderWay() const;

    // --- State (the program's state for the whole run) -----------------------------------
    std::string SettingsPath;
    int ComPortIndex = 0;
    int BaudRateIndex = 3;
    bool AutoConnect = false;
    // "Reconnect Seconds" of "Port Loss": how long a port that went away is waited for.
    int ReconnectSeconds = 0;
    bool SetupEditable() const override { return Session.Data.SetupEditable; }
    uint8_t ShownFaultBits = 0;

    CSerial SerialPort;
    // The connection's state, link and sequencer; this window is its view.
    TBoardSession Session;

    // Milliseconds since the program started.
    int64_t NowMs() const { return m_clock.elapsed(); }

    // --- Handlers of the operator's controls ----------------------------------------------
    void OnCmdRun();
    void OnCmdStop();
    // Asks for a stop that is carried out even when another command is under way; it also
    // ends a running pattern.
    void RequestStop();
    void ChangeDirVrHyperButtonClick();
    void EnterSpeedLabelClick();
    void SpeedEditChange();
    void SpeedEditClick();
    void SpeedEditExit();
    void SpeedEditKeyDown(int key);
    void SpeedVrUpDownUpClick();
    void SpeedVrUpDownDownClick();
    void SetupVrPowerButtonClick();
    void PatternVrPowerButtonClick();
    void RunVrHyperButtonMouseEnter();
    void ConnectVrHyperButtonClick();
    void HistoryVrPowerButtonClick();
    void ComSetVrHyperButtonClick();
    void DispAboutBox();

    void OpenComPort();
    // Opens the port of the settings again, with no box: true when it is open.
    bool ReopenComPort();

    // The setup window of the configuration in use ("Setup Form Type" 0: the first).
    TSetupWindowBase* ActiveSetupWindow() const;

    // Controls, public for tests that drive the real window.
    THyperButton* RunVrHyperButton = nullptr;
    THyperButton* StopVrHyperButton = nullptr;
    THyperButton* ChangeDirVrHyperButton = nullptr;
    THyperButton* ConnectVrHyperButton = nullptr;
    THyperButton* ComSetVrHyperButton = nullptr;
    TPowerButton* SetupVrPowerButton = nullptr;
    TPowerButton* HistoryVrPowerButton = nullptr;
    TPowerButton* PatternVrPowerButton = nullptr;
    TNumericEdit* SpeedEdit = nullptr;
    TUpDown* SpeedVrUpDown = nullptr;
    QLabel* EnterSpeedLabel = nullptr;
    QLabel* RPMLabel = nullptr;
    TAngularMeter* SpeedVrAngularMeter = nullptr;
    QLabel* DirectionLabel = nullptr;
    QLabel* DirVrBitmapImage = nullptr;
    int DirImageIndex = 1;
    std::array<TCurrentMeterControls, 3> CurrentMeters;
    TThermometer* MotorVrThermoMeter = nullptr;
    QLabel* TempValueLabel = nullptr;
    TScrollText* FaultVrScrollText = nullptr;
    TBlinkLed* FaultVrBlinkLed = nullptr;
    TMatrixText* MotorLabelVrMatrix = nullptr;
    TScrollText* StatusBarVrScrollText = nullptr;
    TDigitalClock* StatVrClock = nullptr;
    TBlinkLed* ComVrBlinkLed = nullptr;
    QLabel* HLVR_Logo = nullptr;


    // --- TSessionView -------------------------------------------------------------------------
    void SetRunModeCtrls() override;
    void SetStopModeCtrls() override;
    void ShowStatusDisplay() override;
    void UpdateStatusBarText() override;
    void ShowSetupForm(bool show) override;
    void ShowDisconnected() override;
    void ReopenSetupForm() override;
    void ConnectionEnded() override;
    void ShowPortLost() override;
    void ShowBoardDescription() override;
    void ShowConnectedControls() override;
    void StoreSetupAfterDownload() override;
    std::string SpeedEditText() const override;
    void SetSpeedEditText(const std::string& text) override;
    std::string SetupMotorSpeedText() const override;
    void ShowDownloadCheck(bool matched) override;

    // --- TSetupHost ----------------------------------------------------------------------
    std::string BoardProfilePath() const override;
    std::string ControlTypeName() const override { return Session.Board.ControlTypeName; }
    bool Connected() const override { return Session.Data.Connected; }
    bool SetupValid() const override { return Session.Data.SetupValid; }
    void SetSetupFormCreated(bool created) override { Session.Data.SetupFormCreated = created; }
    int SpeedSetpoint() const override { return Session.Data.SpeedSetpoint; }
    void SetSpeedSetpoint(int rpm) override { Session.Data.SpeedSetpoint = rpm; }
    void SetSpeedMeterMaximum(int maxRpm) override;
    void SetSpeedMeterZones(int percent1, int percent2) override;
    void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel) override;
    void SetSetupButtonActive(bool active) override;
    void SetEncoderPPR(int ppr) override { Session.Telemetry.EncoderPPR = ppr; }
    void SetVelocityMode(int mode) override { Session.Telemetry.VelocityMode = mode; }
    void SetMotorPoles(int poles) override { Session.Telemetry.MotorPoles = poles; }
    void SetRpmFormulaType(int type) override { Session.Telemetry.RpmFormulaType = static_cast<uint8_t>(type); }
    uint8_t OscillatorMHz() const override { return Session.Link.OscillatorMHz(); }
    uint8_t PwmTimerPreScaler() const override { return Session.Board.PwmTimerPreScaler; }
    uint8_t VelocityPulseDecimation() const override { return Session.Board.VelocityPulseDecimation; }
    uint8_t Timer5PreScaler() const override { return Session.Board.Timer5PreScaler; }
    void SetTxPayload(const uint8_t* block, int length) override;
    void SetDownloadedChecksum(int16_t checksum) override;
    void SetStatusText(int index, const std::string& text) override;
    void SetSpeedEditText(const QString& text) override;
    void RequestDownload() override;
    QPoint MainWindowCentre() const override;

signals:
    // After every display update.
    void displayUpdated();
    // The operator asked for "run", "stop", "direction" or "download".
    void operatorCommand(const QString& command);
    // A connection was made (after the identify) or ended (the abort).
    void connectionChanged(bool connected);
    // A pattern started, moved on to another phase or profile, or ended.
    void patternChanged();
    // A verified download: the board reported the checksum of the setup sent, or did not.
    void downloadChecked(bool matched);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void CheckDemoSwitch(const QStringList& arguments);
    void LoadSystemSettings();
    void CommitSpeed(int32_t value);
    void NoteCommand(const char* command);
    void ShowPortError(const QString& detail);
    // The operator's motor controls as a running pattern allows them.
    void ShowPatternLock();
    QString PortErrorDetail() const;
    // False when the close must wait for the board or the operator cancelled it.
    bool CloseMayGoAhead();
    void CloseWaitOver();

    TSetupWindowBase* m_frmSetup = nullptr;
    TSetupWindowBase* m_frmSetup1 = nullptr;
    TfrmComSet* m_frmComSet = nullptr;
    TfrmRepeat* m_frmRepeat = nullptr;
    TAboutBox* m_aboutBox = nullptr;
    QWidget* m_history = nullptr;
    QTimer m_timer1;
    QElapsedTimer m_clock;
    // The main window has been closed: the program is ending.
    bool m_ending = false;
    bool m_patternLocked = false;
    TCloseWait* m_closeWait = nullptr;
    bool m_closeGoesAhead = false;
    bool m_closeStopsMotor = false;
};
