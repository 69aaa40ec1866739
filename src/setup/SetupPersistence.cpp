// The setup in INI files: the walks over the configuration's tables that restore the window
// from "Restore", load the factory setup from "Default", store the window into "Restore",
// and read the ranges and labels.
#include "setup/SetupWindowBase.h"

#include "widgets/CheckLed.h"
#include "widgets/NumericEdit.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>

#include <string_view>

namespace {
const char* const RestoreSection = "Restore";
const char* const DefaultSection = "Default";

std::string Flag(bool value) { return value ? "-1" : "0"; }
} // namespace

bool OwnEnabled(const QWidget* control) { return !control->testAttribute(Qt::WA_ForceDisabled); }

// --- Shared rows, in the order of the files ---------------------------------------------

std::vector<TSetupRow> TSetupWindowBase::MotorHeadRows() const
{
    using namespace SetupRows;
    return {Initially(m_FormTexts.MotorType, Text("Motor Type", "Brushless DC Motor", MotorTypeEdit)),
            Enabled("Motor Voltage Entry Enabled", MotorVoltageEdit),
            Initially(m_FormTexts.MotorVoltage, Text("Motor Voltage", "200", MotorVoltageEdit)),
            Enabled("Motor Current Entry Enabled", MotorCurrentEdit),
            Initially(m_FormTexts.MotorCurrent, Text("Motor Current", "5", MotorCurrentEdit))};
}

std::vector<TSetupRow> TSetupWindowBase::MotorSpeedRows() const
{
    using namespace SetupRows;
    return {Enabled("Motor Speed Entry Enabled", MotorSpeedEdit), Initially("2500", Text("Motor Speed", "1500", MotorSpeedEdit))};
}

std::vector<TSetupRow> TSetupWindowBase::FeedbackRows() const
{
    using namespace SetupRows;
    return {Enabled("Feedback Type Selection Enabled", FeedBackTypeCheckListBox),
            Initially("0", ListItem("Feedback Type None", "1", FeedBackTypeCheckListBox, 0)),
            ListItem("Feedback Type Optical Encoder", "0", FeedBackTypeCheckListBox, 1),
            ListItem("Feedback Type Hall Sensor", "0", FeedBackTypeCheckListBox, 2),
            Enabled("PPR Entry Enabled", EncoderPPREdit),
            Text("Encoder PPR", "1024", EncoderPPREdit),
            Enabled("Hall Sensor Phase Angle Selection Enabled", HallSensor60Phase, HallSensor120Phase),
            // The remembered setup and the factory setup disagree on this default; with both
            // keys missing the later row wins either way and 120 ends checked.
            Initially("0", Led("Hall Sensor Phase Angle 60", "1", HallSensor60Phase, "0")),
            Led("Hall Sensor Phase Angle 120", "1", HallSensor120Phase),
            Enabled("Velocity Mode Selection Enabled", VelocityModeX2, VelocityModeX4),
            Led("Velocity Mode X2", "0", VelocityModeX2),
            Led("Velocity Mode X4", "1", VelocityModeX4)};
}

std::vector<TSetupRow> TSetupWindowBase::LimitsAndSpeedLoopRows() const
{
    using namespace SetupRows;
    return {Enabled("System Voltage Limit Entry Enabled", VoltageLimitEdit),
            Text("System Voltage Limit", "400", VoltageLimitEdit),
            Enabled("System Current Limit Entry Enabled", CurrentLimitEdit),
            Text("System Current Limit", "6.3", CurrentLimitEdit),
            Enabled("System Speed Limit Entry Enabled", SpeedLimitEdit),
            Initially("2500", Text("System Speed Limit", "7000", SpeedLimitEdit)),
            Enabled("Speed Loop Kp Entry Enabled", SpeedLoopKPEdit),
            Text("Speed Loop Kp", "0.713", SpeedLoopKPEdit),
            Enabled("Speed Loop Ki Entry Enabled", SpeedLoopKIEdit),
            Text("Speed Loop Ki", "0.613", SpeedLoopKIEdit),
            Enabled("Speed Loop Kd Entry Enabled", SpeedLoopKDEdit),
            Text("Speed Loop Kd", "0.172", SpeedLoopKDEdit)};
}

