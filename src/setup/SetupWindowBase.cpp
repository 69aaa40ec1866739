/*
 * Builds the controls both setup windows share and runs the window's lifecycle. The constructor
 * makes the motor, feedback, limit and speed-loop controls and the four "Settings" buttons. A
 * derived constructor then calls FinishConstruction, which binds the tables, fills the initial
 * entries, wires the range checks and takes the limits and speed from the session's setup. Each
 * showing runs FormActivate and then, once the window is on screen, RefreshFromProfile, which
 * refills the controls from the session and reads ranges and voltage kinds from the board profile.
 * Conversion, read and write errors there go through Guarded to a message box and to LastError.
 */
#include "setup/SetupWindowBase.h"

#include "setup/SetupDocument.h"

#include "setup/SetupLayout.h"
#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"
#include "widgets/ScreenPlacement.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

// The flags give a fixed-size window with title, system menu, minimize and close but no maximize
// button. m_Rows and m_RangeRows refer to the configuration's shared tables. Binding them to
// widgets waits for FinishConstruction, since the derived controls do not exist yet.
TSetupWindowBase::TSetupWindowBase(TSetupSession& session, TSetupHost& host, TSetupConfiguration configuration,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_Session(session), m_Host(host), m_Ranges(DefaultRanges()), m_Rows(SetupRowsOf(configuration)),
      m_RangeRows(RangeRowsOf(configuration))
{
    setWindowTitle(QStringLiteral("Rotobench - Setup"));
    // On a screen smaller than the window the content scrolls, Download included.
    m_Client = ScreenPlacement::ScrolledClient(this);
    BuildSharedControls();
}

TSetupWindowBase::~TSetupWindowBase() = default;

void TSetupWindowBase::BuildSharedControls()
{
    using namespace SetupLayout;
    LeftHalfPanel = Panel(QStringLiteral("LeftHalfPanel"));
    RightHalfPanel = Panel(QStringLiteral("RightHalfPanel"));
    MotorParamPanel = Panel(QStringLiteral("MotorParamPanel"));
    SystemLimitsPanel = Panel(QStringLiteral("SystemLimitsPanel"));
    SystemParamPanel = Panel(QStringLiteral("SystemParamPanel"));
    GroupBox1 = Group(QStringLiteral("GroupBox1"));
    GroupBox2 = Group(QStringLiteral("GroupBox2"));
    GroupBox4 = Group(QStringLiteral("GroupBox4"));
    GroupBox5 = Group(QStringLiteral("GroupBox5"));
    GroupBox6 = Group(QStringLiteral("GroupBox6"), QStringLiteral("Settings"));
    GroupBoxHS = Group(QStringLiteral("GroupBoxHS"));
    GroupBoxX2X4 = Group(QStringLiteral("GroupBoxX2X4"));

    MotorTypeEdit = new QLineEdit;
    MotorTypeEdit->setReadOnly(true);
    // Read-only and focused only by a click: the operator never types the motor type.
    MotorTypeEdit->setFocusPolicy(Qt::ClickFocus);
    MotorTypeEdit->setStyleSheet(QStringLiteral("background-color: #d4d0c8;"));
    MotorVoltageEdit = NumericEdit(0, 3, 350);
    LabelVoltageType = new QLabel(QStringLiteral("DC"));
    MotorCurrentEdit = NumericEdit(1, 3, 10);
    MotorSpeedEdit = NumericEdit(0, 5, 99999);

    FeedBackTypeCheckListBox = new QListWidget;
    FeedBackTypeCheckListBox->setObjectName(QStringLiteral("FeedBackTypeCheckListBox"));
    // The item order is load-bearing: FeedbackChecks reads items 0, 1 and 2 as None, optical
    // encoder and Hall sensor.
    for (const char* item : {"None", "Optical Encoder", "Hall Sensor"}) {
        auto* entry = new QListWidgetItem(QString::fromLatin1(item), FeedBackTypeCheckListBox);
        // Checkable but not selectable, so the check state is the only state an item carries.
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
    FeedBackTypeCheckListBox->setFixedSize(130, 58);

    HallSensor60Phase = PairLed(QStringLiteral("60"));
    HallSensor120Phase = PairLed(QStringLiteral("120"));
    EncoderPPREdit = NumericEdit(0, 4, 9999);
    VelocityModeX2 = PairLed(QStringLiteral("X2"));
    VelocityModeX4 = PairLed(QStringLiteral("X4"));

    VoltageLimitEdit = NumericEdit(0, 3, 450);
    CurrentLimitEdit = NumericEdit(1, 3, 10);
    SpeedLimitEdit = NumericEdit(0, 5, 99999);
    SpeedLoopKPEdit = NumericEdit(3, 5, 10);
    SpeedLoopKIEdit = NumericEdit(3, 5, 10);
    SpeedLoopKDEdit = NumericEdit(3, 5, 10);

    // Alt keys: Default and Download both begin with D, so Default takes its F.
    LoadButton = new QPushButton(QStringLiteral("&Load"));
    SaveButton = new QPushButton(QStringLiteral("&Save"));
    DefaultButton = new QPushButton(QStringLiteral("De&fault"));
    DownloadButton = new QPushButton(QStringLiteral("&Download"));
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButtonClick(); });
    connect(DownloadButton, &QPushButton::clicked, this, [this] { DownloadButtonClick(); });

    // itemChanged also fires on checks set by code, which is why SetListCheck blocks the list's
    // signals.
    connect(FeedBackTypeCheckListBox, &QListWidget::itemChanged, this,
            [this] { FeedBackTypeCheckListBoxClickCheck(); });
    ConnectLedPair(HallSensor60Phase, HallSensor120Phase);
    // The X2/X4 pair carries velocity modes 2 and 4, while the Hall pair passes none.
    ConnectLedPair(VelocityModeX2, VelocityModeX4, 2, 4);

    // The filter (see eventFilter) lets a click on an empty part of a half end the focused entry.
    LeftHalfPanel->installEventFilter(this);
    RightHalfPanel->installEventFilter(this);
}

