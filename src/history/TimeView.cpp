/*
 * Holds the shown window as an end time and a span. While following, the end is derived from the
 * data on each call. Otherwise m_end is stored, and Clamp pulls it back within the data and
 * switches to following once it reaches the live end. SetData should run before Zoom or Pan so
 * that the clamp uses the current limits.
 */
#include "history/TimeView.h"

#include <algorithm>
#include <cmath>

void TTimeView::SetData(int64_t oldestMs, int64_t newestMs)
{
    m_oldest = oldestMs;
    m_newest = newestMs;
    // Keeps the pause point inside the data when the data shrinks.
    m_pausedAtMs = std::min(m_pausedAtMs, m_newest);
    Clamp();
}

int64_t TTimeView::LiveEnd() const { return std::max(DataLimitMs(), m_oldest + m_span); }

int64_t TTimeView::EndMs() const { return m_following ? LiveEnd() : m_end; }

void TTimeView::Pause()
{
    if (m_paused)
        return;
    m_paused = true;
    m_pausedAtMs = m_newest;
}

void TTimeView::Resume() { m_paused = false; }

void TTimeView::GoLive()
{
    m_paused = false;
    m_following = true;
}

void TTimeView::Zoom(double factor, double anchorFraction)
{
    if (!(factor > 0))
        return;
    const int64_t span =
        std::clamp(static_cast<int64_t>(std::llround(static_cast<double>(m_span) * factor)), MinSpanMs, MaxSpanMs);
    if (m_following) {
        m_span = span;
        return;
    }
    const double fraction = std::clamp(anchorFraction, 0.0, 1.0);
    const double anchor = static_cast<double>(StartMs()) + fraction * static_cast<double>(m_span);
    // Span 60000 starting at 0, factor 0.5, anchor 0.5: anchor 30000, new span 30000, end 45000.
    // The start is 15000 and the middle time stays put.
    m_end = static_cast<int64_t>(std::llround(anchor + (1.0 - fraction) * static_cast<double>(span)));
    m_span = span;
    Clamp();
}

void TTimeView::Pan(int64_t deltaMs)
{
    if (deltaMs == 0)
        return;
    m_end = EndMs() + deltaMs;
    m_following = false;
    Clamp();
}

void TTimeView::Clamp()
{
    if (m_following)
        return;
    const int64_t live = LiveEnd();
    // The lower bound is capped at live, so data shorter than a span cannot invert the range.
    m_end = std::clamp(m_end, std::min(live, m_oldest + m_span), live);
    if (m_end == live)
        m_following = true;
}