std::vector<TRangeRow> TSetupWindowBase::SharedRangeRows() const
{
    using K = TRangeKind;
    using R = TSetupRanges;
    return {{K::Integer, "Motor Rated Speed Min", 100, &R::MotorRatedSpeedMin},
            {K::Integer, "Motor Rated Speed Max", 8000, &R::MotorRatedSpeedMax},
            {K::Integer, "Motor Rated Voltage Min", 100, &R::MotorRatedVoltageMin},
            {K::Float, "Motor Rated Current Min_F", 0.2f, &R::MotorRatedCurrentMin},
            {K::Integer, "Encoder PPR Min", 0, &R::EncoderPPRMin},
            {K::Integer, "Encoder PPR Max", 999, &R::EncoderPPRMax},
            {K::Integer, "System Voltage Limit Max", 400, &R::SystemVoltageLimitMax},
            {K::Integer, "System Speed Limit Min", 100, &R::SystemSpeedLimitMin},
            {K::Float, "Speed Limit to Rated Speed Factor", 1.5f, &R::SpeedLimitFactor},
            {K::Float, "System Current Limit Max_F", 6.3f, &R::SystemCurrentLimitMax},
            {K::Float, "Speed Loop KP Min_F", 0, &R::SpeedLoopKPMin},
            {K::Float, "Speed Loop KP Max_F", 1, &R::SpeedLoopKPMax},
            {K::Float, "Speed Loop KI Min_F", 0, &R::SpeedLoopKIMin},
            {K::Float, "Speed Loop KI Max_F", 1, &R::SpeedLoopKIMax},
            {K::Float, "Speed Loop KD Min_F", 0, &R::SpeedLoopKDMin},
            {K::Float, "Speed Loop KD Max_F", 1, &R::SpeedLoopKDMax}};
}

std::vector<TValueRow> TSetupWindowBase::SharedValueRows() const
{
    using V = TSetupValues;
    return {{MotorVoltageEdit, &V::MotorVoltage, nullptr}, {MotorCurrentEdit, nullptr, &V::MotorCurrent},
            {MotorSpeedEdit, &V::MotorSpeed, nullptr},     {EncoderPPREdit, &V::EncoderPPR, nullptr},
            {VoltageLimitEdit, &V::VoltageLimit, nullptr}, {CurrentLimitEdit, nullptr, &V::CurrentLimit},
            {SpeedLimitEdit, &V::SpeedLimit, nullptr},     {SpeedLoopKPEdit, nullptr, &V::SpeedLoopKp},
            {SpeedLoopKIEdit, nullptr, &V::SpeedLoopKi},   {SpeedLoopKDEdit, nullptr, &V::SpeedLoopKd}};
}

// --- Walks -----------------------------------------------------------------------------

void TSetupWindowBase::ApplyRow(TConfigFile& file, const char* section, const TSetupRow& row, bool factory)
{
    const std::string def = factory && row.FactoryDefault ? row.FactoryDefault : row.RestoreDefault;
    auto readFlag = [&] { return file.ReadInteger(section, row.Key, ConfigText::ParseInteger(def)) != 0; };
    switch (row.Kind) {
    case TRowKind::Text:
        static_cast<QLineEdit*>(row.Control)->setText(QString::fromStdString(file.ReadString(section, row.Key, def)));
        break;
    case TRowKind::Enabled:
        // A pair's key is read once for each of its two controls.
        row.Control->setEnabled(readFlag());
        if (row.Partner)
            row.Partner->setEnabled(readFlag());
        break;
    case TRowKind::Led:
        static_cast<TCheckLed*>(row.Control)->setChecked(readFlag());
        break;
    case TRowKind::ListItem:
        SetListCheck(row.Item, readFlag());
        break;
    case TRowKind::Radio:
        static_cast<QRadioButton*>(row.Control)->setChecked(readFlag());
        break;
    case TRowKind::Index: {
        auto* list = static_cast<QComboBox*>(row.Control);
        const int index = file.ReadInteger(section, row.Key, ConfigText::ParseInteger(def));
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        break;
    }
    case TRowKind::Position: {
        auto* bar = static_cast<QAbstractSlider*>(row.Control);
        bar->setValue(file.ReadInteger(section, row.Key, ConfigText::ParseInteger(def)));
        static_cast<TNumericEdit*>(row.Partner)->setValue(bar->value());
        break;
    }
    case TRowKind::Checksum:
    case TRowKind::UnitLabel:
        break; // written only: loading a setup never takes them back
    }
}

void TSetupWindowBase::ShowInitialEntries()
{
    for (const TSetupRow& row : m_Rows) {
        const std::string text = row.InitialText ? row.InitialText : row.RestoreDefault;
        const QSignalBlocker quiet(row.Control);
        switch (row.Kind) {
        case TRowKind::Text: static_cast<QLineEdit*>(row.Control)->setText(QString::fromStdString(text)); break;
        case TRowKind::Led: static_cast<TCheckLed*>(row.Control)->setChecked(ConfigText::ParseInteger(text) != 0); break;
        case TRowKind::ListItem: SetListCheck(row.Item, ConfigText::ParseInteger(text) != 0); break;
        case TRowKind::Radio: static_cast<QRadioButton*>(row.Control)->setChecked(ConfigText::ParseInteger(text) != 0); break;
        case TRowKind::Index: static_cast<QComboBox*>(row.Control)->setCurrentIndex(ConfigText::ParseInteger(text)); break;
        case TRowKind::Position: {
            auto* bar = static_cast<QAbstractSlider*>(row.Control);
            bar->setValue(ConfigText::ParseInteger(text));
            static_cast<TNumericEdit*>(row.Partner)->setValue(bar->value());
            break;
        }
        case TRowKind::Enabled:   // every control starts enabled; FormActivate decides
        case TRowKind::Checksum:  // written only
        case TRowKind::UnitLabel: // the ranges fill it
            break;
        }
    }
}

