/*
 * Implements the LED check box. A mouse release inside the widget and Space both go through
 * toggleByOperator to setChecked, which repaints, clears radio siblings and emits changed().
 * clicked() follows only if the widget still exists. QPointer guards cover handlers that delete
 * widgets while signals run.
 */
#include "widgets/CheckLed.h"

#include "widgets/PaintKit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int LedSide = 15;
constexpr int Spacing = 6;
} // namespace

TCheckLed::TCheckLed(QWidget* parent) : TCheckLed(QString(), parent) {}

TCheckLed::TCheckLed(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
{
    // StrongFocus lets Tab and clicks give focus, which Space toggling needs.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TCheckLed::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    update();
    // Siblings go out first, so that when changed() arrives the group is already consistent.
    if (checked && m_radioStyle)
        uncheckRadioSiblings();
    emit changed();
}

void TCheckLed::toggle() { setChecked(!m_checked); }

void TCheckLed::uncheckRadioSiblings()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // A sibling's change handler may delete widgets; guard every step.
    QList<QPointer<TCheckLed>> siblings;
    // Only direct children of the same parent count. They are gathered as QPointers before any is
    // changed, so one deleted by an earlier changed() handler is skipped. An already unchecked
    // sibling emits nothing.
    for (TCheckLed* sibling : owner->findChildren<TCheckLed*>(Qt::FindDirectChildrenOnly))
        if (sibling != this && sibling->isRadioStyle())
            siblings.append(sibling);
    for (const QPointer<TCheckLed>& sibling : siblings)
        if (sibling)
            sibling->setChecked(false);
}

void TCheckLed::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateGeometry();
    update();
}

void TCheckLed::setRadioStyle(bool radioStyle) { m_radioStyle = radioStyle; }

void TCheckLed::setLedColor(const QColor& color)
{
    m_ledColor = color;
    update();
}

QSize TCheckLed::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int textWidth = m_caption.isEmpty() ? 0 : Spacing + metrics.horizontalAdvance(m_caption);
    // LedSide + 4 leaves 2 px around the LED. A 60 px caption gives 19 + 6 + 60 = 85 wide, at
    // least 19 high.
    return {LedSide + 4 + textWidth, std::max(LedSide + 4, metrics.height() + 4)};
}

QSize TCheckLed::minimumSizeHint() const { return {LedSide + 4, LedSide + 4}; }

void TCheckLed::toggleByOperator()
{
    // A changed() handler may delete this widget during toggle(); the guard then suppresses
    // clicked().
    const QPointer<TCheckLed> self(this);
    toggle();
    if (self)
        emit clicked();
}

void TCheckLed::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored so the parent may handle other buttons.
        event->ignore();
        return;
    }
    m_pressed = true;
    update();
}

void TCheckLed::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release after a left press here counts, and only inside the widget toggles, so
    // dragging off first cancels.
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        toggleByOperator();
}

void TCheckLed::keyPressEvent(QKeyEvent* event)
{
    // Holding Space toggles once; other keys reach the base class so focus keys keep working.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        toggleByOperator();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCheckLed::changeEvent(QEvent* event)
{
    // LED and caption colours depend on the enabled state, and the caption on the font.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

void TCheckLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = (height() - LedSide) / 2.0;
    const QRectF led(2, y, LedSide, LedSide);
    // A disabled LED is grey whatever ledColor is.
    const QColor color = isEnabled() ? m_ledColor : QColor(150, 150, 150);
    PaintKit::PaintLed(painter, led, color, m_checked);
    if (m_pressed) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(led.adjusted(-1, -1, 1, 1));
    }

    const QRectF textRect(led.right() + Spacing, 0, width() - led.right() - Spacing, height());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_caption);

    if (hasFocus()) {
        // The dotted frame hugs the caption's actual text, widened 2 px each side.
        const QRectF focus = painter.boundingRect(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_caption);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(focus.adjusted(-2, 0, 2, 0));
    }
}
