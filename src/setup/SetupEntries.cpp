// Entry and range checking of the setup windows: the range check, the handler family of the
// numeric boxes, the exclusive LED pairs and the feedback device list.
#include "setup/SetupWindowBase.h"

#include "base/Invariant.h"
#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>

#include <algorithm>

namespace {
std::string TextOf(const QLineEdit* edit) { return edit->text().toStdString(); }

// A caption without its number and with single blanks: "3) Speed  Limit" names "Speed Limit".
QString FieldName(const QString& caption)
{
    // Strips a leading number, optionally followed by a point and one lower-case letter, up to its
    // closing parenthesis: "12.a) Current Limit" names "Current Limit". A caption without such a
    // number keeps its text, with its blanks made single.
    static const QRegularExpression number(QStringLiteral("^\\s*[0-9]+(\\.[a-z])?\\)"));
    return QString(caption).remove(number).simplified();
}
} // namespace

// The first label whose buddy is the box itself, or a widget that contains it, names the field.
// Without such a label the name is empty, and the range message then goes out without a prefix.
QString TSetupWindowBase::FieldNameOf(const QWidget* edit) const
{
    for (const QLabel* label : findChildren<QLabel*>()) {
        const QWidget* buddy = label->buddy();
        if (buddy && (buddy == edit || buddy->isAncestorOf(edit)))
            return FieldName(label->text());
    }
    return {};
}

// Returns true when the text is refused. The result is left set in m_RangeErrorPending, which
// DownloadButtonClick reads after it has moved the focus.
bool TSetupWindowBase::ChkEditBoxRange(const QString& text, bool isFloat, float min, float max, const QString& field)
{
    const std::optional<std::string> violation = RangeViolation(text.toStdString(), isFloat, min, max);
    if (violation) {
        // The box names the field it holds the operator in: a window of entries gives no other clue.
        const QString message = QString::fromStdString(*violation);
        Dialogs::Message(this, {QStringLiteral("Data Error"),
                                field.isEmpty() ? message : field + QStringLiteral(": ") + message,
                                {},
                                Dialogs::Icon::Warning,
                                Dialogs::Buttons::Ok});
        m_RangeErrorPending = true;
        return true;
    }
    m_RangeErrorPending = false;
    m_ControlsChanged = true;
    return false;
}

// Only text rows count here. A row enters m_ValueRows when it points at an integer or a float
// member of m_Values, and gets an entry rule only when it has bounds. EntryRuleOf therefore finds
// rules only for boxes whose rows carry bounds.
void TSetupWindowBase::BindTables()
{
    for (const TSetupRow& row : m_Rows) {
        if (row.Kind != TRowKind::Text)
            continue;
        if (row.Integer || row.Float)
            m_ValueRows.push_back({static_cast<QLineEdit*>(ControlOf(row.Control)), row.Integer, row.Float});
        if (row.Bounds)
            m_EntryRules.push_back(EntryRuleFor(row));
    }
}

TEntryRule TSetupWindowBase::EntryRuleFor(const TSetupRow& row)
{
    auto* edit = static_cast<TNumericEdit*>(ControlOf(row.Control));
    TEntryRule rule{edit, row.IsFloat(), {}, {}, {}};
    // The bounds are worked out at check time from what the window's controls show now, so a limit
    // that depends on other entries follows their present values. Nothing here means the box has
    // no check at all.
    rule.Bounds = [this, bounds = row.Bounds]() -> std::optional<std::pair<float, float>> {
        const std::optional<TBounds> b = bounds(Reader(), Limits());
        if (!b)
            return std::nullopt;
        return std::pair(static_cast<float>(b->Min), static_cast<float>(b->Max));
    };
    // The integer member wins when a row names both. The value is parsed from the box's text, not
    // from the text the check read.
    const auto store = [this, edit, integer = row.Integer, real = row.Float] {
        if (integer)
            m_Values.*integer = SetupText::ToInteger(TextOf(edit));
        else if (real)
            m_Values.*real = static_cast<float>(SetupText::ToNumber(TextOf(edit)));
    };
    rule.Accepted = store;
    // What an accepted entry carries further than its value.
    if (edit == MotorSpeedEdit)
        rule.Accepted = [this] { MotorSpeedAccepted(); };
    else if (edit == CurrentLimitEdit)
        rule.Accepted = [this, store] {
            store();
            ScaleCurrentMeters();
        };
    else if (edit == SpeedLimitEdit)
        rule.Accepted = [this, store] {
            store();
            ScaleSpeedMeter();
        };
    else if (edit == EncoderPPREdit)
        rule.AfterCheck = [this] { m_Session.SetEncoderPPR(m_Values.EncoderPPR); };
    return rule;
}

const TEntryRule& TSetupWindowBase::EntryRuleOf(const QWidget* edit) const
{
    const auto rule =
        std::find_if(m_EntryRules.begin(), m_EntryRules.end(), [edit](const TEntryRule& r) { return r.Edit == edit; });
    RB_INVARIANT(rule != m_EntryRules.end());
    return *rule;
}

