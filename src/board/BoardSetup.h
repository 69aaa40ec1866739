// How the simulated board reads the parameter block it holds: the values it carries, the
// checksum it reports and the unit of the speed value in its status replies.
//
// Both are worked out here from the protocol's rules, independently of the program's own
// block builder and telemetry code, so that a fault on the program's side shows up as a
// disagreement instead of being copied back to it.
#pragma once

#include "link/Protocol.h"

#include <array>
#include <cstdint>

using TSetupBlock = std::array<uint8_t, Protocol::SetupBlockLength>;

// Sum of every byte from position 2 on times its position + 1, modulo 65536; bytes 0 and 1,
// which carry the sender's checksum, take no part.
uint16_t ComputeSetupChecksum(const TSetupBlock& block);

// The setup a block carries, each value in the unit of its bytes.
struct TBoardSetupReading {
    int MotorVoltage = 0; // volts, bit 8 from the voltage flags
    int MotorCurrentTenths = 0;
    int MotorFrequencyHz = 0;
    int MotorSpeed = 0; // rated RPM
    int RatedRps = 0;   // the rated speed again, in whole revolutions per second
    int MotorPoles = 0;
    bool Encoder = false, EncoderX4 = false, Hall = false, Hall120 = false;
    int EncoderPulses = 0;
    int VoltageLimit = 0; // volts, bit 8 from the voltage flags
    int CurrentLimitTenths = 0;
    int SpeedLimit = 0;                              // RPM
    int SpeedKp = 0, SpeedKi = 0, SpeedKd = 0;       // of 255
    int CurrentKp = 0, CurrentKi = 0, CurrentKd = 0; // of 255
    int AccelerationRate = 0, DecelerationRate = 0;
    int InputVoltage = 0; // volts, bit 8 from the voltage flags
    int PwmKiloHertz = 0;
    bool PwmCentreAligned = false;

    bool operator==(const TBoardSetupReading&) const = default;
};

TBoardSetupReading ReadSetupBlock(const TSetupBlock& block);

// What the speed value of a status reply counts, chosen by the feedback device of the block.
enum class TSpeedFeedback {
    Rpm,     // no feedback device ticked (or no setup): revolutions per minute
    Encoder, // optical encoder: a period in timer counts
    Hall,    // Hall sensors, when no encoder is ticked: a period in timer counts
};

TSpeedFeedback SpeedFeedbackOf(const TSetupBlock& block);

// The speed value for rpm in the unit of the feedback device; 0 at standstill. A period
// too long for 16 bits is held at the longest.
uint16_t SpeedValue(uint16_t rpm, TSpeedFeedback feedback, const TSetupBlock& block, uint8_t oscillatorMHz);
