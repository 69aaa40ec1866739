#include "mainwindow/StopKey.h"

#include "mainwindow/Main.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

namespace {

bool IsCtrlSpace(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Space && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// An Esc that reaches a window itself was used by no widget on its way. Dialogs (boxes among
// them) cancel with it, and popups such as a list's drop-down close with it.
bool IsUnusedEsc(const QKeyEvent& key, const QObject* watched)
{
    if (key.key() != Qt::Key_Escape || (key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget && widget->isWindow() && !qobject_cast<const QDialog*>(widget) && widget->windowType() != Qt::Popup;
}

} // namespace

TStopKey::TStopKey(TfrmMain& frmMain) : QObject(&frmMain), m_frmMain(frmMain)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TStopKey::eventFilter(QObject* watched, QEvent* event)
{
    // Key events reach the window system's window first, then the widgets: one stop per press.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (!IsCtrlSpace(key) && !IsUnusedEsc(key, watched))
        return false;
    if (!m_frmMain.Session.HasMotorToStop())
        return false;
    // A held key repeats: the first press has asked for the stop.
    if (!key.isAutoRepeat())
        m_frmMain.OnCmdStop();
    return true;
}
