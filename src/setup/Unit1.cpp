/*
 * Builds the setup window for the "Brushless DC Motor" configuration, adding drive, current-loop,
 * pole-count, MFM filter and PWM controls to the rows its base window provides. The constructor
 * first creates the widgets, then places them in the group grids, then builds four tables that
 * point at those widgets: m_Rows, m_RangeRows, m_ValueRows and m_EntryRules. Each entry rule reads
 * its bounds from m_Ranges when it runs and stores the checked number into m_Values.
 * FillBlockInput and DownloadValues later read from those two structures and from live widget
 * state.
 */
#include "setup/Unit1.h"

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

namespace {
// The combo box starts with no parent. Adding the first item to an empty QComboBox makes index 0
// current, so every list built here starts on its first item.
QComboBox* DropDown(const QStringList& items)
{
    auto* list = new QComboBox;
    list->addItems(items);
    return list;
}

// Converts the box's text with SetupText::ToNumber and narrows the result to float. Only the
// current-loop gain rules use it, because their TSetupValues members are float.
float BoxNumber(const TNumericEdit* edit) { return static_cast<float>(SetupText::ToNumber(edit->text().toStdString())); }
} // namespace

TfrmSetup::TfrmSetup(TSetupHost& host, QWidget* parent)
    : TSetupWindowBase(host, {"Brushless DC Motor", "200", "5"}, parent)
{
    // This order is required. LayOut places the widgets that BuildControls creates, and
    // BuildTables stores pointers to them in rows and rules, so neither step can run on null
    // members.
    BuildControls();
    LayOut();
    BuildTables();
    // QComboBox::activated fires only on a user choice, not on setCurrentIndex. Restoring a saved
    // index therefore does not mark the window changed or reload the pole count.
    connect(MotorPolesComboBox, &QComboBox::activated, this, [this] { MotorPolesComboBoxChange(); });
    connect(MFMFilterComboBox, &QComboBox::activated, this, [this] { MarkChanged(); });
    connect(PWMfrequencyComboBox, &QComboBox::activated, this, [this] { MarkChanged(); });
    // Changing AC/DC has to re-check the typed voltage, because the input-voltage rule picks its
    // range from this list's index.
    connect(InputVoltageTypeComboBox, &QComboBox::activated, this, [this] { InputVoltageTypeComboBoxChange(); });
    ConnectLedPair(MotorFreq50Chk, MotorFreq60Chk);
    ConnectLedPair(PWMEdgeAlignChk, PWMCenterAlignChk);
    FinishConstruction(QSize(738, 606));
}

