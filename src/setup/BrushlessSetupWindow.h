// TfrmSetup: the setup window for a board that drives a brushless motor. Adds motor
// frequency and poles, the MFM filter, current-loop gains, acceleration and deceleration
// rates, the input voltage with its AC/DC type, the PWM frequency list and alignment, and
// the V/F curve button.
#pragma once

#include "setup/SetupWindowBase.h"

class QComboBox;

class TfrmSetup : public TSetupWindowBase {
    Q_OBJECT
public:
    TfrmSetup(TSetupSession& session, TSetupHost& host, QWidget* parent = nullptr);

    void UpdateFeedbackControls() override;

    QGroupBox* GroupBox3 = nullptr;
    TCheckLed* MotorFreq50Chk = nullptr;
    TCheckLed* MotorFreq60Chk = nullptr;
    QComboBox* MotorPolesComboBox = nullptr;
    QComboBox* MFMFilterComboBox = nullptr;
    TNumericEdit* CurrentLoopKPEdit = nullptr;
    TNumericEdit* CurrentLoopKIEdit = nullptr;
    TNumericEdit* CurrentLoopKDEdit = nullptr;
    TNumericEdit* AccelRateEdit = nullptr;
    QLabel* AclRateLabel = nullptr;
    TNumericEdit* DecelRateEdit = nullptr;
    QLabel* DclRateLabel = nullptr;
    TNumericEdit* InputVoltageEdit = nullptr;
    QComboBox* InputVoltageTypeComboBox = nullptr;
    QComboBox* PWMfrequencyComboBox = nullptr;
    TCheckLed* PWMEdgeAlignChk = nullptr;
    TCheckLed* PWMCenterAlignChk = nullptr;
    QPushButton* VF_Curve_Button = nullptr;

protected:
    std::vector<QWidget*> EditableGroups() const override;
    void LoadLeadingValues() override;
    QWidget* LeadingValueControl() const override;
    QWidget* ControlOf(TSetupControl control) const override;

private:
    void BuildControls();
    void LayOut();
    void MotorPolesComboBoxChange();
    void InputVoltageTypeComboBoxChange();
};
