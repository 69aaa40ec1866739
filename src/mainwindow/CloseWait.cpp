#include "mainwindow/CloseWait.h"

#include "session/BoardSession.h"

TCloseWait::TCloseWait(const TSequencerData& data, std::function<void()> done, QObject* parent)
    : QObject(parent), m_data(data), m_done(std::move(done))
{
    m_timer.setInterval(LinkTiming::TickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Check(); });
}

bool TCloseWait::DownloadUnderWay(const TSequencerData& data)
{
    return data.Connected && (data.SequencerState == Action::Download || data.RequestedAction == Action::Download);
}

void TCloseWait::Begin(bool waitForStop)
{
    m_waitForStop = waitForStop;
    m_stopSentMs.reset();
    m_clock.start();
    m_timer.start();
}

bool TCloseWait::StopPending()
{
    if (!m_waitForStop || !m_data.StopRequested)
        return false;
    if (m_data.SequencerState != Action::Stop)
        return true; // still behind the command under way
    if (!m_stopSentMs)
        m_stopSentMs = m_clock.elapsed();
    return m_clock.elapsed() - *m_stopSentMs < StopAcknowledgeWaitMs;
}

void TCloseWait::Check()
{
    // The same bound as the stop after a signal: longer than any command takes with its resends.
    const bool inTime = m_clock.elapsed() < TBoardSession::StopLimitMs;
    if (inTime && (DownloadUnderWay(m_data) || StopPending()))
        return;
    m_timer.stop();
    m_done();
}
