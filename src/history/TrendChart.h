// TTrendChart: the History window's live trend plots, painted with QPainter.
//
// Up to three stacked panes share one time axis: speed (RPM, reverse below zero), the three
// phase currents (A) and temperature (degrees C). A pane whose series are all hidden gives
// its room to the others. Each pane scales its value axis to the data in view. Fault changes,
// operator commands and connection events are vertical lines across the panes, labelled
// above them. The wheel zooms the time axis about the pointer, a drag pans it, a double click
// returns to the newest data.
//
// A paint costs one pass over the samples in view (bounded by the buffer's capacity) and
// lines for one column per pixel of width, whatever the amount of data.
#pragma once

#include "history/TimeView.h"
#include "history/TrendBuffer.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class TTrendChart : public QWidget {
    Q_OBJECT
public:
    explicit TTrendChart(const TTrendBuffer& buffer, QWidget* parent = nullptr);

    TTimeView& View() { return m_view; }
    const TTimeView& View() const { return m_view; }

    // Takes in the buffer's new extent; the owner repaints when it sees fit.
    void DataChanged();

    void SetSeriesShown(TTrendSeries series, bool shown);
    bool IsSeriesShown(TTrendSeries series) const;

    // The span of time in view, as the plot draws it: samples with StartMs <= time < EndMs,
    // and none after the view's data limit.
    int64_t ShownStartMs() const { return m_view.StartMs(); }
    int64_t ShownEndMs() const { return m_view.EndMs(); }

    static QColor SeriesColor(TTrendSeries series);
    static QColor MarkerColor(TMarkerKind kind);
    static QString SeriesName(TTrendSeries series);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The operator zoomed or panned.
    void viewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

public:
    // Where the last paint put things, for tests: each pane's title, the area its data is
    // drawn in, the top of its value axis and the highest value in view; each marker label.
    struct TPaintedPane {
        QRectF Title;
        QRectF DataArea;
        double AxisHigh = 0.0;
        double HighestValue = 0.0;
    };
    struct TPainted {
        std::vector<TPaintedPane> Panes;
        std::vector<QRectF> MarkerLabels;
        int MarkersInView = 0;
    };
    const TPainted& Painted() const { return m_painted; }

private:
    struct TPane;
    struct TMarkerLabel;
    // The marker labels of the view in rows, none over another; sets the strip's height.
    std::vector<TMarkerLabel> LayOutMarkerLabels(qreal plotLeft, qreal plotWidth, int64_t startMs, int64_t endMs);
    QRectF PlotArea() const;
    // The part of a pane the data is drawn in: below the title's band, clear of the edges.
    static QRectF DataArea(const TPane& pane);
    std::vector<TPane> VisiblePanes(const QRectF& plot) const;
    void PaintPane(QPainter& painter, const TPane& pane, int64_t startMs, int64_t endMs);
    void PaintSeries(QPainter& painter, const TPane& pane, TTrendSeries series, double low, double high,
                     int64_t startMs, int64_t endMs);
    void PaintTimeAxis(QPainter& painter, const QRectF& plot, int64_t startMs, int64_t endMs);
    void PaintMarkers(QPainter& painter, const QRectF& plot, int64_t startMs, int64_t endMs,
                      const std::vector<TMarkerLabel>& labels);
    void PaintState(QPainter& painter, const QRectF& plot);

    const TTrendBuffer& m_buffer;
    TTimeView m_view;
    std::array<bool, TrendSeriesCount> m_shown{};
    std::vector<TTrendColumn> m_columns; // kept between paints to spare the allocation
    TPainted m_painted;
    qreal m_topStrip = 22.0; // the marker labels' rows and the LIVE / PAUSED state
    bool m_dragging = false;
    double m_dragX = 0.0;
};
