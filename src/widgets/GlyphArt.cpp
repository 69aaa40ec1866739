/*
 * Paints each picture into a rectangle r with QPainter paths, placing every point and
 * sub-rectangle as a fraction of r through At and Sub, so a drawing scales with r. Each public
 * drawing passes its colours through an Ink, which returns them unchanged when enabled and turns
 * them grey when disabled. Shared helpers give a round-capped pen (Stroke), a glossy backdrop disc
 * (Disc) and an arc with a triangular head (CircularArrow). The drawings set pen, brush and font
 * on the painter and leave them changed; TGlyphs::paint saves and restores the painter around each
 * call.
 */
#include "widgets/GlyphArt.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace GlyphArt {
namespace {
// A point given in fractions of r.
QPointF At(const QRectF& r, qreal x, qreal y) { return {r.left() + x * r.width(), r.top() + y * r.height()}; }

// The origin and the size are both fractions of r. For example, with r = (0, 0, 32, 32), Sub(r,
// 0.04, 0.04, 0.92, 0.92) gives a 29.44-pixel square at (1.28, 1.28), which leaves a 4% margin on
// each side.
QRectF Sub(const QRectF& r, qreal x, qreal y, qreal w, qreal h)
{
    return {At(r, x, y), QSizeF(w * r.width(), h * r.height())};
}

// Round caps and joins keep the ends of thick strokes and the corners of outlined shapes rounded.
// This matters for arrow heads, the play triangle and the cog's teeth.
QPen Stroke(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A glossy disc behind a symbol, lighter at the top.
void Disc(QPainter& p, const QRectF& r, const QColor& color)
{
    // The gradient runs down r from a lighter shade to a darker one. The outline is 4% of the
    // disc's width.
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0.0, color.lighter(150));
    fill.setColorAt(1.0, color.darker(140));
    p.setPen(Stroke(color.darker(200), r.width() * 0.04));
    p.setBrush(fill);
    p.drawEllipse(r);
}

// A circular arrow around the centre of r: from startDegrees through spanDegrees (positive
// counter-clockwise), with the head at the end.
void CircularArrow(QPainter& p, const QRectF& r, qreal startDegrees, qreal spanDegrees, const QColor& color)
{
    // The stroke width is 13% of r. The ring is inset by that width on each side, and a pen
    // spreads half its width either side of the path, so the thick arc stays inside r.
    const qreal width = r.width() * 0.13;
    const QRectF ring = r.adjusted(width, width, -width, -width);
    QPainterPath arc;
    // Angles follow Qt's convention, with 0 at three o'clock and positive angles
    // counter-clockwise. arcMoveTo starts the path at the arc's first point, so no line is drawn
    // from the path's origin to the arc.
    arc.arcMoveTo(ring, startDegrees);
    arc.arcTo(ring, startDegrees, spanDegrees);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(color, width));
    p.drawPath(arc);

    // On the circle, the point at angle a is (cx + cos a, cy - sin a) in screen terms, so moving
    // with a rising angle goes along (-sin a, -cos a). A negative span reverses that direction.
    // For example, the History arrow ends at 300 degrees, which gives a tangent of (0.866, -0.5):
    // up and to the right, back towards three o'clock.
    const qreal end = qDegreesToRadians(startDegrees + spanDegrees);
    const QPointF tip = arc.currentPosition();
    const qreal sense = spanDegrees < 0 ? -1.0 : 1.0;
    // Tangent of the arc at its end, in screen coordinates (y grows downwards).
    const QPointF tangent(-std::sin(end) * sense, -std::cos(end) * sense);
    // This is the outward radial direction. The head's two back corners lie 0.75 of the head
    // length either side of the tip along it, and the point lies one head length ahead along the
    // tangent.
    const QPointF normal(std::cos(end), -std::sin(end));
    const qreal head = r.width() * 0.2;
    QPainterPath arrow;
    arrow.moveTo(tip + tangent * head);
    arrow.lineTo(tip + normal * head * 0.75);
    arrow.lineTo(tip - normal * head * 0.75);
    arrow.closeSubpath();
    // A thin outline with round joins softens the triangle's three corners.
    p.setPen(Stroke(color, width * 0.3));
    p.setBrush(color);
    p.drawPath(arrow);
}
} // namespace

