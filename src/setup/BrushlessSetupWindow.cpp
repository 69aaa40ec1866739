/*
 * Builds the brushless setup window on top of TSetupWindowBase. The constructor creates its extra
 * controls, lays them out with the SetupLayout helpers, wires the drop-downs and LED pairs, and
 * finishes with FinishConstruction. The motor poles list is this window's leading value: picking
 * an item reads it into m_Values and passes it to the session, then marks it read and changed.
 * Changing the input voltage type runs the input voltage's entry rule again. The MFM filter list
 * is enabled according to the feedback checks.
 */
#include "setup/BrushlessSetupWindow.h"

#include "link/SetupBlock.h"
#include "setup/SetupLayout.h"
#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TfrmSetup::TfrmSetup(TSetupSession& session, TSetupHost& host, QWidget* parent)
    : TSetupWindowBase(session, host, TSetupConfiguration::Brushless, parent)
{
    BuildControls();
    LayOut();
    // activated fires only for the operator's own picks and not for an index set from code, so
    // setting a list programmatically marks nothing changed and does not read the poles again.
    connect(MotorPolesComboBox, &QComboBox::activated, this, [this] { MotorPolesComboBoxChange(); });
    connect(MFMFilterComboBox, &QComboBox::activated, this, [this] { MarkChanged(); });
    connect(PWMfrequencyComboBox, &QComboBox::activated, this, [this] { MarkChanged(); });
    connect(InputVoltageTypeComboBox, &QComboBox::activated, this, [this] { InputVoltageTypeComboBoxChange(); });
    // Each pair goes to ConnectLedPair as one two-way choice: 50 or 60 Hz, and edge or centre
    // alignment.
    ConnectLedPair(MotorFreq50Chk, MotorFreq60Chk);
    ConnectLedPair(PWMEdgeAlignChk, PWMCenterAlignChk);
    FinishConstruction(QSize(738, 606));
}

void TfrmSetup::BuildControls()
{
    using namespace SetupLayout;
    // GroupBox3 holds the drive rows 7 to 11 and is created here because only this window has it;
    // the other group boxes used in LayOut are not created here.
    GroupBox3 = Group(QStringLiteral("GroupBox3"));
    MotorFreq50Chk = PairLed(QStringLiteral("50"));
    MotorFreq60Chk = PairLed(QStringLiteral("60Hz"));
    MotorPolesComboBox = DropDown(SetupLists::MotorPoles);
    MFMFilterComboBox = DropDown(SetupLists::MfmFilter);
    CurrentLoopKPEdit = NumericEdit(3, 5, 10);
    CurrentLoopKIEdit = NumericEdit(3, 5, 10);
    CurrentLoopKDEdit = NumericEdit(3, 5, 10);
    AccelRateEdit = NumericEdit(0, 3, 350);
    AclRateLabel = Unit(QStringLiteral("RPS/sec"));
    DecelRateEdit = NumericEdit(0, 3, 350);
    DclRateLabel = Unit(QStringLiteral("RPS/sec"));
    InputVoltageEdit = NumericEdit(0, 3, 350);
    InputVoltageTypeComboBox = DropDown(SetupLists::InputVoltageType);
    PWMfrequencyComboBox = DropDown(SetupLists::PwmFrequency);
    PWMEdgeAlignChk = PairLed(QStringLiteral("Edge"));
    PWMCenterAlignChk = PairLed(QStringLiteral("Center"));
    // Alt+V: a letter no other button of this window uses.
    VF_Curve_Button = new QPushButton(QStringLiteral("&V/F Curve"));
}

