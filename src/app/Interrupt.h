// Ctrl+C, a closed terminal, a kill, a reader that goes away: the process ends in order,
// never with the motor left running unannounced.
#pragma once

#include "session/BoardSession.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <ostream>

class QSocketNotifier;

// A reader that goes away (`--telemetry | head`) only makes writes fail instead of ending the
// program; the printers stop once their stream has failed.
void IgnoreBrokenPipe();

// SIGINT, SIGTERM and SIGHUP, delivered on the event loop. The handler itself only writes the
// signal's number into a pipe, the one thing a signal handler may safely do here.
class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    // Puts the default handling back: a signal after this ends the program at once.
    ~TSignalWatcher() override;

signals:
    void received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* m_notifier = nullptr;
};

// The end after a signal: a motor that may be running is stopped first (after the command
// under way, as the operator's Stop is), then end(128 + the signal's number) closes the
// program as closing the main window does. A second signal, or a stop that takes too long,
// ends it at once; what became of the motor is written to err either way.
class TStopBeforeEnd : public QObject {
    Q_OBJECT
public:
    TStopBeforeEnd(TBoardSession& session, std::ostream& err, std::function<void(int exitCode)> end);

    void Begin(int signalNumber);
    bool Stopping() const { return m_timer.isActive(); }

private:
    void Check();
    void End();
    bool StopUnderWay() const;

    TBoardSession& m_session;
    std::ostream& m_err;
    std::function<void(int)> m_end;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_exitCode = 0;
};
