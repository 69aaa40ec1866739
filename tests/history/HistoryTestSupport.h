// A History window on manual clocks, fed with a synthetic run of the motor.
#pragma once

#include "history/History.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <functional>

#include <csignal>
#include <sys/resource.h>

namespace HistoryTest {

struct TManualClocks {
    int64_t Steady = 1000;
    int64_t Wall = 1700000000000;
    THistoryClocks Clocks()
    {
        return {[this] { return Steady; }, [this] { return Wall; }};
    }
    void Advance(int64_t ms)
    {
        Steady += ms;
        Wall += ms;
    }
};

// A full disk for files of this process: writes beyond limitBytes fail (with EFBIG) while it
// lives, as a write to a full disk fails part-way.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limitBytes)
    {
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN); // the failed write reports it instead
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = limitBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// Speed 0, up to 1500 RPM, through zero into reverse, back to 0 over 90 s, one sample every
// 100 ms, with currents and temperature following and the operator's commands marked. A
// fault shows for two seconds at 62 s.
inline void FeedRamp(TfrmHistory& window, TManualClocks& clocks)
{
    window.ConnectionStarted();
    double temperature = 25.0;
    double previousSpeed = 0.0;
    for (int step = 1; step <= 900; ++step) {
        clocks.Advance(100);
        const double t = step / 10.0;
        if (step == 40)
            window.AddMarker("run");
        if (step == 400)
            window.AddMarker("direction");
        if (step == 700)
            window.AddMarker("stop");
        double speed = 0.0; // signed: negative in reverse
        if (t >= 4 && t < 24)
            speed = 1500.0 * (t - 4) / 20.0;
        else if (t >= 24 && t < 40)
            speed = 1500.0;
        else if (t >= 40 && t < 56)
            speed = 1500.0 - 3000.0 * (t - 40) / 16.0;
        else if (t >= 56 && t < 70)
            speed = -1500.0;
        else if (t >= 70 && t < 82)
            speed = -1500.0 * (1.0 - (t - 70) / 12.0);
        const double acceleration = std::abs(speed - previousSpeed) * 10.0; // RPM per second
        previousSpeed = speed;
        const double ripple = 0.08 * std::sin(step * 0.7) + 0.05 * std::sin(step * 2.3);
        const double load = (std::abs(speed) > 0 ? 0.6 : 0.0) + 2.4 * std::abs(speed) / 1500.0 +
                            1.6 * acceleration / 187.5 + ripple * (speed != 0.0);
        temperature += (25.0 + 7.5 * load - temperature) * 0.1 / 18.0;
        TTelemetryValues values;
        values.SpeedValue = static_cast<int32_t>(std::abs(speed));
        values.ForwardDirection = t < 48; // the board reports reverse from the zero crossing on
        values.CurrentRValue = static_cast<int32_t>(load * 10.0);
        values.CurrentYValue = static_cast<int32_t>(load * 9.6);
        values.CurrentBValue = static_cast<int32_t>(load * 10.3);
        values.TemperatureValue = static_cast<int32_t>(temperature);
        values.FaultBits = (t >= 62 && t < 64) ? 0x04 : 0x00;
        window.AddSample(values);
    }
}

inline int CountPixels(const QImage& image, const std::function<bool(const QColor&)>& matches)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (matches(QColor(rgb.pixel(x, y))))
                ++count;
    return count;
}

// The phase-R red, also where it is blended into the dark face; not the orange of temperature
// nor the magenta of fault markers.
inline bool IsPhaseRed(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() > 35 && c.blue() < 100; }
inline bool IsTemperatureOrange(const QColor& c)
{
    return c.red() > 200 && c.green() > 110 && c.green() < 170 && c.blue() < 40;
}
inline bool IsSpeedYellow(const QColor& c) { return c.red() > 220 && c.green() > 190 && c.blue() < 70; }

} // namespace HistoryTest
