/*
 * Two rings over fixed vectors, where logical index i maps to physical slot (first + i) % size;
 * once full, each add overwrites the oldest and advances first. Add and AddMarker raise
 * out-of-order times so both rings stay sorted. The binary searches, Decimate and the exports rely
 * on that order. Decimate folds samples into one min/max column per pixel.
 */
#include "history/TrendBuffer.h"

#include "base/Invariant.h"

#include <algorithm>

double TTrendSample::Value(TTrendSeries series) const
{
    switch (series) {
    case TTrendSeries::Speed:
        return Values.ForwardDirection ? Values.SpeedValue : -static_cast<double>(Values.SpeedValue);
    // Currents are kept in tenths of an ampere; dividing by ten gives amperes.
    case TTrendSeries::CurrentR: return Values.CurrentRValue / 10.0;
    case TTrendSeries::CurrentY: return Values.CurrentYValue / 10.0;
    case TTrendSeries::CurrentB: return Values.CurrentBValue / 10.0;
    case TTrendSeries::Temperature: return Values.TemperatureValue;
    }
    // Reached only for a value outside the enumerators.
    return 0.0;
}

TTrendBuffer::TTrendBuffer(std::size_t capacity, std::size_t markerCapacity)
    : m_samples(std::max<std::size_t>(capacity, 1)), m_markers(std::max<std::size_t>(markerCapacity, 1))
{
}

void TTrendBuffer::Clear()
{
    // Old slot contents stay in memory but are unreachable, since index checks use the counts.
    m_first = m_count = 0;
    m_firstMarker = m_markerCount = 0;
}

void TTrendBuffer::Add(TTrendSample sample)
{
    if (m_count > 0)
        sample.TimeMs = std::max(sample.TimeMs, Newest().TimeMs);
    if (m_count < m_samples.size()) {
        // With capacity 4, first 2 and count 3, the new sample goes to slot (2 + 3) % 4 = 1.
        m_samples[(m_first + m_count) % m_samples.size()] = sample;
        ++m_count;
        return;
    }
    // When full, the oldest slot is reused and first moves on, so the count stays at capacity.
    m_samples[m_first] = sample;
    m_first = (m_first + 1) % m_samples.size();
}

void TTrendBuffer::AddMarker(TTrendMarker marker)
{
    // Compared with the newest marker kept, as Add does for samples.
    if (m_markerCount > 0)
        marker.TimeMs = std::max(marker.TimeMs, MarkerAt(m_markerCount - 1).TimeMs);
    if (m_markerCount < m_markers.size()) {
        m_markers[(m_firstMarker + m_markerCount) % m_markers.size()] = std::move(marker);
        ++m_markerCount;
        return;
    }
    m_markers[m_firstMarker] = std::move(marker);
    m_firstMarker = (m_firstMarker + 1) % m_markers.size();
}

const TTrendSample& TTrendBuffer::At(std::size_t index) const
{
    // Indexes are logical, 0 being the oldest, never physical slots.
    RB_INVARIANT(index < m_count);
    return m_samples[(m_first + index) % m_samples.size()];
}

const TTrendMarker& TTrendBuffer::MarkerAt(std::size_t index) const
{
    RB_INVARIANT(index < m_markerCount);
    return m_markers[(m_firstMarker + index) % m_markers.size()];
}

std::size_t TTrendBuffer::LowerBound(int64_t timeMs) const
{
    std::size_t low = 0, high = m_count;
    while (low < high) {
        // Written this way so low + high cannot overflow.
        const std::size_t middle = low + (high - low) / 2;
        if (At(middle).TimeMs < timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::size_t TTrendBuffer::UpperBound(int64_t timeMs) const
{
    std::size_t low = 0, high = m_count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (At(middle).TimeMs <= timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void TTrendBuffer::Decimate(int64_t fromMs, int64_t toMs, int columns, std::vector<TTrendColumn>& result,
                            int64_t untilMs) const
{
    // The result is reset to `columns` empty entries before the early return, so callers always
    // get that many.
    result.assign(static_cast<std::size_t>(std::max(columns, 0)), TTrendColumn{});
    if (columns <= 0 || toMs <= fromMs)
        return;
    const double span = static_cast<double>(toMs - fromMs);
    // The end is the smaller of the first sample at or after toMs and the first after untilMs.
    const std::size_t end = std::min(LowerBound(toMs), UpperBound(untilMs));
    for (std::size_t index = LowerBound(fromMs); index < end; ++index) {
        const TTrendSample& sample = At(index);
        const int column =
            std::min(columns - 1, static_cast<int>(static_cast<double>(sample.TimeMs - fromMs) * columns / span));
        TTrendColumn& slot = result[static_cast<std::size_t>(column)];
        for (int series = 0; series < TrendSeriesCount; ++series) {
            const double value = sample.Value(static_cast<TTrendSeries>(series));
            // The first sample of a column seeds both min and max.
            if (!slot.HasData) {
                slot.Min[series] = slot.Max[series] = value;
            } else {
                slot.Min[series] = std::min(slot.Min[series], value);
                slot.Max[series] = std::max(slot.Max[series], value);
            }
        }
        slot.HasData = true;
    }
}

std::vector<TTrendMarker> TTrendBuffer::MarkersIn(int64_t fromMs, int64_t toMs) const
{
    std::vector<TTrendMarker> result;
    // A linear scan, bounded by the marker capacity.
    for (std::size_t index = 0; index < m_markerCount; ++index) {
        const TTrendMarker& marker = MarkerAt(index);
        if (marker.TimeMs >= fromMs && marker.TimeMs < toMs)
            result.push_back(marker);
    }
    return result;
}
