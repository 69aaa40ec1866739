// TfrmMain: the main window. It owns the serial port, the board session and the instruments;
// it is the session's view and the setup windows' host, and the session and the setup windows
// reach it only through those interfaces: their functions are private here.
#pragma once

#include "config/BoardProfile.h"
#include "headless/SessionTicker.h"
#include "link/Serial.h"
#include "session/BoardSession.h"
#include "setup/SetupHost.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QAction;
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
    QLabel* ZeroScale = nullptr;
    QLabel* MidScale = nullptr;
    QLabel* MaxScale = nullptr;
};

// The main window's controls, as tests and the script runner reach them: to click them as the
// operator does and to read what they show. The window builds them once and never replaces them.
struct TMainControls {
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
    // "About Rotobench", F1: in the window's context menu.
    QAction* AboutAction = nullptr;
};

// The controls are a private base so that the window's own code names them directly, while
// everyone else reaches them only through Controls().
class TfrmMain : public QWidget, public TSessionView, public TSetupHost, private TMainControls {
    Q_OBJECT
    // Made before the session and gone after it: the session holds on to it.
    CSerial SerialPort;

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

    // The connection's state, link and sequencer; this window is its view.
    TBoardSession Session;
    // The settings file, "Rotobench.ini" in the program's folder.
    std::string SettingsPath() const;
    bool PortOpen() const { return SerialPort.IsOpen(); }
    // Milliseconds since the program started.
    int64_t NowMs() const { return m_clock.elapsed(); }

    const TMainControls& Controls() const { return *this; }
    // The setup window of the configuration in use ("Setup Form Type" 0: the first).
    TSetupWindowBase* ActiveSetupWindow() const;

    // The operator's Run and Stop, also as the Stop key, the pattern window and the script
    // give them; the Run takes the speed box's value, whether or not the button is enabled.
    void OnCmdRun();
    void OnCmdStop();
    // The About box, as the logo opens it.
    void DispAboutBox();
    // Told of each command the operator's controls gave the session ("connect", "disconnect",
    // "run", "stop", "direction", "download"): its end, or its refusal as a failure at once. The
    // script follows its commands by it.
    std::function<void(const std::string& command, const TCommandOutcome& outcome)> OnCommandEnded;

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
    // The program's COM settings dialog presets, as the settings file holds them.
    struct TComPresets {
        int BaudRateIndex = 3;
        bool AutoConnect = false;
        // "Reconnect Seconds" of "Port Loss": how long a port that went away is waited for.
        int ReconnectSeconds = 0;
    };

    // --- Handlers of the operator's controls ----------------------------------------------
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

    void OpenComPort();
    // Opens the session's port: the reason when it did not open, with no box.
    std::optional<std::string> OpenSerialPort(const std::string& name, int baudRate);
    // What the session is given for a command: the operator's command passed on to OnCommandEnded.
    TCommandDone Told(const char* command);
    // A command the session refused: passed on as its failure.
    void Refused(const char* command, const TCommandTaken& taken);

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
    void SetupStored(const std::string& failure) override;
    std::string SpeedEditText() const override;
    void SetSpeedEditText(const std::string& text) override;
    std::string SetupMotorSpeedText() const override;
    void ShowDownloadCheck(bool matched) override;
    void ShowConnectRefused(const std::string& text) override;

    // --- TSetupHost ----------------------------------------------------------------------
    void SetSpeedMeterMaximum(int maxRpm) override;
    void SetSpeedMeterZones(int percent1, int percent2) override;
    void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel) override;
    void SetSetupButtonActive(bool active) override;
    void SetSpeedEditText(const QString& text) override;
    void RequestDownload() override;
    QPoint MainWindowCentre() const override;

    void BuildControls();
    void ConnectHandlers();
    void CheckDemoSwitch(const QStringList& arguments);
    void LoadSystemSettings();
    // Run, Enter in the speed box and a click on "Set Speed" ask for the speed whatever the motor
    // does; leaving the box, a click into it and the arrows change the speed of a running motor
    // only, and otherwise set the speed Run will use.
    enum class SpeedEntry { Starts, ChangesRunningSpeed };
    void CommitSpeed(int32_t value, SpeedEntry entry);
    void NoteCommand(const char* command);
    void ShowPortError(const QString& detail);
    // The instruments show readings of a board, or are dimmed while there is none.
    void ShowInstrumentsReading(bool reading);
    // The operator's motor controls as a running pattern allows them.
    void ShowPatternLock();
    QString PortErrorDetail() const;
    // False when the close must wait for the board or the operator cancelled it.
    bool CloseMayGoAhead();
    void CloseWaitOver();

    TComPresets m_comPresets;
    int DirImageIndex = 1;
    uint8_t ShownFaultBits = 0;
    // The fault text shows dashes for want of a board; the next reading rebuilds it.
    bool m_faultTextDashed = false;
    // What is dimmed while no board is read: the meters, the thermometer and their figures.
    std::vector<QWidget*> m_instruments;
    TSetupWindowBase* m_frmSetup = nullptr;
    TSetupWindowBase* m_frmSetup1 = nullptr;
    TfrmComSet* m_frmComSet = nullptr;
    TfrmRepeat* m_frmRepeat = nullptr;
    TAboutBox* m_aboutBox = nullptr;
    QWidget* m_history = nullptr;
    // Timer1: the session's tick, asleep over idle ticks (TSessionTicker).
    TSessionTicker m_timer1{[this] { return Session.IdleTicksAhead(); }, [this] { Session.Tick(); },
                            [this] { return Session.NextTickMayRunNow(); }};
    QElapsedTimer m_clock;
    // The main window has been closed: the program is ending.
    bool m_ending = false;
    bool m_patternLocked = false;
    TCloseWait* m_closeWait = nullptr;
    bool m_closeGoesAhead = false;
    bool m_closeStopsMotor = false;
    // The stop the close sent has ended (or none was sent).
    bool m_closeStopOver = true;
};
