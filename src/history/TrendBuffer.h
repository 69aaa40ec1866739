// TTrendBuffer: the recent telemetry of one connection, for the trend plots and exports.
//
// A fixed-capacity ring of samples (the oldest is overwritten) and a smaller ring of markers
// (fault changes, operator commands). Both rings are sized at construction, so memory and
// the cost of a query stay bounded however long the program runs. Times are
// milliseconds since the connection started and never decrease within one buffer.
#pragma once

#include "link/TelemetryValues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The plotted quantities.
enum class TTrendSeries : int { Speed = 0, CurrentR, CurrentY, CurrentB, Temperature };
inline constexpr int TrendSeriesCount = 5;

struct TTrendSample {
    int64_t TimeMs = 0;      // since the connection started
    int64_t WallMs = 0;      // since the Unix epoch: the local time of the CSV rows
    TTelemetryValues Values; // as the display showed them

    // The plotted value: speed in RPM, negative while turning in reverse, so a reversal reads
    // as a crossing of zero; currents in amperes; temperature in degrees Celsius.
    double Value(TTrendSeries series) const;
};

enum class TMarkerKind : uint8_t { Connection, Fault, Command };

struct TTrendMarker {
    int64_t TimeMs = 0;
    TMarkerKind Kind = TMarkerKind::Command;
    std::string Text;
};

// The smallest and largest value of each series among the samples that fall into one pixel
// column of a plot.
struct TTrendColumn {
    bool HasData = false;
    std::array<double, TrendSeriesCount> Min{};
    std::array<double, TrendSeriesCount> Max{};
};

class TTrendBuffer {
public:
    // Ten minutes at the fastest poll rate (about 17 polls a second with a refresh of one
    // tick) fit with room to spare.
    static constexpr std::size_t DefaultCapacity = 16384;
    static constexpr std::size_t DefaultMarkerCapacity = 1024;

    explicit TTrendBuffer(std::size_t capacity = DefaultCapacity, std::size_t markerCapacity = DefaultMarkerCapacity);

    void Clear();

    // A sample older than the newest one is moved up to the newest time, so the ring stays
    // sorted (the queries search it by time).
    void Add(TTrendSample sample);
    void AddMarker(TTrendMarker marker);

    std::size_t Size() const { return m_count; }
    std::size_t Capacity() const { return m_samples.size(); }
    bool Empty() const { return m_count == 0; }
    // index 0 is the oldest sample kept.
    const TTrendSample& At(std::size_t index) const;
    const TTrendSample& Newest() const { return At(m_count - 1); }

    std::size_t MarkerCount() const { return m_markerCount; }
    const TTrendMarker& MarkerAt(std::size_t index) const;

    // Index of the first sample at or after timeMs (Size() when there is none).
    std::size_t LowerBound(int64_t timeMs) const;
    // Index of the first sample after timeMs (Size() when there is none).
    std::size_t UpperBound(int64_t timeMs) const;

    // Min/max per series for `columns` equal slices of [fromMs, toMs); the result has exactly
    // `columns` entries, whatever the number of samples. Samples outside the span, and those
    // after untilMs (the newest time shown while paused), are left out.
    void Decimate(int64_t fromMs, int64_t toMs, int columns, std::vector<TTrendColumn>& result,
                  int64_t untilMs = INT64_MAX) const;

    // Markers with fromMs <= time < toMs, oldest first.
    std::vector<TTrendMarker> MarkersIn(int64_t fromMs, int64_t toMs) const;

private:
    std::vector<TTrendSample> m_samples;
    std::size_t m_first = 0; // physical slot of the oldest sample
    std::size_t m_count = 0;
    std::vector<TTrendMarker> m_markers;
    std::size_t m_firstMarker = 0;
    std::size_t m_markerCount = 0;
};
