// The setup in INI files: the walks over the configuration's tables that restore the window
// from "Restore", load the factory setup from "Default", store the window into "Restore",
// and read the ranges and labels.
#include "setup/SetupWindowBase.h"

#include "setup/SetupDocument.h"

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

namespace {
// Section holding the operator's last stored setup, both read and written here.
const char* const RestoreSection = "Restore";
// Section of the board profile holding the factory setup, only read.
const char* const DefaultSection = "Default";

// True is written as "-1"; the readers treat any nonzero value as true.
std::string Flag(bool value) { return value ? "-1" : "0"; }
} // namespace

// Qt sets WA_ForceDisabled only on a widget disabled by its own setEnabled(false), so a control
// that is disabled only through a disabled parent still counts as enabled here.
bool OwnEnabled(const QWidget* control) { return !control->testAttribute(Qt::WA_ForceDisabled); }

// --- Walks -----------------------------------------------------------------------------

void TSetupWindowBase::ApplyRow(const TRowReader& read, const TSetupRow& row, bool factory)
{
    // The factory default applies only to a factory load of a row that has one; every other case
    // falls back to the restore default.
    const std::string def = factory && row.FactoryDefault ? row.FactoryDefault : row.RestoreDefault;
    QWidget* control = ControlOf(row.Control);
    // Each call reads the key again, which the Enabled case relies on for its two controls.
    auto readInteger = [&] { return ConfigText::ParseInteger(read(row.Key, def)); };
    auto readFlag = [&] { return readInteger() != 0; };
    switch (row.Kind) {
    case TRowKind::Text: static_cast<QLineEdit*>(control)->setText(QString::fromStdString(read(row.Key, def))); break;
    case TRowKind::Enabled:
        // A pair's key is read once for each of its two controls.
        control->setEnabled(readFlag());
        if (QWidget* partner = ControlOf(row.Partner))
            partner->setEnabled(readFlag());
        break;
    case TRowKind::Led: static_cast<TCheckLed*>(control)->setChecked(readFlag()); break;
    case TRowKind::ListItem: SetListCheck(row.Item, readFlag()); break;
    case TRowKind::Radio: static_cast<QRadioButton*>(control)->setChecked(readFlag()); break;
    case TRowKind::Index: {
        auto* list = static_cast<QComboBox*>(control);
        const int index = readInteger();
        // Signals are blocked, so the list's change handler does not run; an index outside the
        // list shows no selection, e.g. 5 on a list of 3 gives -1.
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        break;
    }
    case TRowKind::Position: {
        auto* bar = static_cast<QAbstractSlider*>(control);
        // The slider holds the value within its own range, and the edit copies the slider's value,
        // so both show the same held number.
        bar->setValue(readInteger());
        static_cast<TNumericEdit*>(ControlOf(row.Partner))->setValue(bar->value());
        break;
    }
    case TRowKind::Checksum:
    case TRowKind::UnitLabel: break; // written only: loading a setup never takes them back
    }
}

void TSetupWindowBase::ShowInitialEntries()
{
    // Each control's signals are blocked while it is set, so no change handler runs and nothing is
    // taken into the session's setup.
    for (const TSetupRow& row : m_Rows) {
        const std::string text = row.InitialText ? row.InitialText : row.RestoreDefault;
        QWidget* control = ControlOf(row.Control);
        const QSignalBlocker quiet(control);
        switch (row.Kind) {
        case TRowKind::Text: static_cast<QLineEdit*>(control)->setText(QString::fromStdString(text)); break;
        case TRowKind::Led: static_cast<TCheckLed*>(control)->setChecked(ConfigText::ParseInteger(text) != 0); break;
        case TRowKind::ListItem: SetListCheck(row.Item, ConfigText::ParseInteger(text) != 0); break;
        case TRowKind::Radio:
            static_cast<QRadioButton*>(control)->setChecked(ConfigText::ParseInteger(text) != 0);
            break;
        case TRowKind::Index: static_cast<QComboBox*>(control)->setCurrentIndex(ConfigText::ParseInteger(text)); break;
        case TRowKind::Position: {
            auto* bar = static_cast<QAbstractSlider*>(control);
            bar->setValue(ConfigText::ParseInteger(text));
            static_cast<TNumericEdit*>(ControlOf(row.Partner))->setValue(bar->value());
            break;
        }
        case TRowKind::Enabled:   // every control starts enabled; FormActivate decides
        case TRowKind::Checksum:  // written only
        case TRowKind::UnitLabel: // the ranges fill it
            break;
        }
    }
}

void TSetupWindowBase::ApplyRows(const TRowReader& read, bool factory)
{
    // Each control's change handler runs as it is set; the setup is taken once the rows are in.
    m_Applying = true;
    for (const TSetupRow& row : m_Rows)
        ApplyRow(read, row, factory);
    m_Applying = false;
}

TSetupWindowBase::TRowReader TSetupWindowBase::FileReader(TConfigFile& file, const char* section)
{
    // The reader holds the file by reference and must not outlive it; every caller here uses it
    // only while the local file still exists.
    return [&file, section](const char* key, const std::string& def) { return file.ReadString(section, key, def); };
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
    // Anything other than X2 checked counts as X4.
    m_Values.VelocityMode = VelocityModeX2->isChecked() ? 2 : 4;
    // The meters and feedback controls update only after every value has parsed; a throw above
    // skips them.
    ScaleSpeedMeter();
    UpdateFeedbackControls();
    ScaleCurrentMeters();
}

