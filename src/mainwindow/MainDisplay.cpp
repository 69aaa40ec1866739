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

#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "widgets/Glyphs.h"

namespace {
const QColor kNeedleColours[3] = {Qt::red, Qt::yellow, Qt::blue};
}

namespace {
const QColor kNoFaultText(0, 128, 0);
const QColor kFaultText(255, 0, 0);
// "No Fault" in its fixed green reads at 5:1 on this plate, where black gives it only 4.1:1;
// the red of a fault reads at 5.3:1 on black.
const QColor kNoFaultPlate(250, 252, 250);
const QColor kFaultPlate(Qt::black);
// How much of an instrument shows through while there is no board to read.
constexpr qreal kDimmedOpacity = 0.35;

// "Bit 0: Over Current" for each set bit, one a line.
QString FaultBitsTip(uint8_t bits, const std::array<std::string, 8>& names)
{
    QStringList lines;
    for (int bit = 0; bit < 8; ++bit)
        if (bits & (1u << bit))
            lines << QStringLiteral("Bit %1: %2").arg(bit).arg(QString::fromStdString(names[bit]));
    return lines.join('\n');
}
} // namespace

void TfrmMain::ShowStatusDisplay()
{
    // Without a board the values are no readings: the instruments say so, and the values stay
    // as the abort left them.
    const bool reading = Session.Connected();
    SpeedVrAngularMeter->setPosition(Session.Readings().SpeedValue);
    SpeedVrAngularMeter->setCaption(reading ? QString::fromStdString(DisplayText::SpeedCaption(
                                                  RPMLabel->text().toStdString(), Session.Readings().SpeedValue))
                                            : RPMLabel->text() + QStringLiteral("|-----"));

    MotorVrThermoMeter->setValue(Session.Readings().TemperatureValue);
    TempValueLabel->setText(reading ? QString::number(Session.Readings().TemperatureValue) : QStringLiteral("--"));

    const std::array<int32_t, 3> currents = Session.Readings().Currents();
    for (std::size_t phase = 0; phase < currents.size(); ++phase) {
        if (!Session.ShowCurrent()[phase])
            continue; // a meter not in use keeps its caption and needle
        TNeedleMeter* meter = CurrentMeters[phase].Meter;
        meter->setCaption(reading ? QString::fromStdString(DisplayText::CurrentCaption(currents[phase]))
                                  : QStringLiteral("-.- Amps"));
        meter->setPosition(currents[phase]);
    }

    DirectionLabel->setText(!reading                              ? QStringLiteral("-------")
                            : Session.Readings().ForwardDirection ? QStringLiteral("Forward")
                                                                  : QStringLiteral("Reverse"));
    const int imageIndex = Session.Readings().ForwardDirection ? 1 : 0;
    if (imageIndex != DirImageIndex) {
        DirImageIndex = imageIndex;
        DirVrBitmapImage->setPixmap(TGlyphs::icon(DirImageIndex == 1 ? "arrow-forward" : "arrow-reverse")
                                        .pixmap(QSize(36, 28), devicePixelRatioF()));
    }

    if (!reading) {
        FaultVrScrollText->setText(QStringLiteral("-----"));
        FaultVrScrollText->setToolTip(QString());
        m_faultTextDashed = true;
    } else if (Session.Readings().FaultBits != ShownFaultBits || m_faultTextDashed) {
        m_faultTextDashed = false;
        if (Session.Readings().FaultBits != 0) {
            std::string names[8];
            for (int i = 0; i < 8; ++i)
                names[i] = Session.FaultNames()[i];
            FaultVrScrollText->setText(
                QString::fromStdString(DisplayText::FaultText(Session.Readings().FaultBits, names)));
            FaultVrBlinkLed->setLedPalette(TLedPalette::BlinkingRed);
            FaultVrScrollText->setTextColor(kFaultText);
            FaultVrScrollText->setBackgroundColor(kFaultPlate);
            SetStopModeCtrls();
        } else {
            FaultVrBlinkLed->setLedPalette(TLedPalette::SteadyGreen);
            FaultVrScrollText->setText("No Fault");
            FaultVrScrollText->setTextColor(kNoFaultText);
            FaultVrScrollText->setBackgroundColor(kNoFaultPlate);
        }
        // The names alone are alike for many boards ("Undefined."): the bits tell them apart.
        FaultVrScrollText->setToolTip(FaultBitsTip(Session.Readings().FaultBits, Session.FaultNames()));
        ShownFaultBits = Session.Readings().FaultBits;
    }
    emit displayUpdated();
}

void TfrmMain::ShowInstrumentsReading(bool reading)
{
    for (QWidget* instrument : m_instruments) {
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(instrument->graphicsEffect());
        if (!dim) {
            dim = new QGraphicsOpacityEffect(instrument);
            instrument->setGraphicsEffect(dim);
        }
        dim->setOpacity(kDimmedOpacity);
        dim->setEnabled(!reading);
    }
}

void TfrmMain::UpdateStatusBarText()
{
    StatusBarVrScrollText->setText(QString::fromStdString(DisplayText::StatusBarText(Session.StatusTexts())));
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
            controls.ZeroScale->setVisible(true);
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