void TSetupWindowBase::FinishConstruction(const QSize& clientSize)
{
    ScreenPlacement::SetClientSize(this, clientSize);
    // BindTables must come first, since ShowInitialEntries and ConnectEntryRules walk the bound
    // rows. The initial texts go in before the boxes are wired, so no range check or change
    // handler runs on them.
    BindTables();
    ShowInitialEntries();
    ConnectEntryRules();
    // Every value control starts unread, so a download waits until a load or an entry has read
    // each one.
    m_UnreadValues = ValueControls();
    m_ProfilePath.clear();
    move(m_Host.MainWindowCentre());
    ConstructFromProfile();
}

void TSetupWindowBase::ConstructFromProfile()
{
    Guarded([this] {
        // Only three texts are taken here, not the whole rows. A text that does not convert throws
        // and skips everything after it, so the form is then not marked created and the meters are
        // not rescaled.
        m_ProfilePath = m_Session.BoardProfilePath();
        const TSetupDocument& setup = m_Session.Setup();
        SpeedLimitEdit->setText(QString::fromStdString(setup.Text("System Speed Limit")));
        MotorSpeedEdit->setText(QString::fromStdString(setup.Text("Motor Speed")));
        CurrentLimitEdit->setText(QString::fromStdString(setup.Text("System Current Limit")));
        // The limit must be in m_Values before ScaleSpeedMeter, which reads it from there.
        m_Values.SpeedLimit = SetupText::ToInteger(SpeedLimitEdit->text().toStdString());
        m_Host.SetSpeedEditText(MotorSpeedEdit->text());
        m_Session.SetSpeedSetpoint(SetupText::ToInteger(MotorSpeedEdit->text().toStdString()));
        m_Session.SetSetupFormCreated(true);
        m_MismatchPromptShown = false;
        ScaleSpeedMeter();
        ScaleCurrentMeters();
    });
}

