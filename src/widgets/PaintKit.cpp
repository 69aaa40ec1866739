/*
 * Supplies the instrument palette, a font factory, a lookup of the target's pixel density, an LED
 * painter and the pixmap cache behind TStaticLayer. TStaticLayer::draw reads the density through
 * PixelRatioOf. It calls the caller's painter function only when the layer is invalid or the size
 * or density has changed, then copies the pixmap to the painter's origin. PaintLed saves and
 * restores the painter, so callers keep their pen, brush and hints.
 */
#include "widgets/PaintKit.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace PaintKit {

QColor FaceColor() { return QColor(24, 27, 31); }
QColor FaceEdgeColor() { return QColor(88, 94, 102); }
QColor ScaleTextColor() { return QColor(236, 238, 240); }
QColor ZoneColor1() { return QColor(0, 230, 0); }
QColor ZoneColor2() { return QColor(255, 220, 0); }
QColor ZoneColor3() { return QColor(230, 30, 30); }

qreal PixelRatioOf(QPainter& painter)
{
    // While a widget is rendered into an image, the painter is redirected; the engine's
    // device is the image that really receives the pixels.
    if (const QPaintEngine* engine = painter.paintEngine())
        if (const QPaintDevice* device = engine->paintDevice())
            return device->devicePixelRatio();
    return painter.device() ? painter.device()->devicePixelRatio() : 1.0;
}

QFont InstrumentFont(qreal pixelSize, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // Rounded and held at least 1 pixel: a request of 0.4 gives 1, and 12.6 gives 13.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setBold(bold);
    return font;
}

void PaintLed(QPainter& painter, const QRectF& rect, const QColor& color, bool lit)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A square of the shorter side is centred in rect, so the LED stays round: a 40x20 rect gives
    // a 20x20 bezel starting 10 pixels in.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF bezel(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);

    QLinearGradient ring(bezel.topLeft(), bezel.bottomRight());
    ring.setColorAt(0.0, QColor(150, 155, 162));
    ring.setColorAt(1.0, QColor(38, 40, 44));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    painter.drawEllipse(bezel);

    // The lens sits inside the bezel by 12% of its side, never under 1 pixel: a 20-pixel bezel
    // gives an inset of 2.4 and a 15.2-pixel lens.
    const qreal inset = std::max<qreal>(1.0, side * 0.12);
    const QRectF lens = bezel.adjusted(inset, inset, -inset, -inset);
    const QColor body = lit ? color : color.darker(420);
    // The glow's centre is shifted up and left of the lens centre, so the lens looks lit from the
    // top left.
    QRadialGradient glow(lens.center() - QPointF(lens.width() * 0.15, lens.height() * 0.15), lens.width() * 0.65);
    glow.setColorAt(0.0, lit ? body.lighter(160) : body.lighter(130));
    glow.setColorAt(0.7, body);
    glow.setColorAt(1.0, body.darker(lit ? 150 : 120));
    painter.setBrush(glow);
    painter.drawEllipse(lens);

    const QRectF shine(lens.left() + lens.width() * 0.22, lens.top() + lens.height() * 0.1, lens.width() * 0.45,
                       lens.height() * 0.3);
    QLinearGradient highlight(shine.topLeft(), shine.bottomLeft());
    highlight.setColorAt(0.0, QColor(255, 255, 255, lit ? 170 : 90));
    highlight.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.setBrush(highlight);
    painter.drawEllipse(shine);
    painter.restore();
}

} // namespace PaintKit

void TStaticLayer::draw(QPainter& painter, const QSize& size, const Painter& paint)
{
    const qreal ratio = PaintKit::PixelRatioOf(painter);
    // The first draw always builds, since m_valid starts false; later draws rebuild only after
    // invalidate(), a resize, or a move to a device of another density.
    if (!m_valid || size != m_size || !qFuzzyCompare(ratio, m_ratio)) {
        m_size = size;
        m_ratio = ratio;
        // Backed at device pixels but tagged with the ratio: size 200x100 at ratio 2 gives 400x200
        // device pixels that paint back as 200x100 logical ones, and the painter function still
        // draws in logical coordinates.
        m_pixmap = QPixmap((QSizeF(size) * ratio).toSize());
        m_pixmap.setDevicePixelRatio(ratio);
        m_pixmap.fill(Qt::transparent);
        QPainter layer(&m_pixmap);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setRenderHint(QPainter::TextAntialiasing);
        paint(layer, QSizeF(size));
        m_valid = true;
    }
    painter.drawPixmap(QPointF(0, 0), m_pixmap);
}
