/*
 * Paints a checkable button as a plate with a lamp slot on its left edge, and binds Alt+letter to
 * a stored mnemonic. The lamp glows green while the button is checked and enabled, and the checked
 * state is the active state: toggled is passed on as activeChanged. Hover is tracked from enter
 * and leave events and read in paintEvent. There ButtonPaint draws the plate, then the lamp is
 * drawn, then ButtonPaint draws the icon and caption to the right of the lamp.
 */
#include "widgets/PowerButton.h"

#include "widgets/ButtonPaint.h"
#include "widgets/PaintKit.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>

namespace {
// Room kept for the lamp: sizeHint adds it and 6 pixels, so content of 80x24 gives a 95x24 hint.
constexpr qreal LampWidth = 9.0;
} // namespace

TPowerButton::TPowerButton(QWidget* parent) : TPowerButton(QString(), QIcon(), parent) {}

TPowerButton::TPowerButton(const QString& caption, const QIcon& icon, QWidget* parent) : QAbstractButton(parent)
{
    // QAbstractButton toggles a checkable button before it emits clicked(): exactly the order
    // the owner relies on.
    setCheckable(true);
    setText(caption);
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QFont boldFont = font();
    boldFont.setBold(true);
    setFont(boldFont);
    // Forwarding toggled reports both clicks and setActive(), and only real changes, since
    // setChecked emits toggled only when the state changes.
    connect(this, &QAbstractButton::toggled, this, &TPowerButton::activeChanged);
}

QSize TPowerButton::sizeHint() const
{
    const QSize content = ButtonPaint::ContentSizeHint(icon(), text(), font());
    return {content.width() + static_cast<int>(LampWidth) + 6, content.height()};
}

void TPowerButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TPowerButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TPowerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ButtonPaint::Face face;
    face.rect = QRectF(rect());
    face.icon = icon();
    face.caption = text();
    face.enabled = isEnabled();
    face.hovered = m_hovered;
    face.pressed = isDown();
    face.hasFocus = hasFocus();
    face.mnemonicAt = ButtonPaint::MnemonicIndex(text(), m_mnemonic);
    ButtonPaint::PaintPlate(painter, face);

    // The lamp: a slot on the left edge that glows green while the button is active.
    const QRectF lamp(5.0, 6.0, LampWidth - 3.0, height() - 12.0);
    // A disabled button shows a dark lamp even while it is checked.
    const bool lit = isActive() && isEnabled();
    QLinearGradient glow(lamp.topLeft(), lamp.topRight());
    const QColor on(40, 255, 60);
    const QColor off(30, 60, 34);
    glow.setColorAt(0.0, (lit ? on : off).darker(130));
    glow.setColorAt(0.5, lit ? on.lighter(130) : off.lighter(115));
    glow.setColorAt(1.0, (lit ? on : off).darker(130));
    painter.setPen(QPen(QColor(10, 12, 14), 1.0));
    painter.setBrush(glow);
    painter.drawRoundedRect(lamp, 2.0, 2.0);
    if (lit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(60, 255, 80, 60));
        // A translucent halo 2 pixels wider on each side is laid over the lit lamp.
        painter.drawRoundedRect(lamp.adjusted(-2, -2, 2, 2), 3.0, 3.0);
    }

    // The lamp spans x 5 to 11, and the content starts at 11, just past it.
    const QRectF content = QRectF(rect()).adjusted(LampWidth + 2.0, 0, 0, 0);
    ButtonPaint::PaintContent(painter, face, content, font());
}

void TPowerButton::setCaption(const QString& caption)
{
    setText(caption); // which sets the shortcut of an ampersand in the text, none here
    // Set again after setText, which may have replaced the shortcut from the caption.
    setMnemonic(m_mnemonic);
}

void TPowerButton::setMnemonic(QChar letter)
{
    m_mnemonic = letter;
    // A null letter clears the shortcut; otherwise the letter is upper-cased, so 'p' gives Alt+P.
    setShortcut(letter.isNull() ? QKeySequence() : QKeySequence(QStringLiteral("Alt+") + letter.toUpper()));
    update();
}
