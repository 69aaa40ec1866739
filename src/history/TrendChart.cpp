/*
 * A Qt widget that draws the trend buffer as stacked panes (speed, phase currents, temperature)
 * over one time axis, with marker lines and labels and a LIVE or PAUSED badge. Each paint takes
 * the span from TTimeView and lays out the marker labels first, which sets the top strip and so
 * the plot area. It then decimates the buffer into one min/max column per pixel in m_columns. Each
 * pane scales its value axis to what is in view and draws its series from those columns. Wheel
 * zoom, drag pan and double-click all refresh the view's data limits with DataChanged first, then
 * emit viewChanged. m_painted records where titles, labels and data areas landed.
 */
#include "history/TrendChart.h"

#include "history/PlotScale.h"
#include "widgets/PaintKit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal LeftMargin = 62.0; // value labels
constexpr qreal RightMargin = 14.0;
constexpr qreal MarkerRowHeight = 16.0;
constexpr int MaxMarkerRows = 4;    // beyond them a label shares the row that ends first
constexpr qreal BottomStrip = 24.0; // time labels
constexpr qreal PaneGap = 10.0;
constexpr qreal PanePadding = 6.0; // between a pane's edge and its highest or lowest value
// Room above the highest value in view, as a share of the span: a steady speed never lies on
// the pane's top edge.
constexpr double Headroom = 0.08;
// A longer silence between samples (failed polls) breaks the line instead of bridging it.
constexpr double GapMs = 3000.0;

QColor BackgroundColor() { return QColor(0x23, 0x27, 0x2e); }
QColor GridColor() { return QColor(52, 58, 66); }
QColor DimTextColor() { return QColor(150, 158, 170); }

// The first multiple of step at or after startMs.
int64_t FirstTick(int64_t startMs, int64_t step)
{
    // Division truncates toward zero. For 2500 with step 1000 the multiple is 2, 2000 < 2500, so
    // 3000. For -2500 it is -2 and -2000 already lies at or after the start.
    int64_t multiple = startMs / step;
    if (multiple * step < startMs)
        ++multiple;
    return multiple * step;
}

struct TPaneKind {
    const char* Title;
    std::vector<TTrendSeries> Series;
    double Weight;  // share of the height
    double MinSpan; // the value axis spans at least this much
    // When true, the axis always takes in zero.
    bool IncludeZero;
    double EmptyLow, EmptyHigh; // the axis before any data
};

const std::vector<TPaneKind>& PaneKinds()
{
    // Built once, on first use. The order is the top-to-bottom pane order. With all panes shown
    // the weights add up to 3.0.
    static const std::vector<TPaneKind> kinds = {
        {"Speed (RPM)", {TTrendSeries::Speed}, 1.0, 100.0, true, 0.0, 1000.0},
        {"Phase currents (A)",
         {TTrendSeries::CurrentR, TTrendSeries::CurrentY, TTrendSeries::CurrentB},
         1.15,
         1.0,
         true,
         0.0,
         5.0},
        {"Temperature (\u00B0C)", {TTrendSeries::Temperature}, 0.85, 10.0, false, 20.0, 40.0},
    };
    return kinds;
}

} // namespace

struct TTrendChart::TMarkerLabel {
    TTrendMarker Marker;
    // The x of the marker's dashed line.
    qreal X;
    // The label text starts at Left, which may be left of X when the label is flipped.
    qreal Left;
    qreal Width;
    // The stacking row in the top strip, from 0.
    int Row;
};

struct TTrendChart::TPane {
    QRectF Rect;
    QString Title;
    std::vector<TTrendSeries> Series; // the shown ones
    double MinSpan = 1.0;
    bool IncludeZero = false;
    double EmptyLow = 0.0, EmptyHigh = 1.0;
    double Weight = 1.0;
};

namespace {
QFont TitleFont() { return PaintKit::InstrumentFont(12, true); }
} // namespace

QRectF TTrendChart::DataArea(const TPane& pane)
{
    // PaintPane and PaintSeries both map values through this rectangle, so the grid and the lines
    // agree.
    const qreal titleBand = QFontMetricsF(TitleFont()).height() + 4;
    return pane.Rect.adjusted(0, titleBand + PanePadding, 0, -PanePadding);
}