QWidget* TSetupWindowBase::ControlOf(TSetupControl control) const
{
    using C = TSetupControl;
    switch (control) {
    case C::MotorTypeEdit: return MotorTypeEdit;
    case C::MotorVoltageEdit: return MotorVoltageEdit;
    case C::MotorCurrentEdit: return MotorCurrentEdit;
    case C::MotorSpeedEdit: return MotorSpeedEdit;
    case C::FeedBackTypeCheckListBox: return FeedBackTypeCheckListBox;
    case C::EncoderPPREdit: return EncoderPPREdit;
    case C::HallSensor60Phase: return HallSensor60Phase;
    case C::HallSensor120Phase: return HallSensor120Phase;
    case C::VelocityModeX2: return VelocityModeX2;
    case C::VelocityModeX4: return VelocityModeX4;
    case C::VoltageLimitEdit: return VoltageLimitEdit;
    case C::CurrentLimitEdit: return CurrentLimitEdit;
    case C::SpeedLimitEdit: return SpeedLimitEdit;
    case C::SpeedLoopKPEdit: return SpeedLoopKPEdit;
    case C::SpeedLoopKIEdit: return SpeedLoopKIEdit;
    case C::SpeedLoopKDEdit: return SpeedLoopKDEdit;
    default: return nullptr; // None, or a control of the other configuration
    }
}

QString TSetupWindowBase::MotorSpeedText() const { return MotorSpeedEdit->text(); }

TFeedbackChecks TSetupWindowBase::FeedbackChecks() const
{
    // item() gives no item for a missing row, so the list must keep its three items.
    auto checked = [this](int item) { return FeedBackTypeCheckListBox->item(item)->checkState() == Qt::Checked; };
    return {checked(0), checked(1), checked(2)};
}

void TSetupWindowBase::SetListCheck(int item, bool checked)
{
    // Programmatic checks are not operator clicks: the click handler must not run.
    const QSignalBlocker quiet(FeedBackTypeCheckListBox);
    // item must be 0, 1 or 2.
    FeedBackTypeCheckListBox->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// --- Lifecycle ---------------------------------------------------------------------------

void TSetupWindowBase::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormActivate runs at once on each showing; the heavier refresh is queued behind it.
    FormActivate();
    // The refresh reloads every control and may put up the mismatch prompt, so it runs once
    // per showing, after the window is on screen, and never on repaints while editing.
    QTimer::singleShot(0, this, [this] {
        // Skips the refresh when the window was hidden again before the queued call ran.
        if (isVisible())
            RefreshFromProfile();
    });
}

void TSetupWindowBase::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Coming back to the window re-applies editability, Download's state and the feedback
    // settings, since the session may have changed meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TSetupWindowBase::closeEvent(QCloseEvent* event)
{
    FormClose();
    // The close goes ahead whatever the prompt's answer or the save's outcome.
    event->accept();
}

void TSetupWindowBase::FormActivate()
{
    const bool editable = m_Session.SetupEditable();
    for (QWidget* group : EditableGroups())
        group->setEnabled(editable);
    // Download is usable only while the session is connected.
    DownloadButton->setEnabled(m_Session.Connected());
    const TFeedbackChecks checks = FeedbackChecks();
    if (checks.HallSensor)
        m_Session.SetRpmFormulaType(3);
    // This runs after the Hall check, so with both items checked the formula type ends at 2. With
    // neither checked it keeps its previous value.
    if (checks.OpticalEncoder)
        m_Session.SetRpmFormulaType(2);
    // These come from m_Values, the last loaded or accepted values, not the boxes' current text.
    m_Session.SetEncoderPPR(m_Values.EncoderPPR);
    m_Session.SetVelocityMode(m_Values.VelocityMode);
}

void TSetupWindowBase::FormClose()
{
    m_Host.SetSetupButtonActive(false);
    // The prompt appears only after an edit; Yes saves through the same path as the Save button.
    if (m_ControlsChanged && Dialogs::AskYesNo(this, QStringLiteral("Warning"),
                                               QStringLiteral("Controls Changed Save(Y/N)?"), Dialogs::Icon::Warning))
        SaveButtonClick();
}

void TSetupWindowBase::ShowMismatchPrompt()
{
    // The flag stays set while the message is up, so a refresh that starts meanwhile does not open
    // a second prompt.
    m_MismatchPromptShown = true;
    Dialogs::Message(this, {QStringLiteral("Setup parameter mismatch Error"),
                            QStringLiteral("Please download the setup parameters to run the motor."),
                            {},
                            Dialogs::Icon::Warning,
                            Dialogs::Buttons::Ok});
    m_MismatchPromptShown = false;
}