// When disabled, a colour maps to grey = 70 + qGray / 4. qGray runs from 0 to 255, so every result
// falls between 70 (black) and 133 (white). The alpha is kept, so transparent parts stay
// transparent.
QColor Ink::operator()(const QColor& color) const
{
    if (m_enabled)
        return color;
    const int grey = 70 + qGray(color.rgb()) / 4;
    return QColor(grey, grey, grey, color.alpha());
}

// This draws a disc with a right-pointing triangle. The triangle spans 0.38 to 0.76 across, with
// its point at the vertical centre. Outline and fill share one colour, so the round-joined pen
// rounds and slightly enlarges the triangle.
void Run(QPainter& p, const QRectF& r, const Ink& ink)
{
    Disc(p, Sub(r, 0.04, 0.04, 0.92, 0.92), ink(QColor(20, 150, 40)));
    QPainterPath play;
    play.moveTo(At(r, 0.38, 0.26));
    play.lineTo(At(r, 0.76, 0.5));
    play.lineTo(At(r, 0.38, 0.74));
    play.closeSubpath();
    p.setPen(Stroke(ink(QColor(235, 255, 235)), r.width() * 0.05));
    p.setBrush(ink(QColor(235, 255, 235)));
    p.drawPath(play);
}

void Stop(QPainter& p, const QRectF& r, const Ink& ink)
{
    Disc(p, Sub(r, 0.04, 0.04, 0.92, 0.92), ink(QColor(200, 30, 30)));
    // With no pen, the square is fill only. It is 38% of r and centred, since 0.31 + 0.38 / 2 =
    // 0.5.
    p.setPen(Qt::NoPen);
    p.setBrush(ink(QColor(255, 235, 235)));
    p.drawRoundedRect(Sub(r, 0.31, 0.31, 0.38, 0.38), r.width() * 0.04, r.width() * 0.04);
}

void Direction(QPainter& p, const QRectF& r, const Ink& ink)
{
    Disc(p, Sub(r, 0.04, 0.04, 0.92, 0.92), ink(QColor(200, 130, 10)));
    const QRectF inner = Sub(r, 0.2, 0.2, 0.6, 0.6);
    const QColor white = ink(QColor(255, 248, 230));
    // Each arrow turns 160 degrees clockwise, and the second starts half a turn after the first.
    // One runs from 110 to -50 degrees and the other from 290 to 130, leaving a 20-degree gap
    // ahead of each head.
    CircularArrow(p, inner, 110, -160, white);
    CircularArrow(p, inner, 290, -160, white);
}

void Connect(QPainter& p, const QRectF& r, const Ink& ink)
{
    const QColor body = ink(QColor(70, 170, 230));
    const QColor metal = ink(QColor(220, 225, 232));
    // This one pen outlines both bodies and the two prongs.
    p.setPen(Stroke(body.darker(170), r.width() * 0.03));
    // The plug on the left with its two prongs, the socket on the right.
    p.setBrush(body);
    p.drawRoundedRect(Sub(r, 0.08, 0.3, 0.3, 0.4), r.width() * 0.06, r.width() * 0.06);
    p.drawRoundedRect(Sub(r, 0.62, 0.26, 0.3, 0.48), r.width() * 0.06, r.width() * 0.06);
    p.setBrush(metal);
    p.drawRect(Sub(r, 0.38, 0.36, 0.16, 0.07));
    p.drawRect(Sub(r, 0.38, 0.57, 0.16, 0.07));
    // These are the leads: short thick stubs from the left and right edges of r to the plug and
    // the socket, at mid-height.
    p.setPen(Stroke(body, r.width() * 0.07));
    p.drawLine(At(r, 0.0, 0.5), At(r, 0.08, 0.5));
    p.drawLine(At(r, 0.92, 0.5), At(r, 1.0, 0.5));
}

