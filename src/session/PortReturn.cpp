#include "session/PortReturn.h"

#include <algorithm>

void TPortReturn::SetLimitSeconds(int seconds) { m_limitMs = std::max(0, seconds) * int64_t{1000}; }

void TPortReturn::Begin(int64_t nowMs)
{
    m_waiting = true;
    m_startMs = nowMs;
    m_nextOpenMs = nowMs + RetryIntervalMs;
}

TPortReturn::TStep TPortReturn::Tick(int64_t nowMs)
{
    if (!m_waiting)
        return TStep::Wait;
    if (nowMs - m_startMs > m_limitMs)
        return TStep::GiveUp;
    if (nowMs < m_nextOpenMs)
        return TStep::Wait;
    m_nextOpenMs += RetryIntervalMs;
    // A late tick (a box held the loop) does not bring a burst of opens after it.
    if (m_nextOpenMs <= nowMs)
        m_nextOpenMs = nowMs + RetryIntervalMs;
    return TStep::Open;
}
