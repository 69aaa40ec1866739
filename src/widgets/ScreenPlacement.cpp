#include "widgets/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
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

QSize Fit(const QSize& client, const QMargins& frame, const QRect& available, const QSize& minimum, int scrollBar)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    QSize wanted = client;
    const bool vertical = wanted.height() > room.height();
    if (vertical)
        wanted.rwidth() += scrollBar;
    if (wanted.width() > room.width()) {
        wanted.rheight() += scrollBar;
        if (!vertical && wanted.height() > room.height())
            wanted.rwidth() += scrollBar;
    }
    return wanted.boundedTo(room).expandedTo(minimum);
}

namespace {

// The scroll area of a window's scrolled client, found by its name.
const QString ScrollAreaName = QStringLiteral("ScreenPlacementScrollArea");

QScrollArea* ScrollAreaOf(const QWidget* window)
{
    return window->findChild<QScrollArea*>(ScrollAreaName, Qt::FindDirectChildrenOnly);
}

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

// The scroll area of a window whose scrolled client has a size of its own, fixed with it.
const QScrollArea* FixedScrollAreaOf(const QWidget* window)
{
    const QScrollArea* scroll = ScrollAreaOf(window);
    return scroll && !scroll->widgetResizable() ? scroll : nullptr;
}

// The size window takes in available: its fixed scrolled client's size, a resizable window's
// own size (never below its minimum), or, for a fixed window, its size unchanged.
QSize FittedSize(const QWidget* window, const QMargins& frame, const QRect& available)
{
    if (const QScrollArea* scroll = FixedScrollAreaOf(window))
        return Fit(scroll->widget()->size(), frame, available, {},
                   scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    return Fit(window->size(), frame, available, window->minimumSize());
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

QWidget* ScrolledClient(QWidget* window, ClientSizing sizing)
{
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(ScrollAreaName);
    auto* fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content keeps the window's tab order: the area itself takes no focus.
    scroll->setWidgetResizable(sizing == ClientSizing::FollowsWindow);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ScrolledClient"));
    scroll->setWidget(client);
    // Tab already brings its widget into view; an Alt key or a click on a caption moves the
    // focus without it.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll, client](QWidget*, QWidget* now) {
        if (now && client->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });
    return client;
}

void SetClientSize(QWidget* window, const QSize& size)
{
    if (QScrollArea* scroll = ScrollAreaOf(window))
        scroll->widget()->setFixedSize(size);
    window->setFixedSize(size);
}

void FitInto(QWidget* window, const QRect& available, const QPoint& wanted)
{
    const QMargins frame = FrameMargins(window);
    const QSize size = FittedSize(window, frame, available);
    if (size != window->size()) {
        if (FixedScrollAreaOf(window))
            window->setFixedSize(size);
        else
            window->resize(size);
    }
    const QPoint placed = Place(QRect(wanted, size.grownBy(frame)), available).topLeft();
    if (placed != window->pos())
        window->move(placed);
}

void MoveWhole(QWidget* window, const QPoint& wanted)
{
    const QRect available = AvailableAt(window, wanted);
    if (!available.isEmpty())
        FitInto(window, available, wanted);
    else if (wanted != window->pos())
        window->move(wanted);
}

void KeepWhole(QWidget* window) { new TKeeper(window); }

} // namespace ScreenPlacement
