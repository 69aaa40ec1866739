// TBoardServer: serves a simulated board on a line descriptor (pseudo-terminal master or
// serial device), with poll() and a 10 ms model step; it never spins.
#pragma once

#include "board/SimulatedBoard.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TBoardServer {
public:
    enum class TEnd { Stopped, HangUpDue, LineLost };

    // fd must be non-blocking; it stays the caller's.
    TBoardServer(int fd, TSimulatedBoard& board);

    // Serves until stopRequested answers true (asked at least every 10 ms), the hang-up
    // time (board clock) has come, or the line fails.
    TEnd Run(const std::function<bool()>& stopRequested, std::optional<int64_t> hangUpAtMs);

    // One turn: waits at most maxWaitMs for bytes, hands them to the board, advances the
    // model and sends the answers that are due. False when the line has failed.
    bool Turn(int maxWaitMs);

    // The board's clock: milliseconds since the server was made.
    int64_t NowMs() const;

    // Serves another line from now on (the same board, its clock going on); what the old
    // line did not take is dropped with it.
    void ReplaceLine(int fd);

private:
    bool ReadLine();
    bool Flush();

    int m_fd;
    TSimulatedBoard& m_board;
    std::chrono::steady_clock::time_point m_start;
    // Answers the line has not taken yet (the far end is not reading).
    std::vector<uint8_t> m_unsent;
};
