// Painting helpers shared by the instrument widgets: the cached static layer, LED lenses,
// instrument fonts and colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QSize>

#include <functional>

class QPainter;
class QWidget;

namespace PaintKit {

// Instrument colours: a dark face with light text, as on a real panel.
QColor FaceColor();
QColor FaceEdgeColor();
QColor ScaleTextColor();
QColor ZoneColor1(); // first zone: lime
QColor ZoneColor2(); // second zone: yellow
QColor ZoneColor3(); // the rest of the scale: red

// The ratio of device pixels to logical pixels of what a painter is drawing on, so that a
// widget rendered into a high-density image caches its layers at that density.
qreal PixelRatioOf(QPainter& painter);

QFont InstrumentFont(qreal pixelSize, bool bold = false);

// Draws a round LED lens filling rect: a bezel, a lit or dark lens and a highlight.
void PaintLed(QPainter& painter, const QRectF& rect, const QColor& color, bool lit);

} // namespace PaintKit

// The static part of a widget's face (dial, scale, bezel), painted once into a pixmap at
// the device density and painted again only after invalidate() or a change of size or density.
class TStaticLayer {
public:
    using Painter = std::function<void(QPainter&, const QSizeF& size)>;

    void invalidate() { m_valid = false; }
    // Draws the layer at the origin of painter, rebuilding it first when needed.
    void draw(QPainter& painter, const QSize& size, const Painter& paint);

private:
    QPixmap m_pixmap;
    QSize m_size;
    qreal m_ratio = 0.0;
    bool m_valid = false;
};