TTrendChart::TTrendChart(const TTrendBuffer& buffer, QWidget* parent) : QWidget(parent), m_buffer(buffer)
{
    // Every series starts shown.
    m_shown.fill(true);
    // paintEvent fills the whole rect, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::WheelFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize TTrendChart::sizeHint() const { return {760, 470}; }
QSize TTrendChart::minimumSizeHint() const { return {360, 240}; }

QColor TTrendChart::SeriesColor(TTrendSeries series)
{
    switch (series) {
    case TTrendSeries::Speed: return QColor(255, 214, 10);
    case TTrendSeries::CurrentR: return QColor(255, 64, 64);
    case TTrendSeries::CurrentY: return QColor(245, 230, 40);
    case TTrendSeries::CurrentB: return QColor(70, 140, 255);
    case TTrendSeries::Temperature: return QColor(255, 140, 0);
    }
    return Qt::white;
}

QColor TTrendChart::MarkerColor(TMarkerKind kind)
{
    switch (kind) {
    case TMarkerKind::Fault: return QColor(235, 90, 235);
    case TMarkerKind::Command: return QColor(90, 210, 235);
    case TMarkerKind::Connection: return QColor(120, 220, 120);
    }
    return Qt::white;
}

QString TTrendChart::SeriesName(TTrendSeries series)
{
    switch (series) {
    case TTrendSeries::Speed: return QStringLiteral("Speed");
    case TTrendSeries::CurrentR: return QStringLiteral("Phase R");
    case TTrendSeries::CurrentY: return QStringLiteral("Phase Y");
    case TTrendSeries::CurrentB: return QStringLiteral("Phase B");
    case TTrendSeries::Temperature: return QStringLiteral("Temperature");
    }
    return {};
}

void TTrendChart::DataChanged()
{
    // A marker can be newer than the last sample (a command, a disconnect): it is in view too.
    int64_t newest = m_buffer.Empty() ? 0 : m_buffer.Newest().TimeMs;
    if (m_buffer.MarkerCount() > 0)
        newest = std::max(newest, m_buffer.MarkerAt(m_buffer.MarkerCount() - 1).TimeMs);
    // The oldest time is the first sample's time, 0 when there are no samples. The newest may come
    // from a marker.
    m_view.SetData(m_buffer.Empty() ? 0 : m_buffer.At(0).TimeMs, newest);
}

void TTrendChart::SetSeriesShown(TTrendSeries series, bool shown)
{
    bool& slot = m_shown[static_cast<std::size_t>(series)];
    // No repaint when nothing changes.
    if (slot == shown)
        return;
    slot = shown;
    update();
}

bool TTrendChart::IsSeriesShown(TTrendSeries series) const { return m_shown[static_cast<std::size_t>(series)]; }

QRectF TTrendChart::PlotArea() const
{
    // m_topStrip comes from LayOutMarkerLabels, so the plot's top depends on how many label rows
    // the markers in view need.
    return QRectF(rect()).adjusted(LeftMargin, m_topStrip, -RightMargin, -BottomStrip);
}

std::vector<TTrendChart::TPane> TTrendChart::VisiblePanes(const QRectF& plot) const
{
    std::vector<TPane> panes;
    double totalWeight = 0.0;
    for (const TPaneKind& kind : PaneKinds()) {
        TPane pane;
        pane.Title = QString::fromUtf8(kind.Title);
        for (const TTrendSeries series : kind.Series)
            if (IsSeriesShown(series))
                pane.Series.push_back(series);
        // A pane whose series are all hidden is left out, and its weight too, so the rest grow.
        if (pane.Series.empty())
            continue;
        pane.MinSpan = kind.MinSpan;
        pane.IncludeZero = kind.IncludeZero;
        pane.EmptyLow = kind.EmptyLow;
        pane.EmptyHigh = kind.EmptyHigh;
        pane.Weight = kind.Weight;
        totalWeight += kind.Weight;
        panes.push_back(pane);
    }
    // One gap between each pair of panes. The max avoids an unsigned underflow when there is no
    // pane. A 400 px plot with three panes leaves 380 px.
    const qreal free = plot.height() - PaneGap * static_cast<qreal>(std::max<std::size_t>(panes.size(), 1) - 1);
    qreal top = plot.top();
    for (TPane& pane : panes) {
        // Of the 380 px: speed 380 * 1.0 / 3.0, about 126.7; currents about 146.3; temperature
        // about 107.7. totalWeight is zero only when there is no pane, and then the loop does not
        // run.
        const qreal height = free * pane.Weight / totalWeight;
        pane.Rect = QRectF(plot.left(), top, plot.width(), height);
        top += height + PaneGap;
    }
    return panes;
}

void TTrendChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), BackgroundColor());
    // Too small to draw anything but the background.
    if (PlotArea().width() < 10 || PlotArea().height() < 10)
        return;
    const int64_t startMs = m_view.StartMs();
    const int64_t endMs = m_view.EndMs();
    m_painted = {};
    // Labels are laid out before the plot rectangle is taken, because the layout sets m_topStrip,
    // which moves the plot's top.
    const std::vector<TMarkerLabel> labels = LayOutMarkerLabels(PlotArea().left(), PlotArea().width(), startMs, endMs);
    const QRectF plot = PlotArea();
    // One column per pixel of width. DataLimitMs leaves out samples that arrived after a pause.
    m_buffer.Decimate(startMs, endMs, std::max(1, static_cast<int>(plot.width())), m_columns, m_view.DataLimitMs());

    const std::vector<TPane> panes = VisiblePanes(plot);
    for (const TPane& pane : panes)
        PaintPane(painter, pane, startMs, endMs);
    if (panes.empty()) {
        painter.setPen(DimTextColor());
        painter.setFont(PaintKit::InstrumentFont(13));
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No series selected"));
    }
    // Markers and the time axis come after the panes, so the dashed lines lie over them.
    PaintMarkers(painter, plot, startMs, endMs, labels);
    PaintTimeAxis(painter, plot, startMs, endMs);
    PaintState(painter, plot);
}

