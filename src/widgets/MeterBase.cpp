/*
 * Setters of the shared meter state clamp their input, return early when nothing changes, and
 * otherwise schedule a repaint. Those whose value is drawn on the cached face also invalidate
 * m_face: the zone sizes always, and the maximum only when the face shows it. Resizing invalidates
 * the face too, since it is drawn for one size. paintZones turns the two zone percents into three
 * arcs on whatever band and arc a subclass passes.
 */
#include "widgets/MeterBase.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

TMeterBase::TMeterBase(const TDefaults& defaults, QWidget* parent)
    : QWidget(parent), m_maximum(defaults.Maximum), m_percent1(defaults.Percent1), m_caption(defaults.Caption),
      m_needleColor(defaults.NeedleColor), m_faceShowsMaximum(defaults.FaceShowsMaximum)
{
}

void TMeterBase::setMaximum(int maximum)
{
    maximum = std::max(maximum, 1);
    if (maximum == m_maximum)
        return;
    m_maximum = maximum;
    // A face without scale labels looks the same for any maximum, so it is kept and only the
    // needle moves.
    if (m_faceShowsMaximum)
        m_face.invalidate();
    update();
}

void TMeterBase::setPosition(int position)
{
    // The position is not drawn on the face, so a change only repaints and the cached face stays.
    if (position == m_position)
        return;
    m_position = position;
    update();
}

void TMeterBase::setPercent1(int percent)
{
    // Example: with percent2 at 30, a request of 80 is cut to the 70 that is left.
    percent = MeterScale::ClampZonePercent(percent, m_percent2);
    if (percent == m_percent1)
        return;
    m_percent1 = percent;
    m_face.invalidate();
    update();
}

void TMeterBase::setPercent2(int percent)
{
    percent = MeterScale::ClampZonePercent(percent, m_percent1);
    if (percent == m_percent2)
        return;
    m_percent2 = percent;
    m_face.invalidate();
    update();
}

void TMeterBase::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TMeterBase::setNeedleColor(const QColor& color)
{
    if (color == m_needleColor)
        return;
    m_needleColor = color;
    update();
}

void TMeterBase::resizeEvent(QResizeEvent* event)
{
    m_face.invalidate();
    QWidget::resizeEvent(event);
}

void TMeterBase::paintZones(QPainter& p, const QRectF& band, qreal width, const MeterScale::Arc& arc,
                            const std::function<QColor(const QColor&)>& ink) const
{
    const MeterScale::ZoneLimits zones = MeterScale::ZoneLimitsOf(m_percent1, m_percent2);
    const struct {
        double from, to;
        QColor color;
    } zoneArcs[] = {
        {0.0, zones.firstEnd, PaintKit::ZoneColor1()},
        {zones.firstEnd, zones.secondEnd, PaintKit::ZoneColor2()},
        {zones.secondEnd, 1.0, PaintKit::ZoneColor3()},
    };
    for (const auto& zone : zoneArcs) {
        // A zone of zero size, such as a first zone of 0 percent, is skipped rather than drawn as
        // an empty arc.
        if (zone.to <= zone.from)
            continue;
        p.setPen(QPen(ink ? ink(zone.color) : zone.color, width, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // drawArc takes sixteenths of a degree; the span keeps the sign of arc.spanDegrees, so a
        // clockwise scale draws clockwise. Example: a zone from 0 to 0.6 on {140, -100} starts at
        // 2240 and spans -960.
        p.drawArc(band, qRound(MeterScale::FractionToAngle(zone.from, arc) * 16),
                  qRound((zone.to - zone.from) * arc.spanDegrees * 16));
    }
}
