// Synthetic input for driving widgets directly, without a window system.
#pragma once

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace WidgetTest {

// Sends a press and then a release straight to the widget through sendEvent, bypassing focus, with
// the same text and modifiers on both.
inline void Key(QWidget* widget, int key, const QString& text = QString(),
                Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// Types each character as a key with that text.
inline void Type(QWidget* widget, const QString& characters)
{
    for (const QChar c : characters) {
        // Minus and period get their Qt key codes; other characters use their uppercase code
        // point, which equals Qt's key code for Latin letters and digits.
        const int key = c == QLatin1Char('-')   ? static_cast<int>(Qt::Key_Minus)
                        : c == QLatin1Char('.') ? static_cast<int>(Qt::Key_Period)
                                                : static_cast<int>(c.toUpper().unicode());
        Key(widget, key, QString(c));
    }
}

inline void FocusIn(QWidget* widget, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent event(QEvent::FocusIn, reason);
    QApplication::sendEvent(widget, &event);
}

inline void FocusOut(QWidget* widget, Qt::FocusReason reason = Qt::TabFocusReason)
{
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(widget, &event);
}

inline void Click(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton)
{
    // Any negative x, such as the default, clicks the widget's centre.
    if (at.x() < 0)
        at = widget->rect().center();
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The release reports no buttons held, since the only pressed button has just been let go.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace WidgetTest
