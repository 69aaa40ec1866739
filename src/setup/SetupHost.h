// TSetupHost: everything the setup windows read and write of the main window.
//
// The setup windows never talk to the board and do not know the main window's class;
// the main window implements this interface and hands it to both windows at construction.
// Tests drive the windows with a fake host.
#pragma once

#include <QPoint>
#include <QString>

#include <cstdint>
#include <string>

class TSetupHost {
public:
    virtual ~TSetupHost() = default;

    // --- Board profile and board identity ---------------------------------------------
    // Full path of the board profile file: AppDirectory joined with BoardProfileName.
    virtual std::string BoardProfilePath() const = 0;
    // Name of the connected board's control type (written to and checked in setup files).
    virtual std::string ControlTypeName() const = 0;

    // --- State flags -------------------------------------------------------------------
    virtual bool Connected() const = 0;
    // The board's setup checksum matches the remembered one: the motor may run.
    virtual bool SetupValid() const = 0;
    // Stop mode: the setup may be edited (false while the motor runs).
    virtual bool SetupEditable() const = 0;
    // A setup window has put its motor speed into the speed entry.
    virtual void SetSetupFormCreated(bool created) = 0;

    // --- Speed entry ----------------------------------------------------------------------
    virtual int SpeedSetpoint() const = 0;
    virtual void SetSpeedSetpoint(int rpm) = 0;
    // Text of the main window's SpeedEdit.
    virtual void SetSpeedEditText(const QString& text) = 0;

    // --- Instruments --------------------------------------------------------------------
    // SpeedVrAngularMeter: maximum in RPM.
    virtual void SetSpeedMeterMaximum(int maxRpm) = 0;
    // SpeedVrAngularMeter: sizes of its two colour zones in percent of the scale.
    virtual void SetSpeedMeterZones(int percent1, int percent2) = 0;
    // Phase current meters, index 0 = R, 1 = Y, 2 = B: maximum in tenths of an ampere and
    // the texts of the max-scale and mid-scale labels.
    virtual void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel,
                                      const QString& midLabel) = 0;
    // SetupVrPowerButton's active (lit) state; the window clears it when it closes.
    virtual void SetSetupButtonActive(bool active) = 0;

    // --- Copies the telemetry speed formula uses ------------------------------------------
    virtual void SetEncoderPPR(int ppr) = 0;
    virtual void SetVelocityMode(int mode) = 0; // 2 (X2) or 4 (X4)
    virtual void SetMotorPoles(int poles) = 0;
    virtual void SetRpmFormulaType(int type) = 0; // 2 optical encoder, 3 Hall sensor

    // --- Download -----------------------------------------------------------------------
    virtual std::uint8_t OscillatorMHz() const = 0;
    virtual std::uint8_t PwmTimerPreScaler() const = 0;
    virtual std::uint8_t VelocityPulseDecimation() const = 0;
    virtual std::uint8_t Timer5PreScaler() const = 0;
    // Hands the parameter block over for the next download: block[0 .. length - 1].
    virtual void SetTxPayload(const std::uint8_t* block, int length) = 0;
    virtual void SetDownloadedChecksum(std::int16_t checksum) = 0;
    // StatusText[index] of the status bar; UpdateStatusBarText shows the texts.
    virtual void SetStatusText(int index, const std::string& text) = 0;
    virtual void UpdateStatusBarText() = 0;
    // RequestedAction := Download; the command sequencer sends TxPayload when idle.
    virtual void RequestDownload() = 0;

    // --- Placement ----------------------------------------------------------------------
    // The main window's left + width div 2 and top + height div 2, in screen coordinates.
    virtual QPoint MainWindowCentre() const = 0;
};
