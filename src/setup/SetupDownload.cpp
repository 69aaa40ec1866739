// The Download button: the setup becomes the parameter block in the main window's request
// data, and the command sequencer is asked to send it.
#include "setup/SetupWindowBase.h"

#include "link/SetupBlock.h"
#include "widgets/CheckLed.h"

#include <QGroupBox>
#include <QLineEdit>

void TSetupWindowBase::DownloadButtonClick()
{
    // Moving the focus away ends the entry in the focused box, so its exit check runs first.
    // A failed check puts the focus back into its box; the second move would only repeat it.
    MotorTypeEdit->setFocus(Qt::OtherFocusReason);
    if (!m_RangeErrorPending)
        GroupBox6->setFocus(Qt::OtherFocusReason);
    if (m_RangeErrorPending)
        return;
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
        input.OscillatorMHz = m_Host.OscillatorMHz();
        input.PwmTimerPreScaler = m_Host.PwmTimerPreScaler();
        input.VelocityPulseDecimation = m_Host.VelocityPulseDecimation();
        input.Timer5PreScaler = m_Host.Timer5PreScaler();
        FillBlockInput(input);

        uint8_t block[SetupBlockLength];
        const uint16_t checksum = BuildSetupBlock(input, block);
        m_Host.SetSetupBlockLength(SetupBlockLength);
        m_Host.SetTxPayload(block, SetupBlockLength);
        m_SetupChecksum = static_cast<std::int16_t>(checksum);
        m_Host.SetDownloadedChecksum(m_SetupChecksum);
        m_Host.SetStatusText(2, "Downloading Setup Parameters...");
        m_Host.UpdateStatusBarText();
        m_Host.RequestDownload();
    });
}