// Creates only the widgets specific to this window. GroupBox3 holds the drive rows (acceleration,
// deceleration, input voltage, PWM) that LayOut adds.
void TfrmSetup::BuildControls()
{
    using namespace SetupLayout;
    GroupBox3 = Group(QStringLiteral("GroupBox3"));
    MotorFreq50Chk = PairLed(QStringLiteral("50"));
    MotorFreq60Chk = PairLed(QStringLiteral("60Hz"));
    // LoadLeadingValues parses the item text as an integer, so the items must stay plain numbers.
    // The default index "0" selects 2 poles.
    MotorPolesComboBox = DropDown({"2", "4", "6", "8", "10", "12", "14", "16", "18", "20"});
    // FillBlockInput and DownloadValues send the index, not the text. Index 0 is "Filter Disabled"
    // and index 7 is "1:128".
    MFMFilterComboBox = DropDown({"Filter Disabled", "1:1", "1:2", "1:4", "1:16", "1:32", "1:64", "1:128"});
    CurrentLoopKPEdit = NumericEdit(3, 5, 10);
    CurrentLoopKIEdit = NumericEdit(3, 5, 10);
    CurrentLoopKDEdit = NumericEdit(3, 5, 10);
    AccelRateEdit = NumericEdit(0, 3, 350);
    AclRateLabel = Unit(QStringLiteral("RPS/sec"));
    DecelRateEdit = NumericEdit(0, 3, 350);
    DclRateLabel = Unit(QStringLiteral("RPS/sec"));
    InputVoltageEdit = NumericEdit(0, 3, 350);
    InputVoltageTypeComboBox = DropDown({"AC", "DC"});
    // FillBlockInput parses the selected text as the PWM frequency in kHz. The "PWM Frequency"
    // row's default index "4" selects "20".
    PWMfrequencyComboBox = DropDown({"4", "8", "10", "16", "20", "30"});
    PWMEdgeAlignChk = PairLed(QStringLiteral("Edge"));
    PWMCenterAlignChk = PairLed(QStringLiteral("Center"));
    VF_Curve_Button = new QPushButton(QStringLiteral("V/F Curve"));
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
    AddFeedbackRows(feedback, QStringLiteral("7) Feed back Device"), QStringLiteral("8) Hall Sensor          Phase Angle"),
                    QStringLiteral("9.a) Encoder PPR"), QStringLiteral("9.b) QEI update mode"));
    AddRow(feedback, QStringLiteral("10) MFM Filter        Prescaler"), MFMFilterComboBox);

    AddSpeedLoopRows(Grid(GroupBox1));
    QGridLayout* currentLoop = Grid(GroupBox2);
    // These three rows are built by hand so that each label also gets an object name. The labels
    // go in column 0 and their gain boxes in column 1 of rows 0 to 2.
    const std::pair<const char*, const char*> labels[] = {{"4) Current Loop K(P)", "PIDLoop2KpLabel"},
                                                          {"5) Current Loop K(I)", "PIDLoop2KiLabel"},
                                                          {"6) Current Loop K(D)", "PIDLoop2KdLabel"}};
    TNumericEdit* gains[] = {CurrentLoopKPEdit, CurrentLoopKIEdit, CurrentLoopKDEdit};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i].first));
        label->setObjectName(QString::fromLatin1(labels[i].second));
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

