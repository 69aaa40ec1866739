// The session's ticker on real timers: ticks that only count are slept through and run on
// waking, in order, so polls keep their rate; a command, or work found before the loop waits,
// wakes it within a tick. Times are held only to margins of many ticks.
#include "headless/SessionTicker.h"
#include "support/CoreApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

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
    std::vector<int> aheadAfter; // IdleTicksAhead() after each tick
    // The exchange's last tick only shows its reply and may run at once (NextTickMayRunNow).
    bool lastExchangeTickMayRunNow = false;
    // An answer comes to each poll a few milliseconds after it, between two beats, through the
    // event loop; the exchange's ticks may then all run at once.
    bool answerComes = false;
    int answerTicksAtOnce = 3; // how many of the exchange's ticks an answer lets run at once
    int answerTicks = 0;
    // A session never idle that always says the coming tick may run at once, as a runaway would.
    bool alwaysMayRunNow = false;
    std::vector<bool> mayRunNow; // whether each tick was one that might run at once
    QElapsedTimer clock;

    TCountingSession() { clock.start(); }
    int IdleTicksAhead() const
    {
        return alwaysMayRunNow || commandWaiting || exchangeLeft > 0 ? 0 : std::max(0, rate - counter);
    }
    bool NextTickMayRunNow() const
    {
        return alwaysMayRunNow || (!commandWaiting && exchangeLeft > 0 &&
                                   (answerTicks > 0 || (lastExchangeTickMayRunNow && exchangeLeft == 1)));
    }
    void Tick()
    {
        mayRunNow.push_back(NextTickMayRunNow());
        tickAtMs.push_back(clock.elapsed());
        if (exchangeLeft > 0) {
            --exchangeLeft;
            answerTicks = exchangeLeft > 0 ? std::max(answerTicks - 1, 0) : 0;
        } else if (commandWaiting) {
            commandWaiting = false;
            ++commandsTaken;
        } else if (counter + 1 > rate) {
            counter = 0;
            exchangeLeft = 3;
            ++polls;
            if (answerComes)
                QTimer::singleShot(2, [this] { answerTicks = std::min(answerTicksAtOnce, exchangeLeft); });
        } else {
            ++counter;
        }
        aheadAfter.push_back(IdleTicksAhead());
    }
    // The ticks run in each wake-up, by the index of their first: ticks a wake-up runs together
    // are microseconds apart, wake-ups at least a few milliseconds.
    std::vector<size_t> WakeStarts() const
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i < tickAtMs.size(); ++i)
            if (i == 0 || tickAtMs[i] - tickAtMs[i - 1] > 2)
                starts.push_back(i);
        return starts;
    }
    // Whether every tick ran no earlier than its own beat, counted from startMs; a tick that might
    // run at once still stands for its beat.
    bool NoTickAhead(int64_t startMs, std::string& first) const
    {
        for (size_t i = 0; i < tickAtMs.size(); ++i)
            if (!mayRunNow[i] && tickAtMs[i] < startMs + static_cast<int64_t>(i + 1) * 10 - 2) {
                first = "tick " + std::to_string(i) + " ran at " + std::to_string(tickAtMs[i] - startMs) + " ms";
                return false;
            }
        return true;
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
    SessionTicker() { TestCoreApplication(); } // the timers' application, before the ticker starts

    // Asleep over ten seconds of counting, work is given; the loop then runs (waiting for events
    // as the program does, or never waiting) until the work is taken up, well within the sleep
    // and on the beat of the ticks slept through, not before it.
    void ExpectWorkTakenUpWithinATick(const std::function<void()>& give, bool loopWaits)
    {
        session.rate = 1000;
        const int64_t startMs = session.clock.elapsed();
        ticker.Start();
        RunLoop(2000, [&] { return ticker.SleepingTicks() > 0; });
        ASSERT_GT(ticker.SleepingTicks(), 0);
        QElapsedTimer waited;
        waited.start();
        give();
        const auto taken = [&] { return session.commandsTaken > 0; };
        if (loopWaits)
            RunLoop(3000, taken);
        else
            RunWithoutWaiting(3000, taken);
        ticker.Stop();
        EXPECT_EQ(session.commandsTaken, 1);
        EXPECT_LT(waited.elapsed(), 1000) << "the work waited for the sleep to end";
        std::string early;
        EXPECT_TRUE(session.NoTickAhead(startMs, early)) << early;
    }

    // Five polls or more on a ticker that asks which ticks may run at once: each of those ran
    // within gapMs of the tick before it, at least perPoll of them a poll, in at most
    // wakesPerCycle wake-ups a cycle, and no other tick ran before its beat.
    void ExpectTicksRunAtOnce(int64_t gapMs, int perPoll, int wakesPerCycle)
    {
        session.rate = 20;
        TSessionTicker ahead{[this] { return session.IdleTicksAhead(); }, [this] { session.Tick(); },
                             [this] { return session.NextTickMayRunNow(); }};
        const int64_t startMs = session.clock.elapsed();
        ahead.Start();
        RunLoop(1500, [&] { return session.polls >= 5; });
        ahead.Stop();
        ASSERT_GE(session.polls, 5) << "polls stopped";
        EXPECT_NEAR(static_cast<int>(session.tickAtMs.size()), session.polls * 24, 24) << "ticks went missing";
        int ranAtOnce = 0;
        for (size_t i = 1; i < session.tickAtMs.size(); ++i)
            if (session.mayRunNow[i]) {
                ++ranAtOnce;
                EXPECT_LE(session.tickAtMs[i] - session.tickAtMs[i - 1], gapMs) << "tick " << i << " waited";
            }
        EXPECT_GE(ranAtOnce, (session.polls - 1) * perPoll);
        EXPECT_LE(static_cast<int>(session.WakeStarts().size()), (session.polls + 1) * wakesPerCycle);
        std::string early;
        EXPECT_TRUE(session.NoTickAhead(startMs, early)) << early;
    }

    TCountingSession session;
    TSessionTicker ticker{[this] { return session.IdleTicksAhead(); }, [this] { session.Tick(); }};
};

