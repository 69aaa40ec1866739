/*
 * Builds every custom widget from a shared table of samples, each giving a display name, a design
 * size and a factory that sets the widget into a typical state, then paints the widgets into
 * images and checks the pixels. Two helpers judge the images: one counts distinct colours to tell
 * drawn content from a flat fill, the other measures how many 2 by 2 blocks differ to tell real
 * double-density detail from an enlarged single-density picture. The fixture switches the
 * animation clock to manual before each fixture test, so advancing it by a fixed amount leaves
 * animated widgets in a repeatable state. The remaining tests paint through a helper onto black
 * and check needles, glyphs, geometry and button mnemonics pixel by pixel.
 */
#include "widgets/AngularMeter.h"
#include "widgets/AnimationClock.h"
#include "widgets/BlinkLed.h"
#include "widgets/CheckLed.h"
#include "widgets/DigitalClock.h"
#include "widgets/Glyphs.h"
#include "widgets/HyperButton.h"
#include "widgets/IndexedImage.h"
#include "widgets/MatrixText.h"
#include "widgets/NeedleMeter.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"
#include "widgets/ScrollText.h"
#include "widgets/Thermometer.h"
#include "widgets/TrackBar.h"
#include "widgets/UpDown.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The factory receives the parent for the new widget; with a null parent the caller owns the
// result, otherwise Qt's parent deletes it.
struct Sample {
    const char* name;
    QSize size;
    std::function<QWidget*(QWidget* parent)> make;
};

// Every widget in a typical state, at the size the main window gives it.
std::vector<Sample> Samples()
{
    // A fresh vector is built on each call, so every test creates its own widgets; the panel test
    // lays them out in this order.
    return {
        {"angular meter",
         {249, 241},
         [](QWidget* p) {
             auto* w = new TAngularMeter(p);
             w->setMaximum(8000);
             w->setPercent1(18);
             w->setPercent2(41);
             w->setPosition(1450);
             w->setCaption("RPM|01450");
             return w;
         }},
        {"needle meter",
         {209, 89},
         [](QWidget* p) {
             auto* w = new TNeedleMeter(p);
             w->setPercent2(20);
             w->setPosition(35);
             w->setCaption("3.5 Amps");
             return w;
         }},
        {"unused needle meter",
         {209, 89},
         [](QWidget* p) {
             auto* w = new TNeedleMeter(p);
             w->setTransparent(true);
             w->setBackgroundColor(Qt::gray);
             w->setNeedleColor(Qt::gray);
             return w;
         }},
        {"thermometer",
         {97, 265},
         [](QWidget* p) {
             auto* w = new TThermometer(p);
             w->setValue(65);
             return w;
         }},
        {"blink led",
         {33, 33},
         [](QWidget* p) {
             auto* w = new TBlinkLed(p);
             w->setColorIndex(4);
             return w;
         }},
        {"check led",
         {120, 21},
         [](QWidget* p) {
             auto* w = new TCheckLed("Auto Connect", p);
             w->setChecked(true);
             return w;
         }},
        {"scroll text",
         {345, 33},
         [](QWidget* p) {
             auto* w = new TScrollText(p);
             w->setText("  Connected to HX7720MCU0 on COM1 at 9600bps.  Firmware Version: 1.0  ");
             w->setTextColor(QColor(0, 255, 0));
             return w;
         }},
        {"matrix text",
         {380, 31},
         [](QWidget* p) {
             auto* w = new TMatrixText(p);
             w->setText("Information Not Available");
             return w;
         }},
        {"digital clock",
         {145, 33},
         [](QWidget* p) {
             auto* w = new TDigitalClock(p);
             // A fixed time source keeps the clock face independent of the wall clock, so the
             // rendering is the same on every run.
             w->setTimeSource([] { return QTime(13, 45, 9); });
             return w;
         }},
        {"numeric edit",
         {80, 25},
         [](QWidget* p) {
             auto* w = new TNumericEdit(p);
             w->setText("2500");
             return w;
         }},
        {"up down", {19, 33}, [](QWidget* p) { return new TUpDown(p); }},
        {"hyper button", {89, 49}, [](QWidget* p) { return new THyperButton("Run", TGlyphs::icon("run"), p); }},
        {"disabled hyper button",
         {97, 33},
         [](QWidget* p) {
             auto* w = new THyperButton("Connect", TGlyphs::icon("connect"), p);
             w->setBold(true);
             w->setEnabled(false);
             return w;
         }},
        {"power button",
         {89, 49},
         [](QWidget* p) {
             auto* w = new TPowerButton("Setup", TGlyphs::icon("setup"), p);
             w->setActive(true);
             return w;
         }},
        {"track bar",
         {160, 32},
         [](QWidget* p) {
             auto* w = new TTrackBar(p);
             w->setRange(0, 31);
             w->setValue(20);
             return w;
         }},
        {"indexed image",
         {36, 28},
         [](QWidget* p) {
             auto* w = new TIndexedImage(p);
             w->setImages({TGlyphs::icon("arrow-reverse"), TGlyphs::icon("arrow-forward")});
             // Index 1 selects the second image in the list above.
             w->setImageIndex(1);
             return w;
         }},
    };
}

