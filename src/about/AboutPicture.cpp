// The About box picture, a stylised motor inside a speed gauge beside the name, drawn at the
// screen's scale each time so that it is as sharp at 1.5 and 2 as at 1.
#include "about/AboutPicture.h"

#include <QConicalGradient>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QtMath>

namespace {

// The picture's size in logical pixels; every drawing coordinate below uses this space, and
// AboutPicture scales it to device pixels.
constexpr int Width = 460;
constexpr int Height = 200;
// The common centre of the gauge, the motor and the needle; OnCircle measures from here.
const QPointF Hub(106, 100);

// The gauge sweeps 270 degrees clockwise from the lower left; f runs from 0 to 1.
qreal GaugeAngle(qreal f) { return 225.0 - 270.0 * f; }

// Angles run counter-clockwise from the positive x axis, as in QPainter's arcs; the sine is
// negated because y grows downwards. For example, radius 90 at 225 degrees gives Hub + (-63.6,
// 63.6) = (42.4, 163.6), the gauge's lower-left end.
QPointF OnCircle(qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return Hub + QPointF(radius * qCos(radians), -radius * qSin(radians));
}

void DrawBackground(QPainter& painter)
{
    QLinearGradient ground(0, 0, 0, Height);
    ground.setColorAt(0.0, QColor(26, 36, 48));
    ground.setColorAt(1.0, QColor(10, 15, 21));
    painter.fillRect(0, 0, Width, Height, ground);

    QRadialGradient glow(Hub, 120);
    glow.setColorAt(0.0, QColor(70, 110, 150, 90));
    glow.setColorAt(1.0, QColor(70, 110, 150, 0));
    painter.fillRect(0, 0, Width, Height, glow);
}

void DrawGauge(QPainter& painter)
{
    const qreal radius = 76;
    // The square that bounds the circle of radius 76 round Hub, as drawArc needs.
    const QRectF arcBox(Hub.x() - radius, Hub.y() - radius, 2 * radius, 2 * radius);
    const struct {
        qreal from, to;
        QColor colour;
    } zones[] = {
        {0.0, 0.62, QColor(70, 190, 110)},
        {0.62, 0.85, QColor(245, 176, 40)},
        {0.85, 1.0, QColor(220, 70, 60)},
    };
    // drawArc takes sixteenths of a degree, with positive values counter-clockwise. The span is
    // negative, so each zone runs clockwise: green starts at 225 and ends at 57.6, a span of
    // -167.4 degrees, or -2678 sixteenths.
    for (const auto& zone : zones) {
        // Flat caps stop the zones' ends from overlapping where they meet.
        painter.setPen(QPen(zone.colour, 7, Qt::SolidLine, Qt::FlatCap));
        const qreal start = GaugeAngle(zone.from);
        const qreal span = GaugeAngle(zone.to) - start;
        painter.drawArc(arcBox, qRound(start * 16), qRound(span * 16));
    }
    // Draws 21 ticks at f = 0, 0.05 ... 1. Every fifth tick (0, 5, 10, 15, 20) is major: it is
    // thicker and longer, from radius 82 to 90, against 83 to 87.
    for (int tick = 0; tick <= 20; ++tick) {
        const qreal angle = GaugeAngle(tick / 20.0);
        const bool major = tick % 5 == 0;
        painter.setPen(QPen(QColor(220, 228, 236), major ? 2.0 : 1.0));
        painter.drawLine(OnCircle(major ? 82 : 83, angle), OnCircle(major ? 90 : 87, angle));
    }
}

void DrawMotor(QPainter& painter)
{
    // Stator: a steel ring with teeth towards the rotor.
    QRadialGradient steel(Hub + QPointF(-18, -20), 80);
    steel.setColorAt(0.0, QColor(205, 214, 222));
    steel.setColorAt(1.0, QColor(70, 80, 92));
    painter.setPen(QPen(QColor(30, 36, 44), 1.5));
    painter.setBrush(steel);
    painter.drawEllipse(Hub, 62, 62);
    painter.setBrush(QColor(22, 28, 36));
    // The dark disc over the steel one leaves a ring from radius 44 to 62.
    painter.drawEllipse(Hub, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(steel);
    // Draws twelve teeth, 30 degrees apart. After the translate and rotate, each rectangle spans y
    // = -45 to -36, so it covers the ring's inner edge at 44 and points towards the rotor. save
    // and restore stop the rotations from adding up.
    for (int tooth = 0; tooth < 12; ++tooth) {
        painter.save();
        painter.translate(Hub);
        painter.rotate(tooth * 30.0);
        painter.drawRoundedRect(QRectF(-5, -45, 10, 9), 1.5, 1.5);
        painter.restore();
    }

    // Rotor: four magnet poles round a shaft.
    const QColor north(196, 72, 62), south(58, 120, 182);
    const QRectF rotorBox(Hub.x() - 32, Hub.y() - 32, 64, 64);
    for (int pole = 0; pole < 4; ++pole) {
        painter.setBrush(pole % 2 == 0 ? north : south);
        // Each pole is a 90-degree pie starting 20 degrees further round, with colours
        // alternating. The pen is still NoPen from the teeth, so the pies have no outline.
        painter.drawPie(rotorBox, (pole * 90 + 20) * 16, 90 * 16);
    }
    // The sheen is brightest at 135 degrees and fades to clear on the opposite side, over the
    // poles just drawn.
    QConicalGradient sheen(Hub, 135);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 70));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 70));
    painter.setBrush(sheen);
    painter.drawEllipse(Hub, 32, 32);

    QRadialGradient shaft(Hub + QPointF(-3, -3), 12);
    shaft.setColorAt(0.0, QColor(240, 244, 248));
    shaft.setColorAt(1.0, QColor(110, 120, 130));
    painter.setPen(QPen(QColor(30, 36, 44), 1));
    painter.setBrush(shaft);
    painter.drawEllipse(Hub, 9, 9);
}

