#include "app/Interrupt.h"

#include "history/LinkHealth.h"
#include "session/BoardSession.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe from the signal handler to the event loop; -1 while no watcher exists.
int g_signalPipe[2] = {-1, -1};

void WriteSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const char number = static_cast<char>(signalNumber);
    // A full pipe already holds a signal that is waiting to be handled; losing this one is harmless.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = savedErrno;
}

void SetHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

const char* SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

} // namespace

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

TSignalWatcher::TSignalWatcher(QObject* parent) : QObject(parent)
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default handling: the program ends at once,
        // as it did before; nothing else depends on the watcher.
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    for (int signalNumber : kWatchedSignals)
        SetHandler(signalNumber, WriteSignalToPipe);
}

TSignalWatcher::~TSignalWatcher()
{
    if (g_signalPipe[0] < 0)
        return;
    for (int signalNumber : kWatchedSignals)
        SetHandler(signalNumber, SIG_DFL);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TSignalWatcher::ReadPipe()
{
    char number = 0;
    while (::read(g_signalPipe[0], &number, 1) == 1)
        emit received(number);
}

TStopBeforeEnd::TStopBeforeEnd(TBoardSession& session, std::ostream& err, std::function<void(int)> end)
    : m_session(session), m_err(err), m_end(std::move(end))
{
    // Looks once a tick whether the stop has been acknowledged.
    m_timer.setInterval(LinkTiming::TickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Check(); });
}

void TStopBeforeEnd::Begin(int signalNumber)
{
    if (Stopping()) {
        m_err << "rotobench: " << SignalName(signalNumber) << " again: ending without waiting for the stop"
              << std::endl;
        End();
        return;
    }
    m_exitCode = 128 + signalNumber;
    if (!m_session.HasMotorToStop()) {
        m_err << "rotobench: " << SignalName(signalNumber) << ": ending" << std::endl;
        End();
        return;
    }
    m_err << "rotobench: " << SignalName(signalNumber) << ": stopping the motor before ending" << std::endl;
    m_session.OperatorStop();
    m_clock.start();
    m_timer.start();
}

bool TStopBeforeEnd::StopUnderWay() const
{
    const TSequencerData& data = m_session.Data;
    return data.StopRequested || data.SequencerState == Action::Stop;
}

void TStopBeforeEnd::Check()
{
    if (StopUnderWay() && m_clock.elapsed() < TBoardSession::StopLimitMs)
        return;
    if (!m_session.Data.MotorMayBeRunning)
        m_err << "rotobench: the motor is stopped" << std::endl;
    End();
}

void TStopBeforeEnd::End()
{
    m_timer.stop();
    if (m_session.Data.MotorMayBeRunning)
        m_err << "rotobench: the board did not acknowledge a stop: " << TBoardSession::MotorMayBeRunningText
              << std::endl;
    m_end(m_exitCode);
}