// Walks every pixel and keeps each distinct ARGB value once; an image left in one fill colour
// gives 1.
int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// The share of 2 by 2 pixel blocks inside rect (device pixels) whose pixels are not all equal.
// A picture painted at single density and enlarged has nearly none.
double DetailedBlockShare(const QImage& image, const QRect& rect)
{
    int blocks = 0;
    int detailed = 0;
    // Only blocks lying wholly inside rect are taken: for left 0 and right 6, x runs 0, 2, 4 and
    // column 6 is skipped because 7 passes the right edge.
    for (int y = rect.top(); y + 1 <= rect.bottom(); y += 2)
        for (int x = rect.left(); x + 1 <= rect.right(); x += 2) {
            const QRgb a = image.pixel(x, y);
            ++blocks;
            if (image.pixel(x + 1, y) != a || image.pixel(x, y + 1) != a || image.pixel(x + 1, y + 1) != a)
                ++detailed;
        }
    // An empty or one-pixel-wide rect yields no blocks and returns 0.0 rather than dividing by
    // zero.
    return blocks == 0 ? 0.0 : static_cast<double>(detailed) / blocks;
}

class RenderTest : public ::testing::Test {
protected:
    // In manual mode animations move only when advance() is called.
    void SetUp() override { TAnimationClock::instance().setManual(true); }
};

TEST_F(RenderTest, EachWidgetPaintsSomethingAtItsDesignSize)
{
    for (const Sample& sample : Samples()) {
        QWidget host;
        host.setAutoFillBackground(false);
        // Made without a parent and held by unique_ptr, so each widget is deleted at the end of
        // its iteration.
        std::unique_ptr<QWidget> widget(sample.make(nullptr));
        widget->resize(sample.size);
        widget->show();
        TAnimationClock::instance().advance(2000); // let the tickers bring their texts in
        QImage image(sample.size, QImage::Format_ARGB32_Premultiplied);
        // Pixels the widget leaves unpainted stay magenta; requiring more than 3 colours below
        // fails a widget that draws nothing or only a flat fill.
        image.fill(Qt::magenta);
        widget->render(&image);
        EXPECT_GT(DistinctColours(image), 3) << sample.name;
        widget->hide();
    }
}

TEST_F(RenderTest, MetersLeaveTheWidgetGeometryReachable)
{
    // Called through the meters' own types: a member of theirs named like QWidget's would hide it.
    TNeedleMeter needle;
    TThermometer thermometer;
    // Non-zero positions and unusual sizes make a geometry reset to the origin or to a preferred
    // size show up as a mismatch.
    needle.setGeometry(7, 5, 209, 89);
    thermometer.setGeometry(3, 2, 60, 180);
    EXPECT_EQ(needle.geometry(), QRect(7, 5, 209, 89));
    EXPECT_EQ(thermometer.geometry(), QRect(3, 2, 60, 180));
}