void TSetupWindowBase::RefreshFromProfile()
{
    if (!m_Session.SetupValid() && !m_MismatchPromptShown)
        ShowMismatchPrompt();
    m_ProfilePath = m_Session.BoardProfilePath();
    // When the session's setup does not show, the refresh stops: ranges and labels keep their old
    // values and m_ControlsChanged keeps its state.
    if (!ShowSessionSetup())
        return;
    Guarded([this] {
        TConfigFile profile;
        profile.Open(m_ProfilePath);
        // The reads run between BeginUpdate and Commit on a profile opened just for this refresh.
        profile.BeginUpdate();
        ReadRanges(profile);
        TSetupLimits kinds;
        ReadVoltageKinds(profile, kinds);
        m_MotorVoltageType = kinds.MotorVoltageDC;
        LabelVoltageType->setText(m_MotorVoltageType ? QStringLiteral("DC") : QStringLiteral("AC"));
        m_VoltageLimitType = kinds.VoltageLimitDC;
        profile.Commit();
        // After a successful refresh the controls match the session, so closing asks nothing.
        // After a read error the flag keeps its old value.
        m_ControlsChanged = false;
        FeedBackTypeCheckListBox->setEnabled(m_Session.SetupEditable());
    });
}

// --- The main window's meters ------------------------------------------------------------

void TSetupWindowBase::ScaleSpeedMeter()
{
    // The zones are cleared before the new maximum is set, so the meter never holds the old zones
    // against the new maximum.
    m_Host.SetSpeedMeterZones(0, 0);
    const int maxValue = SpeedMeterMaximum(m_Values.SpeedLimit);
    m_Host.SetSpeedMeterMaximum(maxValue);
    // The zones follow the motor speed box as typed; a text that does not convert throws out of
    // here.
    const int motorSpeed = SetupText::ToInteger(MotorSpeedEdit->text().toStdString());
    const TSpeedMeterScale scale = SpeedMeterZones(maxValue, motorSpeed);
    m_Host.SetSpeedMeterZones(scale.Percent1, scale.Percent2);
    // The setpoint is only lowered, never raised. Example: limit 3000 and setpoint 3500 gives
    // 3000, which the main window's speed entry then shows.
    if (m_Values.SpeedLimit < m_Session.SpeedSetpoint())
        m_Session.SetSpeedSetpoint(m_Values.SpeedLimit);
    m_Host.SetSpeedEditText(QString::number(m_Session.SpeedSetpoint()));
}

void TSetupWindowBase::ScaleCurrentMeters()
{
    for (int phase = 0; phase < 3; ++phase) {
        // All three phase meters get the same scale from the current limit text. A text that does
        // not convert throws before the first meter is set.
        const TCurrentMeterScale scale = CurrentMeterScale(SetupText::ToNumber(CurrentLimitEdit->text().toStdString()));
        m_Host.SetCurrentMeterScale(phase, scale.MaxTenths, QString::fromStdString(scale.MaxLabel),
                                    QString::fromStdString(scale.MidLabel));
    }
}

// --- Panels and errors --------------------------------------------------------------------

bool TSetupWindowBase::eventFilter(QObject* watched, QEvent* event)
{
    // A click on an empty part of a half ends the entry in the focused box (its exit check runs).
    if (event->type() == QEvent::MouseButtonPress && (watched == LeftHalfPanel || watched == RightHalfPanel))
        static_cast<QWidget*>(watched)->setFocus(Qt::MouseFocusReason);
    // The press is passed on, not consumed, so the panel still receives it.
    return QWidget::eventFilter(watched, event);
}

void TSetupWindowBase::ReportError(const QString& caption, const std::exception& error)
{
    // The text is kept for LastError before the modal message shows it.
    m_LastError = error.what();
    Dialogs::Message(this,
                     {caption, QString::fromStdString(error.what()), {}, Dialogs::Icon::Error, Dialogs::Buttons::Ok});
}
