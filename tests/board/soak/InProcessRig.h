// TInProcessRig: the sequencer rig on a byte-queue line to the simulated board, all in one
// process, with a clock that moves 10 ms per tick and only then. A tick delivers what the
// program wrote during the last tick to the board, runs the board up to now, puts its due
// answers on the line and then runs Timer1 once, so an answer is read one tick after its
// request, as on a real line at the program's rates.
#pragma once

#include "SequencerRig.h"
#include "board/SimulatedBoard.h"
#include "link/SerialPort.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

// Both directions of the cable. While closed, writes fail and nothing can be read, and
// whatever was in transit is lost, as when the program closes its port.
class TLoopbackLine : public ISerialPort {
public:
    bool Write(const uint8_t* data, int count) override;
    int BytesWaiting() override { return m_open ? static_cast<int>(ToProgram.size()) : 0; }
    bool InputWaiting() const override { return m_open && !ToProgram.empty(); }
    int Read(uint8_t* dest, int maxCount) override;

    void Open() { m_open = true; }
    void Close();
    bool IsOpen() const { return m_open; }

    std::deque<uint8_t> ToBoard;
    std::deque<uint8_t> ToProgram;

private:
    bool m_open = false;
};

class TInProcessRig {
public:
    static constexpr int32_t TickMs = LinkTiming::TickMs;

    explicit TInProcessRig(const TBoardBehaviour& behaviour = {});
    TInProcessRig(const TInProcessRig&) = delete;
    TInProcessRig& operator=(const TInProcessRig&) = delete;

    // Moves the clock by one tick, lets the board answer, then runs Timer1 once.
    void Tick();
    // The two halves of Tick, for a caller that times Timer1 alone or meddles with the line.
    void RunBoard();
    void RunTimer1() { Rig.Tick(); }

    // Ticks until the sequencer is connected and idle again, at most maxTicks; true when it is.
    bool ConnectAndSettle(int maxTicks = 1000);

    int32_t NowMs = 0;
    TLoopbackLine Line;
    TSimulatedBoard Board;
    TSequencerRig Rig;
    // Called with the board's bytes after they were put on the line, before Timer1 reads them.
    std::function<void(std::deque<uint8_t>& toProgram)> OnBoardBytes;
};
