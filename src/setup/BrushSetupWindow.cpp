/*
 * Builds the brush and stepper setup window on top of TSetupWindowBase. The constructor creates
 * this window's own controls, places them and the base's group boxes and edits with the
 * SetupLayout helpers, and ties each PWM bar to its numeric box. FinishConstruction runs last,
 * once every control and connection exists. ControlOf hands out this window's widgets for their
 * TSetupControl values and leaves every other value to the base.
 */
#include "setup/BrushSetupWindow.h"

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
// Horizontal track bar from 0 to maximum in steps of one; Bar(31) gives the PWM frequency bar 32
// positions and Bar(100) gives the duty-cycle bar 101.
TTrackBar* Bar(int maximum)
{
    auto* bar = new TTrackBar(Qt::Horizontal);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    return bar;
}
} // namespace

TfrmSetup1::TfrmSetup1(TSetupSession& session, TSetupHost& host, QWidget* parent)
    : TSetupWindowBase(session, host, TSetupConfiguration::Brush, parent)
{
    // BuildControls must run first, because LayOut and ConnectBarAndBox use the pointers it fills,
    // and those are null until then; the base's group boxes and rating edits that LayOut uses are
    // not created here.
    BuildControls();
    LayOut();
    ConnectBarAndBox(PWMFreqBar, PWMFreqEdit);
    ConnectBarAndBox(PWMDutyCycleBar, PWMDutyCycleEdit);
    FinishConstruction(QSize(715, 608));
}

void TfrmSetup1::BuildControls()
{
    using namespace SetupLayout;
    StepsRevEdit = NumericEdit(0, 3, 350);
    OscFreq = DropDown(SetupLists::Oscillator, 4);
    PWMFreqBar = Bar(31);
    PWMFreqEdit = NumericEdit(0, 5, 100);
    PWMDutyCycleBar = Bar(100);
    PWMDutyCycleEdit = NumericEdit(0, 5, 100);
    StepperModePanel = Panel(QStringLiteral("StepperModePanel"));
    FullStepBtn = new QRadioButton(QStringLiteral("Full Step"));
    HalfStepBtn = new QRadioButton(QStringLiteral("Half Step"));
    MicroStepBtn = new QRadioButton(QStringLiteral("Micro Step"));
    MicroStepSel = DropDown({"4", "8", "16", "32"}, 4);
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

    // The shared feedback rows get this window's numbering, 6 to 8.b; the brushless window passes
    // 7 to 9.b for the same rows.
    AddFeedbackRows(Grid(GroupBox5), QStringLiteral("6) Feed back Device"),
                    QStringLiteral("7) Hall Sensor          Phase Angle"), QStringLiteral("8.a) Encoder PPR"),
                    QStringLiteral("8.b) QEI update mode"));

    QGridLayout* system = Grid(GroupBox1);
    AddSpeedLoopRows(system);
    AddRow(system, QStringLiteral("4) OSC Frequency"), OscFreq);
    AddRow(system, QStringLiteral("5) PWM Frequency"), PWMFreqBar, PWMFreqEdit);
    AddRow(system, QStringLiteral("6) PWM Duty Cycle"), PWMDutyCycleBar, PWMDutyCycleEdit);

    // Adding the three radio buttons to the panel's layout makes the panel their parent, and Qt's
    // auto-exclusive radio buttons then let only one of the three be checked at a time.
    auto* modes = new QVBoxLayout(StepperModePanel);
    modes->setContentsMargins(4, 2, 4, 2);
    for (QRadioButton* button : {FullStepBtn, HalfStepBtn, MicroStepBtn})
        modes->addWidget(button);
    QGridLayout* stepper = Grid(GroupBox2);
    AddRow(stepper, QStringLiteral("1) Stepper Mode"), StepperModePanel);
    AddRow(stepper, QStringLiteral("2) Microsteps / Revolution"), MicroStepSel);

    LayOutWindow({GroupBox1, GroupBox2});
}

QWidget* TfrmSetup1::ControlOf(TSetupControl control) const
{
    using C = TSetupControl;
    switch (control) {
    case C::StepsRevEdit: return StepsRevEdit;
    case C::OscFreq: return OscFreq;
    case C::PWMFreqBar: return PWMFreqBar;
    case C::PWMFreqEdit: return PWMFreqEdit;
    case C::PWMDutyCycleBar: return PWMDutyCycleBar;
    case C::PWMDutyCycleEdit: return PWMDutyCycleEdit;
    case C::StepperModePanel: return StepperModePanel;
    case C::FullStepBtn: return FullStepBtn;
    case C::HalfStepBtn: return HalfStepBtn;
    case C::MicroStepBtn: return MicroStepBtn;
    // Controls this window does not list here, MicroStepSel among them, are looked up by the base.
    default: return TSetupWindowBase::ControlOf(control);
    }
}

void TfrmSetup1::ConnectBarAndBox(TTrackBar* bar, TNumericEdit* box)
{
    // Moving the bar always rewrites the box. The other direction is wired separately below, so
    // the box moves the bar only on a click, on leaving the box, or on Return/Enter, and not on
    // each keystroke.
    connect(bar, &TTrackBar::valueChanged, this, [box](int position) { box->setValue(position); });
    auto moveBar = [this, bar, box] {
        Guarded([&] {
            // The box text is read as a number and truncated to an integer position for the bar;
            // when that moves the bar, its valueChanged writes the position back into the box.
            bar->setValue(SetupText::Truncate(SetupText::BoxValue(box->text().toStdString())));
            MarkChanged();
        });
    };
    connect(box, &TNumericEdit::clicked, this, moveBar);
    connect(box, &TNumericEdit::exited, this, [box, moveBar] {
        // The bar moves only when focus has gone to another widget of the same window; if the box
        // still holds the window's focus, for instance because another window took focus, the bar
        // stays.
        if (box->window()->focusWidget() != box)
            moveBar();
    });
    connect(box, &TNumericEdit::keyPressed, this, [moveBar](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            moveBar();
    });
    connect(box, &QLineEdit::textChanged, this, [bar, box](const QString& text) {
        // An emptied box is refilled at once with the bar's position, so the box never stays
        // blank.
        if (text.isEmpty())
            box->setValue(bar->value());
    });
}

std::vector<QWidget*> TfrmSetup1::EditableGroups() const
{
    // GroupBox4, the motor ratings group, is not in this list, while the brushless window's list
    // includes it.
    return {GroupBox1, GroupBox2, GroupBox5, GroupBox6, SystemLimitsPanel, FeedBackTypeCheckListBox};
}
