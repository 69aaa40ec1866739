/*
 * Paints a round meter in two stages. The dial (bezel, face, colour zones and ticks) goes through
 * m_face with paintDial as its painter. Then each paintEvent draws the caption, a needle with its
 * shadow, the scale numbers and the hub on top. Polar turns an angle into a point, with 0 degrees
 * pointing right and angles growing counter-clockwise. DialOf fits the circle into the shorter
 * side of the widget.
 */
#include "widgets/AngularMeter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cmath>

namespace {
// Screen y grows downward, so the sine is negated. With centre (100, 100), radius 50 and 90
// degrees, the result is (100, 50), straight above the centre.
QPointF Polar(const QPointF& centre, qreal radius, qreal degrees)
{
    const qreal a = qDegreesToRadians(degrees);
    return centre + QPointF(std::cos(a) * radius, -std::sin(a) * radius);
}

struct Dial {
    QPointF centre;
    qreal radius = 0;
};

// The radius is half the shorter side minus one pixel, so the edge is not clipped. For 249×241
// this gives centre (124.5, 120.5) and radius 119.5.
Dial DialOf(const QSizeF& size)
{
    const qreal side = std::min(size.width(), size.height());
    return {QPointF(size.width() / 2.0, size.height() / 2.0), side / 2.0 - 1.0};
}
} // namespace

TAngularMeter::TAngularMeter(QWidget* parent)
    : TMeterBase({7000, 0, QStringLiteral("RPM|00000"), Qt::yellow, true}, parent)
{
}

QSize TAngularMeter::sizeHint() const { return {249, 241}; }

