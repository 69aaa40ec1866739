// The session's ticker on real timers: ticks that only count are slept through and run on
// waking, in order, so polls keep their rate; a command, or work found before the loop waits,
// wakes it within a tick. Times are held only to margins of many ticks.
#include "headless/SessionTicker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "session_ticker_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A session as the sequencer counts: `rate` ticks that only count, then a poll whose exchange
// has work in each of its ticks; a command waiting is taken up by the next tick.
struct TCountingSession {
    int rate = 5;
    int exchangeLeft = 0;
    int counter = 0;
    bool commandWaiting = false;
    int commandsTaken = 0;
    int polls = 0;
    std::vector<int64_t> tickAtMs;
    QElapsedTimer clock;

    TCountingSession() { clock.start(); }
    int IdleTicksAhead() const { return commandWaiting || exchangeLeft > 0 ? 0 : std::max(0, rate - counter); }
    void Tick()
    {
        tickAtMs.push_back(clock.elapsed());
        if (exchangeLeft > 0) {
            --exchangeLeft;
        } else if (commandWaiting) {
            commandWaiting = false;
            ++commandsTaken;
        } else if (counter + 1 > rate) {
            counter = 0;
            exchangeLeft = 3;
            ++polls;
        } else {
            ++counter;
        }
    }
    // Ticks that came in one wake-up count once.
    int WakeUps() const
    {
        int wakes = 0;
        for (size_t i = 0; i < tickAtMs.size(); ++i)
            if (i == 0 || tickAtMs[i] - tickAtMs[i - 1] > 2)
                ++wakes;
        return wakes;
    }
};

// Runs the event loop, waiting as the program does, until done() or limitMs have passed.
void RunLoop(
    int limitMs, const std::function<bool()>& done = [] { return false; })
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs events without ever waiting for them, as QTest::qWait does: the loop never tells that
// it is about to wait, so only what the ticker is told wakes it.
void RunWithoutWaiting(int limitMs, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class SessionTicker : public ::testing::Test {
protected:
    SessionTicker() { App(); } // the timers' application, before the ticker starts
    TCountingSession session;
    TSessionTicker ticker{[this] { return session.IdleTicksAhead(); }, [this] { session.Tick(); }};
};

TEST_F(SessionTicker, SleepsThroughCountedTicksAndRunsThemOnWaking)
{
    session.rate = 20;
    ticker.Start();
    RunLoop(1500, [&] { return session.polls >= 5; });
    ticker.Stop();
    ASSERT_GE(session.polls, 5) << "polls stopped";
    // Every tick of a cycle is run: 20 counted, the one that starts the poll, its 3 of exchange.
    const int ticks = static_cast<int>(session.tickAtMs.size());
    EXPECT_NEAR(ticks, session.polls * 24, 24);
    // A cycle wakes the program 4 times (the poll and its exchange), not 24.
    EXPECT_LE(session.WakeUps(), ticks / 3) << ticks << " ticks";
    // The counted ticks were slept through: each poll came at least 150 ms after the one before.
    EXPECT_GE(session.tickAtMs.back() - session.tickAtMs.front(), (session.polls - 1) * 150);
}

TEST_F(SessionTicker, ACommandTakenWakesItWithinATick)
{
    session.rate = 1000; // ten seconds of counting
    ticker.Start();
    RunLoop(2000, [&] { return ticker.SleepingTicks() > 0; });
    ASSERT_GT(ticker.SleepingTicks(), 0);
    QElapsedTimer waited;
    waited.start();
    session.commandWaiting = true;
    ticker.Wake(); // as TBoardSession::OnTickWanted does
    RunWithoutWaiting(3000, [&] { return session.commandsTaken > 0; });
    ticker.Stop();
    EXPECT_EQ(session.commandsTaken, 1);
    EXPECT_LT(waited.elapsed(), 1000) << "the command waited for the sleep to end";
}

// Work that came with an event (a key, a line of input) and through no command is found before
// the event loop waits again.
TEST_F(SessionTicker, WorkFoundBeforeTheLoopWaitsWakesIt)
{
    session.rate = 1000;
    ticker.Start();
    RunLoop(2000, [&] { return ticker.SleepingTicks() > 0; });
    ASSERT_GT(ticker.SleepingTicks(), 0);
    QElapsedTimer waited;
    waited.start();
    QTimer::singleShot(0, [&] { session.commandWaiting = true; });
    RunLoop(3000, [&] { return session.commandsTaken > 0; });
    ticker.Stop();
    EXPECT_EQ(session.commandsTaken, 1);
    EXPECT_LT(waited.elapsed(), 1000) << "the work waited for the sleep to end";
}

TEST_F(SessionTicker, StoppedByItsOwnTickItTicksNoMore)
{
    TSessionTicker stopping{[this] { return session.IdleTicksAhead(); },
                            [&] {
                                session.Tick();
                                if (session.tickAtMs.size() == 3)
                                    stopping.Stop();
                            }};
    stopping.Start();
    RunLoop(300);
    EXPECT_EQ(session.tickAtMs.size(), 3u);
    EXPECT_FALSE(stopping.Active());
}

} // namespace
