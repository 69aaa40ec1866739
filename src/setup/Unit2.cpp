/*
 * Builds the setup window for the "Brush DC Motor" configuration. It adds a steps-per-revolution
 * entry, an oscillator frequency list, PWM frequency and duty-cycle sliders each paired with a
 * numeric box, and stepper-mode radio buttons with a microstep list. ConnectBarAndBox keeps each
 * slider and its box in step in both directions. Apart from one entry rule, the tables are the
 * shared ones, and FillBlockInput and DownloadValues add nothing beyond the configuration and the
 * shared values.
 */
#include "setup/Unit2.h"

#include "link/SetupBlock.h"
#include "setup/SetupLayout.h"
#include "widgets/NumericEdit.h"
#include "widgets/TrackBar.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// Limits the popup to four visible rows. OscFreq has two items and MicroStepSel has four, so
// neither list needs to scroll.
QComboBox* FourLineList(const QStringList& items)
{
    auto* list = new QComboBox;
    list->addItems(items);
    list->setMaxVisibleItems(4);
    return list;
}

// Sets a range of 0 to maximum in steps of 1: 0 to 31 for PWM frequency and 0 to 100 for duty
// cycle.
TTrackBar* Bar(int maximum)
{
    auto* bar = new TTrackBar(Qt::Horizontal);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    return bar;
}
} // namespace

TfrmSetup1::TfrmSetup1(TSetupHost& host, QWidget* parent)
    : TSetupWindowBase(host, {"Brush DC Motor", "12", "1"}, parent)
{
    // As in TfrmSetup, the widgets must exist before LayOut places them and before BuildTables and
    // ConnectBarAndBox capture their pointers.
    BuildControls();
    LayOut();
    BuildTables();
    ConnectBarAndBox(PWMFreqBar, PWMFreqEdit);
    ConnectBarAndBox(PWMDutyCycleBar, PWMDutyCycleEdit);
    FinishConstruction(QSize(715, 608));
}

void TfrmSetup1::BuildControls()
{
    using namespace SetupLayout;
    StepsRevEdit = NumericEdit(0, 3, 350);
    OscFreq = FourLineList({"4", "8"});
    PWMFreqBar = Bar(31);
    PWMFreqEdit = NumericEdit(0, 5, 100);
    PWMDutyCycleBar = Bar(100);
    PWMDutyCycleEdit = NumericEdit(0, 5, 100);
    StepperModePanel = Panel(QStringLiteral("StepperModePanel"));
    FullStepBtn = new QRadioButton(QStringLiteral("Full Step"));
    HalfStepBtn = new QRadioButton(QStringLiteral("Half Step"));
    MicroStepBtn = new QRadioButton(QStringLiteral("Micro Step"));
    // Index 2 selects "16".
    MicroStepSel = FourLineList({"4", "8", "16", "32"});
    MicroStepSel->setCurrentIndex(2); // no key remembers it
}

void TfrmSetup1::LayOut()
{
    using namespace SetupLayout;
    QGridLayout* ratings = Grid(GroupBox4);
    AddRow(ratings, QStringLiteral("1) Motor Type"), MotorTypeEdit);
    AddRow(ratings, QStringLiteral("2) Motor Voltage"), MotorVoltageEdit,
           Row(Unit(QStringLiteral("Volts")), LabelVoltageType));
    AddRow(ratings, QStringLiteral("3) Motor Current"), MotorCurrentEdit, Unit(QStringLiteral("Amps")));
    AddRow(ratings, QStringLiteral("4) Motor Speed"), MotorSpeedEdit, Unit(QStringLiteral("RPM")));
    AddRow(ratings, QStringLiteral("5) Steps / Revolution"), StepsRevEdit);

    AddFeedbackRows(Grid(GroupBox5), QStringLiteral("6) Feed back Device"),
                    QStringLiteral("7) Hall Sensor          Phase Angle"), QStringLiteral("8.a) Encoder PPR"),
                    QStringLiteral("8.b) QEI update mode"));

    QGridLayout* system = Grid(GroupBox1);
    AddSpeedLoopRows(system);
    AddRow(system, QStringLiteral("4) OSC Frequency"), OscFreq);
    AddRow(system, QStringLiteral("5) PWM Frequency"), PWMFreqBar, PWMFreqEdit);
    AddRow(system, QStringLiteral("6) PWM Duty Cycle"), PWMDutyCycleBar, PWMDutyCycleEdit);

    // The panel owns the three radio buttons through this layout. Buttons with the same parent are
    // auto-exclusive in Qt, so only one mode can be checked.
    auto* modes = new QVBoxLayout(StepperModePanel);
    modes->setContentsMargins(4, 2, 4, 2);
    for (QRadioButton* button : {FullStepBtn, HalfStepBtn, MicroStepBtn})
        modes->addWidget(button);
    QGridLayout* stepper = Grid(GroupBox2);
    AddRow(stepper, QStringLiteral("1) Stepper Mode"), StepperModePanel);
    AddRow(stepper, QStringLiteral("2) Microsteps / Revolution"), MicroStepSel);

    LayOutWindow({GroupBox1, GroupBox2});
}

