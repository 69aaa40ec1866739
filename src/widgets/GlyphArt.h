// The drawings behind TGlyphs: each paints one picture into a rectangle with QPainter paths.
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace GlyphArt {

// The colours of a drawing; a disabled drawing turns every colour into a dim grey.
class Ink {
public:
    explicit Ink(bool enabled) : m_enabled(enabled) {}
    QColor operator()(const QColor& color) const;

private:
    bool m_enabled;
};

void Run(QPainter& p, const QRectF& r, const Ink& ink);
void Stop(QPainter& p, const QRectF& r, const Ink& ink);
void Direction(QPainter& p, const QRectF& r, const Ink& ink);
void Connect(QPainter& p, const QRectF& r, const Ink& ink);
void ComSetup(QPainter& p, const QRectF& r, const Ink& ink);
void Setup(QPainter& p, const QRectF& r, const Ink& ink);
void History(QPainter& p, const QRectF& r, const Ink& ink);
void Pattern(QPainter& p, const QRectF& r, const Ink& ink);
void ArrowForward(QPainter& p, const QRectF& r, const Ink& ink);
void ArrowReverse(QPainter& p, const QRectF& r, const Ink& ink);
void Logo(QPainter& p, const QRectF& r, const Ink& ink);

} // namespace GlyphArt
