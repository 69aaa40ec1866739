// The 43-byte setup parameter block that a Download sends to the board.
//
// A setup window gathers its values into a TSetupBlockInput; BuildSetupBlock lays them
// out, derives the board's timing quantities and stamps the checksum that the board
// reports back after identify. Values too wide for their bytes keep their low bits.
#pragma once

#include "link/Protocol.h"

#include <cstdint>

// Which setup window builds the block: the brushless one fills every byte, the brush one
// only the bytes its parameters cover.
enum class TSetupConfiguration { Brushless, Brush };

struct TSetupBlockInput {
    TSetupConfiguration Configuration = TSetupConfiguration::Brushless;

    int32_t MotorVoltage = 0; // volts
    float MotorCurrent = 0;   // amperes
    bool MotorFreq50 = false; // 50 Hz checked, else 60 Hz
    int32_t MotorSpeed = 0;   // rated speed, RPM
    int32_t MotorPoles = 0;

    // Feedback device and its options, as checked in the window.
    bool OpticalEncoder = false;     // "Optical Encoder" ticked
    bool HallSensor = false;         // "Hall Sensor" ticked
    bool VelocityModeX4 = false;     // X4 LED checked
    bool HallSensor120Phase = false; // 120 degree LED checked
    int32_t MfmFilterIndex = 0;      // item index: 0 "Filter Disabled", 1 "1:1" .. 7 "1:128"
    int32_t EncoderPPR = 0;          // pulses per revolution
    int32_t VelocityMode = 4;        // 2 for X2, else 4

    int32_t VoltageLimit = 0; // volts
    float CurrentLimit = 0;   // amperes
    int32_t SpeedLimit = 0;   // RPM

    float SpeedLoopKp = 0, SpeedLoopKi = 0, SpeedLoopKd = 0;
    float CurrentLoopKp = 0, CurrentLoopKi = 0, CurrentLoopKd = 0;
    // "... Max_F" of the profile: the gain that maps to 255.
    float SpeedLoopKpMax = 1, SpeedLoopKiMax = 1, SpeedLoopKdMax = 1;
    float CurrentLoopKpMax = 1, CurrentLoopKiMax = 1, CurrentLoopKdMax = 1;

    int32_t AccelRate = 0;
    int32_t DecelRate = 0;
    int32_t InputVoltage = 0;          // volts
    int32_t InputVoltageTypeIndex = 0; // 0 "AC", 1 "DC"
    bool MotorVoltageTypeDC = false;   // profile "Motor Voltage Type"
    bool VoltageLimitTypeDC = false;   // profile "System Voltage Limt Type"

    int32_t PwmFrequencyKHz = 0; // number shown by the PWM frequency list
    bool PwmEdgeAligned = true;
    bool PwmCenterAligned = false;

    // From the identify reply and the board description.
    uint8_t OscillatorMHz = 0;
    uint8_t PwmTimerPreScaler = 1;
    uint8_t VelocityPulseDecimation = 1;
    uint8_t Timer5PreScaler = 1;
};

constexpr int SetupBlockLength = Protocol::SetupBlockLength;

// Fills out[0..42] (all of it: unused bytes are 0) and returns the checksum that it put
// into bytes 0 and 1.
uint16_t BuildSetupBlock(const TSetupBlockInput& input, uint8_t out[SetupBlockLength]);

// Sum of byte value x (position + 1) over bytes 2..42, modulo 65536.
uint16_t SetupBlockChecksum(const uint8_t block[SetupBlockLength]);
