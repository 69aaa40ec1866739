// Where a window's frame goes on a screen's available area.
#include "widgets/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace {

// Each case checks the exact placement; past the right edge, 1000 + 740 exceeds 1280, so x becomes
// 1280 - 740 = 540 and y stays; the setup window's bottom 315 + 634 exceeds 736, so y becomes 102;
// an oversized frame aligns to the area's top-left on the overflowing axis.
TEST(ScreenPlacementTest, FramesMoveIntoTheAvailableAreaAsLittleAsItTakes)
{
    const QRect laptop(0, 0, 1366, 768 - 32); // a panel along the bottom
    const QRect scaled(0, 0, 1280, 720);      // 1920 by 1080 at 1.5, 2560 by 1440 at 2
    const QRect right(1920, 24, 1280, 696);   // a second screen with a top panel
    const struct {
        const char* name;
        QRect frame, available, placed;
    } cases[] = {
        {"inside stays", {25, 25, 731, 580}, laptop, {25, 25, 731, 580}},
        {"setup window at the main window's centre", {390, 315, 740, 634}, laptop, {390, 102, 740, 634}},
        {"pattern window below the centre", {317, 69, 738, 670}, scaled, {317, 50, 738, 670}},
        {"past the right edge", {1000, 40, 740, 634}, scaled, {540, 40, 740, 634}},
        {"above and left of the area", {1900, 0, 300, 200}, right, {1920, 24, 300, 200}},
        {"taller than the area: top-left of it", {100, 100, 740, 800}, scaled, {100, 0, 740, 800}},
        {"larger both ways", {300, 300, 1400, 800}, right, {1920, 24, 1400, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenPlacement::Place(c.frame, c.available), c.placed);
        // Containment is only checked for frames that can fit in the area.
        if (c.frame.width() <= c.available.width() && c.frame.height() <= c.available.height()) {
            EXPECT_TRUE(c.available.contains(ScreenPlacement::Place(c.frame, c.available)));
        }
    }
}

// In the too-tall case the client height is 500 - 24 - 1 = 475 and the width gains the 15-pixel
// bar, 753, which is within 800 - 2 = 798; at 790 the bar would give 805, so the width is clamped
// to 798.
TEST(ScreenPlacementTest, WindowsLargerThanTheAreaShrinkToIt)
{
    const QMargins framed(1, 24, 1, 1);
    const QRect small(0, 0, 800, 500);
    const QSize none;
    const int bar = 15;
    const struct {
        const char* name;
        QSize client;
        QMargins frame;
        QRect available;
        QSize minimum;
        int scrollBar;
        QSize fitted;
    } cases[] = {
        {"fits: unchanged", {738, 606}, framed, {0, 0, 1366, 736}, none, bar, {738, 606}},
        {"fits exactly with its frame", {798, 475}, framed, small, none, bar, {798, 475}},
        {"too tall: the height shrinks, the width takes the vertical bar",
         {738, 606},
         framed,
         small,
         none,
         bar,
         {738 + bar, 475}},
        {"too tall, no room for the bar beside it", {790, 606}, framed, small, none, bar, {798, 475}},
        {"too wide: the width shrinks, the height takes the horizontal bar",
         {1000, 300},
         framed,
         small,
         none,
         bar,
         {798, 300 + bar}},
        {"too wide, and the horizontal bar makes it too tall", {1000, 470}, framed, small, none, bar, {798, 475}},
        {"larger both ways", {1060, 660}, framed, small, none, bar, {798, 475}},
        {"no frame yet", {738, 606}, {}, small, none, bar, {738 + bar, 500}},
        {"resizable: not below its minimum", {1060, 660}, framed, small, {820, 520}, 0, {820, 520}},
        {"resizable: down to the area", {1060, 660}, framed, small, {400, 300}, 0, {798, 475}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize fitted = ScreenPlacement::Fit(c.client, c.frame, c.available, c.minimum, c.scrollBar);
        EXPECT_EQ(fitted, c.fitted);
        // Without a minimum the fitted client plus its frame margins must land inside the area
        // once placed, even from a start point offset by 300, 300.
        if (c.minimum.isEmpty()) {
            EXPECT_TRUE(c.available.contains(ScreenPlacement::Place(
                QRect(c.available.topLeft() + QPoint(300, 300), fitted.grownBy(c.frame)), c.available)));
        }
    }
}

} // namespace
