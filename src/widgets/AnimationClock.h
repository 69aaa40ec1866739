// One clock that paces every animation of the instrument widgets.
//
// Blinking LEDs, scrolling texts and the digital clock subscribe while they actually animate
// and unsubscribe when hidden or still. The clock keeps a single-shot timer aimed at the
// earliest due subscriber, so an idle window is never woken, and a window with only a
// blinking LED is woken twice a second. Animations of related periods share their beats.
// A due call may wait up to ShareWakeMs for the program to wake for something else (another
// timer, a reply on a port): it is made just before the event loop next waits, so a program
// that already wakes often pays no wake-up of its own for its animations.
// Tests switch it to manual mode and step time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

class TAnimationClock : public QObject {
    Q_OBJECT
public:
    // Called with the number of whole periods that have passed since the last call (at least 1).
    using Callback = std::function<void(int periods)>;

    // The fastest period a subscriber may ask for; faster requests are slowed to it.
    static constexpr int MinimumPeriodMs = 40;
    // How late a call may come, riding on a wake-up that something else causes; small against
    // the fastest period, so a step comes late by the same amount each time and stays smooth.
    static constexpr int ShareWakeMs = 10;

    static TAnimationClock& instance();

    // Returns a handle (> 0). The first call comes after firstDelayMs, or when negative after
    // one period, less when that puts it on the beat of an animation already running at the
    // same period (or a multiple or divisor of it), so that both wake the program together.
    int subscribe(int periodMs, Callback callback, int firstDelayMs = -1);
    // Unknown or zero handles are ignored, so owners may unsubscribe unconditionally.
    void unsubscribe(int handle);
    // Moves the next call of a subscriber to delayMs from now (used to stay in step with the wall clock).
    void reschedule(int handle, int delayMs);

    bool isSubscribed(int handle) const;
    int subscriberCount() const;
    bool isTimerActive() const;

    // Manual mode stops the real timer; time then moves only through advance().
    void setManual(bool manual);
    bool isManual() const;
    void advance(int ms);

    // Milliseconds on the clock's own time line.
    qint64 now() const;

private:
    TAnimationClock();

    struct Subscriber {
        int periodMs = 0;
        qint64 dueMs = 0;
        Callback callback;
    };

    void fireDue();
    void schedule();
    void fireBeforeWaiting();
    qint64 nextDue() const;
    qint64 SharedDue(int period) const;

    std::map<int, Subscriber> m_subscribers;
    int m_nextHandle = 1;
    bool m_manual = false;
    qint64 m_manualNow = 0;
    qint64 m_realOffset = 0;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    bool m_watchingLoop = false;
};

// Owns one subscription and ends it when destroyed or stopped; widgets hold one per animation.
class TAnimationTicket {
public:
    TAnimationTicket() = default;
    ~TAnimationTicket();
    TAnimationTicket(const TAnimationTicket&) = delete;
    TAnimationTicket& operator=(const TAnimationTicket&) = delete;

    // Subscribes unless already running; a running ticket keeps its phase.
    void start(int periodMs, TAnimationClock::Callback callback, int firstDelayMs = -1);
    void stop();
    bool isRunning() const;
    int handle() const { return m_handle; }

private:
    int m_handle = 0;
};