TEST_F(SessionTicker, SleepsThroughCountedTicksAndRunsThemOnWaking)
{
    session.rate = 20;
    const int64_t startMs = session.clock.elapsed();
    ticker.Start();
    RunLoop(1500, [&] { return session.polls >= 5; });
    ticker.Stop();
    ASSERT_GE(session.polls, 5) << "polls stopped";
    // Every tick of a cycle is run: 20 counted, the one that starts the poll, its 3 of exchange.
    const int ticks = static_cast<int>(session.tickAtMs.size());
    EXPECT_NEAR(ticks, session.polls * 24, 24);
    // A cycle wakes the program 5 times (the poll, its exchange, the last counted tick), not 24.
    const std::vector<size_t> wakes = session.WakeStarts();
    EXPECT_LE(static_cast<int>(wakes.size()), ticks / 3) << ticks << " ticks";
    // Each wake-up runs the ticks slept through and the one it woke for, no more and no fewer.
    for (size_t w = 1; w < wakes.size(); ++w) {
        const size_t size = (w + 1 < wakes.size() ? wakes[w + 1] : session.tickAtMs.size()) - wakes[w];
        EXPECT_EQ(size, static_cast<size_t>(session.aheadAfter[wakes[w] - 1] + 1)) << "wake-up " << w;
    }
    // Slept through, not run early: no tick ran before its beat.
    std::string early;
    EXPECT_TRUE(session.NoTickAhead(startMs, early)) << early;
}

// The tick that only shows a reply runs in the wake-up of the tick before it and stands for its
// own beat, and every other tick keeps its beat.
TEST_F(SessionTicker, RunsATickThatMayRunAtOnceWithTheOneBeforeIt)
{
    session.lastExchangeTickMayRunNow = true;
    // 3 wake-ups a cycle: the poll and the first two ticks of its exchange.
    ExpectTicksRunAtOnce(5, 1, 3);
}

// An answer that the event loop took in between two beats is taken up by the ticks that may run
// at once before the loop waits again: a poll's exchange ends in the wake-up its answer brought,
// and the polls keep their beats.
TEST_F(SessionTicker, RunsTheTicksThatMayRunAtOnceAsTheAnswerArrives)
{
    session.answerComes = true;
    // 2 wake-ups a cycle: the poll and its answer.
    ExpectTicksRunAtOnce(8, 2, 2);
}

