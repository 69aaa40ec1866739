// The live display: instruments, fault text and LED, status bar, and the board description
// applied to them.
#include "app/Main.h"

#include "app/DisplayText.h"
#include "widgets/AngularMeter.h"
#include "widgets/BlinkLed.h"
#include "widgets/Dialogs.h"
#include "widgets/MatrixText.h"
#include "widgets/NeedleMeter.h"
#include "widgets/ScrollText.h"
#include "widgets/Thermometer.h"

#include <QLabel>

#include "widgets/Glyphs.h"

namespace {
// Indexed by phase, so phase 0 draws a red needle, phase 1 yellow and phase 2 blue;
// ApplyBoardDescription uses these only for phases the profile shows.
const QColor kNeedleColours[3] = {Qt::red, Qt::yellow, Qt::blue};
}

// Pushes the latest Shown values to the instruments on each call; the direction picture and the
// fault text are rebuilt only when their value differs from the one last drawn, so repeated calls
// with unchanged values neither reload the pixmap nor reset the scrolling text.
void TfrmMain::ShowStatusDisplay()
{
    SpeedVrAngularMeter->setPosition(Shown.SpeedValue);
    SpeedVrAngularMeter->setCaption(
        QString::fromStdString(DisplayText::SpeedCaption(RPMLabel->text().toStdString(), Shown.SpeedValue)));

    MotorVrThermoMeter->setValue(Shown.TemperatureValue);
    TempValueLabel->setText(QString::number(Shown.TemperatureValue));

    // Ordered R, Y, B to match the phase index of ShowCurrent and CurrentMeters.
    const int32_t currents[3] = {Shown.CurrentRValue, Shown.CurrentYValue, Shown.CurrentBValue};
    for (int phase = 0; phase < 3; ++phase) {
        if (!ShowCurrent[phase])
            continue; // a meter not in use keeps its caption and needle
        TNeedleMeter* meter = CurrentMeters[phase].Meter;
        meter->setCaption(QString::fromStdString(DisplayText::CurrentCaption(currents[phase])));
        meter->setPosition(currents[phase]);
    }

    DirectionLabel->setText(Shown.ForwardDirection ? "Forward" : "Reverse");
    // 1 means forward and 0 reverse; DirImageIndex holds the index last drawn, so the icon is
    // fetched only on a change of direction.
    const int imageIndex = Shown.ForwardDirection ? 1 : 0;
    if (imageIndex != DirImageIndex) {
        DirImageIndex = imageIndex;
        DirVrBitmapImage->setPixmap(TGlyphs::icon(DirImageIndex == 1 ? "arrow-forward" : "arrow-reverse")
                                        .pixmap(QSize(36, 28), devicePixelRatioF()));
    }

    // Example: bits going from 0 to a non-zero value set LED colour index 2 and red text, and call
    // SetStopModeCtrls, which enables Run, disables Stop and marks the setup editable again; going
    // back to 0 sets index 3 and green "No Fault".
    if (Shown.FaultBits != ShownFaultBits) {
        if (Shown.FaultBits != 0) {
            // The eight fault names are copied into a local array because FaultText takes
            // std::string names.
            std::string names[8];
            for (int i = 0; i < 8; ++i)
                names[i] = FaultNames[i];
            FaultVrScrollText->setText(QString::fromStdString(DisplayText::FaultText(Shown.FaultBits, names)));
            FaultVrBlinkLed->setColorIndex(2);
            FaultVrScrollText->setTextColor(QColor(255, 0, 0));
            SetStopModeCtrls();
        } else {
            FaultVrBlinkLed->setColorIndex(3);
            FaultVrScrollText->setText("No Fault");
            FaultVrScrollText->setTextColor(QColor(0, 128, 0));
        }
        // Remembered so that the next call with the same bits skips the whole block.
        ShownFaultBits = Shown.FaultBits;
    }
    emit displayUpdated();
}

void TfrmMain::UpdateStatusBarText()
{
    StatusBarVrScrollText->setText(QString::fromStdString(DisplayText::StatusBarText(Data.StatusText)));
}

// An index outside 0 to 2 is ignored without a message.
void TfrmMain::SetStatusText(int index, const std::string& text)
{
    if (index >= 0 && index < 3)
        Data.StatusText[index] = text;
}

