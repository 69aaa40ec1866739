// TPortReturn: the clock of waiting for a serial port that went away (a pulled USB adapter) to
// come back under the same name. One open is due every second, for at most the set time; the
// board session does the opening and the identify.
#pragma once

#include <cstdint>

class TPortReturn {
public:
    static constexpr int64_t RetryIntervalMs = 1000;

    enum class TStep {
        Wait,   // nothing to do on this tick
        Open,   // try to open the port now
        GiveUp, // the time is up: the port did not come back
    };

    // How long a lost port is waited for; 0 (or less) waits for none.
    void SetLimitSeconds(int seconds);
    bool Enabled() const { return m_limitMs > 0; }

    // The port went away at nowMs; the first open is due a second later.
    void Begin(int64_t nowMs);
    bool Waiting() const { return m_waiting; }
    // While waiting, what this tick asks for. Open comes at most once a second; GiveUp comes
    // on every call once the time is up, until End.
    TStep Tick(int64_t nowMs);
    void End() { m_waiting = false; }

private:
    int64_t m_limitMs = 0;
    int64_t m_startMs = 0;
    int64_t m_nextOpenMs = 0;
    bool m_waiting = false;
};
