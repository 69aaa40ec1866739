// The one QCoreApplication of a test program without windows, made when a test first needs
// timers, notifiers or an event loop.
#pragma once

#include <QCoreApplication>

inline QCoreApplication& TestCoreApplication()
{
    static int argc = 1;
    static char name[] = "rotobench_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
