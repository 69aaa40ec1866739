/*
 * Runs the simulated board against a non-blocking line descriptor. Each turn polls until bytes
 * arrive, the next model step boundary comes, or the board's next timed output is due. Read bytes
 * go to the board stamped with the board clock, the model advances, and due output is written.
 * Bytes the line will not take wait in a bounded queue and are retried on later turns. The clock
 * counts from construction and keeps running across ReplaceLine.
 */
#include "board/BoardServer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// Answers that no one reads are not kept beyond this; they would be stale anyway.
constexpr size_t MaxUnsentBytes = 64 * 1024;

}

TBoardServer::TBoardServer(int fd, TSimulatedBoard& board)
    : m_fd(fd), m_board(board), m_start(std::chrono::steady_clock::now())
{
}

int64_t TBoardServer::NowMs() const
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

void TBoardServer::ReplaceLine(int fd)
{
    m_fd = fd;
    m_unsent.clear();
}

TBoardServer::TEnd TBoardServer::Run(const std::function<bool()>& stopRequested, std::optional<int64_t> hangUpAtMs)
{
    while (!stopRequested()) {
        if (hangUpAtMs && NowMs() >= *hangUpAtMs)
            return TEnd::HangUpDue;
        if (!Turn(TSimulatedBoard::StepMs))
            return TEnd::LineLost;
    }
    return TEnd::Stopped;
}

bool TBoardServer::Turn(int maxWaitMs)
{
    const int64_t now = NowMs();
    // The wait lasts until the next multiple of StepMs. With a 10 ms step and now at 1234, that is
    // 6 ms, further capped by maxWaitMs.
    int wait = static_cast<int>(std::min<int64_t>(maxWaitMs, TSimulatedBoard::StepMs - now % TSimulatedBoard::StepMs));
    if (const std::optional<int64_t> due = m_board.NextOutputDueMs())
        wait = static_cast<int>(std::min<int64_t>(wait, std::max<int64_t>(0, *due - now)));
    if (!m_unsent.empty())
        wait = std::min(wait, 1);

    pollfd line{m_fd, POLLIN, 0};
    // The wait is clamped at zero because a negative poll timeout would block indefinitely.
    const int ready = poll(&line, 1, std::max(0, wait));
    // An interrupted poll counts as an empty turn, not as a lost line.
    if (ready < 0 && errno != EINTR)
        return false;
    if (ready > 0) {
        // Input is read before the error bits are checked, so the last bytes that arrive with a
        // hang-up still reach the board.
        if ((line.revents & POLLIN) && !ReadLine())
            return false;
        // A hang-up ends the line only when there is no data left to read.
        if ((line.revents & (POLLERR | POLLNVAL)) || ((line.revents & POLLHUP) && !(line.revents & POLLIN)))
            return false;
    }

    m_board.Advance(NowMs());
    const std::vector<uint8_t> due = m_board.TakeOutput(NowMs());
    m_unsent.insert(m_unsent.end(), due.begin(), due.end());
    // Only the newest MaxUnsentBytes are kept. With 70,000 queued, the oldest 4,464 bytes are
    // dropped.
    if (m_unsent.size() > MaxUnsentBytes)
        m_unsent.erase(m_unsent.begin(), m_unsent.end() - MaxUnsentBytes);
    return Flush();
}

bool TBoardServer::ReadLine()
{
    uint8_t buffer[512];
    for (;;) {
        const ssize_t count = read(m_fd, buffer, sizeof buffer);
        if (count > 0) {
            // Reading goes on until the descriptor reports EAGAIN, so one turn drains everything
            // that has arrived.
            m_board.Receive(buffer, static_cast<int>(count), NowMs());
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EAGAIN: all read. Zero or another error: the line has ended.
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool TBoardServer::Flush()
{
    while (!m_unsent.empty()) {
        const ssize_t count = write(m_fd, m_unsent.data(), m_unsent.size());
        if (count > 0) {
            // A partial write removes only the bytes written; the rest stay at the front of the
            // queue.
            m_unsent.erase(m_unsent.begin(), m_unsent.begin() + count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // The far end is not reading; try again on the next turn.
        return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}
