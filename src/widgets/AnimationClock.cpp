#include "widgets/AnimationClock.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <limits>
#include <vector>

TAnimationClock& TAnimationClock::instance()
{
    static TAnimationClock clock;
    return clock;
}

TAnimationClock::TAnimationClock()
{
    m_elapsed.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fireDue();
        schedule();
    });
}

qint64 TAnimationClock::now() const { return m_manual ? m_manualNow : m_elapsed.elapsed() + m_realOffset; }

int TAnimationClock::subscribe(int periodMs, Callback callback, int firstDelayMs)
{
    const int period = std::max(periodMs, MinimumPeriodMs);
    const int handle = m_nextHandle++;
    const qint64 due = firstDelayMs < 0 ? SharedDue(period) : now() + firstDelayMs;
    m_subscribers[handle] = Subscriber{period, due, std::move(callback)};
    schedule();
    return handle;
}

// One period from now, or a little earlier when another animation runs at this period or at
// a multiple or a divisor of it: the new one then falls on that one's beat, and the clock
// wakes the program once for both.
qint64 TAnimationClock::SharedDue(int period) const
{
    const qint64 latest = now() + period;
    for (const auto& entry : m_subscribers) {
        const int shorter = std::min(period, entry.second.periodMs);
        const int longer = std::max(period, entry.second.periodMs);
        if (longer % shorter != 0)
            continue;
        // The last beat of the shorter period that is not later than one period from now.
        const qint64 behind = latest - entry.second.dueMs;
        const qint64 beats = behind >= 0 ? behind / shorter : -((-behind + shorter - 1) / shorter);
        return entry.second.dueMs + beats * shorter;
    }
    return latest;
}

void TAnimationClock::unsubscribe(int handle)
{
    if (m_subscribers.erase(handle) > 0)
        schedule();
}

void TAnimationClock::reschedule(int handle, int delayMs)
{
    const auto it = m_subscribers.find(handle);
    if (it == m_subscribers.end())
        return;
    it->second.dueMs = now() + std::max(delayMs, 0);
    schedule();
}

bool TAnimationClock::isSubscribed(int handle) const { return m_subscribers.count(handle) > 0; }

int TAnimationClock::subscriberCount() const { return static_cast<int>(m_subscribers.size()); }

bool TAnimationClock::isTimerActive() const { return m_timer.isActive(); }

void TAnimationClock::setManual(bool manual)
{
    if (manual == m_manual)
        return;
    // Keep the time line continuous across the switch so due times stay meaningful.
    const qint64 current = now();
    m_manual = manual;
    if (manual)
        m_manualNow = current;
    else
        m_realOffset = current - m_elapsed.elapsed();
    schedule();
}

bool TAnimationClock::isManual() const { return m_manual; }

void TAnimationClock::advance(int ms)
{
    if (!m_manual || ms <= 0)
        return;
    const qint64 target = m_manualNow + ms;
    // Step through every due time on the way so callbacks see the same order as in real time.
    while (true) {
        const qint64 due = nextDue();
        if (due > target)
            break;
        m_manualNow = std::max(m_manualNow, due);
        fireDue();
    }
    m_manualNow = target;
}

void TAnimationClock::fireDue()
{
    const qint64 current = now();
    // Callbacks may subscribe or unsubscribe; walk a snapshot of the handles.
    std::vector<int> handles;
    handles.reserve(m_subscribers.size());
    for (const auto& entry : m_subscribers)
        handles.push_back(entry.first);
    for (int handle : handles) {
        const auto it = m_subscribers.find(handle);
        if (it == m_subscribers.end() || it->second.dueMs > current)
            continue;
        Subscriber& subscriber = it->second;
        const int periods = static_cast<int>((current - subscriber.dueMs) / subscriber.periodMs) + 1;
        subscriber.dueMs += static_cast<qint64>(periods) * subscriber.periodMs;
        const Callback callback = subscriber.callback; // the entry may vanish inside the call
        callback(periods);
    }
}

qint64 TAnimationClock::nextDue() const
{
    qint64 due = std::numeric_limits<qint64>::max();
    for (const auto& entry : m_subscribers)
        due = std::min(due, entry.second.dueMs);
    return due;
}

void TAnimationClock::fireBeforeWaiting()
{
    if (m_manual || m_subscribers.empty() || nextDue() > now())
        return;
    fireDue();
    schedule();
}

void TAnimationClock::schedule()
{
    if (m_manual || m_subscribers.empty()) {
        m_timer.stop();
        return;
    }
    if (!m_watchingLoop) {
        if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { fireBeforeWaiting(); });
            m_watchingLoop = true;
        }
    }
    // The timer is only the last resort: mostly the loop wakes earlier for something else.
    const qint64 delay = std::max<qint64>(nextDue() + ShareWakeMs - now(), 0);
    m_timer.start(static_cast<int>(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

TAnimationTicket::~TAnimationTicket() { stop(); }

void TAnimationTicket::start(int periodMs, TAnimationClock::Callback callback, int firstDelayMs)
{
    if (isRunning())
        return;
    m_handle = TAnimationClock::instance().subscribe(periodMs, std::move(callback), firstDelayMs);
}

void TAnimationTicket::stop()
{
    if (m_handle != 0)
        TAnimationClock::instance().unsubscribe(m_handle);
    m_handle = 0;
}

bool TAnimationTicket::isRunning() const { return m_handle != 0 && TAnimationClock::instance().isSubscribed(m_handle); }
