/*
 * Draws a vertical thermometer: a glass tube and bulb with a tick scale, a red mercury column up
 * to the value, and a triangle at the set-point. geometryFor derives every position from the
 * widget size, and yOf maps a value to a y between scaleBottom and scaleTop through MeterScale.
 * The face, glass and scale are painted into a TStaticLayer that changes of range, step, small
 * step or size invalidate. The column and marker are painted over the cached layer at each paint,
 * so value and set-point changes only call update().
 */
#include "widgets/Thermometer.h"

#include "widgets/MeterScale.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Tube on the left of centre, the scale to its right, the set-point marker to its left.
struct TThermometer::Geometry {
    qreal tubeX = 0; // centre line of the tube
    qreal tubeWidth = 0;
    qreal bulbRadius = 0;
    QPointF bulbCentre;
    qreal scaleBottom = 0; // y of the minimum
    qreal scaleTop = 0;    // y of the maximum
};

TThermometer::TThermometer(QWidget* parent) : QWidget(parent) {}

TThermometer::Geometry TThermometer::geometryFor(const QSizeF& size) const
{
    Geometry g;
    const qreal w = size.width();
    const qreal h = size.height();
    // For the 97x265 size hint: tubeX 36.86, tubeWidth 10.67, bulbRadius 12.61, bulb centre y
    // 246.39, scaleBottom 225.78 and a fixed scaleTop of 22.
    g.tubeX = w * 0.38;
    g.tubeWidth = std::max(4.0, w * 0.11);
    g.bulbRadius = std::max(5.0, w * 0.13);
    g.bulbCentre = QPointF(g.tubeX, h - 6.0 - g.bulbRadius);
    g.scaleBottom = g.bulbCentre.y() - g.bulbRadius - 8.0;
    g.scaleTop = 22.0;
    return g;
}

double TThermometer::yOf(const Geometry& g, int value) const
{
    const double fraction = MeterScale::ValueToFraction(value, m_minimum, m_maximum);
    // Fraction 0 lands on scaleBottom and 1 on scaleTop; on the hint size, 0.5 gives y 123.89.
    return g.scaleBottom - fraction * (g.scaleBottom - g.scaleTop);
}

void TThermometer::setValue(int value)
{
    // Value and set-point leave the cached layer alone, since they are painted over it at each
    // paint.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void TThermometer::setSetPoint(int setPoint)
{
    if (setPoint == m_setPoint)
        return;
    m_setPoint = setPoint;
    update();
}

void TThermometer::setMinimum(int minimum)
{
    // Range and step setters drop the cached layer because the ticks and labels depend on them.
    m_minimum = minimum;
    m_scale.invalidate();
    update();
}

void TThermometer::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_scale.invalidate();
    update();
}

void TThermometer::setStep(int step)
{
    // Held at least 1 because paintScale uses it as a modulus.
    m_step = std::max(step, 1);
    m_scale.invalidate();
    update();
}

void TThermometer::setSmallStep(int smallStep)
{
    m_smallStep = std::max(smallStep, 1);
    m_scale.invalidate();
    update();
}

QSize TThermometer::sizeHint() const { return {97, 265}; }

void TThermometer::resizeEvent(QResizeEvent* event)
{
    m_scale.invalidate();
    QWidget::resizeEvent(event);
}

