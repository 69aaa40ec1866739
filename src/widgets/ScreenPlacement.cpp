#include "widgets/ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace ScreenPlacement {

QRect Place(const QRect& frame, const QRect& available)
{
    QRect placed = frame;
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

namespace {

QRect AvailableAt(const QWidget* window, const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

// Places its window at each showing and whenever the frame around it changes size.
class TKeeper : public QObject {
public:
    explicit TKeeper(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show) {
            Replace();
        } else if (!m_replacePending && m_window->isVisible() && FrameMargins(m_window) != m_margins) {
            // The window manager may add its frame without moving the window, so no Move or
            // Resize comes with it: the next event of any kind finds it. Placed after this
            // event, not inside it (it may be a paint).
            m_replacePending = true;
            QMetaObject::invokeMethod(
                this, [this] { Replace(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Replace()
    {
        m_replacePending = false;
        m_margins = FrameMargins(m_window);
        MoveWhole(m_window, m_window->frameGeometry().topLeft());
    }

    QWidget* m_window;
    QMargins m_margins;
    bool m_replacePending = false;
};

} // namespace

void MoveWhole(QWidget* window, const QPoint& wanted)
{
    const QRect available = AvailableAt(window, wanted);
    const QRect frame(wanted, window->frameGeometry().size());
    const QPoint placed = available.isEmpty() ? wanted : Place(frame, available).topLeft();
    if (placed != window->pos())
        window->move(placed);
}

void KeepWhole(QWidget* window) { new TKeeper(window); }

} // namespace ScreenPlacement