void TTrendChart::PaintPane(QPainter& painter, const TPane& pane, int64_t startMs, int64_t endMs)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PaintKit::FaceEdgeColor(), 1.0));
    painter.setBrush(PaintKit::FaceColor());
    painter.drawRoundedRect(pane.Rect.adjusted(-0.5, -0.5, 0.5, 0.5), 4.0, 4.0);
    painter.restore();

    // The value axis holds what is in view of the shown series.
    double low = INFINITY, high = -INFINITY;
    for (const TTrendColumn& column : m_columns) {
        if (!column.HasData)
            continue;
        for (const TTrendSeries series : pane.Series) {
            low = std::min(low, column.Min[static_cast<int>(series)]);
            high = std::max(high, column.Max[static_cast<int>(series)]);
        }
    }
    // Still inverted only when no column had data, since the infinities were never replaced.
    if (low > high) {
        low = pane.EmptyLow;
        high = pane.EmptyHigh;
    }
    if (pane.IncludeZero) {
        low = std::min(low, 0.0);
        high = std::max(high, 0.0);
    }
    // The true highest value, kept before the headroom is added.
    const double highest = high;
    // Low 0, high 1500, MinSpan 100: 1500 * 0.08 = 120 is added, so high is 1620 before NiceRange
    // rounds it.
    high += std::max(high - low, pane.MinSpan) * Headroom;
    const QRectF inner = DataArea(pane);
    // About one step per 24 px, from 2 to 8. A 150 px data area gives 6.
    const int steps = std::clamp(static_cast<int>(inner.height() / 24.0), 2, 8);
    const PlotScale::TValueRange range = PlotScale::NiceRange(low, high, steps, pane.MinSpan);
    TPaintedPane painted;
    painted.DataArea = inner;
    painted.AxisHigh = range.High;
    painted.HighestValue = highest;
    const auto yOf = [&](double value) {
        return inner.bottom() - (value - range.Low) / (range.High - range.Low) * inner.height();
    };

    // Grid and value labels.
    painter.setFont(PaintKit::InstrumentFont(11));
    // Half a step of slack so floating error accumulated in value cannot skip the top line.
    for (double value = range.Low; value <= range.High + range.Step / 2; value += range.Step) {
        const qreal y = std::round(yOf(value)) + 0.5;
        // The zero line stands out only when the axis goes below zero, as for speed in reverse.
        // Otherwise zero is the bottom line.
        const bool zero = std::abs(value) < range.Step / 2 && range.Low < 0;
        painter.setPen(QPen(zero ? DimTextColor() : GridColor(), 1.0));
        painter.drawLine(QPointF(pane.Rect.left() + 1, y), QPointF(pane.Rect.right() - 1, y));
        painter.setPen(PaintKit::ScaleTextColor());
        painter.drawText(QRectF(0, y - 8, LeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(PlotScale::ValueLabel(value, range.Step)));
    }
    // Ticks about 90 px apart, at least 2. A pane is as wide as the plot, so these grid lines
    // match the labelled ticks of PaintTimeAxis.
    const int64_t timeStep =
        PlotScale::TimeStepMs(endMs - startMs, std::max(2, static_cast<int>(pane.Rect.width() / 90.0)));
    painter.setPen(QPen(GridColor(), 1.0));
    // Strictly before endMs: a line on the right edge would sit on the pane's frame.
    for (int64_t t = FirstTick(startMs, timeStep); t < endMs; t += timeStep) {
        const qreal x = std::round(pane.Rect.left() + static_cast<double>(t - startMs) * pane.Rect.width() /
                                                          static_cast<double>(endMs - startMs)) +
                        0.5;
        painter.drawLine(QPointF(x, pane.Rect.top() + 1), QPointF(x, pane.Rect.bottom() - 1));
    }

    painter.save();
    // Clipped inside the frame, so lines carried to samples beyond the view stay in the pane.
    painter.setClipRect(pane.Rect.adjusted(1, 1, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing);
    for (const TTrendSeries series : pane.Series)
        PaintSeries(painter, pane, series, range.Low, range.High, startMs, endMs);
    painter.restore();

    // Title and, for several series, a legend.
    painter.setFont(TitleFont());
    const QFontMetricsF titleMetrics(painter.font());
    QPointF at(pane.Rect.left() + 8, pane.Rect.top() + 4 + titleMetrics.ascent());
    painter.setPen(PaintKit::ScaleTextColor());
    painter.drawText(at, pane.Title);
    painted.Title = QRectF(at.x(), at.y() - titleMetrics.ascent(), titleMetrics.horizontalAdvance(pane.Title),
                           titleMetrics.height());
    m_painted.Panes.push_back(painted);
    // The legend starts 14 px after the title.
    at.rx() += titleMetrics.horizontalAdvance(pane.Title) + 14;
    if (pane.Series.size() > 1) {
        painter.setFont(PaintKit::InstrumentFont(11, true));
        const QFontMetricsF legendMetrics(painter.font());
        for (const TTrendSeries series : pane.Series) {
            painter.setPen(QPen(SeriesColor(series), 2.0));
            painter.drawLine(QPointF(at.x(), at.y() - 4), QPointF(at.x() + 14, at.y() - 4));
            const QString name = SeriesName(series);
            painter.drawText(QPointF(at.x() + 18, at.y()), name);
            // Each entry is a 14 px line, a 4 px gap, the name, then 12 px before the next.
            at.rx() += 18 + legendMetrics.horizontalAdvance(name) + 12;
        }
    }
}

void TTrendChart::PaintSeries(QPainter& painter, const TPane& pane, TTrendSeries series, double low, double high,
                              int64_t startMs, int64_t endMs)
{
    const QRectF inner = DataArea(pane);
    const int index = static_cast<int>(series);
    const double span = static_cast<double>(endMs - startMs);
    const double columns = static_cast<double>(m_columns.size());
    // 60000 ms over 600 columns is 100 ms per column.
    const double msPerColumn = span / columns;
    // The line breaks at a silence of at least 3 s, or 1.5 columns when zoomed far out. At 30
    // minutes over 600 px that is 4500 ms, so neighbouring columns stay joined.
    const double gap = std::max(GapMs, 1.5 * msPerColumn);
    const auto xOf = [&](double timeMs) { return inner.left() + (timeMs - startMs) * inner.width() / span; };
    const auto yOf = [&](double value) { return inner.bottom() - (value - low) / (high - low) * inner.height(); };

    painter.setPen(QPen(SeriesColor(series), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF line;
    double lastTime = -INFINITY;
    // A lone point is drawn as a dot, so an isolated sample stays visible.
    const auto flush = [&] {
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else if (line.size() > 1)
            painter.drawPolyline(line);
        line.clear();
    };
    const auto add = [&](double timeMs, double x, double minValue, double maxValue) {
        // lastTime starts at minus infinity, so the first add flushes an empty line, which draws
        // nothing.
        if (timeMs - lastTime > gap)
            flush();
        lastTime = timeMs;
        const double yMin = yOf(minValue), yMax = yOf(maxValue);
        // Enter the column at the end nearer to where the line comes from, so ramps stay clean.
        const bool fromBelow = !line.isEmpty() && std::abs(line.back().y() - yMin) < std::abs(line.back().y() - yMax);
        line << QPointF(x, fromBelow ? yMin : yMax);
        // A flat column adds a single point.
        if (yMin != yMax)
            line << QPointF(x, fromBelow ? yMax : yMin);
    };

    // The samples just outside the view carry the line to its edges.
    const std::size_t first = m_buffer.LowerBound(startMs);
    if (first > 0) {
        const TTrendSample& before = m_buffer.At(first - 1);
        const double value = before.Value(series);
        add(static_cast<double>(before.TimeMs), xOf(static_cast<double>(before.TimeMs)), value, value);
    }
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const TTrendColumn& column = m_columns[c];
        if (!column.HasData)
            continue;
        // Each column is drawn at its centre in both time and x.
        const double centre = static_cast<double>(c) + 0.5;
        add(startMs + centre * msPerColumn, inner.left() + centre * inner.width() / columns, column.Min[index],
            column.Max[index]);
    }
    const std::size_t after = m_buffer.LowerBound(endMs);
    // The sample after the view counts only if it is not past the data limit, so a paused view
    // shows nothing newer.
    if (after < m_buffer.Size() && m_buffer.At(after).TimeMs <= m_view.DataLimitMs()) {
        const TTrendSample& next = m_buffer.At(after);
        const double value = next.Value(series);
        add(static_cast<double>(next.TimeMs), xOf(static_cast<double>(next.TimeMs)), value, value);
    }
    flush();
}

std::vector<TTrendChart::TMarkerLabel> TTrendChart::LayOutMarkerLabels(qreal plotLeft, qreal plotWidth, int64_t startMs,
                                                                       int64_t endMs)
{
    const double span = static_cast<double>(endMs - startMs);
    const QFontMetricsF metrics(PaintKit::InstrumentFont(11));
    std::vector<TMarkerLabel> labels;
    std::vector<qreal> rowEnds; // right edge of the last label of each row
    for (const TTrendMarker& marker : m_buffer.MarkersIn(startMs, endMs)) {
        // Markers newer than the pause point are hidden along with the data.
        if (marker.TimeMs > m_view.DataLimitMs())
            continue;
        // Rounded, plus half a pixel, so the 1 px dashed line is crisp.
        const qreal x = std::round(plotLeft + static_cast<double>(marker.TimeMs - startMs) * plotWidth / span) + 0.5;
        const qreal width = metrics.horizontalAdvance(QString::fromStdString(marker.Text));
        qreal left = x + 3;
        // A label that would run past the plot's right edge is flipped to the left of its line.
        if (left + width > plotLeft + plotWidth)
            left = x - 3 - width;
        // The first row with room; markers close together stack instead of hiding each other.
        int row = 0;
        // A row takes the label only if it starts more than 4 px after that row's last label ends.
        while (row < static_cast<int>(rowEnds.size()) && left <= rowEnds[static_cast<std::size_t>(row)] + 4)
            ++row;
        if (row == static_cast<int>(rowEnds.size())) {
            // A new row is opened up to MaxMarkerRows. Beyond that, the label goes to the row
            // whose last label ends leftmost and may overlap it.
            if (row < MaxMarkerRows)
                rowEnds.push_back(-1.0);
            else
                row = static_cast<int>(std::min_element(rowEnds.begin(), rowEnds.end()) - rowEnds.begin());
        }
        rowEnds[static_cast<std::size_t>(row)] = left + width;
        labels.push_back({marker, x, left, width, row});
    }
    // 6 px plus 16 px per row, at least one row: two rows make 38 px.
    m_topStrip = 6.0 + MarkerRowHeight * static_cast<qreal>(std::max<std::size_t>(rowEnds.size(), 1));
    return labels;
}

void TTrendChart::PaintMarkers(QPainter& painter, const QRectF& plot, int64_t, int64_t,
                               const std::vector<TMarkerLabel>& labels)
{
    painter.save();
    painter.setFont(PaintKit::InstrumentFont(11));
    const QFontMetricsF metrics(painter.font());
    for (const TMarkerLabel& label : labels) {
        const QColor color = MarkerColor(label.Marker.Kind);
        QColor lineColor = color;
        lineColor.setAlpha(170);
        painter.setPen(QPen(lineColor, 1.0, Qt::DashLine));
        // The dashed line runs the full plot height, across every pane.
        painter.drawLine(QPointF(label.X, plot.top()), QPointF(label.X, plot.bottom()));
        painter.setPen(color);
        // Row r has its baseline at 16 * (r + 1) - 2: 14 for row 0, 30 for row 1, inside the top
        // strip.
        const qreal baseline = MarkerRowHeight * static_cast<qreal>(label.Row + 1) - 2;
        painter.drawText(QPointF(label.Left, baseline), QString::fromStdString(label.Marker.Text));
        m_painted.MarkerLabels.push_back(
            QRectF(label.Left, baseline - metrics.ascent(), label.Width, metrics.ascent() + metrics.descent()));
    }
    m_painted.MarkersInView = static_cast<int>(labels.size());
    painter.restore();
}

void TTrendChart::PaintTimeAxis(QPainter& painter, const QRectF& plot, int64_t startMs, int64_t endMs)
{
    const int64_t step = PlotScale::TimeStepMs(endMs - startMs, std::max(2, static_cast<int>(plot.width() / 90.0)));
    painter.setFont(PaintKit::InstrumentFont(11));
    const QFontMetricsF metrics(painter.font());
    // Inclusive of endMs, so a tick on the right edge still gets a label.
    for (int64_t t = FirstTick(startMs, step); t <= endMs; t += step) {
        const qreal x = std::round(plot.left() + static_cast<double>(t - startMs) * plot.width() /
                                                     static_cast<double>(endMs - startMs)) +
                        0.5;
        painter.setPen(QPen(DimTextColor(), 1.0));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString label = QString::fromStdString(PlotScale::TimeLabel(t, step));
        const qreal width = metrics.horizontalAdvance(label);
        // Centred on its tick, but kept from running more than 20 px into the left margin or past
        // the right margin.
        const qreal left = std::clamp(x - width / 2, plot.left() - 20, plot.right() + RightMargin - width);
        painter.setPen(PaintKit::ScaleTextColor());
        painter.drawText(QPointF(left, plot.bottom() + 6 + metrics.ascent()), label);
    }
    painter.setPen(DimTextColor());
    // The unit caption sits in the left margin, below the value labels.
    painter.drawText(QRectF(0, plot.bottom() + 4, LeftMargin - 24, BottomStrip - 4), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("m:ss"));
}

void TTrendChart::PaintState(QPainter& painter, const QRectF& plot)
{
    // The notice covers the plot; a LIVE or PAUSED badge is still drawn over it.
    if (m_buffer.Empty()) {
        painter.setPen(DimTextColor());
        painter.setFont(PaintKit::InstrumentFont(14));
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("Waiting for telemetry from the board"));
    }
    QString state;
    QColor color;
    // Paused takes precedence over following. A view that does neither gets no badge.
    if (m_view.IsPaused()) {
        state = QStringLiteral("PAUSED");
        color = QColor(255, 190, 40);
    } else if (m_view.IsFollowing()) {
        state = QStringLiteral("LIVE");
        color = QColor(60, 230, 80);
    } else {
        return;
    }
    painter.setFont(PaintKit::InstrumentFont(11, true));
    const qreal width = QFontMetricsF(painter.font()).horizontalAdvance(state) + 12;
    const QRectF box(plot.right() - width, 2, width, MarkerRowHeight + 1);
    // Filled, with 6 px extra on the left, so marker labels under the badge do not show through.
    painter.fillRect(box.adjusted(-6, 0, 0, 0), BackgroundColor());
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, state);
}