void TThermometer::paintScale(QPainter& p, const QSizeF& size) const
{
    const Geometry g = geometryFor(size);
    const QRectF outline = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient face(outline.topLeft(), outline.topRight());
    face.setColorAt(0.0, QColor(44, 48, 54));
    face.setColorAt(1.0, PaintKit::FaceColor());
    p.setPen(QPen(PaintKit::FaceEdgeColor(), 1.0));
    p.setBrush(face);
    p.drawRoundedRect(outline, 6, 6);

    // Glass: the tube and the bulb as one outline, empty inside.
    const qreal half = g.tubeWidth / 2.0;
    QPainterPath glass;
    glass.addRoundedRect(QRectF(g.tubeX - half, g.scaleTop - 8.0, g.tubeWidth, g.bulbCentre.y() - g.scaleTop + 8.0),
                         half, half);
    glass.addEllipse(g.bulbCentre, g.bulbRadius, g.bulbRadius);
    // The tube reaches from 8 pixels above scaleTop down into the bulb; merged into one outline,
    // the stroke does not cross where they meet.
    glass = glass.simplified();
    QLinearGradient glassFill(QPointF(g.tubeX - g.bulbRadius, 0), QPointF(g.tubeX + g.bulbRadius, 0));
    glassFill.setColorAt(0.0, QColor(70, 76, 84));
    glassFill.setColorAt(0.4, QColor(120, 126, 136));
    glassFill.setColorAt(1.0, QColor(50, 54, 60));
    p.setPen(QPen(QColor(150, 156, 166), 1.0));
    p.setBrush(glassFill);
    p.drawPath(glass);

    // Marks to the right of the tube, labels beside the long ones.
    const qreal tickLeft = g.tubeX + half + 3.0;
    p.setFont(PaintKit::InstrumentFont(std::clamp(size.width() * 0.12, 8.0, 13.0), false));
    const int span = m_maximum - m_minimum;
    // An empty or reversed range draws no ticks or labels, and this early return skips the unit
    // caption too.
    if (span <= 0)
        return;
    // The first multiple of the small step at or above the minimum, negative minimums included:
    // minimum -7 with small step 5 gives -5, and minimum 10 gives 10.
    const int firstSmall =
        m_minimum + ((m_smallStep - ((m_minimum % m_smallStep) + m_smallStep) % m_smallStep) % m_smallStep);
    for (int v = firstSmall; v <= m_maximum; v += m_smallStep) {
        // Major ticks count from the minimum: minimum 0, step 10 and small step 2 label 0, 10 and
        // 20, with four short ticks between each.
        const bool major = ((v - m_minimum) % m_step) == 0;
        const qreal y = yOf(g, v);
        p.setPen(QPen(PaintKit::ScaleTextColor(), major ? 1.4 : 1.0));
        p.drawLine(QPointF(tickLeft, y), QPointF(tickLeft + (major ? 9.0 : 5.0), y));
        if (major)
            p.drawText(QRectF(tickLeft + 11.0, y - 8.0, size.width() - tickLeft - 13.0, 16.0),
                       Qt::AlignVCenter | Qt::AlignLeft, QString::number(v));
    }
    p.setFont(PaintKit::InstrumentFont(std::clamp(size.width() * 0.11, 7.0, 12.0), true));
    p.drawText(QRectF(tickLeft + 11.0, 1.0, size.width() - tickLeft - 13.0, 13.0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("\u00B0C"));
}

void TThermometer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The face is copied from the cache; paintScale runs only when the layer rebuilds.
    m_scale.draw(p, size(), [this](QPainter& layer, const QSizeF& s) { paintScale(layer, s); });

    const Geometry g = geometryFor(QSizeF(size()));
    const qreal half = g.tubeWidth / 2.0;
    const QColor mercury(225, 25, 25);

    // The column rises from the bulb to the value (a value below the scale still fills the bulb).
    const qreal columnTop = yOf(g, m_value);
    // The mercury sits inside the glass by 22% of the tube width, at least 1.5: a 10.67 tube gives
    // an inset of 2.35.
    const qreal inset = std::max(1.5, g.tubeWidth * 0.22);
    QPainterPath column;
    column.addRoundedRect(
        QRectF(g.tubeX - half + inset, columnTop, g.tubeWidth - 2 * inset, g.bulbCentre.y() - columnTop), 1.5, 1.5);
    column.addEllipse(g.bulbCentre, g.bulbRadius - inset, g.bulbRadius - inset);
    QLinearGradient fill(QPointF(g.tubeX - g.bulbRadius, 0), QPointF(g.tubeX + g.bulbRadius, 0));
    fill.setColorAt(0.0, mercury.darker(140));
    fill.setColorAt(0.4, mercury.lighter(140));
    fill.setColorAt(1.0, mercury.darker(150));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(column.simplified());

    // Set-point: a red triangle pointing at the tube from the left.
    const qreal y = yOf(g, m_setPoint);
    const qreal tip = g.tubeX - half - 2.0;
    // The triangle's tip is 2 pixels left of the glass; it is side wide and 1.2 side tall, and the
    // hint size gives a side of 9.6.
    const qreal side = std::max(6.0, g.tubeWidth * 0.9);
    QPainterPath marker;
    marker.moveTo(tip, y);
    marker.lineTo(tip - side, y - side * 0.6);
    marker.lineTo(tip - side, y + side * 0.6);
    marker.closeSubpath();
    p.setPen(QPen(QColor(120, 0, 0), 0.8));
    p.setBrush(QColor(255, 30, 30));
    p.drawPath(marker);
}
