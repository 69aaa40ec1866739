/*
 * Connects the sequencer rig to the simulated board through two in-memory byte queues and drives
 * both from one millisecond counter that only RunBoard moves forward. RunBoard hands the board
 * what the program wrote, advances it, and appends its answer to ToProgram. RunTimer1 then lets
 * the sequencer read that answer.
 */
#include "InProcessRig.h"

#include <vector>

bool TLoopbackLine::Write(const uint8_t* data, int count)
{
    if (!m_open)
        return false;
    ToBoard.insert(ToBoard.end(), data, data + count);
    return true;
}

int TLoopbackLine::Read(uint8_t* dest, int maxCount)
{
    if (!m_open)
        return 0;
    int count = 0;
    // Bytes leave in the order they were written, and any not fitting in maxCount stay queued for
    // the next Read.
    while (count < maxCount && !ToProgram.empty()) {
        dest[count++] = ToProgram.front();
        ToProgram.pop_front();
    }
    return count;
}

void TLoopbackLine::Close()
{
    m_open = false;
    // Clearing both queues means a reopened line starts empty, with no half frame left from
    // before.
    ToBoard.clear();
    ToProgram.clear();
}

// The lambdas capture this, and NowMs and Line are declared before Rig, so both exist when Rig is
// built. Opening always succeeds here.
TInProcessRig::TInProcessRig(const TBoardBehaviour& behaviour)
    : Board(behaviour, TStoredSetup{}), Rig(
                                            Line, [this] { return NowMs; },
                                            [this] {
                                                Line.Open();
                                                return true;
                                            },
                                            [this] { Line.Close(); })
{
}

void TInProcessRig::Tick()
{
    RunBoard();
    RunTimer1();
}

void TInProcessRig::RunBoard()
{
    NowMs += TickMs;
    if (!Line.ToBoard.empty()) {
        // The board takes a contiguous buffer and a deque is not contiguous, so the bytes are
        // copied out and the queue is emptied before delivery.
        const std::vector<uint8_t> bytes(Line.ToBoard.begin(), Line.ToBoard.end());
        Line.ToBoard.clear();
        Board.Receive(bytes.data(), static_cast<int>(bytes.size()), NowMs);
    }
    Board.Advance(NowMs);
    // Output is taken even while closed, so answers due then are thrown away, not kept for a later
    // open.
    const std::vector<uint8_t> answer = Board.TakeOutput(NowMs);
    // Answers to a closed port are lost on the cable.
    if (!Line.IsOpen())
        return;
    Line.ToProgram.insert(Line.ToProgram.end(), answer.begin(), answer.end());
    if (OnBoardBytes)
        OnBoardBytes(Line.ToProgram);
}

bool TInProcessRig::ConnectAndSettle(int maxTicks)
{
    Rig.Connect();
    for (int tick = 0; tick < maxTicks; ++tick) {
        Tick();
        // Connected alone is not enough: the identify and any queued request must also have
        // finished.
        if (Rig.Data.Connected && Rig.Data.SequencerState == Action::Idle && Rig.Data.RequestedAction == Action::Idle)
            return true;
    }
    return false;
}