// Each table begins with the shared block and then has this window's rows appended at fixed points
// between the shared blocks. Moving a block changes the order of the rows in the table.
void TfrmSetup::BuildTables()
{
    using namespace SetupRows;
    // A generic lambda, so the same helper appends to the vectors of TSetupRow, TRangeRow and
    // TValueRow.
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };

    m_Rows = MotorHeadRows();
    // The two frequency LEDs share one Enabled row. Their defaults are "0" for 50Hz and "1" for
    // 60Hz, so 60Hz is the one lit unless a stored value says otherwise.
    append(m_Rows, std::vector<TSetupRow>{Enabled("Motor Frequency Enabled", MotorFreq60Chk, MotorFreq50Chk),
                                          Led("Motor Frequency 50Hz Selected", "0", MotorFreq50Chk),
                                          Led("Motor Frequency 60Hz Selected", "1", MotorFreq60Chk)});
    append(m_Rows, MotorSpeedRows());
    append(m_Rows, std::vector<TSetupRow>{Enabled("Motor Poles Selection Enabled", MotorPolesComboBox),
                                          Index("Motor Poles Selection Index", "0", MotorPolesComboBox)});
    append(m_Rows, FeedbackRows());
    append(m_Rows, std::vector<TSetupRow>{Enabled("MFM Filter Selection Enabled", MFMFilterComboBox),
                                          Index("MFM Filter Selection Index", "0", MFMFilterComboBox)});
    append(m_Rows, LimitsAndSpeedLoopRows());
    // Each entry has an Enabled row followed by its value row with a default: Kp "0.615", Ki
    // "0.376", Kd "0.542", acceleration "120", deceleration "40", input voltage "110", input
    // voltage type index "0" (AC) and PWM frequency index "4".
    append(m_Rows, std::vector<TSetupRow>{
                       Enabled("Current Loop Kp Entry Enabled", CurrentLoopKPEdit),
                       Text("Current Loop Kp", "0.615", CurrentLoopKPEdit),
                       Enabled("Current Loop Ki Entry Enabled", CurrentLoopKIEdit),
                       Text("Current Loop Ki", "0.376", CurrentLoopKIEdit),
                       Enabled("Current Loop Kd Entry Enabled", CurrentLoopKDEdit),
                       Text("Current Loop Kd", "0.542", CurrentLoopKDEdit),
                       Enabled("Accelaration Rate Entry Enabled", AccelRateEdit),
                       Text("Accelaration Rate", "120", AccelRateEdit),
                       Enabled("Deceleration Rate Entry Enabled", DecelRateEdit),
                       Text("Deceleration Rate", "40", DecelRateEdit),
                       Enabled("Input Voltage Entry Enabled", InputVoltageEdit),
                       Text("Input Voltage", "110", InputVoltageEdit),
                       Enabled("Input Voltage Type Entry Enabled", InputVoltageTypeComboBox),
                       Index("Input Voltage Type Index", "0", InputVoltageTypeComboBox),
                       Enabled("PWM Frequency Selection Enabled", PWMfrequencyComboBox),
                       Index("PWM Frequency", "4", PWMfrequencyComboBox),
                       Enabled("PWM Alignment Selection Enabled", PWMEdgeAlignChk, PWMCenterAlignChk),
                       Led("Edge Algined PWM", "1", PWMEdgeAlignChk),
                       Initially("0", Led("Center Aligned PWM", "1", PWMCenterAlignChk)),
                       Enabled("V/F Curve Entry Enabled", VF_Curve_Button, nullptr, "0"),
                       Checksum(),
                       UnitLabel("System Acceleration Rate Unit", AclRateLabel),
                       UnitLabel("System Deceleration Rate Unit", DclRateLabel)});

    using K = TRangeKind;
    using R = TSetupRanges;
    // Each range row gives a kind, a key, a default and the TSetupRanges member it fills. The
    // LabelText rows instead carry the text "RPS/Sec" and the unit label they write to. The
    // defaults are gains 0 to 1, rates 1 to 120, DC 100 to 350 and AC 80 to 250.
    m_RangeRows = SharedRangeRows();
    append(m_RangeRows, std::vector<TRangeRow>{
                            {K::Float, "Current Loop KP Min_F", 0, &R::CurrentLoopKPMin},
                            {K::Float, "Current Loop KP Max_F", 1, &R::CurrentLoopKPMax},
                            {K::Float, "Current Loop KI Min_F", 0, &R::CurrentLoopKIMin},
                            {K::Float, "Current Loop KI Max_F", 1, &R::CurrentLoopKIMax},
                            {K::Float, "Current Loop KD Min_F", 0, &R::CurrentLoopKDMin},
                            {K::Float, "Current Loop KD Max_F", 1, &R::CurrentLoopKDMax},
                            {K::Integer, "System Acceleration Rate Min", 1, &R::AccelRateMin},
                            {K::Integer, "System Acceleration Rate Max", 120, &R::AccelRateMax},
                            {K::LabelText, "System Acceleration Rate Unit", 0, nullptr, "RPS/Sec", AclRateLabel},
                            {K::Integer, "System Deceleration Rate Min", 1, &R::DecelRateMin},
                            {K::Integer, "System Deceleration Rate Max", 120, &R::DecelRateMax},
                            {K::LabelText, "System Deceleration Rate Unit", 0, nullptr, "RPS/Sec", DclRateLabel},
                            {K::Integer, "Input Voltage Min DC", 100, &R::InputVoltageMinDC},
                            {K::Integer, "Input Voltage Max DC", 350, &R::InputVoltageMaxDC},
                            {K::Integer, "Input Voltage Min AC", 80, &R::InputVoltageMinAC},
                            {K::Integer, "Input Voltage Max AC", 250, &R::InputVoltageMaxAC}});

    using V = TSetupValues;
    // Each value row fills exactly one of its two members, leaving the other null: the gains map
    // to float members and the rates and voltage map to int members.
    m_ValueRows = SharedValueRows();
    append(m_ValueRows, std::vector<TValueRow>{{CurrentLoopKPEdit, nullptr, &V::CurrentLoopKp},
                                               {CurrentLoopKIEdit, nullptr, &V::CurrentLoopKi},
                                               {CurrentLoopKDEdit, nullptr, &V::CurrentLoopKd},
                                               {AccelRateEdit, &V::AccelRate, nullptr},
                                               {DecelRateEdit, &V::DecelRate, nullptr},
                                               {InputVoltageEdit, &V::InputVoltage, nullptr}});

    m_EntryRules = SharedEntryRules();
    // The bounds lambda reads m_Ranges through member pointers each time the rule runs. Ranges
    // loaded after BuildTables therefore apply, not the values present at construction.
    auto gain = [this](TNumericEdit* edit, float R::*min, float R::*max, float V::*member) {
        return TEntryRule{edit, true, [this, min, max] { return std::optional(std::pair(m_Ranges.*min, m_Ranges.*max)); },
                          [this, edit, member] { m_Values.*member = BoxNumber(edit); }, {}};
    };
    // Same shape as gain, but the value is stored through SetupText::ToInteger into an int member,
    // and the rule's flag is false.
    auto rate = [this](TNumericEdit* edit, float R::*min, float R::*max, int V::*member) {
        return TEntryRule{edit, false, [this, min, max] { return std::optional(std::pair(m_Ranges.*min, m_Ranges.*max)); },
                          [this, edit, member] { m_Values.*member = SetupText::ToInteger(edit->text().toStdString()); },
                          {}};
    };
    m_EntryRules.push_back(gain(CurrentLoopKPEdit, &R::CurrentLoopKPMin, &R::CurrentLoopKPMax, &V::CurrentLoopKp));
    m_EntryRules.push_back(gain(CurrentLoopKIEdit, &R::CurrentLoopKIMin, &R::CurrentLoopKIMax, &V::CurrentLoopKi));
    m_EntryRules.push_back(gain(CurrentLoopKDEdit, &R::CurrentLoopKDMin, &R::CurrentLoopKDMax, &V::CurrentLoopKd));
    m_EntryRules.push_back(rate(AccelRateEdit, &R::AccelRateMin, &R::AccelRateMax, &V::AccelRate));
    m_EntryRules.push_back(rate(DecelRateEdit, &R::DecelRateMin, &R::DecelRateMax, &V::DecelRate));
    // Starts with the AC bounds and then replaces Bounds so that the range follows the type list
    // every time the rule runs.
    TEntryRule input = rate(InputVoltageEdit, &R::InputVoltageMinAC, &R::InputVoltageMaxAC, &V::InputVoltage);
    input.Bounds = [this]() -> std::optional<std::pair<float, float>> {
        switch (InputVoltageTypeComboBox->currentIndex()) {
        case 0: return std::pair(m_Ranges.InputVoltageMinAC, m_Ranges.InputVoltageMaxAC);
        case 1: return std::pair(m_Ranges.InputVoltageMinDC, m_Ranges.InputVoltageMaxDC);
        default: return std::nullopt; // no type selected: no range to hold the entry to
        }
    };
    // Must stay the last rule. InputVoltageTypeComboBoxChange runs m_EntryRules.back() on the
    // assumption that it is this one.
    m_EntryRules.push_back(input);
}

