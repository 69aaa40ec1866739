#include "headless/SessionTicker.h"

#include "history/LinkHealth.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <algorithm>

namespace {
// Long enough for any status refresh rate a board profile holds; the ticker wakes for a poll
// at the latest then, and counts on (IdleTicksAhead is asked again on waking).
constexpr int MaxSleepTicks = 1000;
} // namespace

TSessionTicker::TSessionTicker(std::function<int()> idleTicksAhead, std::function<void()> tick)
    : m_idleTicksAhead(std::move(idleTicksAhead)), m_tick(std::move(tick))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(LinkTiming::TickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Fire(); });
    m_clock.start();
}

TSessionTicker::~TSessionTicker() { QObject::disconnect(m_beforeWaiting); }

void TSessionTicker::Start()
{
    m_running = true;
    m_sleepTicks = 0;
    m_lastTickMs = m_clock.elapsed();
    m_timer.start(LinkTiming::TickMs);
    // Whatever the loop handled (a key, a line of input, a signal) may have asked for work that
    // did not pass through a command; before the loop waits, a sleeping ticker is woken for it.
    if (!m_beforeWaiting)
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            m_beforeWaiting = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
                if (m_sleepTicks > 0 && m_idleTicksAhead() == 0)
                    Wake();
            });
}

void TSessionTicker::Stop()
{
    m_running = false;
    m_timer.stop();
    m_sleepTicks = 0;
}

void TSessionTicker::Wake()
{
    if (m_sleepTicks == 0 || !m_running)
        return;
    m_sleepTicks = 0;
    // On the beat of the ticks slept through, so a request waits no longer than it did before.
    const int64_t sinceTick = std::max<int64_t>(m_clock.elapsed() - m_lastTickMs, 0);
    m_timer.start(static_cast<int>(LinkTiming::TickMs - sinceTick % LinkTiming::TickMs));
}

void TSessionTicker::Fire()
{
    // The ticks slept through, as long as each is still one that only counts: asked again
    // before each, so a request that came meanwhile is taken up by the first tick run.
    const int owed = m_sleepTicks;
    m_sleepTicks = 0;
    for (int i = 0; i < owed && m_running && m_idleTicksAhead() > 0; ++i)
        m_tick();
    if (m_running) // else a tick stopped it
        m_tick();
    m_lastTickMs = m_clock.elapsed();
    if (m_running)
        Arm();
}

void TSessionTicker::Arm()
{
    m_sleepTicks = std::clamp(m_idleTicksAhead(), 0, MaxSleepTicks);
    const int interval = LinkTiming::TickMs * (m_sleepTicks + 1);
    if (m_timer.interval() != interval || !m_timer.isActive())
        m_timer.start(interval);
}
