/*
 * Builds a two-button spinner. The two arrow buttons are private, each a QAbstractButton that
 * paints itself and repeats while held. Their clicked signals are forwarded as the widget's
 * upClicked and downClicked, and each resize lays them out as the top and bottom halves.
 */
#include "widgets/UpDown.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace {
// One arrow button: a dark plate with a light triangle; repeats while held.
class TArrowButton : public QAbstractButton {
public:
    TArrowButton(bool up, QWidget* parent) : QAbstractButton(parent), m_up(up)
    {
        // With auto-repeat, clicked fires again and again while the button is held: first after
        // 400 ms, then every 100 ms.
        setAutoRepeat(true);
        setAutoRepeatDelay(400);
        setAutoRepeatInterval(100);
        // NoFocus, so clicking an arrow does not take focus away from whatever widget it adjusts.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
        QColor top(64, 70, 78);
        QColor bottom(32, 35, 40);
        // Swapping the gradient stops makes a pressed plate look sunken; the arrow also shifts by
        // half a pixel below.
        if (isDown())
            std::swap(top, bottom);
        fill.setColorAt(0.0, top);
        fill.setColorAt(1.0, bottom);
        painter.setPen(QPen(QColor(100, 106, 115), 1.0));
        painter.setBrush(fill);
        painter.drawRoundedRect(plate, 3.0, 3.0);

        // The triangle's base is half the plate's shorter side and its height 0.6 of that, centred
        // on c.
        const qreal side = std::min(plate.width(), plate.height()) * 0.5;
        const QPointF c = plate.center() + (isDown() ? QPointF(0.5, 0.5) : QPointF());
        const qreal h = side * 0.6;
        QPainterPath arrow;
        if (m_up) {
            arrow.moveTo(c.x(), c.y() - h / 2);
            arrow.lineTo(c.x() + side / 2, c.y() + h / 2);
            arrow.lineTo(c.x() - side / 2, c.y() + h / 2);
        } else {
            arrow.moveTo(c.x(), c.y() + h / 2);
            arrow.lineTo(c.x() + side / 2, c.y() - h / 2);
            arrow.lineTo(c.x() - side / 2, c.y() - h / 2);
        }
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? QColor(235, 238, 242) : QColor(110, 114, 120));
        painter.drawPath(arrow);
    }

private:
    bool m_up;
};
} // namespace

TUpDown::TUpDown(QWidget* parent)
    : QWidget(parent), m_up(new TArrowButton(true, this)), m_down(new TArrowButton(false, this))
{
    connect(m_up, &QAbstractButton::clicked, this, &TUpDown::upClicked);
    connect(m_down, &QAbstractButton::clicked, this, &TUpDown::downClicked);
}

QSize TUpDown::sizeHint() const { return {19, 33}; }

void TUpDown::resizeEvent(QResizeEvent*)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button gets the height minus half, so an odd height loses no pixel: height 33
    // gives 16 and 17.
    m_down->setGeometry(0, half, width(), height() - half);
}