TEST_F(RenderTest, GlyphsPaintEveryNameAndRefuseUnknownOnes)
{
    for (const QString& name : TGlyphs::names()) {
        const QIcon icon = TGlyphs::icon(name);
        ASSERT_FALSE(icon.isNull()) << name.toStdString();
        // At a device pixel ratio of 2 the pixmap must keep the design size in logical units and
        // hold twice as many device pixels, as the next two checks require.
        const QPixmap sharp = icon.pixmap(TGlyphs::designSize(name), 2.0);
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), TGlyphs::designSize(name)) << name.toStdString();
        EXPECT_EQ(sharp.size(), TGlyphs::designSize(name) * 2) << name.toStdString();
        EXPECT_GT(DistinctColours(sharp.toImage()), 3) << name.toStdString();
        // The disabled variant at a fixed 32 by 32 must still draw more than a flat colour.
        EXPECT_GT(DistinctColours(icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage()), 2);
    }
    EXPECT_TRUE(TGlyphs::icon("no-such-glyph").isNull());
    // The logo's design size is pinned to exact numbers.
    EXPECT_EQ(TGlyphs::designSize("logo"), QSize(121, 81));
}

TEST_F(RenderTest, PanelOfAllWidgetsRendersAtDoubleDensity)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(QColor(45, 48, 54)));
    int x = 4;
    int y = 4;
    int rowHeight = 0;
    for (const Sample& sample : Samples()) {
        // Widgets flow left to right with 6-pixel gaps and wrap once the next one would pass x
        // 760: the angular meter ends x at 259, the two needle meters bring it to 474 and then
        // 689, and the thermometer (689 + 97 = 786) starts a new row at x 4, y 4 + 241 + 6 = 251.
        if (x + sample.size.width() > 760) {
            x = 4;
            y += rowHeight + 6;
            rowHeight = 0;
        }
        // Parented to the panel, which deletes the widgets when it goes out of scope.
        QWidget* widget = sample.make(&panel);
        widget->setGeometry(QRect(QPoint(x, y), sample.size));
        x += sample.size.width() + 6;
        rowHeight = std::max(rowHeight, sample.size.height());
    }
    panel.resize(768, y + rowHeight + 4);
    panel.show();
    TAnimationClock::instance().advance(2000);

    // Twice the logical size with a device pixel ratio of 2, so render draws in logical
    // coordinates and each logical pixel spans a 2 by 2 device block.
    QImage dense(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
    dense.setDevicePixelRatio(2.0);
    dense.fill(Qt::black);
    panel.render(&dense);

    // Cached faces and scales must be drawn at the density of the target, not enlarged: the
    // dial and the thermometer scale show about a tenth of this share when cached at single density.
    for (QWidget* widget : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!qobject_cast<TAngularMeter*>(widget) && !qobject_cast<TThermometer*>(widget))
            continue;
        // Doubles both the origin and the size to turn the widget's logical geometry into device
        // pixels in the dense image.
        const QRect area(widget->geometry().topLeft() * 2, widget->size() * 2);
        EXPECT_GT(DetailedBlockShare(dense, area), 0.12) << widget->metaObject()->className();
    }
    panel.hide();
}

} // namespace

