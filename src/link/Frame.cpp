/*
 * Builds one frame in a fixed buffer, writing header and trailer raw and every field through
 * PutFieldByte, then sends it; SendFrame takes a Size of 0 as EncodeFrame's refusal of a bad
 * count.
 */
#include "link/Frame.h"

namespace {

void PutFieldByte(TEncodedFrame& frame, uint8_t value)
{
    if (value == Protocol::FrameEscape)
        frame.Bytes[frame.Size++] = Protocol::FrameEscape;
    frame.Bytes[frame.Size++] = value;
}

}

TEncodedFrame EncodeFrame(uint8_t command, const uint8_t* data, int count)
{
    TEncodedFrame frame;
    frame.Size = 0;
    // The bound keeps the count within the one-byte Length field and the buffer: at worst 3 + 2 ×
    // 258 + 2 = 521 bytes.
    if (count < 0 || count > 255)
        return frame;

    frame.Bytes[frame.Size++] = Protocol::FrameStart;
    frame.Bytes[frame.Size++] = Protocol::FrameEscape;
    frame.Bytes[frame.Size++] = Protocol::FrameStart;
    // Summed before escaping and wrapped to 8 bits: count 2, command 20, data 250 and 10 give 272
    // + 10 = 282, sent as 26.
    uint8_t checksum = static_cast<uint8_t>(count + command);
    PutFieldByte(frame, static_cast<uint8_t>(count));
    PutFieldByte(frame, command);
    for (int i = 0; i < count; ++i) {
        checksum = static_cast<uint8_t>(checksum + data[i]);
        PutFieldByte(frame, data[i]);
    }
    PutFieldByte(frame, checksum);
    frame.Bytes[frame.Size++] = Protocol::FrameEscape;
    frame.Bytes[frame.Size++] = Protocol::FrameEnd;
    return frame;
}

bool SendFrame(ISerialPort& port, uint8_t command, const uint8_t* data, int count)
{
    const TEncodedFrame frame = EncodeFrame(command, data, count);
    if (frame.Size == 0)
        return false;
    for (int i = 0; i < frame.Size; ++i) {
        if (!port.Write(&frame.Bytes[i], 1))
            return false;
    }
    return true;
}
