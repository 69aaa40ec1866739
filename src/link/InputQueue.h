// TInputQueue: the serial port's input queue, bounded at 4096 bytes.
//
// The program takes one frame per tick and reads nothing while a received frame waits to be
// used, so a device that talks without being asked could otherwise grow the queue, and the
// delay of what is shown, without limit. Bytes that arrive while the queue is full push the
// oldest ones out, since a live display wants the latest; every byte pushed out is counted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TInputQueue {
public:
    static constexpr std::size_t Capacity = 4096;

    void Push(const uint8_t* bytes, std::size_t count);
    // Takes at most maxCount of the oldest bytes; returns how many it took.
    std::size_t Take(uint8_t* dest, std::size_t maxCount);
    void Clear();

    std::size_t Size() const { return m_size; }
    // Bytes pushed out since the queue was made; Clear does not reset it.
    uint64_t Overflowed() const { return m_overflowed; }

private:
    std::array<uint8_t, Capacity> m_ring{};
    std::size_t m_head = 0;
    std::size_t m_size = 0;
    uint64_t m_overflowed = 0;
};
