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

void IgnoreOutputSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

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
    while (g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], &number, 1) == 1) {
        if (m_first == 0)
            m_first = number;
        emit received(number);
    }
}

int TSignalWatcher::FirstSignal()
{
    // One that came while the program was already ending has not been delivered yet.
    char number = 0;
    while (m_first == 0 && g_signalPipe[0] >= 0 && ::read(g_signalPipe[0], &number, 1) == 1)
        m_first = number;
    return m_first;
}

TStopBeforeEnd::TStopBeforeEnd(TBoardSession& session, std::ostream& err, std::function<void(int)> end)
    : m_session(session), m_err(err), m_end(std::move(end))
{
}

void TStopBeforeEnd::Begin(int signalNumber)
{
    if (m_ended)
        return; // the program is ending already
    if (Stopping()) {
        // The event loop runs between ticks, so no frame of ours is being written now.
        m_atOnce = true;
        const bool sent = m_session.WriteStopFrameNow();
        m_err << "rotobench: " << SignalName(signalNumber) << " again: ending without waiting for the stop; "
              << (sent ? "a Stop frame was written to the port" : "no Stop frame could be written to the port")
              << std::endl;
        // Nothing acknowledged that frame.
        if (m_session.MotorMayBeRunning())
            m_err << "rotobench: the board did not acknowledge a stop: " << TBoardSession::MotorMayBeRunningText
                  << std::endl;
        End();
        return;
    }
    BeginFor(SignalName(signalNumber), 128 + signalNumber);
}

void TStopBeforeEnd::BeginFor(const std::string& why, int exitCode)
{
    if (m_ended || Stopping())
        return; // already ending; the first reason's exit code stands
    m_exitCode = exitCode;
    m_err << "rotobench: " << why << (m_session.HasMotorToStop() ? ": stopping the motor before ending" : ": ending")
          << std::endl;
    m_stopping = true;
    // The session's end: what became of the motor is its outcome, said either way.
    m_session.Finish([this](const TCommandOutcome& outcome) {
        if (m_ended)
            return; // a second signal ended the program meanwhile
        if (!outcome.Text.empty())
            m_err << "rotobench: " << outcome.Text << std::endl;
        // Told inside the session's tick: the program ends after it, from the event loop.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_ended)
                    End();
            },
            Qt::QueuedConnection);
    });
}

void TStopBeforeEnd::End()
{
    m_ended = true;
    m_stopping = false;
    m_end(m_exitCode);
}
