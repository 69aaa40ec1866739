// Closing the main window with the board busy: the close waits, on the event loop and never
// inside a handler, for what must not be cut off (a download under way, the stop the operator
// chose to send) while the sequencer goes on.
#pragma once

#include "history/LinkHealth.h"
#include "session/Sequencer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class TCloseWait : public QObject {
    Q_OBJECT
public:
    // done is called once the wait is over, from the event loop.
    TCloseWait(const TSequencerData& data, std::function<void()> done, QObject* parent = nullptr);

    // A download asked for or under way ends first: its own time-outs bound it.
    static bool DownloadUnderWay(const TSequencerData& data);

    // Waits for the download under way, if any, and, with waitForStop, for the operator's
    // stop to be sent and answered.
    void Begin(bool waitForStop);
    void Cancel() { m_timer.stop(); }
    bool Waiting() const { return m_timer.isActive(); }

    // How long a sent stop may wait for its acknowledge: the transaction's time-out.
    static constexpr int StopAcknowledgeWaitMs = Protocol::AcknowledgeWaitTicks * LinkTiming::TickMs;

private:
    void Check();
    bool StopPending();

    const TSequencerData& m_data;
    std::function<void()> m_done;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_waitForStop = false;
    // When the stop was first seen on the line (the sequencer in its Stop state).
    std::optional<qint64> m_stopSentMs;
};