void ComSetup(QPainter& p, const QRectF& r, const Ink& ink)
{
    // A nine-pin serial connector: a trapezoid shell with two rows of pins.
    QPainterPath shell;
    // The top edge spans 0.06 to 0.94 and the bottom edge 0.18 to 0.82, which narrows the shell
    // downwards. The gradient spans only the shell's height, not all of r.
    shell.moveTo(At(r, 0.06, 0.26));
    shell.lineTo(At(r, 0.94, 0.26));
    shell.lineTo(At(r, 0.82, 0.74));
    shell.lineTo(At(r, 0.18, 0.74));
    shell.closeSubpath();
    QLinearGradient metal(At(r, 0, 0.26), At(r, 0, 0.74));
    metal.setColorAt(0.0, ink(QColor(210, 215, 222)));
    metal.setColorAt(1.0, ink(QColor(120, 126, 134)));
    p.setPen(Stroke(ink(QColor(60, 64, 70)), r.width() * 0.035));
    p.setBrush(metal);
    p.drawPath(shell);
    p.setPen(Qt::NoPen);
    p.setBrush(ink(QColor(40, 90, 200)));
    const qreal pin = r.width() * 0.045;
    // The five upper pins run from 0.22 to 0.78 in steps of 0.14. The four lower pins start half a
    // step in, at 0.29, so they sit between the upper ones.
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(At(r, 0.22 + i * 0.14, 0.41), pin, pin);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(At(r, 0.29 + i * 0.14, 0.59), pin, pin);
}

void Setup(QPainter& p, const QRectF& r, const Ink& ink)
{
    // A cog: eight teeth round a ring.
    const QPointF c = r.center();
    const qreal outer = r.width() * 0.46;
    const qreal root = r.width() * 0.34;
    QPainterPath cog;
    // There are sixteen steps of 22.5 degrees. Each draws a 14-degree flat edge centred on its
    // angle, at the outer radius on even steps and the root radius on odd ones. The lineTo between
    // steps makes the slanted flanks, so the eight even steps become the teeth. For example, step
    // 0 spans -7 to 7 degrees at 0.46 of r's width, and step 1 spans 15.5 to 29.5 degrees at 0.34.
    for (int i = 0; i < 16; ++i) {
        const qreal a0 = qDegreesToRadians(i * 22.5 - 7.0);
        const qreal a1 = qDegreesToRadians(i * 22.5 + 7.0);
        const qreal radius = i % 2 == 0 ? outer : root;
        const QPointF p0 = c + QPointF(std::cos(a0), std::sin(a0)) * radius;
        const QPointF p1 = c + QPointF(std::cos(a1), std::sin(a1)) * radius;
        if (i == 0)
            cog.moveTo(p0);
        else
            cog.lineTo(p0);
        cog.lineTo(p1);
    }
    cog.closeSubpath();
    // The odd-even rule leaves this inner circle unfilled, which gives the cog its hole.
    cog.addEllipse(c, r.width() * 0.14, r.width() * 0.14);
    cog.setFillRule(Qt::OddEvenFill);
    QLinearGradient metal(r.topLeft(), r.bottomLeft());
    metal.setColorAt(0.0, ink(QColor(225, 230, 236)));
    metal.setColorAt(1.0, ink(QColor(130, 136, 146)));
    p.setPen(Stroke(ink(QColor(60, 64, 70)), r.width() * 0.03));
    p.setBrush(metal);
    p.drawPath(cog);
}

void History(QPainter& p, const QRectF& r, const Ink& ink)
{
    // A clock face inside an arrow that turns back (counter-clockwise) round it.
    const QRectF face = Sub(r, 0.27, 0.27, 0.46, 0.46);
    p.setPen(Stroke(ink(QColor(40, 44, 50)), r.width() * 0.03));
    p.setBrush(ink(QColor(235, 238, 242)));
    p.drawEllipse(face);
    p.setPen(Stroke(ink(QColor(30, 30, 30)), r.width() * 0.05));
    // The hands run from the face's centre: one straight up to 0.35, the other down and right to
    // (0.6, 0.56).
    p.drawLine(face.center(), At(r, 0.5, 0.35));
    p.drawLine(face.center(), At(r, 0.6, 0.56));
    // The arrow spans all of r, from 60 degrees through 240 to 300. This leaves a 120-degree
    // opening on the right, with the head pointing up into it.
    CircularArrow(p, r, 60, 240, ink(QColor(60, 140, 230)));
}

