/*
 * Times the status polls and turns the link counters into display lines. TRoundTripMeter keeps a
 * 256-slot ring of round trips and answer times, which it fills in NotePollAnswered and reads for
 * last, median and rate. MakeLinkHealthFigures takes one snapshot of the meter, the link and the
 * receiver's drop counts, and Lines formats that snapshot in a fixed order.
 */
#include "history/LinkHealth.h"

#include <algorithm>
#include <cstdio>

// Assigning a default object clears the ring, the counters and any poll under way at once.
void TRoundTripMeter::Reset() { *this = TRoundTripMeter{}; }

void TRoundTripMeter::NotePollStarted(int64_t nowMs)
{
    ++m_started;
    m_pollUnderWay = true;
    // This overwrites the start time, so an earlier poll that was never answered is forgotten and
    // still counted as started.
    m_startedAt = nowMs;
}

void TRoundTripMeter::NotePollAnswered(int64_t nowMs)
{
    // A reply with no poll under way, such as a second reply to the same poll, is ignored.
    if (!m_pollUnderWay)
        return;
    m_pollUnderWay = false;
    ++m_answered;
    // The difference is clamped at 0, so an answer time before the start time records a round trip
    // of 0.
    m_roundTrips[m_next] = std::max<int64_t>(0, nowMs - m_startedAt);
    m_answeredAt[m_next] = nowMs;
    m_next = (m_next + 1) % Window;
    // m_next wraps round the ring, and m_count stops at Window, after which each answer overwrites
    // the oldest.
    m_count = std::min(m_count + 1, Window);
}

int64_t TRoundTripMeter::LastMs() const
{
    if (m_count == 0)
        return -1;
    // The slot written last; for example, with m_next at 0 it is slot 255.
    return m_roundTrips[(m_next + Window - 1) % Window];
}

double TRoundTripMeter::MedianMs() const
{
    if (m_count == 0)
        return -1.0;
    // The slots hold the latest m_count values; their order does not matter for a median.
    std::array<int64_t, Window> sorted = m_roundTrips;
    const auto begin = sorted.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(m_count);
    const auto middle = begin + static_cast<std::ptrdiff_t>(m_count / 2);
    // For an even count, say 4 values {30, 10, 40, 20}, the middle slot holds 30 and the largest
    // value before it is 20, so the median is 25.
    std::nth_element(begin, middle, end);
    if (m_count % 2 == 1)
        return static_cast<double>(*middle);
    const int64_t below = *std::max_element(begin, middle);
    return (static_cast<double>(below) + static_cast<double>(*middle)) / 2.0;
}

double TRoundTripMeter::AnsweredPerSecond(int64_t nowMs) const
{
    if (m_count < 2)
        return 0.0;
    // Example: answers at 1000, 1200 and 1400 ms, asked at 1500 ms, give a span of 500 ms with 2
    // intervals, so 4.0 per second. Because the span runs to now, a stalled link makes the rate
    // fall.
    const int64_t oldest = m_answeredAt[(m_next + Window - m_count) % Window];
    const int64_t newest = m_answeredAt[(m_next + Window - 1) % Window];
    const int64_t span = std::max(nowMs, newest) - oldest;
    if (span <= 0)
        return 0.0;
    return static_cast<double>(m_count - 1) * 1000.0 / static_cast<double>(span);
}

double LinkTiming::MaxPollsPerSecond(int32_t statusRefreshRate)
{
    // Example: a refresh rate of 5 gives 5 + 1 + 4 = 10 ticks, which is 100 ms, so 10 polls per
    // second.
    const int ticks = std::max(statusRefreshRate, 1) + 1 + PollExchangeTicks;
    return 1000.0 / (TickMs * ticks);
}

TLinkHealthFigures MakeLinkHealthFigures(const TLinkHealth& health, const TFrameDrops& drops,
                                         const TRoundTripMeter& meter, int32_t statusRefreshRate, int64_t nowMs)
{
    TLinkHealthFigures figures;
    figures.PollsSent = meter.PollsStarted();
    figures.PollsAnswered = meter.PollsAnswered();
    figures.AchievedPollsPerSecond = meter.AnsweredPerSecond(nowMs);
    figures.MaxPollsPerSecond = LinkTiming::MaxPollsPerSecond(statusRefreshRate);
    figures.Link = health;
    figures.Drops = drops;
    figures.FramesDropped = drops.BadChecksum + drops.BadTrailer + drops.TimedOut + drops.TooLong;
    figures.LastRoundTripMs = meter.LastMs();
    figures.MedianRoundTripMs = meter.MedianMs();
    return figures;
}

namespace {

std::string Format(const char* format, double value)
{
    char text[64];
    // snprintf truncates anything past 63 characters.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A negative value means no answer yet and shows as "-".
std::string Milliseconds(double ms) { return ms < 0 ? "-" : Format("%.0f ms", ms); }

} // namespace

std::vector<std::pair<std::string, std::string>> TLinkHealthFigures::Lines() const
{
    std::string rate = Format("%.1f/s", AchievedPollsPerSecond);
    // The percentage is added only when both rates are positive, which avoids dividing by zero.
    // For example, 8 of 10 gives "8.0/s (80 %)".
    if (MaxPollsPerSecond > 0 && AchievedPollsPerSecond > 0)
        rate += Format(" (%.0f %%)", 100.0 * AchievedPollsPerSecond / MaxPollsPerSecond);
    return {
        {"Polls sent", std::to_string(PollsSent)},
        {"Polls answered", std::to_string(PollsAnswered)},
        {"Poll rate", rate},
        {"Fastest poll rate", Format("%.1f/s", MaxPollsPerSecond)},
        {"Round trip, last", Milliseconds(static_cast<double>(LastRoundTripMs))},
        {"Round trip, median", Milliseconds(MedianRoundTripMs)},
        {"Requests sent", std::to_string(Link.RequestsSent)},
        {"Resends", std::to_string(Link.Resends)},
        {"Time-outs", std::to_string(Link.TimeOuts)},
        {"Wrong answers", std::to_string(Link.WrongAnswers)},
        {"Transmit errors", std::to_string(Link.TransmitErrors)},
        {"Input overflow", std::to_string(Link.InputOverflow) + " bytes"},
        {"Frames dropped", std::to_string(FramesDropped)},
        {"  bad checksum", std::to_string(Drops.BadChecksum)},
        {"  bad trailer", std::to_string(Drops.BadTrailer)},
        {"  timed out", std::to_string(Drops.TimedOut)},
        {"  too long", std::to_string(Drops.TooLong)},
    };
}

std::string TLinkHealthFigures::Text() const
{
    std::string text;
    for (const auto& [label, value] : Lines())
        text += label + ": " + value + "\n";
    return text;
}