std::vector<QWidget*> TfrmSetup::EditableGroups() const
{
    // Unlike TfrmSetup1's list, this one includes GroupBox3 and GroupBox4.
    return {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5, GroupBox6, SystemLimitsPanel, FeedBackTypeCheckListBox};
}

// Runs the base update first, then disables the MFM filter list when FeedbackChecks().None is set.
void TfrmSetup::UpdateFeedbackControls()
{
    TSetupWindowBase::UpdateFeedbackControls();
    MFMFilterComboBox->setEnabled(!FeedbackChecks().None);
}

void TfrmSetup::LoadLeadingValues()
{
    // Parses the shown pole text, for example "8" into 8. It stores the number in m_Values before
    // handing the same number to the host.
    m_Values.MotorPoles = SetupText::ToInteger(MotorPolesComboBox->currentText().toStdString());
    m_Host.SetMotorPoles(m_Values.MotorPoles);
}

QWidget* TfrmSetup::LeadingValueControl() const { return MotorPolesComboBox; }

void TfrmSetup::MotorPolesComboBoxChange()
{
    // The sequence is: load the pole count, mark the list as read, then flag the window as
    // changed. All three run inside Guarded.
    Guarded([this] {
        LoadLeadingValues();
        MarkRead(MotorPolesComboBox);
        MarkChanged();
    });
}

void TfrmSetup::InputVoltageTypeComboBoxChange()
{
    MarkChanged();
    // Re-checks the typed voltage against the newly selected range. With the default ranges, 300 V
    // passes for DC (100 to 350) but is above the AC maximum of 250.
    RunEntryRule(m_EntryRules.back());
}

