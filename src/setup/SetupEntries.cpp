// Entry and range checking of the setup windows: the range check, the handler family of the
// numeric boxes, the exclusive LED pairs and the feedback device list.
#include "setup/SetupWindowBase.h"

#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"

#include <QGroupBox>
#include <QListWidget>

namespace {
std::string TextOf(const TNumericEdit* edit) { return edit->text().toStdString(); }
float BoxValue(const TNumericEdit* edit) { return static_cast<float>(SetupText::BoxValue(TextOf(edit))); }
std::optional<std::pair<float, float>> Between(float min, float max) { return std::make_pair(min, max); }
} // namespace

bool TSetupWindowBase::ChkEditBoxRange(const QString& text, bool isFloat, float min, float max)
{
    const std::optional<std::string> violation = RangeViolation(text.toStdString(), isFloat, min, max);
    if (violation) {
        Dialogs::Message(this, {QStringLiteral("Data Error"), QString::fromStdString(*violation), {},
                                Dialogs::Icon::Warning, Dialogs::Buttons::Ok});
        m_RangeErrorPending = true;
        return true;
    }
    m_RangeErrorPending = false;
    m_ControlsChanged = true;
    return false;
}

std::vector<TEntryRule> TSetupWindowBase::SharedEntryRules()
{
    auto storeInt = [this](TNumericEdit* edit, int TSetupValues::*member) {
        return [this, edit, member] { m_Values.*member = SetupText::ToInteger(TextOf(edit)); };
    };
    auto storeFloat = [this](TNumericEdit* edit, float TSetupValues::*member) {
        return [this, edit, member] { m_Values.*member = static_cast<float>(SetupText::ToNumber(TextOf(edit))); };
    };
    auto fixed = [this](float TSetupRanges::*min, float TSetupRanges::*max) {
        return [this, min, max] { return Between(m_Ranges.*min, m_Ranges.*max); };
    };
    std::vector<TEntryRule> rules;
    rules.push_back({MotorVoltageEdit, false,
                     [this] {
                         const double limit = BoxValue(VoltageLimitEdit);
                         const double max = m_MotorVoltageType ? limit : SetupText::Truncate(limit * AcVoltageFactor);
                         return Between(m_Ranges.MotorRatedVoltageMin, static_cast<float>(max));
                     },
                     storeInt(MotorVoltageEdit, &TSetupValues::MotorVoltage), {}});
    rules.push_back({MotorCurrentEdit, true,
                     [this] { return Between(m_Ranges.MotorRatedCurrentMin, BoxValue(CurrentLimitEdit)); },
                     storeFloat(MotorCurrentEdit, &TSetupValues::MotorCurrent), {}});
    rules.push_back({MotorSpeedEdit, false, fixed(&TSetupRanges::MotorRatedSpeedMin, &TSetupRanges::MotorRatedSpeedMax),
                     [this] { MotorSpeedAccepted(); }, {}});
    rules.push_back({EncoderPPREdit, false, fixed(&TSetupRanges::EncoderPPRMin, &TSetupRanges::EncoderPPRMax),
                     storeInt(EncoderPPREdit, &TSetupValues::EncoderPPR),
                     [this] { m_Host.SetEncoderPPR(m_Values.EncoderPPR); }});
    rules.push_back({VoltageLimitEdit, false,
                     [this] { return Between(BoxValue(MotorVoltageEdit), m_Ranges.SystemVoltageLimitMax); },
                     storeInt(VoltageLimitEdit, &TSetupValues::VoltageLimit), {}});
    rules.push_back({CurrentLimitEdit, true,
                     [this] { return Between(BoxValue(MotorCurrentEdit), m_Ranges.SystemCurrentLimitMax); },
                     [this, store = storeFloat(CurrentLimitEdit, &TSetupValues::CurrentLimit)] {
                         store();
                         ScaleCurrentMeters();
                     },
                     {}});
    rules.push_back({SpeedLimitEdit, false,
                     [this] {
                         return Between(m_Ranges.SystemSpeedLimitMin, BoxValue(MotorSpeedEdit) * m_Ranges.SpeedLimitFactor);
                     },
                     [this, store = storeInt(SpeedLimitEdit, &TSetupValues::SpeedLimit)] {
                         store();
                         ScaleSpeedMeter();
                     },
                     {}});
    rules.push_back({SpeedLoopKPEdit, true, fixed(&TSetupRanges::SpeedLoopKPMin, &TSetupRanges::SpeedLoopKPMax),
                     storeFloat(SpeedLoopKPEdit, &TSetupValues::SpeedLoopKp), {}});
    rules.push_back({SpeedLoopKIEdit, true, fixed(&TSetupRanges::SpeedLoopKIMin, &TSetupRanges::SpeedLoopKIMax),
                     storeFloat(SpeedLoopKIEdit, &TSetupValues::SpeedLoopKi), {}});
    rules.push_back({SpeedLoopKDEdit, true, fixed(&TSetupRanges::SpeedLoopKDMin, &TSetupRanges::SpeedLoopKDMax),
                     storeFloat(SpeedLoopKDEdit, &TSetupValues::SpeedLoopKd), {}});
    return rules;
}

void TSetupWindowBase::MotorSpeedAccepted()
{
    const int speed = SetupText::ToInteger(TextOf(MotorSpeedEdit));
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
        if (!bounds)
            return;
        if (ChkEditBoxRange(rule.Edit->text(), rule.IsFloat, bounds->first, bounds->second)) {
            rule.Edit->setFocus(Qt::OtherFocusReason);
        } else {
            rule.Accepted();
            MarkRead(rule.Edit);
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
            if (!partner->isChecked()) {
                led->setChecked(true);
                if (velocityMode != 0) {
                    m_Values.VelocityMode = velocityMode;
                    m_Host.SetVelocityMode(velocityMode);
                }
            }
            m_ControlsChanged = true;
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
    if (checks.HallSensor)
        m_Host.SetRpmFormulaType(3);
    if (checks.OpticalEncoder)
        m_Host.SetRpmFormulaType(2);
    UpdateFeedbackControls();
}

void TSetupWindowBase::UpdateFeedbackControls()
{
    const TFeedbackChecks checks = FeedbackChecks();
    EncoderPPREdit->setEnabled(checks.OpticalEncoder);
    GroupBoxX2X4->setEnabled(checks.OpticalEncoder);
    GroupBoxHS->setEnabled(checks.HallSensor);
}
