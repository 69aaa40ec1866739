/*
 * Draws the needle meter in two layers. paintFace draws the frame, the zone band and the ticks
 * into the face cached by m_face. paintEvent draws the caption plate and the needle on top at
 * every repaint. Both compute the same Geometry from the widget size, so the cached and live parts
 * line up. Changes of background colour or transparency alter the face and invalidate it. When
 * transparent, the face's colours pass through Greyed.
 */
#include "widgets/NeedleMeter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace {
QPointF Polar(const QPointF& centre, qreal radius, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    // Y is negated because widget y grows downwards while the angles run counter-clockwise.
    return centre + QPointF(std::cos(a) * radius, -std::sin(a) * radius);
}

QColor Greyed(const QColor& color)
{
    // This maps qGray's 0..255 onto 90..175, so zones stay distinguishable but muted. Example:
    // pure red has qGray 87 and becomes 119.
    const int grey = 90 + qGray(color.rgb()) / 3;
    return QColor(grey, grey, grey);
}
} // namespace

// The pivot sits below the widget; the arc spans the top and a cover hides the needle's foot.
struct TNeedleMeter::Geometry {
    QPointF pivot;
    qreal radius = 0;
    QRectF cover;
};

TNeedleMeter::TNeedleMeter(QWidget* parent) : TMeterBase({100, 60, QStringLiteral("0.0 Amps"), Qt::red, false}, parent)
{
}

TNeedleMeter::Geometry TNeedleMeter::geometryFor(const QSizeF& size) const
{
    const MeterScale::Arc arc = ScaleArc();
    const qreal halfSpan = qDegreesToRadians(std::abs(arc.spanDegrees) / 2.0);
    const qreal top = size.height() * 0.1;
    // The radius is the smaller of two fits. Half the width less an 8 px margin over sin(half
    // span) makes the arc ends fit sideways. 62 percent of the height over the arc's rise (1 -
    // cos) makes it fit in height. Example: at 209 by 89 with half span 50°, these are about 126
    // and 154, so the radius is 126.
    const qreal radius = std::max(1.0, std::min((size.width() / 2.0 - 8.0) / std::sin(halfSpan),
                                                (size.height() * 0.62) / (1.0 - std::cos(halfSpan))));
    Geometry g;
    g.radius = radius;
    // The pivot therefore lies below the widget: about 8.9 + 126 = 134.9 at the size hint.
    g.pivot = QPointF(size.width() / 2.0, top + radius);
    // The cover starts slightly below the height of the arc's ends. At the size hint that is 134.9
    // - 81.0 + 5.3, or about 59.
    const qreal coverTop = g.pivot.y() - radius * std::cos(halfSpan) + size.height() * 0.06;
    g.cover = QRectF(size.width() * 0.2, coverTop, size.width() * 0.6, size.height() - coverTop - 3);
    return g;
}

void TNeedleMeter::setBackgroundColor(const QColor& color)
{
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    m_face.invalidate();
    update();
}

void TNeedleMeter::setTransparent(bool transparent)
{
    if (transparent == m_transparent)
        return;
    m_transparent = transparent;
    m_face.invalidate();
    update();
}

QSize TNeedleMeter::sizeHint() const { return {209, 89}; }

void TNeedleMeter::paintFace(QPainter& p, const QSizeF& size) const
{
    const Geometry g = geometryFor(size);
    const QRectF outline = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!m_transparent) {
        QLinearGradient face(outline.topLeft(), outline.bottomLeft());
        // Very dark backgrounds get a stronger lightening so the top of the gradient still differs
        // from the bottom.
        face.setColorAt(0.0, m_backgroundColor.lighter(m_backgroundColor.value() < 40 ? 300 : 115));
        face.setColorAt(1.0, m_backgroundColor);
        p.setPen(QPen(PaintKit::FaceEdgeColor(), 1.0));
        p.setBrush(face);
        p.drawRoundedRect(outline, 5, 5);
    } else {
        p.setPen(QPen(QColor(128, 128, 128), 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outline, 5, 5);
    }

    const MeterScale::Arc arc = ScaleArc();
    const auto ink = [this](const QColor& color) { return m_transparent ? Greyed(color) : color; };

    // The zone band along the arc.
    const qreal bandRadius = g.radius - 2.5;
    // The band sits 2.5 px inside the radius, so the 4 px pen stays within it; the ticks start
    // further in, at radius - 5.
    const QRectF band(g.pivot.x() - bandRadius, g.pivot.y() - bandRadius, bandRadius * 2, bandRadius * 2);
    paintZones(p, band, 4.0, arc, ink);

    // 51 ticks: long at both ends and the middle, medium every fifth.
    const QColor tickColor = ink(PaintKit::ScaleTextColor());
    const std::vector<double> ticks = MeterScale::TickFractions(TickCount);
    const int last = static_cast<int>(ticks.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        // With 51 ticks, last is 50 and the middle tick is 25. That tick also passes the
        // every-fifth test, but the long length wins.
        const bool longTick = i == 0 || i == last || i * 2 == last;
        const bool mediumTick = i % 5 == 0;
        const qreal length = longTick ? 11.0 : mediumTick ? 7.0 : 4.0;
        const qreal angle = MeterScale::FractionToAngle(ticks[static_cast<size_t>(i)], arc);
        p.setPen(QPen(tickColor, longTick ? 1.6 : 1.0));
        p.drawLine(Polar(g.pivot, g.radius - 5.0, angle), Polar(g.pivot, g.radius - 5.0 - length, angle));
    }
}

void TNeedleMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_face.draw(p, size(), [this](QPainter& layer, const QSizeF& s) { paintFace(layer, s); });

    const Geometry g = geometryFor(QSizeF(size()));

    // The plate over the needle's foot carries the caption and is no wider than the caption
    // needs, so a needle near either end of the scale stays in sight beside it.
    const QFont font = PaintKit::InstrumentFont(std::min(g.cover.height() * 0.62, 14.0), true);
    QRectF cover = g.cover;
    // The plate is the caption's width plus one plate height of padding, capped at the full cover
    // width and re-centred.
    cover.setWidth(std::min(g.cover.width(), QFontMetricsF(font).horizontalAdvance(m_caption) + g.cover.height()));
    cover.moveCenter(g.cover.center());
    QLinearGradient plate(cover.topLeft(), cover.bottomLeft());
    const QColor base = m_transparent ? QColor(110, 110, 110) : QColor(52, 56, 62);
    plate.setColorAt(0.0, base.lighter(130));
    plate.setColorAt(1.0, base.darker(130));
    p.setPen(QPen(base.darker(180), 1.0));
    p.setBrush(plate);
    p.drawRoundedRect(cover, 4, 4);
    p.setPen(m_transparent ? QColor(200, 200, 200) : PaintKit::ScaleTextColor());
    p.setFont(font);
    p.drawText(cover, Qt::AlignCenter, m_caption);

    // The needle last, in front of the plate: a reading near the middle stays in sight.
    const qreal angle = MeterScale::ValueToAngle(m_position, 0, m_maximum, ScaleArc());
    // The needle's inner end, at 0.4 radius from the pivot, can fall below the widget. The clip
    // one pixel inside keeps it off the frame's outline.
    p.setClipRect(QRectF(1, 1, width() - 2, height() - 2));
    p.setPen(QPen(m_needleColor, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(Polar(g.pivot, g.radius * 0.4, angle), Polar(g.pivot, g.radius - 4.0, angle));
}
