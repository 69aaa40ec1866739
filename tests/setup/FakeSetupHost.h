// A session and main window stand-in for the setup windows: it keeps what they write and
// answers what they read, so a test can look at both sides.
#pragma once

#include "setup/SetupDocument.h"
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
    // The configuration of the setup a window edits; set before the window is made.
    bool Brush = false;
    bool SetupLoaded = false;
    TSetupDocument Document;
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
    // The session's setup, read from the profile the first time a window asks for it.
    TSetupDocument& Setup() override
    {
        if (!SetupLoaded) {
            Document.Load(ProfilePath, Brush);
            SetupLoaded = true;
        }
        return Document;
    }
    // As a new connect does: the next window reads the profile's setup afresh.
    void ReadSetupAgain() { SetupLoaded = false; }
    std::optional<std::string> CheckDownload(std::uint16_t& checksum) override
    {
        std::uint8_t block[SetupBlockLength] = {};
        return Setup().BuildBlock({Oscillator, PwmPreScaler, Decimation, Timer5}, block, checksum);
    }
    void SetStatusText(int index, const std::string& text) override { StatusText[index] = text; }
    void UpdateStatusBarText() override { ++StatusBarUpdates; }
    // As the session's download command: the block of the session's setup is what goes out.
    void RequestDownload() override
    {
        ++DownloadRequests;
        std::uint8_t block[SetupBlockLength] = {};
        std::uint16_t checksum = 0;
        if (Setup().BuildBlock({Oscillator, PwmPreScaler, Decimation, Timer5}, block, checksum))
            return;
        for (int i = 0; i < SetupBlockLength; ++i)
            Payload[static_cast<size_t>(i)] = block[i];
        BlockLength = SetupBlockLength;
        DownloadedChecksum = static_cast<std::int16_t>(checksum);
        StatusText[2] = "Downloading Setup Parameters...";
    }
    QPoint MainWindowCentre() const override { return Centre; }
};