namespace {

QImage Rendered(QWidget& widget)
{
    // An opaque black RGB32 image sized to the widget, so two renderings of the same widget
    // compare pixel for pixel.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// The speed needle at rest points at the "0": the number's own pixels, drawn where the needle
// is far away, are still there with the needle on them.
TEST(MeterNeedleTest, SpeedNeedleLeavesTheNumberItPointsAtReadable)
{
    TAngularMeter meter;
    meter.resize(241, 200);
    // Half the maximum puts the needle well away from the zero mark.
    meter.setPosition(meter.maximum() / 2);
    const QImage away = Rendered(meter);
    meter.setPosition(0);
    const QImage atRest = Rendered(meter);
    const QPointF centre(meter.width() / 2.0, meter.height() / 2.0);
    const qreal radius = std::min(meter.width(), meter.height()) / 2.0 - 1;
    // Number pixels are matched by this exact colour; antialiased edges are ignored.
    const QRgb number = QColor(236, 238, 240).rgb();
    int numberPixels = 0, covered = 0;
    for (int y = 0; y < away.height(); ++y)
        for (int x = 0; x < away.width(); ++x) {
            const QPointF at(x - centre.x(), y - centre.y());
            // The lower left of the dial, inside the ticks: where the "0" stands.
            if (at.x() > 0 || at.y() < 0 || std::hypot(at.x(), at.y()) > radius * 0.66 || away.pixel(x, y) != number)
                continue;
            ++numberPixels;
            // A number pixel that changes colour once the needle rests on the zero counts as
            // covered.
            covered += atRest.pixel(x, y) != number;
        }
    // Ensures the region really contains the number, so zero covered pixels is not satisfied
    // trivially.
    ASSERT_GT(numberPixels, 10);
    EXPECT_EQ(covered, 0) << "of " << numberPixels;
}

// At a low current most of the needle still shows beside the value plate.
TEST(MeterNeedleTest, CurrentNeedleShowsBesideTheValuePlateAtLowCurrents)
{
    TNeedleMeter meter;
    meter.resize(209, 89);
    // A pure blue needle lets the counting below pick it out by colour thresholds alone.
    meter.setNeedleColor(QColor(0, 0, 255));
    meter.setCaption("10.0 Amps");
    // Upright, the needle crosses the plate; the part above the plate (the upper two thirds of
    // the face) is the measure a needle beside the plate is held to.
    const auto needlePixels = [&meter](int position, double rows = 1.0) {
        meter.setPosition(position);
        const QImage image = Rendered(meter);
        int count = 0;
        // With rows 2/3 on a height of 89 the bound is 59.33, so rows 0 to 59 are counted.
        for (int y = 0; y < image.height() * rows; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.blue() > 150 && c.red() < 80 && c.green() < 80;
            }
        return count;
    };
    // The upright count covers only the part above the plate; each low position, counted over the
    // whole image, must beat 70 percent of it, truncated, for example 95 gives 66.
    const int upright = needlePixels(meter.maximum() / 2, 2.0 / 3.0);
    for (int position : {0, meter.maximum() / 20, meter.maximum() / 10})
        EXPECT_GT(needlePixels(position), upright * 7 / 10) << "position " << position << ", upright " << upright;
}

// Upright, the needle crosses the value plate: it is drawn in front of it, whole.
TEST(MeterNeedleTest, CurrentNeedleRunsInFrontOfTheValuePlate)
{
    TNeedleMeter meter;
    meter.resize(209, 89);
    meter.setNeedleColor(QColor(0, 0, 255));
    meter.setCaption("10.0 Amps");
    meter.setPosition(meter.maximum() / 2);
    const QImage image = Rendered(meter);
    // The lowest needle pixel on the middle column: the needle reaches down to its foot.
    int lowest = -1;
    // Scans five columns around the middle; rows increase, so the last match is the lowest, and -1
    // remains if no needle pixel is found.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2 - 2; x <= image.width() / 2 + 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 80 && c.green() < 80)
                lowest = y;
        }
    // For a height of 89 the bound is 66 in integer arithmetic.
    EXPECT_GT(lowest, image.height() * 3 / 4) << "the needle is seen across the plate";
}

// A button's Alt letter is drawn underlined: the caption with it differs from the plain one.
TEST(ButtonMnemonicTest, TheLetterIsUnderlinedAndTheKeyKeptThroughCaptionChanges)
{
    // Same size and caption for both buttons, so the mnemonic is the only difference between them.
    THyperButton plain, marked;
    for (THyperButton* button : {&plain, &marked}) {
        button->resize(97, 33);
        button->setCaption("Connect");
    }
    marked.setMnemonic('C');
    EXPECT_EQ(marked.shortcut(), QKeySequence("Alt+C"));
    EXPECT_NE(Rendered(plain), Rendered(marked)) << "the C is underlined";
    marked.setCaption("Abort");
    EXPECT_EQ(marked.shortcut(), QKeySequence("Alt+C")) << "the key stays with the button";
    plain.setCaption("Abort");
    // Both captions are now equal and contain no C, so the renderings must be identical even
    // though the marked button still has its shortcut.
    EXPECT_EQ(Rendered(plain), Rendered(marked)) << "Abort has no C to underline";
}

} // namespace
