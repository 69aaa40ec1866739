/*
 * A flat button that tracks hover itself through enter and leave events. On each paint it copies
 * its text, icon, state and mnemonic position into a ButtonPaint::Face and hands that face to
 * ButtonPaint to draw the plate and the content. The mnemonic letter becomes an Alt shortcut, and
 * setCaption sets it again after each text change.
 */
#include "widgets/HyperButton.h"

#include "widgets/ButtonPaint.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>

THyperButton::THyperButton(QWidget* parent) : THyperButton(QString(), QIcon(), parent) {}

THyperButton::THyperButton(const QString& caption, const QIcon& icon, QWidget* parent) : QAbstractButton(parent)
{
    setText(caption);
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    // The button takes focus only from the Tab key, so clicking it does not take focus from
    // another widget.
    setFocusPolicy(Qt::TabFocus);
}

void THyperButton::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    QFont boldFont = font();
    boldFont.setBold(bold);
    setFont(boldFont);
    // The size hint depends on the font, so the layout is asked to read it again.
    updateGeometry();
}

QSize THyperButton::sizeHint() const { return ButtonPaint::ContentSizeHint(icon(), text(), font()); }

void THyperButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
    emit mouseEntered();
}

void THyperButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void THyperButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ButtonPaint::Face face;
    face.rect = QRectF(rect());
    face.icon = icon();
    face.caption = text();
    face.enabled = isEnabled();
    face.hovered = m_hovered;
    face.pressed = isDown();
    face.hasFocus = hasFocus();
    // This is where the caption's text has the mnemonic letter, if anywhere, so it can be
    // underlined.
    face.mnemonicAt = ButtonPaint::MnemonicIndex(text(), m_mnemonic);
    ButtonPaint::PaintPlate(painter, face);
    ButtonPaint::PaintContent(painter, face, QRectF(rect()), font());
}

void THyperButton::setCaption(const QString& caption)
{
    setText(caption); // which sets the shortcut of an ampersand in the text, none here
    setMnemonic(m_mnemonic);
}

void THyperButton::setMnemonic(QChar letter)
{
    m_mnemonic = letter;
    // A null letter clears the shortcut. Otherwise the letter is upper-cased, so 'r' becomes
    // Alt+R.
    setShortcut(letter.isNull() ? QKeySequence() : QKeySequence(QStringLiteral("Alt+") + letter.toUpper()));
    update();
}
