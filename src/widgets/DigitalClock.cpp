/*
 * Shows wall-clock time as "hh:mm:ss AM" in seven-segment digits. tick formats the time from a
 * replaceable source and repaints only on change. While visible, a one-second clock subscription
 * calls tick, then moves its next call to just after the next turn of the second. paintEvent draws
 * the cached text, not the source.
 */
#include "widgets/DigitalClock.h"

#include "widgets/PaintKit.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {
// Segments a..g as bits 0..6: a top, b upper right, c lower right, d bottom, e lower left,
// f upper left, g middle.
constexpr std::array<std::uint8_t, 10> DigitSegments{
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F,
};

// One segment as a hexagon between two points, thickness t.
QPainterPath SegmentPath(QPointF from, QPointF to, qreal t)
{
    // Unit vector along the segment; the floor on the length avoids dividing by zero when both
    // ends coincide.
    const QPointF along = (to - from) / std::max(QLineF(from, to).length(), 1e-6);
    const QPointF across(-along.y(), along.x());
    const qreal half = t / 2.0;
    // Pointed ends stop 15 % of the thickness short of each end point, so segments meeting at a
    // corner leave a small gap.
    const qreal inset = t * 0.15;
    QPainterPath path;
    path.moveTo(from + along * inset);
    path.lineTo(from + along * (half + inset) + across * half);
    path.lineTo(to - along * (half + inset) + across * half);
    path.lineTo(to - along * inset);
    path.lineTo(to - along * (half + inset) - across * half);
    path.lineTo(from + along * (half + inset) - across * half);
    path.closeSubpath();
    return path;
}

// Draws one digit (or a blank cell, digit -1) into cell, lit segments bright and the rest dim.
void PaintDigit(QPainter& painter, const QRectF& cell, int digit, const QColor& lit, const QColor& unlit)
{
    // Thickness is a fifth of the cell width, and every end point is inset by half of it, keeping
    // segments inside the cell.
    const qreal t = cell.width() * 0.2;
    const qreal l = cell.left() + t / 2;
    const qreal r = cell.right() - t / 2;
    const qreal top = cell.top() + t / 2;
    const qreal mid = cell.center().y();
    const qreal bottom = cell.bottom() - t / 2;
    const std::array<std::pair<QPointF, QPointF>, 7> ends{{
        {{l, top}, {r, top}},
        {{r, top}, {r, mid}},
        {{r, mid}, {r, bottom}},
        {{l, bottom}, {r, bottom}},
        {{l, mid}, {l, bottom}},
        {{l, top}, {l, mid}},
        {{l, mid}, {r, mid}},
    }};
    // digitValue() gives -1 for a non-digit, and any value outside 0..9 leaves all seven segments
    // dim.
    const std::uint8_t mask = digit >= 0 && digit <= 9 ? DigitSegments[static_cast<size_t>(digit)] : 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        painter.setBrush((mask >> i) & 1 ? lit : unlit);
        painter.drawPath(SegmentPath(ends[i].first, ends[i].second, t));
    }
}
} // namespace

TDigitalClock::TDigitalClock(QWidget* parent) : QWidget(parent), m_timeSource([] { return QTime::currentTime(); })
{
    // paintEvent fills the whole rect first, so Qt need not erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_shown = Format(m_timeSource());
}

void TDigitalClock::setDigitColor(const QColor& color)
{
    m_digitColor = color;
    update();
}

void TDigitalClock::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

QString TDigitalClock::displayText() const { return m_shown; }

QString TDigitalClock::Format(const QTime& time)
{
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2:%3 %4")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

void TDigitalClock::setTimeSource(std::function<QTime()> source)
{
    // An empty source restores the system clock; tick shows the new source's time at once.
    m_timeSource = source ? std::move(source) : [] { return QTime::currentTime(); };
    tick();
}

QSize TDigitalClock::sizeHint() const { return {145, 33}; }

// At msec 250 this gives 755 ms, 5 ms past the next second. The result always lies between 6 and
// 1005.
int TDigitalClock::msToNextSecond() const
{
    // A few milliseconds past the turn of the second, so the new second is surely there.
    return 1000 - m_timeSource().msec() + 5;
}

void TDigitalClock::tick()
{
    const QString now = Format(m_timeSource());
    if (now != m_shown) {
        m_shown = now;
        update();
    }
}

void TDigitalClock::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refreshing before the first paint keeps a long-hidden clock from showing stale time. start()
    // aligns the first call to the next second.
    tick();
    m_ticket.start(
        1000,
        [this](int) {
            tick();
            // Follow the wall clock rather than our own count of seconds, which would drift.
            TAnimationClock::instance().reschedule(m_ticket.handle(), msToNextSecond());
        },
        msToNextSecond());
}

void TDigitalClock::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_ticket.stop();
}

void TDigitalClock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_backgroundColor);

    // "hh:mm:ss" on the left in segments, "AM"/"PM" in small letters on the right.
    const qreal margin = height() * 0.14;
    const qreal digitHeight = height() - 2 * margin;
    const qreal suffixWidth = height() * 0.75;
    const qreal available = width() - 2 * margin - suffixWidth;
    // At 145 × 33 px: margin 4.62, digit height 23.76, suffix 24.75, available 111.01. Since 23.76
    // × 0.55 = 13.07 is below 111.01 / 7.4 = 15.0, digits are 13.07 wide.
    const qreal digitWidth = std::min(digitHeight * 0.55, available / 7.4);
    const qreal gap = digitWidth * 0.22;
    const qreal colonWidth = digitWidth * 0.45;
    QColor unlit = m_digitColor;
    unlit.setAlpha(28);

    painter.setPen(Qt::NoPen);
    qreal x = margin;
    const QString text = m_shown;
    for (int i = 0; i < 8 && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(':')) {
            const qreal dot = digitWidth * 0.2;
            painter.setBrush(m_digitColor);
            // The colon is centred in its own width, pulled back half a gap because the preceding
            // digit already advanced by one gap.
            const qreal cx = x + colonWidth / 2 - gap / 2;
            painter.drawEllipse(QPointF(cx, margin + digitHeight * 0.3), dot / 2, dot / 2);
            painter.drawEllipse(QPointF(cx, margin + digitHeight * 0.7), dot / 2, dot / 2);
            x += colonWidth;
            continue;
        }
        PaintDigit(painter, QRectF(x, margin, digitWidth, digitHeight), c.digitValue(), m_digitColor, unlit);
        x += digitWidth + gap;
    }

    painter.setPen(m_digitColor);
    painter.setFont(PaintKit::InstrumentFont(height() * 0.36, true));
    const QRectF suffix(width() - margin - suffixWidth, margin, suffixWidth, digitHeight);
    // The last two characters of Format's text are always AM or PM.
    painter.drawText(suffix, Qt::AlignRight | Qt::AlignBottom, text.right(2));
}
