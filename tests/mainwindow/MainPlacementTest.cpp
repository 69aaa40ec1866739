// Every window opens whole on the screen's available area, checked under a real X server with a
// window manager that puts frames around the windows (scripts: window-placement.sh), and on a
// screen smaller than the large windows, their content scrolled. Elsewhere,
// with no window manager to draw frames, there is nothing to check and the test is skipped.
#include "MainTestSupport.h"

#include "about/About.h"
#include "history/History.h"
#include "mainwindow/ComSettingsDialog.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class WindowPlacementX11 : public MainWindowTest {
protected:
    // The frame the window manager put around window, once it has settled; real time passes.
    static QRect SettledFrame(QWidget* window)
    {
        QRect last;
        int unchanged = 0;
        for (int i = 0; i < 400 && unchanged < 20; ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const QRect frame = window->frameGeometry();
            // An empty frame is a window not mapped yet, whatever its manager reports meanwhile.
            const bool framed = !frame.isEmpty() && frame != window->geometry();
            unchanged = framed && frame == last ? unchanged + 1 : 0;
            last = frame;
        }
        return last;
    }

    // Shows window and expects its settled frame wholly inside available.
    static void ShowWithin(QWidget* window, const QRect& available)
    {
        window->show();
        window->activateWindow();
        const QRect frame = SettledFrame(window);
        EXPECT_TRUE(available.contains(frame))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " outside "
            << available.width() << "x" << available.height() << " at " << available.x() << "," << available.y();
    }
};

TEST_F(WindowPlacementX11, EveryWindowOpensWholeOnTheAvailableArea)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QWidget* window;
    } windowsToShow[] = {
        {"main window", windows->frmMain.get()},          {"setup window", windows->frmSetup.get()},
        {"brush setup window", windows->frmSetup1.get()}, {"pattern window", windows->frmRepeat.get()},
        {"History window", windows->frmHistory.get()},    {"COM settings", windows->frmComSet.get()},
        {"About box", windows->AboutBox.get()},
    };
    Main().show();
    for (const auto& w : windowsToShow) {
        SCOPED_TRACE(w.name);
        ShowWithin(w.window, available);
        if (w.window != windows->frmMain.get())
            w.window->hide();
    }
}

// On a screen smaller than the setup windows, the pattern window, the main window and the
// History window (800 by 500): each fits the available area, frame and all, and its content
// scrolls down to its last row.
TEST_F(WindowPlacementX11, OnASmallScreenTheLargeWindowsScrollToTheirLastRow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() >= 606)
        GTEST_SKIP() << "the screen holds the setup windows whole";
    WriteSettings("[System]\nAuto Connect=0\n");
    Start();
    const struct {
        const char* name;
        QWidget* window;
        QWidget* last; // the control of the bottom row
    } largeWindows[] = {
        {"setup window", windows->frmSetup.get(), windows->frmSetup->DownloadButton},
        {"brush setup window", windows->frmSetup1.get(), windows->frmSetup1->DownloadButton},
        {"pattern window", windows->frmRepeat.get(), windows->frmRepeat->RunStopButton},
        {"main window", windows->frmMain.get(), Main().Controls().ConnectVrHyperButton},
        {"History window", windows->frmHistory.get(), windows->frmHistory->LinkHealthValueLabels.back()},
    };
    for (const auto& w : largeWindows) {
        SCOPED_TRACE(w.name);
        ShowWithin(w.window, available);
        auto* scroll = w.window->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const QRect last(w.last->mapTo(w.window, QPoint()), w.last->size());
        EXPECT_TRUE(w.window->rect().contains(last)) << "the last row scrolled into the window";
        w.window->hide();
    }
}

} // namespace
