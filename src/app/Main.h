// TfrmMain: the main window. It owns the program's state, the serial port, the board link,
// the command sequencer and the instruments, and it is the host of the setup windows.
#pragma once

#include "app/Sequencer.h"
#include "config/BoardProfile.h"
#include "history/LinkHealth.h"
#include "link/BoardLink.h"
#include "link/Serial.h"
#include "link/Telemetry.h"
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

// One phase current meter with its labels.
struct TCurrentMeterControls {
    QLabel* Label = nullptr;
    TNeedleMeter* Meter = nullptr;
    QLabel* MidScale = nullptr;
    QLabel* MaxScale = nullptr;
};

class TfrmMain : public QWidget, public TSequencerHost, public TSetupHost {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr);

    // Shown beside "Not Connected" after a disconnect while the motor may still run.
    static constexpr const char* MotorMayBeRunningText = "The motor may still be running.";
    ~TfrmMain() override;

    // The windows created after this one; the main window reaches them through these.
    void AttachWindows(TSetupWindowBase* setup, TfrmComSet* comSet, TfrmRepeat* repeat, TAboutBox* about,
                       TSetupWindowBase* setup1);
    // The History window, reached by the History button.
    void AttachHistory(QWidget* history);

    // Called once the message loop runs: the first tick of Timer1 comes after this.
    void StartSequencer();

    // --- State (the program's state for the whole run) -----------------------------------
    TSequencerData Data;
    TDisplayedValues Shown;
    TTelemetry Telemetry;
    TBoardDescription Board;
    std::string AppDirectory;
    std::string SettingsPath;
    std::string BoardProfileName = "NoInfo.ini";
    uint8_t SetupFormType = 0;
    int ComPortIndex = 0;
    int BaudRateIndex = 3;
    bool AutoConnect = false;
    bool SetupEditable() const override { return Data.SetupEditable; }
    std::array<bool, 3> ShowCurrent{true, true, true};
    std::array<std::string, 8> FaultNames;
    uint8_t ShownFaultBits = 0;
    uint8_t RequestedDirection = 1;

    CSerial SerialPort;
    TBoardLink Link;
    TSequencer Sequencer;
    // Round trips of the status polls since the connection was made.
    TRoundTripMeter PollTimes;
    // Status data replies taken since the program started.
    uint64_t StatusReplies = 0;

    // Milliseconds since the program started.
    int64_t NowMs() const { return m_clock.elapsed(); }

    // --- Handlers of the operator's controls ----------------------------------------------
    void OnCmdRun();
    void OnCmdStop();
    // Asks for a stop that is carried out even when another command is under way.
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


    // --- TSequencerHost ----------------------------------------------------------------------
    bool FrameReceived() const override;
    void SetFrameReceived(bool received) override;
    bool ReceiveFrame() override;
    uint8_t IdentifyBoard(std::string& message) override;
    uint8_t SendSpeedCommand(std::string& message) override;
    uint8_t SendStopCommand(std::string& message) override;
    uint8_t SendDirectionCommand(std::string& message) override;
    uint8_t PollStatus(std::string& message) override;
    uint8_t SendSetupBlock(std::string& message) override;
    void CloseSerialPort() override;
    void SetDemoIdentity() override;
    uint8_t FirmwareVersion() const override;
    uint16_t BoardChecksum() const override;
    TDisplayedValues& Displayed() override { return Shown; }
    void SetRunModeCtrls() override;
    void SetStopModeCtrls() override;
    void AbortSequence() override;
    void ShowStatusDisplay() override;
    void UpdateStatusBarText() override;
    void LoadBoardProfile() override;
    void ClearStatusHistory() override;
    void ShowSetupForm(bool show) override;
    void ShowConnectedControls() override;
    void StoreSetupAfterDownload() override;
    std::string SpeedEditText() const override;
    void SetSpeedEditText(const std::string& text) override;
    std::string SetupMotorSpeedText() const override;

    // --- TSetupHost ----------------------------------------------------------------------
    std::string BoardProfilePath() const override;
    std::string ControlTypeName() const override { return Board.ControlTypeName; }
    bool Connected() const override { return Data.Connected; }
    bool SetupValid() const override { return Data.SetupValid; }
    void SetSetupFormCreated(bool created) override { Data.SetupFormCreated = created; }
    int SpeedSetpoint() const override { return Data.SpeedSetpoint; }
    void SetSpeedSetpoint(int rpm) override { Data.SpeedSetpoint = rpm; }
    void SetSpeedMeterMaximum(int maxRpm) override;
    void SetSpeedMeterZones(int percent1, int percent2) override;
    void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel) override;
    void SetSetupButtonActive(bool active) override;
    void SetEncoderPPR(int ppr) override { Telemetry.EncoderPPR = ppr; }
    void SetVelocityMode(int mode) override { Telemetry.VelocityMode = mode; }
    void SetMotorPoles(int poles) override { Telemetry.MotorPoles = poles; }
    void SetRpmFormulaType(int type) override { Telemetry.RpmFormulaType = static_cast<uint8_t>(type); }
    uint8_t OscillatorMHz() const override { return Link.OscillatorMHz; }
    uint8_t PwmTimerPreScaler() const override { return Board.PwmTimerPreScaler; }
    uint8_t VelocityPulseDecimation() const override { return Board.VelocityPulseDecimation; }
    uint8_t Timer5PreScaler() const override { return Board.Timer5PreScaler; }
    void SetTxPayload(const uint8_t* block, int length) override;
    void SetSetupBlockLength(int length) override { Link.SetupBlockLength = length; }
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
    void ApplyBoardDescription();
    void ShowPortError(const QString& detail);
    QString PortErrorDetail() const;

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
};
