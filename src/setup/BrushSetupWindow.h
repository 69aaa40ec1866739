// TfrmSetup1: the setup window for a board that drives a brush motor or a stepper. Adds
// steps per revolution, the oscillator frequency, the PWM frequency and duty-cycle bars,
// the stepper mode and microsteps per revolution.
#pragma once

#include "setup/SetupWindowBase.h"

class QComboBox;
class QRadioButton;
class TTrackBar;

class TfrmSetup1 : public TSetupWindowBase {
    Q_OBJECT
public:
    TfrmSetup1(TSetupSession& session, TSetupHost& host, QWidget* parent = nullptr);

    TNumericEdit* StepsRevEdit = nullptr;
    QComboBox* OscFreq = nullptr;
    TTrackBar* PWMFreqBar = nullptr;
    TNumericEdit* PWMFreqEdit = nullptr;
    TTrackBar* PWMDutyCycleBar = nullptr;
    TNumericEdit* PWMDutyCycleEdit = nullptr;
    QFrame* StepperModePanel = nullptr;
    QRadioButton* FullStepBtn = nullptr;
    QRadioButton* HalfStepBtn = nullptr;
    QRadioButton* MicroStepBtn = nullptr;
    QComboBox* MicroStepSel = nullptr;

protected:
    std::vector<QWidget*> EditableGroups() const override;
    // The brush block has no voltage flags: bit 8 of a voltage does not travel.
    QWidget* ControlOf(TSetupControl control) const override;

private:
    void BuildControls();
    void LayOut();
    // A bar and its box echo each other; a value typed into the box moves the bar.
    void ConnectBarAndBox(TTrackBar* bar, TNumericEdit* box);
};
