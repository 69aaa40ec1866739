// Closing the main window with the board busy: the close waits, on the event loop and never
// inside a handler, for what must not be cut off (a download under way, the stop the operator
// chose to send) while the sequencer goes on.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class TCloseWait : public QObject {
    Q_OBJECT
public:
    // busy tells whether the board still has something that must end first; done is called
    // once it has not, or the wait's limit has passed, from the event loop.
    TCloseWait(std::function<bool()> busy, std::function<void()> done, QObject* parent = nullptr);

    void Begin();
    void Cancel() { m_timer.stop(); }
    bool Waiting() const { return m_timer.isActive(); }

private:
    void Check();

    std::function<bool()> m_busy;
    std::function<void()> m_done;
    QTimer m_timer;
    QElapsedTimer m_clock;
};