// Mixes two sources. The gains, rates, voltage and pole count come from m_Values, as stored by the
// entry rules and LoadLeadingValues. The LEDs, list indices and PWM text are read live from the
// widgets. The gain maxima come from m_Ranges.
void TfrmSetup::FillBlockInput(TSetupBlockInput& input) const
{
    input.Configuration = TSetupConfiguration::Brushless;
    input.MotorFreq50 = MotorFreq50Chk->isChecked();
    input.MotorPoles = m_Values.MotorPoles;
    input.MfmFilterIndex = MFMFilterComboBox->currentIndex();
    input.CurrentLoopKp = m_Values.CurrentLoopKp;
    input.CurrentLoopKi = m_Values.CurrentLoopKi;
    input.CurrentLoopKd = m_Values.CurrentLoopKd;
    input.CurrentLoopKpMax = m_Ranges.CurrentLoopKPMax;
    input.CurrentLoopKiMax = m_Ranges.CurrentLoopKIMax;
    input.CurrentLoopKdMax = m_Ranges.CurrentLoopKDMax;
    input.AccelRate = m_Values.AccelRate;
    input.DecelRate = m_Values.DecelRate;
    input.InputVoltage = m_Values.InputVoltage;
    input.InputVoltageTypeIndex = InputVoltageTypeComboBox->currentIndex();
    // Sends the number in the item text, not its index: index 2 shows "10", so 10 is sent.
    input.PwmFrequencyKHz = SetupText::ToInteger(PWMfrequencyComboBox->currentText().toStdString());
    input.PwmEdgeAligned = PWMEdgeAlignChk->isChecked();
    input.PwmCenterAligned = PWMCenterAlignChk->isChecked();
}

std::vector<TDownloadValue> TfrmSetup::DownloadValues() const
{
    const TSetupRanges& r = m_Ranges;
    const TSetupValues& v = m_Values;
    std::vector<TDownloadValue> values = SharedDownloadValues();
    // The item index travels (or picks what travels): a list showing no item has nothing to send.
    auto selection = [this](const QComboBox* list) {
        // The bounds run from 0 to count - 1. For the eight-item MFM list that is 0 to 7.
        return ForDownload(list, list->currentIndex(), false, std::nullopt, TBounds{0, static_cast<double>(list->count() - 1)});
    };
    // Mirrors the entry rule's choice. When the type index is neither 0 nor 1, the bounds stay
    // nullopt and the voltage is passed without a range.
    std::optional<TBounds> inputVoltage;
    if (InputVoltageTypeComboBox->currentIndex() == 0)
        inputVoltage = TBounds{r.InputVoltageMinAC, r.InputVoltageMaxAC};
    else if (InputVoltageTypeComboBox->currentIndex() == 1)
        inputVoltage = TBounds{r.InputVoltageMinDC, r.InputVoltageMaxDC};
    // This window's values follow the shared ones in a fixed order: MFM filter, the three gains,
    // the two rates, the voltage, the voltage type and the PWM frequency.
    values.insert(values.end(),
                  {selection(MFMFilterComboBox),
                   GainForDownload(CurrentLoopKPEdit, v.CurrentLoopKp, r.CurrentLoopKPMin, r.CurrentLoopKPMax),
                   GainForDownload(CurrentLoopKIEdit, v.CurrentLoopKi, r.CurrentLoopKIMin, r.CurrentLoopKIMax),
                   GainForDownload(CurrentLoopKDEdit, v.CurrentLoopKd, r.CurrentLoopKDMin, r.CurrentLoopKDMax),
                   ForDownload(AccelRateEdit, v.AccelRate, false, TBounds{r.AccelRateMin, r.AccelRateMax}),
                   ForDownload(DecelRateEdit, v.DecelRate, false, TBounds{r.DecelRateMin, r.DecelRateMax}),
                   ForDownload(InputVoltageEdit, v.InputVoltage, false, inputVoltage),
                   selection(InputVoltageTypeComboBox), selection(PWMfrequencyComboBox)});
    return values;
}
