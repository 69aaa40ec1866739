#include "app/Identity.h"

#include <QGuiApplication>

#include "Version.h"

void SetApplicationIdentity()
{
    // Also the window class (WM_CLASS) on X11, which the desktop entry's StartupWMClass names.
    QCoreApplication::setApplicationName(QStringLiteral("Rotobench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ROTOBENCH_VERSION));
    // An application display name would be appended by Qt to every caption; the title
    // reaches the desktop through the entry instead (the Wayland app id, the KDE/GTK hints).
    QGuiApplication::setDesktopFileName(QStringLiteral("rotobench"));
}