void TTrendChart::wheelEvent(QWheelEvent* event)
{
    // A mouse notch is 120; touchpads can give fractions.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0.0) {
        event->ignore();
        return;
    }
    const QRectF plot = PlotArea();
    // The limits are refreshed first, so the clamp inside Zoom uses the newest data.
    DataChanged();
    // Each notch multiplies the span by 0.8 (60000 becomes 48000), and a notch the other way by
    // 1.25. The anchor is the cursor's share of the plot width, and Zoom clamps it to [0, 1].
    m_view.Zoom(std::pow(0.8, steps), (event->position().x() - plot.left()) / plot.width());
    update();
    emit viewChanged();
    event->accept();
}

void TTrendChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The limits are refreshed once, at the start of the drag.
    DataChanged();
    m_dragging = true;
    m_dragX = event->position().x();
    setCursor(Qt::ClosedHandCursor);
}

void TTrendChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const double dx = event->position().x() - m_dragX;
    // 60000 ms over 600 px is 100 ms per pixel. Dragging 5 px to the right pans by -500 ms, to
    // earlier times.
    const double msPerPixel = static_cast<double>(m_view.SpanMs()) / PlotArea().width();
    const int64_t deltaMs = std::llround(-dx * msPerPixel);
    // m_dragX is not moved here, so sub-millisecond moves add up until they pan.
    if (deltaMs == 0)
        return;
    m_view.Pan(deltaMs);
    m_dragX = event->position().x();
    update();
    emit viewChanged();
}

void TTrendChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void TTrendChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    DataChanged();
    // Keeps the span and clears both pause and the pan offset.
    m_view.GoLive();
    update();
    emit viewChanged();
}
