/*
 * Paints a QSlider subclass by hand while leaving all behaviour to QSlider. The constructors only
 * set step sizes, tick position and focus. paintEvent draws the groove, its green fill, the tick
 * marks and the thumb at the rectangles the current style reports for the groove and the handle.
 * Because every drawn part is placed from those style rectangles, the painting follows the same
 * geometry QSlider uses for clicking and dragging.
 */
#include "widgets/TrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

// Delegating constructor: without an orientation the bar is horizontal.
TTrackBar::TTrackBar(QWidget* parent) : TTrackBar(Qt::Horizontal, parent) {}

TTrackBar::TTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setSingleStep(1);
    // When no tick interval is set, the page step of 5 also sets the spacing of the tick marks
    // (see the tick loop in paintEvent).
    setPageStep(5);
    setTickPosition(QSlider::TicksBelow);
    setFocusPolicy(Qt::StrongFocus);
}

// A fixed hint; the vertical hint is the horizontal one with its two numbers swapped.
QSize TTrackBar::sizeHint() const { return orientation() == Qt::Horizontal ? QSize(160, 32) : QSize(32, 160); }

void TTrackBar::paintEvent(QPaintEvent*)
{
    // The groove and thumb are drawn where the style puts them, so the mouse handling of
    // QSlider (which asks the style) hits what the operator sees.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect grooveArea = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool horizontal = orientation() == Qt::Horizontal;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Groove: a dark slot along the middle of the groove area, lit up to the thumb.
    const qreal thickness = 5.0;
    // The groove is inset 2 px at each end of the groove area. It is centred on the handle's
    // centre line rather than the groove area's, so it stays under the thumb whatever groove
    // thickness the style reports.
    QRectF groove =
        horizontal
            ? QRectF(grooveArea.left() + 2, handle.center().y() - thickness / 2, grooveArea.width() - 4, thickness)
            : QRectF(handle.center().x() - thickness / 2, grooveArea.top() + 2, thickness, grooveArea.height() - 4);
    painter.setPen(QPen(QColor(90, 96, 104), 1.0));
    painter.setBrush(QColor(20, 22, 26));
    painter.drawRoundedRect(groove, 2.5, 2.5);
    // The fill ends at the thumb centre. For a vertical bar only the top is moved, so the lit part
    // runs from the thumb down to the bottom.
    QRectF filled = groove.adjusted(1, 1, -1, -1);
    if (horizontal)
        filled.setRight(handle.center().x());
    else
        filled.setTop(handle.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(0, 200, 60) : QColor(90, 90, 90));
    painter.drawRoundedRect(filled, 2.0, 2.0);

    // Ticks at every page step along the side away from the thumb's pointer.
    const int span = maximum() - minimum();
    if (tickPosition() != QSlider::NoTicks && span > 0) {
        // Ticks fall every tickInterval, else every pageStep. The max keeps a zero page step from
        // making the loop below endless.
        const int interval = tickInterval() > 0 ? tickInterval() : std::max(pageStep(), 1);
        // The travel length is the track minus one handle, the span that sliderPositionFromValue
        // maps values onto. Adding half a handle then centres each tick where the thumb's centre
        // sits for that value. Example: width 160 and handle 20 give length 140; in a 0..100
        // range, value 50 gives along 70 and x 80.
        const int length = horizontal ? option.rect.width() - handle.width() : option.rect.height() - handle.height();
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1.0));
        for (int v = minimum(); v <= maximum(); v += interval) {
            // upsideDown is passed through so the ticks mirror in the same way the thumb position
            // does.
            const int along = QStyle::sliderPositionFromValue(minimum(), maximum(), v, length, option.upsideDown);
            if (horizontal) {
                const qreal x = along + handle.width() / 2.0;
                painter.drawLine(QPointF(x, handle.bottom() + 2), QPointF(x, handle.bottom() + 5));
            } else {
                const qreal y = along + handle.height() / 2.0;
                painter.drawLine(QPointF(handle.right() + 2, y), QPointF(handle.right() + 5, y));
            }
        }
    }

    // Thumb: a brushed-metal block with a centre line.
    const QRectF thumb = QRectF(handle).adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient metal(thumb.topLeft(), horizontal ? thumb.topRight() : thumb.bottomLeft());
    // The thumb's highlight brightens while the bar has focus or is being dragged.
    const bool lit = isEnabled() && (hasFocus() || isSliderDown());
    metal.setColorAt(0.0, QColor(120, 126, 134));
    metal.setColorAt(0.5, lit ? QColor(235, 240, 245) : QColor(200, 205, 212));
    metal.setColorAt(1.0, QColor(110, 116, 124));
    painter.setPen(QPen(QColor(30, 32, 36), 1.0));
    painter.setBrush(isEnabled() ? QBrush(metal) : QBrush(QColor(130, 130, 130)));
    painter.drawRoundedRect(thumb, 2.0, 2.0);
    painter.setPen(QPen(QColor(40, 44, 50), 1.0));
    if (horizontal)
        painter.drawLine(QPointF(thumb.center().x(), thumb.top() + 3), QPointF(thumb.center().x(), thumb.bottom() - 3));
    else
        painter.drawLine(QPointF(thumb.left() + 3, thumb.center().y()), QPointF(thumb.right() - 3, thumb.center().y()));
}
