// The setup windows on a screen smaller than themselves: the window fits the screen's available
// area and its content scrolls, so that every control, Download included, can be reached. On a
// screen big enough nothing scrolls.
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupTestSupport.h"
#include "widgets/ScreenPlacement.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace {

using SetupScreenTest = SetupWindowTest;

// Whether widget lies wholly inside the part of the scroll area's content now in view.
bool InView(const QScrollArea& scroll, const QWidget* widget)
{
    const QRect shown(widget->mapTo(scroll.viewport(), QPoint()), widget->size());
    return scroll.viewport()->rect().contains(shown);
}

TEST_F(SetupScreenTest, OnASmallScreenTheWindowFitsAndItsContentScrollsToDownload)
{
    for (const bool brush : {false, true}) {
        SCOPED_TRACE(brush ? "brush setup window" : "brushless setup window");
        std::unique_ptr<TSetupWindowBase> window;
        if (brush)
            window = std::make_unique<TfrmSetup1>(Host, Host);
        else
            window = std::make_unique<TfrmSetup>(Host, Host);
        const QSize natural = window->size();
        auto* scroll = window->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        window->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());

        const QRect small(0, 0, 800, 500);
        ScreenPlacement::FitInto(window.get(), small, window->frameGeometry().topLeft());
        QCoreApplication::processEvents();
        EXPECT_TRUE(small.contains(window->frameGeometry()));
        EXPECT_EQ(window->frameGeometry().height(), small.height()) << "as tall as the area, frame included";
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the width takes the vertical bar";
        EXPECT_FALSE(InView(*scroll, window->DownloadButton)) << "Download lies below the fold";

        // By the scroll bar.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(InView(*scroll, window->DownloadButton));
        EXPECT_TRUE(InView(*scroll, window->LoadButton));

        // By the keyboard: the focus brings its control into view.
        scroll->verticalScrollBar()->setValue(0);
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isActiveWindow());
        window->DownloadButton->setFocus(Qt::ShortcutFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(InView(*scroll, window->DownloadButton));

        // Back on a big screen the window is whole again, with nothing to scroll.
        ScreenPlacement::FitInto(window.get(), QRect(0, 0, 1366, 736), window->frameGeometry().topLeft());
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), natural);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(InView(*scroll, window->DownloadButton));
        window->hide();
    }
}

} // namespace