void TAngularMeter::paintDial(QPainter& p, const QSizeF& size) const
{
    const Dial dial = DialOf(size);
    const QPointF c = dial.centre;
    const qreal r = dial.radius;
    // Dials with a radius below 8 px are left blank. paintEvent applies the same cut-off.
    if (r < 8)
        return;

    // Bezel and face.
    QLinearGradient bezel(c - QPointF(r, r), c + QPointF(r, r));
    bezel.setColorAt(0.0, QColor(170, 176, 184));
    bezel.setColorAt(0.5, QColor(70, 74, 80));
    bezel.setColorAt(1.0, QColor(30, 32, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(c, r, r);
    // The face covers 94% of the radius, leaving the outer 6% as the bezel ring.
    const qreal faceRadius = r * 0.94;
    QRadialGradient face(c, faceRadius);
    face.setColorAt(0.0, QColor(40, 44, 50));
    face.setColorAt(1.0, PaintKit::FaceColor());
    p.setBrush(face);
    p.drawEllipse(c, faceRadius, faceRadius);

    const MeterScale::Arc arc = ScaleArc();
    const qreal bandRadius = r * 0.84;
    const qreal bandWidth = r * 0.06;
    const QRectF band(c.x() - bandRadius, c.y() - bandRadius, bandRadius * 2, bandRadius * 2);

    // Colour zones as arcs under the ticks.
    paintZones(p, band, bandWidth, arc);

    // Ticks and labels.
    const MeterScale::Division division = MeterScale::DivideScale(m_maximum);
    // The loop is inclusive, so it draws minorCount + 1 ticks. With 7 majors of 5 minors each,
    // that is 36 ticks, and every 5th one is a long major tick.
    const int minorCount = division.majorCount * division.minorPerMajor;
    const qreal outer = bandRadius + bandWidth / 2;
    for (int i = 0; i <= minorCount; ++i) {
        const bool major = i % division.minorPerMajor == 0;
        const qreal angle = MeterScale::FractionToAngle(static_cast<double>(i) / minorCount, arc);
        const qreal length = major ? r * 0.14 : r * 0.07;
        // The pen widths have lower limits of 1.5 px for major ticks and 1 px for minor ticks, so
        // ticks stay visible on small dials.
        p.setPen(QPen(PaintKit::ScaleTextColor(), major ? std::max(1.5, r * 0.018) : std::max(1.0, r * 0.008)));
        p.drawLine(Polar(c, outer, angle), Polar(c, outer - length, angle));
    }
}

// The numbers go over the needle, each with a dark outline, so the number it points at (the
// "0" at rest) stays readable.
void TAngularMeter::paintScaleNumbers(QPainter& p, const QPointF& c, qreal r) const
{
    const MeterScale::Arc arc = ScaleArc();
    const std::vector<int> labels = MeterScale::MajorValues(m_maximum, MeterScale::DivideScale(m_maximum));
    const qreal labelRadius = r * 0.54;
    // The font shrinks from 0.115r to 0.1r when there are more than 9 labels, and is never below
    // 7.
    const QFont font = PaintKit::InstrumentFont(std::max(7.0, r * (labels.size() > 9 ? 0.1 : 0.115)), true);
    const QFontMetricsF metrics(font);
    QPainterPath numbers;
    for (size_t i = 0; i < labels.size(); ++i) {
        // Labels are spread evenly by their index along the arc, from the first label at fraction
        // 0 to the last at 1.
        const qreal angle = MeterScale::FractionToAngle(static_cast<double>(i) / (labels.size() - 1), arc);
        const QPointF at = Polar(c, labelRadius, angle);
        const QString text = QString::number(labels[i]);
        const QRectF bounds = metrics.tightBoundingRect(text);
        // Subtracting the centre of the tight bounding rect centres each number's glyphs on its
        // point on the label circle.
        numbers.addText(at - bounds.center(), font, text);
    }
    p.save();
    // First strokes a thick outline in the face colour, then fills the same path. The outline only
    // shows around the glyph edges, where it cuts through the needle.
    p.setPen(QPen(PaintKit::FaceColor(), std::max(2.0, r * 0.025), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(numbers);
    p.setPen(Qt::NoPen);
    p.setBrush(PaintKit::ScaleTextColor());
    p.drawPath(numbers);
    p.restore();
}

void TAngularMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The static dial is painted through m_face. Everything after this line is drawn fresh on each
    // paint.
    m_face.draw(p, size(), [this](QPainter& layer, const QSizeF& s) { paintDial(layer, s); });

    const Dial dial = DialOf(QSizeF(size()));
    const QPointF c = dial.centre;
    const qreal r = dial.radius;
    if (r < 8)
        return;

    // Caption: the first line as a small title, the second as a readout in a dark window.
    const QStringList lines = m_caption.split(QLatin1Char('|'));
    p.setPen(PaintKit::ScaleTextColor());
    p.setFont(PaintKit::InstrumentFont(r * 0.11, true));
    p.drawText(QRectF(c.x() - r * 0.5, c.y() + r * 0.24, r, r * 0.16), Qt::AlignCenter, lines.value(0));
    if (lines.size() > 1) {
        const QRectF readout(c.x() - r * 0.32, c.y() + r * 0.47, r * 0.64, r * 0.22);
        p.setPen(QPen(QColor(80, 86, 94), 1.0));
        p.setBrush(QColor(6, 8, 10));
        p.drawRoundedRect(readout, 3, 3);
        p.setPen(QColor(0, 235, 80));
        p.setFont(PaintKit::InstrumentFont(r * 0.15, true));
        p.drawText(readout, Qt::AlignCenter, lines.value(1));
    }

    // Needle with a soft shadow, then the hub.
    const qreal angle = MeterScale::ValueToAngle(m_position, 0, m_maximum, ScaleArc());
    const qreal length = r * 0.8;
    QPainterPath needle;
    needle.moveTo(QPointF(-r * 0.12, -r * 0.025));
    needle.lineTo(QPointF(length, -r * 0.008));
    needle.lineTo(QPointF(length, r * 0.008));
    needle.lineTo(QPointF(-r * 0.12, r * 0.025));
    needle.closeSubpath();
    p.save();
    // The shadow is the same path, shifted slightly down and right and filled in translucent black
    // before the needle itself.
    p.translate(c + QPointF(r * 0.015, r * 0.02));
    p.rotate(-angle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawPath(needle);
    p.restore();
    p.save();
    p.translate(c);
    p.rotate(-angle);
    p.setPen(QPen(m_needleColor.darker(160), 0.8));
    p.setBrush(m_needleColor);
    p.drawPath(needle);
    p.restore();

    paintScaleNumbers(p, c, r);

    // Drawn last, the hub covers the needle's pivot. Its radius is 0.07r, inside the tail, which
    // reaches 0.12r behind the centre.
    QRadialGradient hub(c - QPointF(r * 0.02, r * 0.02), r * 0.08);
    hub.setColorAt(0.0, QColor(200, 205, 212));
    hub.setColorAt(1.0, QColor(50, 54, 60));
    p.setPen(QPen(QColor(20, 20, 24), 1.0));
    p.setBrush(hub);
    p.drawEllipse(c, r * 0.07, r * 0.07);
}