void TfrmMain::LoadBoardProfile()
{
    // The read result replaces Board, and it is applied before the warning box opens, so the
    // display already shows the new profile while the box is up.
    Board = ReadBoardDescription(AppDirectory, Link.ControlTypeCode, Link.DeviceTypeCode, Board);
    ApplyBoardDescription();
    if (!Board.Warning.empty())
        Dialogs::Inform(this, "Board Profile", QString::fromStdString(Board.Warning), Dialogs::Icon::Warning);
}

void TfrmMain::ApplyBoardDescription()
{
    MotorLabelVrMatrix->setText(QString::fromStdString(Board.ControlTypeName));
    RPMLabel->setText(QString::fromStdString(Board.RpmLabel));
    // Pointers to members pick the R, Y or B maximum-received field of Telemetry, so one loop can
    // set all three phases.
    int32_t TTelemetry::*const maxReceived[3] = {&TTelemetry::CurrentRMaxReceived, &TTelemetry::CurrentYMaxReceived,
                                                 &TTelemetry::CurrentBMaxReceived};
    for (int phase = 0; phase < 3; ++phase) {
        const TPhaseDescription& description = Board.Phases[phase];
        TCurrentMeterControls& controls = CurrentMeters[phase];
        ShowCurrent[phase] = description.Show;
        controls.Label->setEnabled(description.Show);
        // A hidden phase only has its label disabled and its meter greyed and made transparent;
        // its visibility, zones, scale labels and MaxReceived stay as an earlier profile left
        // them.
        if (description.Show) {
            controls.Label->setText(QString::fromStdString(description.Label));
            controls.Meter->setVisible(true);
            Telemetry.*maxReceived[phase] = description.MaxReceived;
            controls.MaxScale->setVisible(true);
            controls.MidScale->setVisible(true);
            // Each zone is held against the other: both go to 0 first, so the new zones do
            // not depend on the ones the last profile left.
            controls.Meter->setPercent1(0);
            controls.Meter->setPercent2(0);
            controls.Meter->setPercent1(description.GreenZone);
            controls.Meter->setPercent2(description.YellowZone);
            controls.Meter->setBackgroundColor(Qt::black);
            controls.Meter->setNeedleColor(kNeedleColours[phase]);
            controls.Meter->setTransparent(false);
        } else {
            controls.Meter->setBackgroundColor(Qt::gray);
            controls.Meter->setNeedleColor(Qt::gray);
            controls.Meter->setTransparent(true);
        }
    }
    // The remaining board values are copied into Telemetry and Data; OscillatorMHz is the one
    // taken from Link rather than from the profile.
    SetupFormType = Board.SetupFormType;
    Telemetry.TemperatureMaxReceived = Board.TemperatureMaxReceived;
    Telemetry.TemperatureMaxValue = Board.TemperatureMaxValue;
    Telemetry.TemperatureMinReceived = Board.TemperatureMinReceived;
    Telemetry.TemperatureMinValue = Board.TemperatureMinValue;
    MotorVrThermoMeter->setSetPoint(Board.TemperatureTripPoint);
    BoardProfileName = Board.BoardProfileName;
    Data.StatusRefreshRate = Board.StatusRefreshRate;
    Telemetry.RpmFormulaType = Board.RpmFormulaType;
    Telemetry.VelocityPulseDecimation = Board.VelocityPulseDecimation;
    Telemetry.Timer5PreScaler = Board.Timer5PreScaler;
    Telemetry.SetHistoryLength(Board.HistoryLength);
    Telemetry.OscillatorMHz = Link.OscillatorMHz;
    Data.DeviceName = Board.DeviceName;
    for (int i = 0; i < 8; ++i)
        FaultNames[i] = Board.FaultNames[i];
    Data.DownloadedChecksum = Board.DownloadedChecksum;
}

void TfrmMain::ClearStatusHistory()
{
    // HistoryFull is cleared here as well, after the history itself is cleared.
    Telemetry.ClearStatusHistory();
    Telemetry.HistoryFull = false;
}

void TfrmMain::SetSpeedMeterMaximum(int maxRpm) { SpeedVrAngularMeter->setMaximum(maxRpm); }

void TfrmMain::SetSpeedMeterZones(int percent1, int percent2)
{
    SpeedVrAngularMeter->setPercent1(percent1);
    SpeedVrAngularMeter->setPercent2(percent2);
}

void TfrmMain::SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel)
{
    // A phase outside 0 to 2 is ignored.
    if (phase < 0 || phase > 2)
        return;
    CurrentMeters[phase].Meter->setMaximum(maxTenths);
    CurrentMeters[phase].MaxScale->setText(maxLabel);
    CurrentMeters[phase].MidScale->setText(midLabel);
}