void DrawNeedle(QPainter& painter)
{
    // f = 0.7 gives 225 - 189 = 36 degrees, inside the amber zone from 0.62 to 0.85.
    const qreal angle = GaugeAngle(0.7);
    QPainterPath needle;
    needle.moveTo(OnCircle(72, angle));
    // Base corners at right angles to the needle, radius 6 from the hub, make a base 12 pixels
    // wide; the tip reaches radius 72.
    needle.lineTo(OnCircle(6, angle + 90));
    needle.lineTo(OnCircle(6, angle - 90));
    needle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 204, 64));
    painter.drawPath(needle);
    painter.setBrush(QColor(40, 44, 50));
    painter.drawEllipse(Hub, 4, 4);
}

void DrawName(QPainter& painter)
{
    // If DejaVu Sans is absent, Qt substitutes another family, so the text width can vary.
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(13);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(small);
    painter.setPen(QColor(143, 163, 181));
    // The point is the text's baseline start, not its top.
    painter.drawText(QPointF(222, 70), QStringLiteral("HALVORA"));

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(38);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(QColor(245, 247, 250));
    painter.drawText(QPointF(218, 114), QStringLiteral("Rotobench"));

    QLinearGradient rule(222, 0, 440, 0);
    rule.setColorAt(0.0, QColor(255, 204, 64));
    rule.setColorAt(1.0, QColor(255, 204, 64, 0));
    // A 2-pixel rule from x 222 to 440 that fades to fully transparent at its right end.
    painter.fillRect(QRectF(222, 126, 218, 2), rule);

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(13);
    painter.setFont(line);
    painter.setPen(QColor(200, 211, 221));
    painter.drawText(QPointF(222, 148), QStringLiteral("motor-control bench"));
}

} // namespace

QPixmap AboutPicture(qreal devicePixelRatio)
{
    // The size is rounded up so a fractional ratio still covers the whole logical area; at 1.5 it
    // is 690 by 300.
    const QSize pixels(qCeil(Width * devicePixelRatio), qCeil(Height * devicePixelRatio));
    // The format has no alpha channel; DrawBackground fills every pixel first.
    QImage picture(pixels, QImage::Format_RGB32);
    // With the ratio set, the painter works in the 460 by 200 logical coordinates at any scale.
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The order is the stacking order: each layer paints over those before it, so the needle lies
    // over the motor.
    DrawBackground(painter);
    DrawGauge(painter);
    DrawMotor(painter);
    DrawNeedle(painter);
    DrawName(painter);
    // Painting is ended before the image is converted.
    painter.end();
    return QPixmap::fromImage(picture);
}
