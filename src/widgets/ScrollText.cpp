#include "widgets/ScrollText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

TScrollText::TScrollText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TScrollText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_cacheKey.reset();
    m_offset = width();
    updateAnimation();
    update();
}

void TScrollText::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void TScrollText::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void TScrollText::setBold(bool bold)
{
    m_bold = bold;
    m_cacheKey.reset();
    update();
}

void TScrollText::setStep(int pixels) { m_step = std::max(pixels, 1); }

void TScrollText::setInterval(int ms)
{
    const int interval = std::max(ms, TAnimationClock::MinimumPeriodMs);
    if (interval == m_interval)
        return;
    m_interval = interval;
    m_ticket.stop();
    updateAnimation();
}

void TScrollText::setActive(bool active)
{
    m_active = active;
    updateAnimation();
}

qreal TScrollText::NextOffset(qreal offset, qreal step, qreal textWidth, qreal viewWidth, qreal gap)
{
    // One cycle is the text and the gap behind it, but never shorter than the view, so that a
    // short text crosses the whole view before it comes round again.
    const qreal cycle = std::max(textWidth + gap, viewWidth);
    qreal next = offset - step;
    if (cycle <= 0.0)
        return 0.0;
    while (next <= -cycle)
        next += cycle;
    return next;
}

QSize TScrollText::sizeHint() const { return {345, 33}; }

QFont TScrollText::textFont() const
{
    QFont f = font();
    f.setBold(m_bold);
    return f;
}

qreal TScrollText::textWidth() const { return QFontMetricsF(textFont()).horizontalAdvance(m_text); }

qreal TScrollText::gap() const { return std::max<qreal>(40.0, width() / 3.0); }

void TScrollText::advance(int periods)
{
    const qreal tw = m_cacheKey ? m_textWidth : textWidth();
    for (int i = 0; i < std::min(periods, 1000); ++i)
        m_offset = NextOffset(m_offset, m_step, tw, width(), gap());
    // Painted in the wake-up that brought the step; update() would wake the loop again.
    repaint();
}

void TScrollText::updateAnimation()
{
    if (m_active && m_onScreen && !m_text.isEmpty())
        m_ticket.start(m_interval, [this](int periods) { advance(periods); });
    else
        m_ticket.stop();
}

void TScrollText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    updateAnimation();
}

void TScrollText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_onScreen = false;
    updateAnimation();
}

void TScrollText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A text still waiting beyond a narrowed right edge starts at the new edge.
    m_offset = std::min(m_offset, static_cast<qreal>(width()));
    update();
}

void TScrollText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    if (m_text.isEmpty())
        return;
    // The text is laid out once and copied at each step; a layout per frame costs far more.
    const qreal ratio = devicePixelRatioF();
    TImageKey key{m_text, m_textColor, m_backgroundColor, m_bold, ratio, height()};
    if (key != m_cacheKey) {
        const qreal tw = textWidth();
        m_textImage = QPixmap(static_cast<int>(std::ceil((tw + 1) * ratio)), static_cast<int>(height() * ratio));
        m_textImage.setDevicePixelRatio(ratio);
        m_textImage.fill(m_backgroundColor);
        QPainter text(&m_textImage);
        text.setRenderHint(QPainter::TextAntialiasing);
        text.setFont(textFont());
        text.setPen(m_textColor);
        text.drawText(QRectF(0, 0, tw + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        m_textWidth = tw;
        m_cacheKey = std::move(key);
    }
    const qreal cycle = std::max(m_textWidth + gap(), static_cast<qreal>(width()));
    // The copy that entered last, and the ones behind it while they are still in view.
    for (qreal x = m_offset; x < width(); x += cycle) {
        if (x + m_textWidth > 0)
            painter.drawPixmap(QPointF(x, 0), m_textImage);
    }
}
