// Link-health figures: what the board link's plain counters mean to an operator.
//
// TRoundTripMeter times the status polls (the main window tells it when a poll starts and
// when its data reply is taken); TLinkHealthFigures gathers the counters of the link and of
// its receiver with those times and with the fastest rate the sequencer could poll at.
#pragma once

#include "link/BoardLink.h"
#include "link/FrameReceiver.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TRoundTripMeter {
public:
    // The median and the achieved rate are taken over this many latest answered polls.
    static constexpr std::size_t Window = 256;

    void Reset();
    // A poll is sent. A poll started before and never answered is forgotten (it failed).
    void NotePollStarted(int64_t nowMs);
    // The poll's data reply arrived; ignored when no poll is under way.
    void NotePollAnswered(int64_t nowMs);

    uint32_t PollsStarted() const { return m_started; }
    uint32_t PollsAnswered() const { return m_answered; }
    // Round trip of the last answered poll, -1 before the first answer.
    int64_t LastMs() const;
    // Median round trip over the window (mean of the middle two for an even count), -1 before
    // the first answer.
    double MedianMs() const;
    // Answered polls per second over the window up to nowMs; a stalled link lets the figure
    // fall as time goes on. 0 with fewer than two answers.
    double AnsweredPerSecond(int64_t nowMs) const;

private:
    std::array<int64_t, Window> m_roundTrips{};
    std::array<int64_t, Window> m_answeredAt{};
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    bool m_pollUnderWay = false;
    int64_t m_startedAt = 0;
    uint32_t m_started = 0;
    uint32_t m_answered = 0;
};

namespace LinkTiming {
// The sequencer's tick.
inline constexpr int TickMs = 10;
// Ticks of one status poll answered at once: the tick that sends the request, the tick that
// takes the acknowledge, the tick that takes the data reply, and the display update.
inline constexpr int PollExchangeTicks = 4;
// The fastest the sequencer can poll with the given "Status Refresh Rate_X10mS": that many
// idle ticks, one more idle tick that starts the poll, then the exchange. Rates below 1 are
// taken as 1, as the sequencer cannot do better.
double MaxPollsPerSecond(int32_t statusRefreshRate);
} // namespace LinkTiming

struct TLinkHealthFigures {
    uint32_t PollsSent = 0;
    uint32_t PollsAnswered = 0;
    double AchievedPollsPerSecond = 0.0;
    double MaxPollsPerSecond = 0.0;
    TLinkHealth Link;
    TFrameDrops Drops;
    uint32_t FramesDropped = 0; // all reasons together
    int64_t LastRoundTripMs = -1;
    double MedianRoundTripMs = -1.0;

    // Label and value of each figure, in the order the History window and --telemetry show them.
    std::vector<std::pair<std::string, std::string>> Lines() const;
    // The lines as "label: value", one a line, for a terminal.
    std::string Text() const;
};

TLinkHealthFigures MakeLinkHealthFigures(const TLinkHealth& health, const TFrameDrops& drops,
                                         const TRoundTripMeter& meter, int32_t statusRefreshRate, int64_t nowMs);
