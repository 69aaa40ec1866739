// Ctrl+C, a closed terminal, a kill, a reader that goes away: the process ends in order,
// never with the motor left running unannounced.
#pragma once

#include "session/BoardSession.h"

#include <QObject>

#include <functional>
#include <ostream>
#include <string>

class QSocketNotifier;

// A reader that goes away (`--telemetry | head`) only makes writes fail instead of ending the
// program; the printers stop once their stream has failed. A file-size limit (`ulimit -f`)
// makes a write fail as a full disk does, instead of killing the program with the motor running.
void IgnoreOutputSignals();

// SIGINT, SIGTERM and SIGHUP, delivered on the event loop. The handler itself only writes the
// signal's number into a pipe, the one thing a signal handler may safely do here.
class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit TSignalWatcher(QObject* parent = nullptr);
    // Puts the default handling back: a signal after this ends the program at once.
    ~TSignalWatcher() override;

    // The first signal that came, delivered or still in the pipe; 0 when none came.
    int FirstSignal();

signals:
    void received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* m_notifier = nullptr;
    int m_first = 0;
};

// The end after a signal: a motor that may be running is stopped first (after the command
// under way, as the operator's Stop is), then end(128 + the signal's number) closes the
// program as closing the main window does. A second signal writes the Stop frame to the port
// itself (once, between frames, without waiting) and ends at once; a stop that takes too long
// ends it too. What became of the motor, and of that frame, is written to err either way.
class TStopBeforeEnd : public QObject {
    Q_OBJECT
public:
    TStopBeforeEnd(TBoardSession& session, std::ostream& err, std::function<void(int exitCode)> end);

    void Begin(int signalNumber);
    // The same end for another reason than a signal (why, for err), with its own exit code.
    void BeginFor(const std::string& why, int exitCode);
    bool Stopping() const { return m_stopping; }
    // A second signal ended the program without waiting for anything.
    bool EndedAtOnce() const { return m_atOnce; }

private:
    void End();

    TBoardSession& m_session;
    std::ostream& m_err;
    std::function<void(int)> m_end;
    bool m_stopping = false;
    int m_exitCode = 0;
    bool m_atOnce = false;
    bool m_ended = false;
};
