#include "mainwindow/CloseWait.h"

#include "session/BoardSession.h"

TCloseWait::TCloseWait(std::function<bool()> busy, std::function<void()> done, QObject* parent)
    : QObject(parent), m_busy(std::move(busy)), m_done(std::move(done))
{
    m_timer.setInterval(LinkTiming::TickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Check(); });
}

void TCloseWait::Begin()
{
    m_clock.start();
    m_timer.start();
}

void TCloseWait::Check()
{
    // The same bound as the stop after a signal: longer than any command takes with its resends.
    if (m_clock.elapsed() < TBoardSession::StopLimitMs && m_busy())
        return;
    m_timer.stop();
    m_done();
}
