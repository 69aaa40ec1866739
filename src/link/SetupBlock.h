// The 43-byte setup parameter block that a Download sends to the board.
//
// The remembered setup gathers its values into a TSetupBlockInput; BuildSetupBlock lays them
// out by the field table below, derives the board's timing quantities and stamps the checksum
// that the board reports back after identify. Values too wide for their bytes keep their low
// bits.
#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <span>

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

// The largest values the fields of the block carry without losing bits.
namespace BlockRoom {
constexpr double Byte = 255;
constexpr double Word = 65535;
// A voltage byte together with its bit 8 among the voltage flags of the brushless block.
constexpr double NineBits = 511;
// Amperes travel as tenths in a byte.
constexpr double Tenths = 25.5;
// The rated speed travels whole, and as revolutions per second in a byte.
constexpr double RatedSpeed = 255 * 60 + 59;
} // namespace BlockRoom

// How a value of the remembered setup travels in the block.
enum class TBlockEncoding {
    Byte,       // its low 8 bits
    Word,       // its low 16 bits, low byte first
    Tenths,     // ten times the amperes, truncated toward zero, in a byte
    Gain,       // its share of the profile's maximum gain, times 255, in a byte
    RatedSpeed, // a word, and again as whole revolutions per second in byte RatedRpsOffset
    PwmSetting, // the kilohertz doubled, plus 1 for centre-aligned PWM, in a byte
};

// Which configuration's block carries a field: the brush block leaves the others 0.
enum class TBlockScope { Both, BrushlessOnly };

// One field of the block that carries a value of the remembered setup. Fields the block
// works out itself (checksum, flags, timing quantities) are the builder's own.
struct TBlockField {
    const char* Key; // the value's key in the remembered setup
    int Offset;
    TBlockEncoding Encoding;
    TBlockScope Scope;
    // The bit of the voltage flags byte that carries the value's bit 8 (brushless block), or -1.
    int Bit8Flag;
    // Where the builder takes the value: an integer or a real member of the input.
    int32_t TSetupBlockInput::*Whole;
    float TSetupBlockInput::*Real;
    // Gain: the member that holds the gain mapped to 255.
    float TSetupBlockInput::*GainMaximum;
    // The least value the field takes: 1 for a rating, since no motor is rated 0.
    double Least;

    bool Carries(TSetupConfiguration configuration) const
    {
        return Scope == TBlockScope::Both || configuration == TSetupConfiguration::Brushless;
    }
};

// The bytes the builder fills itself, beside the checksum in 0 and 1 and the timing
// quantities in 26..40.
constexpr int MotorFrequencyOffset = 4; // 50 or 60
constexpr int FeedbackFlagsOffset = 8;  // feedback devices, their modes, the MFM filter
constexpr int RatedRpsOffset = 25;
constexpr int VoltageFlagsOffset = 41; // bit 8 of each voltage, and the voltage types

// Every field that carries a setup value, in the order of the block.
std::span<const TBlockField> SetupBlockFields();

// The field that carries key, or nullptr.
const TBlockField* BlockFieldOf(const char* key);

// The largest value a field carries without losing bits: the room of its bytes, with bit 8 where
// the configuration's block carries it; a gain's room is its maximum, from maxima.
double BlockFieldRoom(const TBlockField& field, TSetupConfiguration configuration, const TSetupBlockInput& maxima);

// Fills out[0..42] (all of it: unused bytes are 0) and returns the checksum that it put
// into bytes 0 and 1.
uint16_t BuildSetupBlock(const TSetupBlockInput& input, uint8_t out[SetupBlockLength]);

// Sum of byte value x (position + 1) over bytes 2..42, modulo 65536.
uint16_t SetupBlockChecksum(const uint8_t block[SetupBlockLength]);