const char* TSetupWindowBase::RestoreDefaultOf(const char* key) const
{
    for (const TSetupRow& row : m_Rows)
        if (std::string_view(row.Key) == key)
            return row.RestoreDefault;
    return "";
}

void TSetupWindowBase::ApplyRows(TConfigFile& file, const char* section, bool factory)
{
    for (const TSetupRow& row : m_Rows)
        ApplyRow(file, section, row, factory);
}

void TSetupWindowBase::FinishLoad()
{
    // A text that does not parse stops the load: the values from there on stay unread.
    m_UnreadValues = ValueControls();
    LoadLeadingValues();
    MarkRead(LeadingValueControl());
    for (const TValueRow& row : m_ValueRows) {
        const std::string text = row.Edit->text().toStdString();
        if (row.Integer)
            m_Values.*row.Integer = SetupText::ToInteger(text);
        else
            m_Values.*row.Float = static_cast<float>(SetupText::ToNumber(text));
        MarkRead(row.Edit);
    }
    m_Values.VelocityMode = VelocityModeX2->isChecked() ? 2 : 4;
    ScaleSpeedMeter();
    UpdateFeedbackControls();
    ScaleCurrentMeters();
}

bool TSetupWindowBase::RestoreSetup()
{
    return Guarded([this] {
        TConfigFile file;
        file.Open(m_ProfilePath);
        file.BeginUpdate();
        ApplyRows(file, RestoreSection, false);
        const TFeedbackChecks checks = FeedbackChecks();
        m_FeedbackNoneChecked = checks.None;
        EncoderPPREdit->setEnabled(checks.OpticalEncoder);
        GroupBoxX2X4->setEnabled(checks.OpticalEncoder);
        GroupBoxHS->setEnabled(checks.HallSensor);
        FinishLoad();
        file.Commit();
    });
}

void TSetupWindowBase::DefaultButtonClick()
{
    Guarded([this] {
        TConfigFile profile;
        profile.Open(m_Host.BoardProfilePath());
        profile.BeginUpdate();
        ApplyRows(profile, DefaultSection, true);
        m_FeedbackNoneChecked = FeedbackChecks().None;
        FinishLoad();
        profile.Commit();
    });
}

void TSetupWindowBase::StoreRow(TConfigFile& file, const TSetupRow& row)
{
    const std::string key = row.StoreKey ? row.StoreKey : row.Key;
    std::string value;
    switch (row.Kind) {
    case TRowKind::Text:
        value = static_cast<QLineEdit*>(row.Control)->text().toStdString();
        break;
    case TRowKind::Enabled:
        value = Flag(OwnEnabled(row.Control));
        break;
    case TRowKind::Led:
        value = Flag(static_cast<TCheckLed*>(row.Control)->isChecked());
        break;
    case TRowKind::ListItem:
        value = Flag(static_cast<QListWidget*>(row.Control)->item(row.Item)->checkState() == Qt::Checked);
        break;
    case TRowKind::Radio:
        value = Flag(static_cast<QRadioButton*>(row.Control)->isChecked());
        break;
    case TRowKind::Index:
        value = ConfigText::FormatInteger(static_cast<QComboBox*>(row.Control)->currentIndex());
        break;
    case TRowKind::Position:
        value = ConfigText::FormatInteger(static_cast<QAbstractSlider*>(row.Control)->value());
        break;
    case TRowKind::Checksum:
        value = ConfigText::FormatInteger(m_SetupChecksum);
        break;
    case TRowKind::UnitLabel:
        file.WriteString("Data Labels", key, static_cast<QLabel*>(row.Control)->text().toStdString());
        return;
    }
    file.WriteString(RestoreSection, key, value);
}

bool TSetupWindowBase::StoreSetup()
{
    return Guarded([this] {
        TConfigFile file;
        file.Open(m_ProfilePath);
        // One replacement for the whole setup: a refused store leaves the file as it was.
        file.BeginUpdate();
        file.WriteString(RestoreSection, "Control Type", m_Host.ControlTypeName());
        for (const TSetupRow& row : m_Rows)
            StoreRow(file, row);
        file.Commit();
    });
}

void TSetupWindowBase::ReadRanges(TConfigFile& file)
{
    for (const TRangeRow& row : m_RangeRows) {
        switch (row.Kind) {
        case TRangeKind::Integer:
            m_Ranges.*row.Member = static_cast<float>(file.ReadInteger("Data Ranges", row.Key, static_cast<int>(row.Default)));
            break;
        case TRangeKind::Float:
            m_Ranges.*row.Member = static_cast<float>(file.ReadFloat("Data Ranges", row.Key, row.Default));
            break;
        case TRangeKind::LabelText:
            row.Label->setText(QString::fromStdString(file.ReadString("Data Labels", row.Key, row.TextDefault)));
            break;
        }
    }
}