void Pattern(QPainter& p, const QRectF& r, const Ink& ink)
{
    p.setPen(Stroke(ink(QColor(200, 204, 210)), r.width() * 0.04));
    p.drawLine(At(r, 0.1, 0.12), At(r, 0.1, 0.88));
    p.drawLine(At(r, 0.1, 0.88), At(r, 0.94, 0.88));
    // Speed over one cycle: ramp up, hold, ramp down.
    QPainterPath profile;
    profile.moveTo(At(r, 0.12, 0.86));
    profile.lineTo(At(r, 0.34, 0.28));
    profile.lineTo(At(r, 0.66, 0.28));
    profile.lineTo(At(r, 0.88, 0.86));
    // With no brush, the open profile is not filled as if it were closed, whatever brush the
    // painter already held.
    p.setPen(Stroke(ink(QColor(0, 220, 90)), r.width() * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(profile);
}

void ArrowForward(QPainter& p, const QRectF& r, const Ink& ink)
{
    // The arrow runs clockwise from 200 to -90 degrees, ending at the bottom. ArrowReverse mirrors
    // it about the vertical axis: 180 - 200 = -20 is its start, and it also ends at 270.
    CircularArrow(p, Sub(r, 0.06, 0.06, 0.88, 0.88), 200, -290, ink(QColor(0, 230, 60)));
}

void ArrowReverse(QPainter& p, const QRectF& r, const Ink& ink)
{
    CircularArrow(p, Sub(r, 0.06, 0.06, 0.88, 0.88), -20, 290, ink(QColor(255, 170, 0)));
}

void Logo(QPainter& p, const QRectF& r, const Ink& ink)
{
    // A dark badge with a brushed rim, a rotor mark, the maker's name and the product's name.
    const QRectF badge = r.adjusted(1, 1, -1, -1);
    // Sizes here follow r's height, because the logo's design rectangle is 121 by 81, not square.
    const qreal corner = r.height() * 0.14;
    QLinearGradient rim(badge.topLeft(), badge.bottomLeft());
    rim.setColorAt(0.0, ink(QColor(200, 206, 214)));
    rim.setColorAt(1.0, ink(QColor(90, 96, 106)));
    p.setPen(Qt::NoPen);
    p.setBrush(rim);
    p.drawRoundedRect(badge, corner, corner);
    const qreal border = r.height() * 0.045;
    QLinearGradient face(badge.topLeft(), badge.bottomLeft());
    face.setColorAt(0.0, ink(QColor(40, 46, 56)));
    face.setColorAt(1.0, ink(QColor(14, 16, 20)));
    p.setBrush(face);
    // The face is inset by the border, so the rim shows only as a ring. Its corner radius is
    // reduced so the inner curve follows the outer one.
    p.drawRoundedRect(badge.adjusted(border, border, -border, -border), corner * 0.8, corner * 0.8);

    // Rotor: three blades round a hub.
    const QPointF hub = At(r, 0.5, 0.3);
    const qreal blade = r.height() * 0.17;
    p.setBrush(ink(QColor(0, 200, 255)));
    for (int i = 0; i < 3; ++i) {
        // Each blade is drawn in a frame moved to the hub and turned by 120 degrees times i. save
        // and restore undo that frame before the next blade.
        p.save();
        p.translate(hub);
        p.rotate(i * 120.0);
        QPainterPath path;
        path.moveTo(0, 0);
        path.cubicTo(blade * 0.2, -blade * 0.9, blade * 0.9, -blade * 0.7, blade, -blade * 0.1);
        path.cubicTo(blade * 0.6, -blade * 0.1, blade * 0.3, 0, 0, 0);
        p.drawPath(path);
        p.restore();
    }
    p.setBrush(ink(QColor(230, 235, 240)));
    // The hub is drawn after the blades, so it covers their roots where they meet.
    p.drawEllipse(hub, r.height() * 0.045, r.height() * 0.045);

    QFont maker(QStringLiteral("Sans Serif"));
    maker.setBold(true);
    // std::max keeps the pixel size at 1 or more when r is very small.
    maker.setPixelSize(std::max(1, qRound(r.height() * 0.2)));
    maker.setLetterSpacing(QFont::PercentageSpacing, 115);
    p.setFont(maker);
    p.setPen(ink(QColor(240, 242, 245)));
    p.drawText(Sub(r, 0.0, 0.5, 1.0, 0.24), Qt::AlignCenter, QStringLiteral("HALVORA"));

    QFont product(QStringLiteral("Sans Serif"));
    product.setItalic(true);
    product.setPixelSize(std::max(1, qRound(r.height() * 0.15)));
    p.setFont(product);
    p.setPen(ink(QColor(0, 200, 255)));
    p.drawText(Sub(r, 0.0, 0.72, 1.0, 0.18), Qt::AlignCenter, QStringLiteral("Rotobench"));
}

} // namespace GlyphArt
