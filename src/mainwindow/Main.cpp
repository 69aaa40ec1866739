#include "mainwindow/Main.h"

#include "config/AppSettings.h"
#include "mainwindow/ComSettingsDialog.h"
#include "mainwindow/StopKey.h"
#include "pattern/PatternWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/AngularMeter.h"
#include "widgets/BlinkLed.h"
#include "widgets/DigitalClock.h"
#include "widgets/Glyphs.h"
#include "widgets/HyperButton.h"
#include "widgets/MatrixText.h"
#include "widgets/NeedleMeter.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"
#include "widgets/ScreenPlacement.h"
#include "widgets/ScrollText.h"
#include "widgets/Thermometer.h"
#include "widgets/UpDown.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include <filesystem>

#include "Version.h"

namespace {

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry, int pointSize = 9, bool bold = false,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

QFrame* MakePanel(QWidget* parent, QRect geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName("InstrumentPanel");
    panel->setGeometry(geometry);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

} // namespace

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QWidget(parent), Session(
                           SerialPort, [this] { return m_clock.elapsed(); }, [this] { SerialPort.Close(); }, *this)
{
    m_clock.start();
    BuildControls();
    ConnectHandlers();
    new TStopKey(*this);

    Session.SetAppDirectory(std::filesystem::current_path().string());
    RunVrHyperButton->setEnabled(false);
    StopVrHyperButton->setEnabled(false);
    ChangeDirVrHyperButton->setEnabled(false);
    SpeedEdit->setText("0");
    CheckDemoSwitch(arguments);

    // No board is read yet.
    ShowInstrumentsReading(false);
    ShowStatusDisplay();

    LoadSystemSettings();
    // The operator's Connect and a lost port's return open the port alike; the boxes are the
    // Connect button's (OpenComPort), a port still missing is no news while it is awaited.
    Session.OpenPort = [this](const std::string& name, int baudRate) { return OpenSerialPort(name, baudRate); };

    // FormCreate: the main window always starts at 25,25.
    move(25, 25);

    if (m_comPresets.AutoConnect)
        OpenComPort();
    else
        Session.LoadBoardProfile();

    Session.OnTickWanted = [this] { m_timer1.Wake(); };
    Session.OnPatternChanged = [this] {
        ShowPatternLock();
        emit patternChanged();
    };
}

TfrmMain::~TfrmMain() { SerialPort.Close(); }

void TfrmMain::StartSequencer() { m_timer1.Start(); }

void TfrmMain::AttachWindows(TSetupWindowBase* setup, TfrmComSet* comSet, TfrmRepeat* repeat, TAboutBox* about,
                             TSetupWindowBase* setup1)
{
    m_frmSetup = setup;
    m_frmComSet = comSet;
    m_frmRepeat = repeat;
    m_aboutBox = about;
    m_frmSetup1 = setup1;
    PatternVrPowerButton->setEnabled(m_frmRepeat != nullptr);
    if (m_frmRepeat)
        m_frmRepeat->installEventFilter(this);
}

void TfrmMain::AttachHistory(QWidget* history)
{
    m_history = history;
    HistoryVrPowerButton->setEnabled(m_history != nullptr);
}

void TfrmMain::CheckDemoSwitch(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            break;
        if (argument == "/d" || argument == "-d" || argument == "/D" || argument == "-D") {
            Session.SetDemoMode(true);
            return;
        }
    }
}

void TfrmMain::LoadSystemSettings()
{
    // The session applies its own settings, as for every front end; the window keeps the COM
    // dialog's presets.
    const TSystemSettings settings = Session.LoadSettings();
    m_comPresets.BaudRateIndex = settings.BaudRateIndex;
    m_comPresets.AutoConnect = settings.AutoConnect;
    m_comPresets.ReconnectSeconds = settings.ReconnectSeconds;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A running motor and a download under way are seen to first; the close may have to wait.
    if (!CloseMayGoAhead()) {
        event->ignore();
        return;
    }
    m_ending = true;
    SerialPort.Close();
    m_timer1.Stop();
    // The setup windows go with the main window; a refresh still queued for one of them then
    // finds it hidden and does not prompt as the program ends.
    for (TSetupWindowBase* setup : {m_frmSetup, m_frmSetup1})
        if (setup)
            setup->hide();
    QWidget::closeEvent(event);
}

TSetupWindowBase* TfrmMain::ActiveSetupWindow() const
{
    return Session.SetupFormType() == 0 || !m_frmSetup1 ? m_frmSetup : m_frmSetup1;
}

