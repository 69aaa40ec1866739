// How the simulated board reads the parameter block it holds: the checksum it reports and
// the unit of the speed value in its status replies.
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
