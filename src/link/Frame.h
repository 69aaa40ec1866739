// Frame encoder: header 02 04 02, Length, Command, Data, Checksum, trailer 04 03.
//
// Field bytes equal to 04 travel as 04 04; the checksum is the 8-bit sum of Length,
// Command and the data bytes before escaping. Header and trailer are never escaped.
#pragma once

#include "link/Protocol.h"
#include "link/SerialPort.h"

#include <cstdint>

// The last received frame: its Command and Length fields and up to 64 data bytes.
struct TReply {
    uint8_t Command;
    uint8_t Length;
    uint8_t Data[Protocol::MaxReplyData];
};

struct TEncodedFrame {
    uint8_t Bytes[Protocol::MaxEncodedFrameSize];
    int Size;
};

// Encodes one frame. A count outside 0..255 cannot be framed and gives an empty result.
TEncodedFrame EncodeFrame(uint8_t command, const uint8_t* data, int count);

// Encodes a frame and writes it one byte per Write; stops at the first failed write.
// True when every byte went out.
bool SendFrame(ISerialPort& port, uint8_t command, const uint8_t* data, int count);