QPoint TfrmMain::MainWindowCentre() const
{
    const QRect frame = frameGeometry();
    return {frame.left() + frame.width() / 2, frame.top() + frame.height() / 2};
}

std::string TfrmMain::SettingsPath() const { return SettingsFilePath(Session.AppDirectory()); }

void TfrmMain::BuildControls()
{
    setWindowTitle(ROTOBENCH_CAPTION);
    setObjectName("frmMain");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The panel's controls lie on a client that scrolls on a screen smaller than the window.
    QWidget* const panel = ScreenPlacement::ScrolledClient(this);
    panel->setObjectName("MainPanel");
    ScreenPlacement::SetClientSize(this, QSize(729, 553));
    // Style sheets cascade into every window and box parented to this one: the light text is
    // for the labels of this window's own panel only, never for a box's light background.
    setStyleSheet(
        "QWidget#frmMain, QWidget#MainPanel { background: #23272e; }"
        "QFrame#InstrumentPanel { background: #15181d; border: 1px solid #3a404a; border-radius: 6px; }"
        "QWidget#MainPanel > QLabel, QFrame#InstrumentPanel > QLabel { color: #d8dde6; background: transparent; }"
        "QWidget#MainPanel > QLabel:disabled, QFrame#InstrumentPanel > QLabel:disabled { color: #6b717c; }");

    HLVR_Logo = new QLabel(panel);
    HLVR_Logo->setGeometry(604, 0, 121, 81);
    HLVR_Logo->setPixmap(TGlyphs::icon("logo").pixmap(QSize(121, 81), devicePixelRatioF()));
    HLVR_Logo->setCursor(Qt::PointingHandCursor);
    HLVR_Logo->installEventFilter(this);
    HLVR_Logo->setToolTip("About Rotobench (F1)");
    // The About box by F1 and by the logo; the panel's context menu (right button, or the
    // Menu key) offers it too and names its key, so that it can be found.
    AboutAction = new QAction("About Rotobench", this);
    AboutAction->setShortcut(QKeySequence(Qt::Key_F1));
    connect(AboutAction, &QAction::triggered, this, [this] { DispAboutBox(); });
    addAction(AboutAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    MotorLabelVrMatrix = new TMatrixText(panel);
    MotorLabelVrMatrix->setGeometry(174, 16, 380, 31);
    MotorLabelVrMatrix->setText("Information Not Available");

    // Speed: angular meter, direction word and arrow.
    MakeLabel(panel, "Motor Speed", QRect(56, 74, 249, 20), 10, true, Qt::AlignCenter);
    auto* panel2 = MakePanel(panel, QRect(56, 96, 249, 241));
    m_instruments.push_back(panel2);
    SpeedVrAngularMeter = new TAngularMeter(panel2);
    SpeedVrAngularMeter->setGeometry(4, 4, 241, 200);
    SpeedVrAngularMeter->setMaximum(7000);
    SpeedVrAngularMeter->setPercent1(0);
    SpeedVrAngularMeter->setPercent2(0);
    SpeedVrAngularMeter->setNeedleColor(Qt::yellow);
    SpeedVrAngularMeter->setCaption("RPM|00000");
    DirVrBitmapImage = new QLabel(panel2);
    DirVrBitmapImage->setGeometry(60, 206, 40, 30);
    DirVrBitmapImage->setPixmap(TGlyphs::icon("arrow-forward").pixmap(QSize(36, 28), devicePixelRatioF()));
    DirectionLabel = MakeLabel(panel2, "Forward", QRect(104, 206, 100, 30), 11, true);
    DirectionLabel->setStyleSheet("color: white;");

    // Faults: scrolling text with its LED.
    auto* panel1 = MakePanel(panel, QRect(56, 336, 249, 36));
    m_instruments.push_back(panel1);
    FaultVrBlinkLed = new TBlinkLed(panel1);
    FaultVrBlinkLed->setGeometry(6, 6, 24, 24);
    FaultVrBlinkLed->setLedPalette(TLedPalette::SteadyGreen);
    FaultVrScrollText = new TScrollText(panel1);
    FaultVrScrollText->setGeometry(34, 4, 209, 28);
    FaultVrScrollText->setText("No Fault");
    FaultVrScrollText->setTextColor(QColor(0, 128, 0));
    FaultVrScrollText->setBold(true);

    // Speed entry.
    auto* speedPanel = MakePanel(panel, QRect(56, 376, 249, 49));
    // The label takes what its bold text needs at any scale; the speed box gives up the room.
    EnterSpeedLabel = MakeLabel(speedPanel, "Set Speed", QRect(6, 12, 80, 25), 10, true);
    EnterSpeedLabel->setCursor(Qt::PointingHandCursor);
    EnterSpeedLabel->installEventFilter(this);
    SpeedEdit = new TNumericEdit(speedPanel);
    SpeedEdit->setGeometry(88, 10, 76, 29);
    SpeedEdit->setMaxLength(5);
    SpeedEdit->setAlignment(Qt::AlignCenter);
    SpeedEdit->setRestoreOnEsc(true);
    // Locked (a pattern runs) it is greyed: bright colours would say it takes entries.
    SpeedEdit->setStyleSheet("QLineEdit { color: lime; background: #0b0d10; font-weight: bold; font-size: 12pt; }"
                             "QLineEdit:disabled { color: #6b717c; background: #2b3038; }");
    SpeedVrUpDown = new TUpDown(speedPanel);
    SpeedVrUpDown->setGeometry(166, 8, 22, 33);
    RPMLabel = MakeLabel(speedPanel, "RPM", QRect(194, 12, 50, 25), 10, true);

    // Phase currents.
    const char* labels[3] = {"Phase-R Current", "Phase-Y Current", "Phase-B Current"};
    const QColor needles[3] = {Qt::red, Qt::yellow, Qt::blue};
    for (int phase = 0; phase < 3; ++phase) {
        const int top = 96 + 120 * phase;
        TCurrentMeterControls& controls = CurrentMeters[phase];
        controls.Label = MakeLabel(panel, labels[phase], QRect(392, top - 19, 209, 18), 9, true);
        controls.Meter = new TNeedleMeter(panel);
        controls.Meter->setGeometry(392, top, 209, 89);
        controls.Meter->setCaption("0.0 Amps");
        controls.Meter->setNeedleColor(needles[phase]);
        controls.Meter->setPercent1(60);
        controls.ZeroScale = MakeLabel(panel, "0", QRect(392, top + 89, 40, 13), 7, false, Qt::AlignLeft);
        controls.MidScale = MakeLabel(panel, "5.0", QRect(472, top + 89, 50, 13), 7, false, Qt::AlignCenter);
        controls.MaxScale = MakeLabel(panel, "10.0", QRect(561, top + 89, 40, 13), 7, false, Qt::AlignRight);
        m_instruments.insert(m_instruments.end(),
                             {controls.Meter, controls.ZeroScale, controls.MidScale, controls.MaxScale});
    }

    // Temperature.
    MakeLabel(panel, "Temperature", QRect(606, 98, 117, 20), 10, true, Qt::AlignCenter);
    MotorVrThermoMeter = new TThermometer(panel);
    MotorVrThermoMeter->setGeometry(616, 120, 97, 265);
    MotorVrThermoMeter->setValue(25);
    MotorVrThermoMeter->setSetPoint(85);
    TempValueLabel = MakeLabel(panel, "25", QRect(616, 388, 50, 24), 13, true, Qt::AlignRight | Qt::AlignVCenter);
    m_instruments.insert(m_instruments.end(),
                         {MotorVrThermoMeter, TempValueLabel, MakeLabel(panel, "o", QRect(668, 386, 10, 12), 7),
                          MakeLabel(panel, "C", QRect(677, 388, 20, 24), 13, true)});

    // Operator buttons.
    auto makeHyper = [panel](const QString& caption, const char* glyph, QRect geometry) {
        auto* button = new THyperButton(panel);
        button->setCaption(caption);
        button->setIcon(TGlyphs::icon(glyph));
        button->setGeometry(geometry);
        button->setBold(true);
        return button;
    };
    RunVrHyperButton = makeHyper("Run", "run", QRect(24, 448, 89, 49));
    StopVrHyperButton = makeHyper("Stop", "stop", QRect(136, 448, 89, 49));
    ChangeDirVrHyperButton = makeHyper("Direction", "direction", QRect(248, 448, 89, 49));
    auto makePower = [panel](const QString& caption, const char* glyph, QRect geometry) {
        auto* button = new TPowerButton(panel);
        button->setCaption(caption);
        button->setIcon(TGlyphs::icon(glyph));
        button->setGeometry(geometry);
        return button;
    };
    PatternVrPowerButton = makePower("Pattern", "pattern", QRect(392, 448, 89, 49));
    HistoryVrPowerButton = makePower("History", "history", QRect(504, 448, 89, 49));
    SetupVrPowerButton = makePower("Setup", "setup", QRect(616, 448, 89, 49));
    PatternVrPowerButton->setEnabled(false);
    HistoryVrPowerButton->setEnabled(false);

    // Bottom row: connection LED, Connect, COM Setup, status bar and clock.
    ComVrBlinkLed = new TBlinkLed(panel);
    ComVrBlinkLed->setGeometry(0, 520, 33, 33);
    ComVrBlinkLed->setLedPalette(TLedPalette::SteadyRed);
    ConnectVrHyperButton = makeHyper("Connect", "connect", QRect(32, 520, 97, 33));
    ComSetVrHyperButton = makeHyper("COM Setup", "comsetup", QRect(128, 520, 121, 33));
    // The Alt keys of the buttons, one letter each in this window; the user guide and --help
    // list them. Connect keeps its letter while it reads "Abort".
    const std::pair<QAbstractButton*, QChar> mnemonics[] = {
        {RunVrHyperButton, 'R'},     {StopVrHyperButton, 'S'},   {ChangeDirVrHyperButton, 'D'},
        {ConnectVrHyperButton, 'C'}, {ComSetVrHyperButton, 'M'}, {PatternVrPowerButton, 'P'},
        {HistoryVrPowerButton, 'H'}, {SetupVrPowerButton, 'E'},
    };
    for (const auto& [button, letter] : mnemonics) {
        if (auto* hyper = qobject_cast<THyperButton*>(button))
            hyper->setMnemonic(letter);
        else if (auto* power = qobject_cast<TPowerButton*>(button))
            power->setMnemonic(letter);
    }
    StatusBarVrScrollText = new TScrollText(panel);
    // It ends where the clock begins, so its text never runs under the clock.
    StatusBarVrScrollText->setGeometry(248, 520, 336, 33);
    StatusBarVrScrollText->setText("Not connected");
    StatusBarVrScrollText->setTextColor(QColor(0, 255, 0));
    StatusBarVrScrollText->setBackgroundColor(Qt::black);
    StatusBarVrScrollText->setBold(true);
    StatVrClock = new TDigitalClock(panel);
    StatVrClock->setGeometry(584, 520, 145, 33);
}

void TfrmMain::ConnectHandlers()
{
    connect(RunVrHyperButton, &THyperButton::clicked, this, [this] { OnCmdRun(); });
    connect(RunVrHyperButton, &THyperButton::mouseEntered, this, [this] { RunVrHyperButtonMouseEnter(); });
    connect(StopVrHyperButton, &THyperButton::clicked, this, [this] { OnCmdStop(); });
    connect(ChangeDirVrHyperButton, &THyperButton::clicked, this, [this] { ChangeDirVrHyperButtonClick(); });
    connect(ConnectVrHyperButton, &THyperButton::clicked, this, [this] { ConnectVrHyperButtonClick(); });
    connect(ComSetVrHyperButton, &THyperButton::clicked, this, [this] { ComSetVrHyperButtonClick(); });
    connect(SetupVrPowerButton, &TPowerButton::clicked, this, [this] { SetupVrPowerButtonClick(); });
    connect(PatternVrPowerButton, &TPowerButton::clicked, this, [this] { PatternVrPowerButtonClick(); });
    connect(HistoryVrPowerButton, &TPowerButton::clicked, this, [this] { HistoryVrPowerButtonClick(); });
    connect(SpeedVrUpDown, &TUpDown::upClicked, this, [this] { SpeedVrUpDownUpClick(); });
    connect(SpeedVrUpDown, &TUpDown::downClicked, this, [this] { SpeedVrUpDownDownClick(); });
    connect(SpeedEdit, &QLineEdit::textChanged, this, [this] { SpeedEditChange(); });
    connect(SpeedEdit, &TNumericEdit::clicked, this, [this] { SpeedEditClick(); });
    connect(SpeedEdit, &TNumericEdit::exited, this, [this] { SpeedEditExit(); });
    connect(SpeedEdit, &TNumericEdit::keyPressed, this, [this](int key) { SpeedEditKeyDown(key); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The pattern window closed by its title bar: its button goes dark with it.
    if (watched == m_frmRepeat && event->type() == QEvent::Hide)
        PatternVrPowerButton->setActive(false);
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == HLVR_Logo) {
            DispAboutBox();
            return true;
        }
        if (watched == EnterSpeedLabel) {
            EnterSpeedLabelClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
