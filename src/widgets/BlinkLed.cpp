/*
 * Drives the LED declared in BlinkLed.h. Each setter and the show and hide events lead into
 * updateAnimation, which holds a clock subscription only while the palette's two colours differ,
 * blinking is on and the widget is on screen. The clock callback flips m_high and repaints, and
 * paintEvent reads the resulting colour through PaletteOf.
 */
#include "widgets/BlinkLed.h"

#include "widgets/PaintKit.h"

#include <QPainter>

#include <algorithm>

TBlinkLed::Palette TBlinkLed::PaletteOf(int index)
{
    const QColor lime(0, 255, 0);
    const QColor red(255, 0, 0);
    switch (index) {
    case 2: return {Qt::black, red};
    case 3: return {lime, lime};
    case 4: return {red, red};
    default: return {Qt::black, lime};
    }
}

TBlinkLed::TBlinkLed(QWidget* parent) : QWidget(parent) {}

QColor TBlinkLed::currentColor() const
{
    const Palette palette = PaletteOf(m_colorIndex);
    return m_high ? palette.high : palette.low;
}

void TBlinkLed::setColorIndex(int index)
{
    // Out-of-range indices are pinned to the nearest palette, so 0 gives 1 and 7 gives 4.
    const int clamped = std::clamp(index, 1, PaletteCount);
    if (clamped == m_colorIndex)
        return;
    m_colorIndex = clamped;
    m_high = true; // a new palette shows its high colour at once
    updateAnimation();
    update();
}

void TBlinkLed::setBlinkEnabled(bool enabled)
{
    if (enabled == m_blinkEnabled)
        return;
    m_blinkEnabled = enabled;
    m_high = true;
    updateAnimation();
    update();
}

void TBlinkLed::setBlinkPeriod(int ms)
{
    const int period = std::max(ms, TAnimationClock::MinimumPeriodMs);
    if (period == m_blinkPeriod)
        return;
    m_blinkPeriod = period;
    // A running ticket ignores start() and keeps its old period, so it must end before the new
    // period can take effect.
    m_ticket.stop(); // restart with the new period
    updateAnimation();
}

QSize TBlinkLed::sizeHint() const { return {33, 33}; }

bool TBlinkLed::needsAnimation() const
{
    const Palette palette = PaletteOf(m_colorIndex);
    return m_blinkEnabled && m_onScreen && palette.low != palette.high;
}

void TBlinkLed::updateAnimation()
{
    if (!needsAnimation()) {
        m_ticket.stop();
        return;
    }
    m_ticket.start(m_blinkPeriod, [this](int periods) {
        // Several periods may arrive in one call, say 3 after a stall. An even count leaves the
        // phase unchanged and an odd one flips it once, just as single steps would.
        if (periods % 2 != 0) {
            m_high = !m_high;
            update();
        }
    });
}

void TBlinkLed::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    updateAnimation();
}

void TBlinkLed::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_onScreen = false;
    updateAnimation();
}

void TBlinkLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal side = std::min(width(), height()) - 2.0;
    const QRectF rect((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const bool lit = currentColor() != QColor(Qt::black);
    PaintKit::PaintLed(painter, rect, lit ? currentColor() : PaletteOf(m_colorIndex).high, lit);
}
