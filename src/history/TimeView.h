// TTimeView: which span of time the trend plots show, and how zoom, pan, pause and "Live"
// move it. Plain arithmetic on milliseconds since the connection started, so tests drive it
// without a window.
//
// Following, the view's end stays on the newest data (or one span after the oldest while the
// data is shorter than a span, so the plot fills from the left). Panning stops following,
// panning back to the newest data follows again. Pausing holds back the data that arrives
// afterwards, without stopping it from being kept.
#pragma once

#include <cstdint>

class TTimeView {
public:
    static constexpr int64_t DefaultSpanMs = 60'000;
    static constexpr int64_t MinSpanMs = 2'000;
    static constexpr int64_t MaxSpanMs = 30 * 60'000;

    // The times of the oldest and newest sample kept (both 0 when there is none).
    void SetData(int64_t oldestMs, int64_t newestMs);

    int64_t StartMs() const { return EndMs() - m_span; }
    int64_t EndMs() const;
    int64_t SpanMs() const { return m_span; }
    bool IsFollowing() const { return m_following; }
    bool IsPaused() const { return m_paused; }
    // The newest time drawn: while paused, the time of the newest sample at the pause.
    int64_t DataLimitMs() const { return m_paused ? m_pausedAtMs : m_newest; }

    void Pause();
    void Resume();
    // Resumes and follows the newest data again, keeping the span.
    void GoLive();
    // Multiplies the span (factor < 1 zooms in). While following, the end stays on the newest
    // data; otherwise the time at anchorFraction of the width (0 left, 1 right) stays put.
    void Zoom(double factor, double anchorFraction);
    // Moves the view by deltaMs (positive: later), within the data.
    void Pan(int64_t deltaMs);

private:
    int64_t LiveEnd() const;
    void Clamp();

    int64_t m_oldest = 0;
    int64_t m_newest = 0;
    int64_t m_span = DefaultSpanMs;
    int64_t m_end = DefaultSpanMs; // used while not following
    bool m_following = true;
    bool m_paused = false;
    int64_t m_pausedAtMs = 0;
};
