// A session and main window stand-in for the setup windows: it keeps what they write and
// answers what they read, so a test can look at both sides.
#pragma once

#include "setup/SetupHost.h"
#include "setup/SetupSession.h"

#include <array>
#include <string>

struct TFakeSetupHost : TSetupSession, TSetupHost {
    struct TPhaseScale {
        int MaxTenths = 0;
        QString MaxLabel, MidLabel;
    };

    std::string ProfilePath;
    std::string ControlType = "Brushless Servo";
    bool IsConnected = true;
    bool IsSetupValid = true;
    bool IsSetupEditable = true;
    bool SetupFormCreated = false;
    int Setpoint = 0;
    QString SpeedEditText;
    int SpeedMeterMax = 0;
    int Percent1 = -1, Percent2 = -1;
    std::array<TPhaseScale, 3> Phases;
    bool SetupButtonActive = true;
    int EncoderPPR = -1, VelocityMode = -1, MotorPoles = -1, RpmFormulaType = 0;
    std::uint8_t Oscillator = 20, PwmPreScaler = 1, Decimation = 1, Timer5 = 1;
    std::array<std::uint8_t, 64> Payload{};
    int BlockLength = 0;
    std::int16_t DownloadedChecksum = 0;
    std::string StatusText[3];
    int StatusBarUpdates = 0;
    int DownloadRequests = 0;
    QPoint Centre{412, 318};

    std::string BoardProfilePath() const override { return ProfilePath; }
    std::string ControlTypeName() const override { return ControlType; }
    bool Connected() const override { return IsConnected; }
    bool SetupValid() const override { return IsSetupValid; }
    bool SetupEditable() const override { return IsSetupEditable; }
    void SetSetupFormCreated(bool created) override { SetupFormCreated = created; }
    int SpeedSetpoint() const override { return Setpoint; }
    void SetSpeedSetpoint(int rpm) override { Setpoint = rpm; }
    void SetSpeedEditText(const QString& text) override { SpeedEditText = text; }
    void SetSpeedMeterMaximum(int maxRpm) override { SpeedMeterMax = maxRpm; }
    void SetSpeedMeterZones(int p1, int p2) override
    {
        Percent1 = p1;
        Percent2 = p2;
    }
    void SetCurrentMeterScale(int phase, int maxTenths, const QString& maxLabel, const QString& midLabel) override
    {
        Phases.at(static_cast<size_t>(phase)) = {maxTenths, maxLabel, midLabel};
    }
    void SetSetupButtonActive(bool active) override { SetupButtonActive = active; }
    void SetEncoderPPR(int ppr) override { EncoderPPR = ppr; }
    void SetVelocityMode(int mode) override { VelocityMode = mode; }
    void SetMotorPoles(int poles) override { MotorPoles = poles; }
    void SetRpmFormulaType(int type) override { RpmFormulaType = type; }
    std::uint8_t OscillatorMHz() const override { return Oscillator; }
    std::uint8_t PwmTimerPreScaler() const override { return PwmPreScaler; }
    std::uint8_t VelocityPulseDecimation() const override { return Decimation; }
    std::uint8_t Timer5PreScaler() const override { return Timer5; }
    void SetTxPayload(const std::uint8_t* block, int length) override
    {
        for (int i = 0; i < length; ++i)
            Payload[static_cast<size_t>(i)] = block[i];
        BlockLength = length;
    }
    void SetDownloadedChecksum(std::int16_t checksum) override { DownloadedChecksum = checksum; }
    void SetStatusText(int index, const std::string& text) override { StatusText[index] = text; }
    void UpdateStatusBarText() override { ++StatusBarUpdates; }
    void RequestDownload() override { ++DownloadRequests; }
    QPoint MainWindowCentre() const override { return Centre; }
};
