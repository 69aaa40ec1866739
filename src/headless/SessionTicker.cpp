#include "headless/SessionTicker.h"

#include "history/LinkHealth.h"

#include <QAbstractEventDispatcher>
#include <QObject>

#include <algorithm>
#include <utility>

namespace {
// Ten seconds at most: a longer wait for a poll wakes the ticker once more on the way, and it
// sleeps on for the rest.
constexpr int MaxSleepTicks = 1000;
// A poll's exchange after its request: the acknowledge, the data reply and the display.
constexpr int MaxTicksAtOnce = 3;
} // namespace

TSessionTicker::TSessionTicker(std::function<int()> idleTicksAhead, std::function<void()> tick,
                               std::function<bool()> nextTickMayRunNow)
    : m_idleTicksAhead(std::move(idleTicksAhead)), m_tick(std::move(tick)),
      m_nextTickMayRunNow(std::move(nextTickMayRunNow))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Fire(); });
    m_clock.start();
}

TSessionTicker::~TSessionTicker() { QObject::disconnect(m_beforeWaiting); }

void TSessionTicker::Start()
{
    m_running = true;
    m_sleepTicks = 0;
    m_runAtOnceAsked = false;
    m_beatMs = m_clock.elapsed();
    m_nextDueMs = m_beatMs + LinkTiming::TickMs;
    m_timer.start(LinkTiming::TickMs);
    // Whatever the loop handled (a key, a line of input, a signal) may have asked for work that
    // did not pass through a command; before the loop waits, a sleeping ticker is woken for it.
    if (!m_beforeWaiting)
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            m_beforeWaiting =
                QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { BeforeWaiting(); });
}

void TSessionTicker::BeforeWaiting()
{
    if (!m_running || m_runAtOnceAsked)
        return;
    if (m_sleepTicks > 0) {
        if (m_idleTicksAhead() == 0)
            Wake();
        return;
    }
    // An answer came between two beats: the ticks that only take it in and show it run now, from
    // the loop rather than inside its wait, so that one of them may open a box. Never more than
    // MaxTicksAtOnce beats ahead: the next batch waits until the last one's beats have come.
    if (m_beatMs <= m_clock.elapsed() && m_nextTickMayRunNow && m_nextTickMayRunNow()) {
        m_runAtOnceAsked = true;
        m_timer.start(0);
    }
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
    // The next beat of the ticks slept through, so a request waits no longer than it did before.
    const int64_t now = m_clock.elapsed();
    const int64_t beats = std::max<int64_t>((now - m_beatMs) / LinkTiming::TickMs + 1, 1);
    m_nextDueMs = m_beatMs + beats * LinkTiming::TickMs;
    ArmForNextDue(now);
}

void TSessionTicker::Fire()
{
    if (!m_running)
        return;
    const int64_t now = m_clock.elapsed();
    if (m_runAtOnceAsked) {
        m_runAtOnceAsked = false;
        // Armed for the beat it was waiting for, should the ticks not run.
        ArmForNextDue(now);
        Settle(RunTicksAtOnce());
        return;
    }
    // The beat this wake-up was due on; a program held up for longer than a tick starts a new one.
    m_beatMs = now - m_nextDueMs > LinkTiming::TickMs ? now : m_nextDueMs;
    // Armed for the next beat before the ticks run: a tick that opens a box runs a nested event
    // loop, in which the ticks go on as before.
    m_nextDueMs = m_beatMs + LinkTiming::TickMs;
    ArmForNextDue(now);
    // The ticks slept through, as long as each is still one that only counts: asked again
    // before each, so a request that came meanwhile is taken up by the first tick run.
    const int owed = m_sleepTicks;
    m_sleepTicks = 0;
    for (int i = 0; i < owed && m_running && m_idleTicksAhead() > 0; ++i)
        m_tick();
    if (m_running) // else a tick stopped it
        m_tick();
    Settle(RunTicksAtOnce());
}

void TSessionTicker::ArmForNextDue(int64_t now)
{
    m_timer.start(static_cast<int>(std::max<int64_t>(m_nextDueMs - now, 0)));
}

int TSessionTicker::RunTicksAtOnce()
{
    int ran = 0;
    while (ran < MaxTicksAtOnce && m_running && m_nextTickMayRunNow && m_nextTickMayRunNow()) {
        m_tick();
        ++ran;
    }
    return ran;
}

void TSessionTicker::Settle(int ranAtOnce)
{
    if (!m_running) // a tick stopped it
        return;
    // Each tick run at once stood for the next beat.
    m_beatMs += LinkTiming::TickMs * ranAtOnce;
    const int sleep = std::clamp(m_idleTicksAhead(), 0, MaxSleepTicks);
    if (sleep == 0) {
        if (ranAtOnce > 0) {
            m_nextDueMs = m_beatMs + LinkTiming::TickMs;
            ArmForNextDue(m_clock.elapsed());
        }
        // A tick that opened a box may have slept in the box's loop; there is work now.
        Wake();
        return;
    }
    m_sleepTicks = sleep;
    // Counted from the beat, not from now: the time the ticks took does not add up over the polls.
    m_nextDueMs = m_beatMs + LinkTiming::TickMs * (m_sleepTicks + 1);
    ArmForNextDue(m_clock.elapsed());
}