void TfrmSetup::LayOut()
{
    using namespace SetupLayout;
    QGridLayout* ratings = Grid(GroupBox4);
    AddRow(ratings, QStringLiteral("1) Motor Type"), MotorTypeEdit);
    AddRow(ratings, QStringLiteral("2) Motor Voltage"), MotorVoltageEdit,
           Row(Unit(QStringLiteral("Volts")), LabelVoltageType));
    AddRow(ratings, QStringLiteral("3) Motor Current"), MotorCurrentEdit, Unit(QStringLiteral("Amps")));
    AddRow(ratings, QStringLiteral("4) Motor Frequency"), Row(MotorFreq50Chk, MotorFreq60Chk));
    AddRow(ratings, QStringLiteral("5) Motor Speed"), MotorSpeedEdit, Unit(QStringLiteral("RPM")));
    AddRow(ratings, QStringLiteral("6) Motor Poles "), MotorPolesComboBox);

    QGridLayout* feedback = Grid(GroupBox5);
    AddFeedbackRows(feedback, QStringLiteral("7) Feed back Device"),
                    QStringLiteral("8) Hall Sensor          Phase Angle"), QStringLiteral("9.a) Encoder PPR"),
                    QStringLiteral("9.b) QEI update mode"));
    // Row 10 of the feedback group; UpdateFeedbackControls enables this list only while the None
    // feedback check is off.
    AddRow(feedback, QStringLiteral("10) MFM Filter        Prescaler"), MFMFilterComboBox);

    AddSpeedLoopRows(Grid(GroupBox1));
    QGridLayout* currentLoop = Grid(GroupBox2);
    // The current-loop rows are built by hand instead of with AddRow so that each label gets its
    // own object name. Row i takes labels[i] and gains[i], so the two arrays must stay in the same
    // order, and setBuddy links each label to its gain edit.
    const std::pair<const char*, const char*> labels[] = {{"4) Current Loop K(P)", "PIDLoop2KpLabel"},
                                                          {"5) Current Loop K(I)", "PIDLoop2KiLabel"},
                                                          {"6) Current Loop K(D)", "PIDLoop2KdLabel"}};
    TNumericEdit* gains[] = {CurrentLoopKPEdit, CurrentLoopKIEdit, CurrentLoopKDEdit};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i].first));
        label->setObjectName(QString::fromLatin1(labels[i].second));
        label->setBuddy(gains[i]);
        currentLoop->addWidget(label, i, 0);
        currentLoop->addWidget(gains[i], i, 1);
    }

    QGridLayout* drive = Grid(GroupBox3);
    AddRow(drive, QStringLiteral("7) Acceleration Rate"), AccelRateEdit, AclRateLabel);
    AddRow(drive, QStringLiteral("8) Deceleration Rate"), DecelRateEdit, DclRateLabel);
    AddRow(drive, QStringLiteral("9) Input Voltage"), Row(InputVoltageEdit, InputVoltageTypeComboBox),
           Unit(QStringLiteral("Volts")));
    AddRow(drive, QStringLiteral("10) PWM Frequency"), PWMfrequencyComboBox, Unit(QStringLiteral("KHz")));
    AddRow(drive, QStringLiteral("11) PWM Alignment"), Row(PWMEdgeAlignChk, PWMCenterAlignChk));

    LayOutWindow({GroupBox1, GroupBox2, GroupBox3, VF_Curve_Button});
}

QWidget* TfrmSetup::ControlOf(TSetupControl control) const
{
    using C = TSetupControl;
    switch (control) {
    case C::MotorFreq50Chk: return MotorFreq50Chk;
    case C::MotorFreq60Chk: return MotorFreq60Chk;
    case C::MotorPolesComboBox: return MotorPolesComboBox;
    case C::MFMFilterComboBox: return MFMFilterComboBox;
    case C::CurrentLoopKPEdit: return CurrentLoopKPEdit;
    case C::CurrentLoopKIEdit: return CurrentLoopKIEdit;
    case C::CurrentLoopKDEdit: return CurrentLoopKDEdit;
    case C::AccelRateEdit: return AccelRateEdit;
    case C::AclRateLabel: return AclRateLabel;
    case C::DecelRateEdit: return DecelRateEdit;
    case C::DclRateLabel: return DclRateLabel;
    case C::InputVoltageEdit: return InputVoltageEdit;
    case C::InputVoltageTypeComboBox: return InputVoltageTypeComboBox;
    case C::PWMfrequencyComboBox: return PWMfrequencyComboBox;
    case C::PWMEdgeAlignChk: return PWMEdgeAlignChk;
    case C::PWMCenterAlignChk: return PWMCenterAlignChk;
    case C::VF_Curve_Button: return VF_Curve_Button;
    default: return TSetupWindowBase::ControlOf(control);
    }
}

std::vector<QWidget*> TfrmSetup::EditableGroups() const
{
    // Unlike the brush window's list, this one includes GroupBox3 and GroupBox4, the drive and
    // rating groups.
    return {GroupBox1, GroupBox2, GroupBox3,         GroupBox4,
            GroupBox5, GroupBox6, SystemLimitsPanel, FeedBackTypeCheckListBox};
}

void TfrmSetup::UpdateFeedbackControls()
{
    // The base's update runs first, and then the MFM filter list is enabled only when the None
    // feedback check is off.
    TSetupWindowBase::UpdateFeedbackControls();
    MFMFilterComboBox->setEnabled(!FeedbackChecks().None);
}

void TfrmSetup::LoadLeadingValues()
{
    // The pole count is the integer value of the list's shown text. If ToInteger throws,
    // SetMotorPoles is never reached and the session keeps its old count.
    m_Values.MotorPoles = SetupText::ToInteger(MotorPolesComboBox->currentText().toStdString());
    m_Session.SetMotorPoles(m_Values.MotorPoles);
}

QWidget* TfrmSetup::LeadingValueControl() const { return MotorPolesComboBox; }

void TfrmSetup::MotorPolesComboBoxChange()
{
    // The leading value is loaded before MarkRead and MarkChanged, all inside Guarded, so a throw
    // during the conversion skips both marks.
    Guarded([this] {
        LoadLeadingValues();
        MarkRead(MotorPolesComboBox);
        MarkChanged();
    });
}

void TfrmSetup::InputVoltageTypeComboBoxChange()
{
    // The change is marked first, and then the input voltage box's own entry rule runs again, so
    // its value is checked against the newly picked voltage type.
    MarkChanged();
    RunEntryRule(EntryRuleOf(InputVoltageEdit));
}
