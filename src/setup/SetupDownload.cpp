// The Download button: the setup is checked, becomes the parameter block in the main window's
// request data, and the command sequencer is asked to send it.
#include "setup/SetupWindowBase.h"

#include "link/SetupBlock.h"
#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/NumericEdit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>

void TSetupWindowBase::DownloadButtonClick()
{
    m_DownloadRefusal.clear();
    // Moving the focus away ends the entry in the focused box, so its exit check runs first.
    // A failed check puts the focus back into its box; the second move would only repeat it.
    MotorTypeEdit->setFocus(Qt::OtherFocusReason);
    if (!m_RangeErrorPending)
        GroupBox6->setFocus(Qt::OtherFocusReason);
    if (m_RangeErrorPending)
        return;
    if (const std::optional<std::string> refusal = DownloadRefusalText()) {
        m_DownloadRefusal = *refusal;
        Dialogs::Message(this, {QStringLiteral("Download Error"),
                                QString::fromStdString(*refusal),
                                {},
                                Dialogs::Icon::Warning,
                                Dialogs::Buttons::Ok});
        return;
    }
    Guarded([this] {
        TSetupBlockInput input;
        input.MotorVoltage = m_Values.MotorVoltage;
        input.MotorCurrent = m_Values.MotorCurrent;
        input.MotorSpeed = m_Values.MotorSpeed;
        const TFeedbackChecks checks = FeedbackChecks();
        input.OpticalEncoder = checks.OpticalEncoder;
        input.HallSensor = checks.HallSensor;
        input.VelocityModeX4 = VelocityModeX4->isChecked();
        input.HallSensor120Phase = HallSensor120Phase->isChecked();
        input.EncoderPPR = m_Values.EncoderPPR;
        input.VelocityMode = m_Values.VelocityMode;
        input.VoltageLimit = m_Values.VoltageLimit;
        input.CurrentLimit = m_Values.CurrentLimit;
        input.SpeedLimit = m_Values.SpeedLimit;
        input.SpeedLoopKp = m_Values.SpeedLoopKp;
        input.SpeedLoopKi = m_Values.SpeedLoopKi;
        input.SpeedLoopKd = m_Values.SpeedLoopKd;
        input.SpeedLoopKpMax = m_Ranges.SpeedLoopKPMax;
        input.SpeedLoopKiMax = m_Ranges.SpeedLoopKIMax;
        input.SpeedLoopKdMax = m_Ranges.SpeedLoopKDMax;
        input.MotorVoltageTypeDC = m_MotorVoltageType;
        input.VoltageLimitTypeDC = m_VoltageLimitType;
        input.OscillatorMHz = m_Session.OscillatorMHz();
        input.PwmTimerPreScaler = m_Session.PwmTimerPreScaler();
        input.VelocityPulseDecimation = m_Session.VelocityPulseDecimation();
        input.Timer5PreScaler = m_Session.Timer5PreScaler();
        FillBlockInput(input);

        uint8_t block[SetupBlockLength];
        const uint16_t checksum = BuildSetupBlock(input, block);
        m_Session.SetTxPayload(block, SetupBlockLength);
        m_SetupChecksum = static_cast<std::int16_t>(checksum);
        m_Session.SetDownloadedChecksum(m_SetupChecksum);
        m_Session.SetStatusText(2, "Downloading Setup Parameters...");
        m_Host.UpdateStatusBarText();
        m_Host.RequestDownload();
    });
}

// --- What a download holds the values to -------------------------------------------------

std::optional<std::string> TSetupWindowBase::DownloadRefusalText() const
{
    if (!m_UnreadValues.empty())
        return "The setup was not downloaded: \"" + KeyOf(m_UnreadValues.front()) +
               "\" has not been read, so the window would send a value that it does not show. Enter the value, "
               "press Default or load a setup file, then download again.";
    for (const TDownloadValue& value : DownloadValues())
        if (std::optional<std::string> violation = DownloadViolation(value))
            return violation;
    return std::nullopt;
}

int TSetupWindowBase::SpeedLimit() const { return HeldSpeedLimit(m_Values.SpeedLimit, m_Ranges); }

std::vector<TDownloadValue> TSetupWindowBase::DownloadValues() const
{
    const TSetupReader reader = Reader();
    const TSetupLimits limits = Limits();
    std::vector<TDownloadValue> values;
    for (const TSetupRow& row : m_Rows) {
        if (!row.Downloaded)
            continue;
        const QWidget* control = ControlOf(row.Control);
        // A list's item index travels (or picks what travels): a list showing no item has nothing to send.
        const double value = row.Items     ? static_cast<const QComboBox*>(control)->currentIndex()
                             : row.Integer ? static_cast<double>(m_Values.*row.Integer)
                                           : static_cast<double>(m_Values.*row.Float);
        values.push_back({row.Key, value, row.IsFloat(),
                          OwnEnabled(control) ? DownloadBoundsOf(row, reader, limits) : std::nullopt,
                          RoomOf(row, CarriesVoltageBit8(), m_Ranges), row.Follows ? row.Follows : ""});
    }
    return values;
}

// --- Values read ------------------------------------------------------------------------

std::vector<const QWidget*> TSetupWindowBase::ValueControls() const
{
    std::vector<const QWidget*> controls;
    if (const QWidget* leading = LeadingValueControl())
        controls.push_back(leading);
    for (const TValueRow& row : m_ValueRows)
        controls.push_back(row.Edit);
    return controls;
}

void TSetupWindowBase::MarkRead(const QWidget* control)
{
    m_UnreadValues.erase(std::remove(m_UnreadValues.begin(), m_UnreadValues.end(), control), m_UnreadValues.end());
}

std::string TSetupWindowBase::KeyOf(const QWidget* control) const
{
    for (const TSetupRow& row : m_Rows)
        if (ControlOf(row.Control) == control && (row.Kind == TRowKind::Text || row.Kind == TRowKind::Index))
            return row.Key;
    return control->objectName().toStdString();
}
