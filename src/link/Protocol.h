// Codes and constants of the board protocol, shared by the program and the simulated board.
#pragma once

#include <cstdint>

namespace Protocol {

// Command codes of requests; a data reply carries the code of its request.
inline constexpr uint8_t Stop = 17;
inline constexpr uint8_t SetSpeed = 18;
inline constexpr uint8_t Direction = 20;
inline constexpr uint8_t Status = 21;
inline constexpr uint8_t Download = 22;
inline constexpr uint8_t Identify = 73;
// Reply code of an acknowledge; its one data byte is the acknowledged command.
inline constexpr uint8_t Acknowledge = 6;

// The board answers an identify only when the request carries exactly this text.
inline constexpr int IdentificationTextLength = 5;
inline constexpr uint8_t IdentificationText[IdentificationTextLength] = {'H', 'L', 'V', 'R', 'B'};

inline constexpr int SetupBlockLength = 43;
inline constexpr int SetSpeedDataLength = 3;
inline constexpr int DirectionDataLength = 1;
inline constexpr int IdentifyReplyLength = 6;
inline constexpr int StatusReplyLength = 8;

// Framing bytes; the escape byte doubles any field byte of the same value.
inline constexpr uint8_t FrameStart = 0x02;
inline constexpr uint8_t FrameEscape = 0x04;
inline constexpr uint8_t FrameEnd = 0x03;
inline constexpr int FrameOverhead = 8;
// 255 data bytes with every field byte escaped.
inline constexpr int MaxEncodedFrameSize = 521;
// A frame must be complete this long after its header started.
inline constexpr int32_t FrameTimeoutMs = 200;
// Received frames carry at most this many data bytes.
inline constexpr int MaxReplyData = 64;

// Calls (10 ms ticks) a transaction waits for the acknowledge and for the data reply.
inline constexpr int32_t AcknowledgeWaitTicks = 120;
inline constexpr int32_t DataReplyWaitTicks = 120;

}
