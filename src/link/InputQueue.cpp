/*
 * Keeps live bytes in a ring starting at m_head; Push makes room by dropping the oldest bytes and
 * counting them, and Take hands out the oldest first.
 */
#include "link/InputQueue.h"

#include <algorithm>

void TInputQueue::Push(const uint8_t* bytes, std::size_t count)
{
    // Of a burst larger than the queue only its last Capacity bytes can stay.
    if (count > Capacity) {
        m_overflowed += count - Capacity;
        bytes += count - Capacity;
        count = Capacity;
    }
    const std::size_t free = Capacity - m_size;
    if (count > free) {
        const std::size_t pushedOut = count - free;
        // For example, with 4000 of 4096 bytes held, a push of 200 finds 96 free slots, so the 104
        // oldest bytes drop and the head moves on by 104.
        m_head = (m_head + pushedOut) % Capacity;
        m_size -= pushedOut;
        m_overflowed += pushedOut;
    }
    for (std::size_t i = 0; i < count; ++i)
        m_ring[(m_head + m_size + i) % Capacity] = bytes[i];
    m_size += count;
}

std::size_t TInputQueue::Take(uint8_t* dest, std::size_t maxCount)
{
    const std::size_t count = std::min(maxCount, m_size);
    for (std::size_t i = 0; i < count; ++i)
        dest[i] = m_ring[(m_head + i) % Capacity];
    m_head = (m_head + count) % Capacity;
    m_size -= count;
    return count;
}

void TInputQueue::Clear()
{
    m_head = 0;
    m_size = 0;
}