void TSetupWindowBase::ApplyRestored(const TRowReader& read)
{
    ApplyRows(read, false);
    const TFeedbackChecks checks = FeedbackChecks();
    // The flag starts from the loaded list, so the operator's next click is resolved against it;
    // the encoder entry and X2/X4 group follow the encoder check, and the Hall group follows the
    // Hall check.
    m_FeedbackNoneChecked = checks.None;
    EncoderPPREdit->setEnabled(checks.OpticalEncoder);
    GroupBoxX2X4->setEnabled(checks.OpticalEncoder);
    GroupBoxHS->setEnabled(checks.HallSensor);
    FinishLoad();
}

bool TSetupWindowBase::RestoreSetup()
{
    return Guarded([this] {
        TConfigFile file;
        file.Open(m_ProfilePath);
        file.BeginUpdate();
        // The file is opened for an update that the load only reads; the values come from
        // "Restore" with each row's restore default.
        ApplyRestored(FileReader(file, RestoreSection));
        file.Commit();
        // A setup file's values become the session's setup, as if entered.
        TakeIntoSetup();
    });
}

bool TSetupWindowBase::ShowSessionSetup()
{
    const TSetupDocument& setup = m_Session.Setup();
    return Guarded(
        [this, &setup] { ApplyRestored([&setup](const char* key, const std::string&) { return setup.Text(key); }); });
}

void TSetupWindowBase::DefaultButtonClick()
{
    Guarded([this] {
        TConfigFile profile;
        profile.Open(m_Session.BoardProfilePath());
        profile.BeginUpdate();
        // Factory load: rows with a factory default take it when the key is absent from "Default".
        ApplyRows(FileReader(profile, DefaultSection), true);
        // Unlike ApplyRestored, this sets no enabled state for the encoder and Hall controls here.
        m_FeedbackNoneChecked = FeedbackChecks().None;
        FinishLoad();
        profile.Commit();
        TakeIntoSetup();
    });
}

// Gives each row's text in the form ApplyRow reads back: flags as "-1" or "0", indexes and
// positions as integers.
std::string TSetupWindowBase::RowText(const TSetupRow& row) const
{
    QWidget* control = ControlOf(row.Control);
    switch (row.Kind) {
    case TRowKind::Text: return static_cast<QLineEdit*>(control)->text().toStdString();
    // The control's own enabled state, not one inherited from a disabled parent.
    case TRowKind::Enabled: return Flag(OwnEnabled(control));
    case TRowKind::Led: return Flag(static_cast<TCheckLed*>(control)->isChecked());
    case TRowKind::ListItem:
        return Flag(static_cast<QListWidget*>(control)->item(row.Item)->checkState() == Qt::Checked);
    case TRowKind::Radio: return Flag(static_cast<QRadioButton*>(control)->isChecked());
    case TRowKind::Index: return ConfigText::FormatInteger(static_cast<QComboBox*>(control)->currentIndex());
    case TRowKind::Position: return ConfigText::FormatInteger(static_cast<QAbstractSlider*>(control)->value());
    case TRowKind::Checksum: return ConfigText::FormatInteger(m_SetupChecksum);
    case TRowKind::UnitLabel: return static_cast<QLabel*>(control)->text().toStdString();
    }
    // Reached only by a kind outside the switch; gives an empty text.
    return {};
}

void TSetupWindowBase::StoreRow(TConfigFile& file, const TSetupRow& row)
{
    // A row's StoreKey, when present, replaces its read key as the key it is written under.
    const std::string key = row.StoreKey ? row.StoreKey : row.Key;
    // Unit labels go to "Data Labels", where ReadRanges reads them; every other row goes to
    // "Restore".
    file.WriteString(row.Kind == TRowKind::UnitLabel ? "Data Labels" : RestoreSection, key, RowText(row));
}

void TSetupWindowBase::TakeIntoSetup()
{
    // Only once the controls hold a whole setup: not while a load sets them one by one.
    if (m_Applying)
        return;
    TSetupEntries entries;
    for (const TSetupRow& row : m_Rows)
        if (row.Kind != TRowKind::Checksum && row.Kind != TRowKind::UnitLabel)
            entries.emplace_back(row.Key, RowText(row));
    m_Session.Setup().Assign(entries);
}

bool TSetupWindowBase::StoreSetup()
{
    return Guarded([this] {
        TConfigFile file;
        file.Open(m_ProfilePath);
        // One replacement for the whole setup: a refused store leaves the file as it was.
        file.BeginUpdate();
        // The control type is written ahead of the rows, into the same update.
        file.WriteString(RestoreSection, "Control Type", m_Session.ControlTypeName());
        for (const TSetupRow& row : m_Rows)
            StoreRow(file, row);
        file.Commit();
    });
}

// Label rows take their text from "Data Labels", falling back to the row's TextDefault; every
// other row is passed to ReadRange, which fills m_Ranges.
void TSetupWindowBase::ReadRanges(TConfigFile& file)
{
    for (const TRangeRow& row : m_RangeRows) {
        if (row.Kind == TRangeKind::LabelText)
            static_cast<QLabel*>(ControlOf(row.Label))
                ->setText(QString::fromStdString(file.ReadString("Data Labels", row.Key, row.TextDefault)));
        else
            ReadRange(file, row, m_Ranges);
    }
}