// An answer that lets only part of the exchange run at once leaves the rest on their beats.
TEST_F(SessionTicker, LeavesTheTicksAnAnswerDoesNotCoverOnTheirBeats)
{
    session.answerComes = true;
    session.answerTicksAtOnce = 1;
    // 4 wake-ups a cycle: the poll, its answer, and the exchange's other two ticks.
    ExpectTicksRunAtOnce(8, 1, 4);
}

// However often the session says a tick may run at once, the ticks never run more than three
// beats ahead.
TEST_F(SessionTicker, NeverRunsMoreThanThreeTicksAhead)
{
    session.alwaysMayRunNow = true;
    TSessionTicker ahead{[this] { return session.IdleTicksAhead(); }, [this] { session.Tick(); },
                         [this] { return session.NextTickMayRunNow(); }};
    const int64_t startMs = session.clock.elapsed();
    ahead.Start();
    RunLoop(300);
    ahead.Stop();
    ASSERT_GT(session.tickAtMs.size(), 10u);
    for (size_t i = 0; i < session.tickAtMs.size(); ++i)
        ASSERT_GE(session.tickAtMs[i], startMs + static_cast<int64_t>(i + 1) * 10 - 30 - 2) << "tick " << i;
}

TEST_F(SessionTicker, ACommandTakenWakesItWithinATick)
{
    // A loop that never says it waits: only the command's own call wakes the ticker.
    ExpectWorkTakenUpWithinATick(
        [&] {
            session.commandWaiting = true;
            ticker.Wake(); // as TBoardSession::OnTickWanted does
        },
        false);
}

// Work that came with an event (a key, a line of input) and through no command is found before
// the event loop waits again.
TEST_F(SessionTicker, WorkFoundBeforeTheLoopWaitsWakesIt)
{
    ExpectWorkTakenUpWithinATick([&] { QTimer::singleShot(0, [&] { session.commandWaiting = true; }); }, true);
}

// Work that nobody told the ticker about waits for the sleep's end, and is then taken up by the
// first tick run: the ticks slept through are not run over it.
TEST_F(SessionTicker, WorkFoundOnWakingIsTakenUpFirst)
{
    session.rate = 30;
    ticker.Start();
    RunWithoutWaiting(2000, [&] { return ticker.SleepingTicks() > 0; });
    ASSERT_GT(ticker.SleepingTicks(), 0);
    const size_t before = session.tickAtMs.size();
    session.commandWaiting = true;
    RunWithoutWaiting(3000, [&] { return session.commandsTaken > 0; });
    ticker.Stop();
    ASSERT_EQ(session.commandsTaken, 1);
    EXPECT_EQ(session.tickAtMs.size(), before + 1) << "counted ticks ran over the waiting work";
}

// A tick that opens a box runs a nested event loop, in which the ticks go on and may go to
// sleep; work that the box's answer asked for is taken up within a tick once it has closed.
TEST_F(SessionTicker, WorkLeftByATickThatOpenedABoxIsTakenUpWithinATick)
{
    session.rate = 1000;
    bool boxShown = false;
    QElapsedTimer waited;
    TSessionTicker boxing{[this] { return session.IdleTicksAhead(); },
                          [&] {
                              session.Tick();
                              if (boxShown)
                                  return;
                              boxShown = true;
                              QEventLoop box;
                              QTimer::singleShot(100, &box, &QEventLoop::quit);
                              box.exec();
                              session.commandWaiting = true;
                              waited.start();
                          }};
    boxing.Start();
    RunWithoutWaiting(3000, [&] { return session.commandsTaken > 0; });
    boxing.Stop();
    ASSERT_TRUE(boxShown);
    EXPECT_EQ(session.commandsTaken, 1);
    EXPECT_LT(waited.elapsed(), 1000) << "the work waited for a sleep begun in the box";
}

TEST_F(SessionTicker, StoppedByItsOwnTickItTicksNoMore)
{
    TSessionTicker stopping{[this] { return session.IdleTicksAhead(); },
                            [&] {
                                session.Tick();
                                if (session.tickAtMs.size() == 3)
                                    stopping.Stop();
                            }};
    const int64_t startMs = session.clock.elapsed();
    stopping.Start();
    RunLoop(300);
    EXPECT_EQ(session.tickAtMs.size(), 3u);
    EXPECT_FALSE(stopping.Active());
    std::string early;
    EXPECT_TRUE(session.NoTickAhead(startMs, early)) << early;
}

} // namespace
