// TFakeSerialPort: a byte queue standing in for the serial line in link tests.
//
// Incoming holds what "the board" sent and the link has not read yet; Written collects
// every byte the link wrote. FailWritesAfter makes the write after that many bytes fail.
#pragma once

#include "link/SerialPort.h"

#include <cstdint>
#include <deque>
#include <vector>

class TFakeSerialPort : public ISerialPort {
public:
    bool Write(const uint8_t* data, int count) override
    {
        if (FailWritesAfter >= 0 && static_cast<int>(Written.size()) + count > FailWritesAfter)
            return false;
        Written.insert(Written.end(), data, data + count);
        ++WriteCalls;
        return true;
    }

    int BytesWaiting() override { return static_cast<int>(Incoming.size()); }

    int Read(uint8_t* dest, int maxCount) override
    {
        int count = 0;
        while (count < maxCount && !Incoming.empty()) {
            dest[count++] = Incoming.front();
            Incoming.pop_front();
        }
        return count;
    }

    uint64_t InputOverflowBytes() const override { return Overflowed; }

    void Queue(const std::vector<uint8_t>& bytes) { Incoming.insert(Incoming.end(), bytes.begin(), bytes.end()); }

    std::deque<uint8_t> Incoming;
    std::vector<uint8_t> Written;
    int WriteCalls = 0;
    int FailWritesAfter = -1;
    uint64_t Overflowed = 0;
};