// Reads the live controls, not m_Values. Numeric keys give the value of their box's text, and list
// keys give the combo box's current index. Every key asked for must have a value row.
TSetupReader TSetupWindowBase::Reader() const
{
    auto control = [this](const std::string& key) {
        const TSetupRow* row = ValueRowOf(m_Rows, key);
        RB_INVARIANT(row != nullptr);
        return ControlOf(row->Control);
    };
    return {[control](const std::string& key) {
                return SetupText::BoxValue(TextOf(static_cast<TNumericEdit*>(control(key))));
            },
            [control](const std::string& key) { return static_cast<QComboBox*>(control(key))->currentIndex(); }};
}

TSetupLimits TSetupWindowBase::Limits() const { return {m_Ranges, m_MotorVoltageType, m_VoltageLimitType}; }

void TSetupWindowBase::MotorSpeedAccepted()
{
    const int speed = SetupText::ToInteger(TextOf(MotorSpeedEdit));
    // Entering the same speed again leaves the speed limit alone, so a limit the operator set by
    // hand survives.
    if (speed == m_Values.MotorSpeed)
        return;
    m_Values.MotorSpeed = speed;
    // The speed limit follows the rated speed directly, without a check of its own.
    const int limit = SpeedLimitForMotorSpeed(speed, m_Ranges.SpeedLimitFactor);
    SpeedLimitEdit->setValue(limit);
    m_Values.SpeedLimit = limit;
    MarkRead(SpeedLimitEdit);
    ScaleSpeedMeter();
}

void TSetupWindowBase::RunEntryRule(const TEntryRule& rule)
{
    // The warning box of a failed check takes the focus from the box; that is no new exit.
    if (m_CheckRunning)
        return;
    m_CheckRunning = true;
    Guarded([&] {
        const auto bounds = rule.Bounds();
        // With no bounds, the entry is neither accepted nor marked read, and AfterCheck does not
        // run.
        if (!bounds)
            return;
        if (ChkEditBoxRange(rule.Edit->text(), rule.IsFloat, bounds->first, bounds->second, FieldNameOf(rule.Edit))) {
            // The focus goes back to the box and m_RangeErrorPending stays set, so the operator
            // stays in the box and a Download click stops.
            rule.Edit->setFocus(Qt::OtherFocusReason);
        } else {
            rule.Accepted();
            MarkRead(rule.Edit);
            // Each accepted entry goes to the session's setup at once, so the setup there follows
            // the window entry by entry.
            TakeIntoSetup();
        }
        if (rule.AfterCheck)
            rule.AfterCheck();
    });
    m_CheckRunning = false;
}

void TSetupWindowBase::ConnectEntryRules()
{
    for (size_t i = 0; i < m_EntryRules.size(); ++i) {
        TNumericEdit* edit = m_EntryRules[i].Edit;
        // The rule is looked up by index on each run, so the handler holds no reference into
        // m_EntryRules.
        auto run = [this, i] { RunEntryRule(m_EntryRules[i]); };
        connect(edit, &TNumericEdit::clicked, this, run);
        connect(edit, &TNumericEdit::exited, this, [edit, run] {
            // Focus that stays in the box (the window lost activation) is no exit from it.
            if (edit->window()->focusWidget() != edit)
                run();
        });
        connect(edit, &TNumericEdit::keyPressed, this, [run](int key) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                run();
        });
        // An emptied box shows "0" at once, so a check never sees empty text.
        connect(edit, &QLineEdit::textChanged, this, [edit](const QString& text) {
            if (text.isEmpty())
                edit->setText(QStringLiteral("0"));
        });
    }
}

void TSetupWindowBase::ConnectLedPair(TCheckLed* a, TCheckLed* b, int velocityModeA, int velocityModeB)
{
    auto handler = [this](TCheckLed* led, TCheckLed* partner, int velocityMode) {
        return [this, led, partner, velocityMode] {
            // While the partner is dark, the LED that changed is lit again, so the pair never ends
            // with both LEDs dark. A velocity mode of 0 means this LED carries none.
            if (!partner->isChecked()) {
                led->setChecked(true);
                if (velocityMode != 0) {
                    m_Values.VelocityMode = velocityMode;
                    m_Session.SetVelocityMode(velocityMode);
                }
            }
            MarkChanged();
        };
    };
    connect(a, &TCheckLed::changed, this, handler(a, b, velocityModeA));
    connect(b, &TCheckLed::changed, this, handler(b, a, velocityModeB));
}

void TSetupWindowBase::FeedBackTypeCheckListBoxClickCheck()
{
    const TFeedbackChecks checks = ResolveFeedbackClick(FeedbackChecks(), m_FeedbackNoneChecked);
    SetListCheck(0, checks.None);
    SetListCheck(1, checks.OpticalEncoder);
    SetListCheck(2, checks.HallSensor);
    // When both devices are ticked, the optical encoder's formula type 2 is set last and stands.
    if (checks.HallSensor)
        m_Session.SetRpmFormulaType(3);
    if (checks.OpticalEncoder)
        m_Session.SetRpmFormulaType(2);
    UpdateFeedbackControls();
    TakeIntoSetup();
}

void TSetupWindowBase::UpdateFeedbackControls()
{
    const TFeedbackChecks checks = FeedbackChecks();
    // The encoder's pulses and the X2/X4 group need the optical encoder. The HS group needs the
    // Hall sensor.
    EncoderPPREdit->setEnabled(checks.OpticalEncoder);
    GroupBoxX2X4->setEnabled(checks.OpticalEncoder);
    GroupBoxHS->setEnabled(checks.HallSensor);
}
