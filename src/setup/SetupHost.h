// TSetupHost: what the setup windows change on the main window's face, and where it stands.
//
// The setup windows never talk to the board and do not know the main window's class: the
// connection's data is the session's (TSetupSession), the instruments, the setup button, the
// speed entry and the placement are the main window's, which implements this interface and
// hands it to both windows at construction. Tests drive the windows with a fake of both.
#pragma once

#include <QPoint>
#include <QString>

class TSetupHost {
public:
    virtual ~TSetupHost() = default;

    // Text of the main window's SpeedEdit.
    virtual void SetSpeedEditText(const QString& text) = 0;

    // --- Instruments --------------------------------------------------------------------
    // SpeedVrAngularMeter: maximum in RPM.
    virtual void SetSpeedMeterMaximum(int maxRpm) = 0;
    // SpeedVrAngularMeter: sizes of its two colour zones in percent of the scale.
    virtual void SetSpeedMeterZones(int percent1, int percent2) = 0;
    // Phase current meters, index 0 = R, 1 = Y, 2 = B: maximum in tenths of an ampere and
    // the texts of the max-scale and mid-scale labels.
    virtual void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel) = 0;
    // SetupVrPowerButton's active (lit) state; the window clears it when it closes.
    virtual void SetSetupButtonActive(bool active) = 0;

    // --- Download -----------------------------------------------------------------------
    // Shows the session's StatusText on the status bar.
    virtual void UpdateStatusBarText() = 0;
    // RequestedAction := Download, as the operator asks for it; the command sequencer sends
    // TxPayload when idle.
    virtual void RequestDownload() = 0;

    // --- Placement ----------------------------------------------------------------------
    // The main window's left + width div 2 and top + height div 2, in screen coordinates.
    virtual QPoint MainWindowCentre() const = 0;
};