void TfrmSetup1::BuildTables()
{
    using namespace SetupRows;
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };

    m_Rows = MotorHeadRows();
    append(m_Rows, MotorSpeedRows());
    // Steps per revolution defaults to "64".
    append(m_Rows, std::vector<TSetupRow>{Enabled("Steps Per Revolution Entry Enabled", StepsRevEdit),
                                          Text("Steps Per Revolution", "64", StepsRevEdit)});
    append(m_Rows, FeedbackRows());
    append(m_Rows, LimitsAndSpeedLoopRows());
    // The duty-cycle keys are written with a lower-case "cycle"; keys match without regard
    // to case, so they are the entries that are read.
    TSetupRow dutyEnabled = Enabled("PWM Duty Cycle Slider Bar Enabled", PWMDutyCycleBar);
    dutyEnabled.StoreKey = "PWM Duty cycle Slider Bar Enabled";
    append(m_Rows, std::vector<TSetupRow>{
                       Enabled("PWM Frequency Slider Bar Enabled", PWMFreqBar),
                       Position("PWM Frequency Slider Bar Position", "20", PWMFreqBar, PWMFreqEdit),
                       dutyEnabled,
                       Position("PWM Duty Cycle Slider Bar Position", "50", PWMDutyCycleBar, PWMDutyCycleEdit,
                                "PWM Duty cycle Slider Bar Position"),
                       Checksum(),
                       Enabled("Oscillator Frequency Selection Enabled", OscFreq),
                       Index("Oscillator Frequency Selection Index", "1", OscFreq),
                       Enabled("Stepping Mode Selection Enabled", StepperModePanel),
                       Radio("Full Step Selected", "1", FullStepBtn),
                       Radio("Half Step Selected", "0", HalfStepBtn),
                       Radio("Micro Step Selected", "0", MicroStepBtn)});

    m_RangeRows = SharedRangeRows();
    m_ValueRows = SharedValueRows();
    m_EntryRules = SharedEntryRules();
    // Steps per revolution has no key of its own in the ranges; it is held to what its box can show.
    m_EntryRules.push_back({StepsRevEdit, false, [] { return std::optional(std::pair(0.0f, 350.0f)); }, [] {}, {}});
}

// Two-way coupling: every slider move writes the box, while the box moves the slider only on a
// click, on leaving the box, or on Return/Enter. Typing alone never moves the slider.
void TfrmSetup1::ConnectBarAndBox(TTrackBar* bar, TNumericEdit* box)
{
    connect(bar, &TTrackBar::valueChanged, this, [box](int position) { box->setValue(position); });
    // Parses the box text, truncates it to an integer, moves the slider there and marks the window
    // changed, all inside Guarded. The later lambdas hold copies of this lambda.
    auto moveBar = [this, bar, box] {
        Guarded([&] {
            bar->setValue(SetupText::Truncate(SetupText::BoxValue(box->text().toStdString())));
            MarkChanged();
        });
    };
    connect(box, &TNumericEdit::clicked, this, moveBar);
    connect(box, &TNumericEdit::exited, this, [box, moveBar] {
        // Moves the slider only if focus really left the box. An exit while the box still has
        // focus is ignored.
        if (box->window()->focusWidget() != box)
            moveBar();
    });
    connect(box, &TNumericEdit::keyPressed, this, [moveBar](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            moveBar();
    });
    connect(box, &QLineEdit::textChanged, this, [bar, box](const QString& text) {
        // A box that has been cleared is refilled at once from the slider. Emptying it while the
        // slider is at 20 puts 20 back.
        if (text.isEmpty())
            box->setValue(bar->value());
    });
}

std::vector<QWidget*> TfrmSetup1::EditableGroups() const
{
    // Unlike TfrmSetup's list, this one has no GroupBox3 and no GroupBox4.
    return {GroupBox1, GroupBox2, GroupBox5, GroupBox6, SystemLimitsPanel, FeedBackTypeCheckListBox};
}

void TfrmSetup1::FillBlockInput(TSetupBlockInput& input) const
{
    // Only the configuration is set here. Every other field of input is left as the caller passed
    // it.
    input.Configuration = TSetupConfiguration::Brush;
}

std::vector<TDownloadValue> TfrmSetup1::DownloadValues() const
{
    return SharedDownloadValues();
}
