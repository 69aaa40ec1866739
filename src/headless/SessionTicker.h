// TSessionTicker: the 10 ms tick that drives a session, for every front end. Ticks that the
// session says would only prepare the next status poll are slept through and run on waking, in
// order, and the ticks that only take in and show a poll's answer run as it arrives, so that an
// idle connection wakes the program twice per poll instead of every 10 ms. A command taken
// wakes it (the session's OnTickWanted), and so does anything the event loop handled before it
// waits again, so no request waits longer than one tick, as before.
#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class TSessionTicker {
public:
    // idleTicksAhead: how many coming ticks may be slept through (TBoardSession::IdleTicksAhead,
    // or a front end's stricter count); tick: one tick of the session and its front end;
    // nextTickMayRunNow: whether the coming tick may run at once, before its beat, standing for it
    // (TBoardSession::NextTickMayRunNow, or the front end's stricter answer).
    TSessionTicker(std::function<int()> idleTicksAhead, std::function<void()> tick,
                   std::function<bool()> nextTickMayRunNow = {});
    ~TSessionTicker();
    TSessionTicker(const TSessionTicker&) = delete;
    TSessionTicker& operator=(const TSessionTicker&) = delete;

    void Start();
    void Stop();
    bool Active() const { return m_running; }
    // The next tick comes within one tick from now (or stays sooner).
    void Wake();
    // Ticks that the ticker is asleep over now; 0 while it ticks every 10 ms.
    int SleepingTicks() const { return m_sleepTicks; }

private:
    void Fire();
    // Before the event loop waits: wakes a ticker asleep over work, or runs the ticks that may
    // run at once.
    void BeforeWaiting();
    // Runs the coming ticks that may run at once; returns how many ran.
    int RunTicksAtOnce();
    // After a wake-up's ticks: the next beat, or a sleep over the idle ticks ahead.
    void Settle(int ranAtOnce);
    // The timer, set for m_nextDueMs (at once when that has passed).
    void ArmForNextDue(int64_t now);

    std::function<int()> m_idleTicksAhead;
    std::function<void()> m_tick;
    std::function<bool()> m_nextTickMayRunNow;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int64_t m_beatMs = 0;    // when the last tick was due
    int64_t m_nextDueMs = 0; // when the next one is
    int m_sleepTicks = 0;
    bool m_running = false;
    bool m_runAtOnceAsked = false; // the timer is set to run the ticks that may run at once
    QMetaObject::Connection m_beforeWaiting;
};
