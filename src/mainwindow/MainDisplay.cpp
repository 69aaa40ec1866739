// The live display: instruments, fault text and LED, status bar, and the board description
// applied to them.
#include "mainwindow/Main.h"

#include "session/DisplayText.h"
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
const QColor kNeedleColours[3] = {Qt::red, Qt::yellow, Qt::blue};
}

void TfrmMain::ShowStatusDisplay()
{
    SpeedVrAngularMeter->setPosition(Session.Shown.SpeedValue);
    SpeedVrAngularMeter->setCaption(
        QString::fromStdString(DisplayText::SpeedCaption(RPMLabel->text().toStdString(), Session.Shown.SpeedValue)));

    MotorVrThermoMeter->setValue(Session.Shown.TemperatureValue);
    TempValueLabel->setText(QString::number(Session.Shown.TemperatureValue));

    const std::array<int32_t, 3> currents = Session.Shown.Currents();
    for (std::size_t phase = 0; phase < currents.size(); ++phase) {
        if (!Session.ShowCurrent()[phase])
            continue; // a meter not in use keeps its caption and needle
        TNeedleMeter* meter = CurrentMeters[phase].Meter;
        meter->setCaption(QString::fromStdString(DisplayText::CurrentCaption(currents[phase])));
        meter->setPosition(currents[phase]);
    }

    DirectionLabel->setText(Session.Shown.ForwardDirection ? "Forward" : "Reverse");
    const int imageIndex = Session.Shown.ForwardDirection ? 1 : 0;
    if (imageIndex != DirImageIndex) {
        DirImageIndex = imageIndex;
        DirVrBitmapImage->setPixmap(TGlyphs::icon(DirImageIndex == 1 ? "arrow-forward" : "arrow-reverse")
                                        .pixmap(QSize(36, 28), devicePixelRatioF()));
    }

    if (Session.Shown.FaultBits != ShownFaultBits) {
        if (Session.Shown.FaultBits != 0) {
            std::string names[8];
            for (int i = 0; i < 8; ++i)
                names[i] = Session.FaultNames()[i];
            FaultVrScrollText->setText(QString::fromStdString(DisplayText::FaultText(Session.Shown.FaultBits, names)));
            FaultVrBlinkLed->setLedPalette(TLedPalette::BlinkingRed);
            FaultVrScrollText->setTextColor(QColor(255, 0, 0));
            SetStopModeCtrls();
        } else {
            FaultVrBlinkLed->setLedPalette(TLedPalette::SteadyGreen);
            FaultVrScrollText->setText("No Fault");
            FaultVrScrollText->setTextColor(QColor(0, 128, 0));
        }
        ShownFaultBits = Session.Shown.FaultBits;
    }
    emit displayUpdated();
}

void TfrmMain::UpdateStatusBarText()
{
    StatusBarVrScrollText->setText(QString::fromStdString(DisplayText::StatusBarText(Session.Data.StatusText)));
}

void TfrmMain::ShowBoardDescription()
{
    const TBoardDescription& board = Session.Board();
    MotorLabelVrMatrix->setText(QString::fromStdString(board.ControlTypeName));
    RPMLabel->setText(QString::fromStdString(board.RpmLabel));
    for (int phase = 0; phase < 3; ++phase) {
        const TPhaseDescription& description = board.Phases[phase];
        TCurrentMeterControls& controls = CurrentMeters[phase];
        controls.Label->setEnabled(description.Show);
        if (description.Show) {
            controls.Label->setText(QString::fromStdString(description.Label));
            controls.Meter->setVisible(true);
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
    MotorVrThermoMeter->setSetPoint(board.TemperatureTripPoint);
    if (!board.Warning.empty())
        Dialogs::Inform(this, "Board Profile", QString::fromStdString(board.Warning), Dialogs::Icon::Warning);
}

void TfrmMain::SetSpeedMeterMaximum(int maxRpm) { SpeedVrAngularMeter->setMaximum(maxRpm); }

void TfrmMain::SetSpeedMeterZones(int percent1, int percent2)
{
    SpeedVrAngularMeter->setPercent1(percent1);
    SpeedVrAngularMeter->setPercent2(percent2);
}

void TfrmMain::SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel)
{
    if (phase < 0 || phase > 2)
        return;
    CurrentMeters[phase].Meter->setMaximum(maxTenths);
    CurrentMeters[phase].MaxScale->setText(maxLabel);
    CurrentMeters[phase].MidScale->setText(midLabel);
}
