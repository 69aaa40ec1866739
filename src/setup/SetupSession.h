// TSetupSession: the connection's data the setup windows read and write. The board session
// implements it; what the windows change on the main window's face is TSetupHost's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TSetupDocument;

class TSetupSession {
public:
    virtual ~TSetupSession() = default;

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

    // --- Speed set-point ------------------------------------------------------------------
    virtual int SpeedSetpoint() const = 0;
    virtual void SetSpeedSetpoint(int rpm) = 0;

    // --- Copies the telemetry speed formula uses ------------------------------------------
    virtual void SetEncoderPPR(int ppr) = 0;
    virtual void SetVelocityMode(int mode) = 0; // 2 (X2) or 4 (X4)
    virtual void SetMotorPoles(int poles) = 0;
    virtual void SetRpmFormulaType(int type) = 0; // 2 optical encoder, 3 Hall sensor

    // --- The remembered setup ---------------------------------------------------------------
    // The session's one setup: a window shows it when it opens and writes every edit into it.
    // Nothing here writes the board profile; a successful download stores what it sent.
    virtual TSetupDocument& Setup() = 0;
    // Whether Setup() may be sent as it stands: the refusal when a value may not be, else the
    // checksum its block carries. The download command builds the block again from the same setup.
    virtual std::optional<std::string> CheckDownload(std::uint16_t& checksum) = 0;
    // StatusText[index] of the status bar; the host's UpdateStatusBarText shows the texts.
    virtual void SetStatusText(int index, const std::string& text) = 0;
};
