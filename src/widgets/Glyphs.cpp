/*
 * Maps each glyph name to its GlyphArt drawing and builds icons and direct paints on top of that
 * table. paint looks the name up, fits the glyph's design proportions into the given rectangle,
 * turns on antialiasing and calls the drawing with an Ink for the enabled state. icon wraps the
 * name in an icon engine, which routes QIcon's paint and pixmap requests through paint at the size
 * asked, so no bitmap is stored. Unknown names give a null icon or a false result.
 */
#include "widgets/Glyphs.h"

#include "widgets/GlyphArt.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <map>

namespace TGlyphs {
namespace {
using Drawing = std::function<void(QPainter&, const QRectF&, const GlyphArt::Ink&)>;

const std::map<QString, Drawing>& Drawings()
{
    // The table is a function-local static, so it is built once, on the first call. Because
    // std::map keeps its keys sorted, names() lists the glyphs alphabetically.
    static const std::map<QString, Drawing> drawings{
        {QStringLiteral("run"), GlyphArt::Run},
        {QStringLiteral("stop"), GlyphArt::Stop},
        {QStringLiteral("direction"), GlyphArt::Direction},
        {QStringLiteral("connect"), GlyphArt::Connect},
        {QStringLiteral("comsetup"), GlyphArt::ComSetup},
        {QStringLiteral("setup"), GlyphArt::Setup},
        {QStringLiteral("history"), GlyphArt::History},
        {QStringLiteral("pattern"), GlyphArt::Pattern},
        {QStringLiteral("arrow-forward"), GlyphArt::ArrowForward},
        {QStringLiteral("arrow-reverse"), GlyphArt::ArrowReverse},
        {QStringLiteral("logo"), GlyphArt::Logo},
    };
    return drawings;
}

// The largest rectangle of the glyph's design proportions centred in rect.
QRectF FitDesign(const QRectF& rect, const QSize& design)
{
    // The scale is the smaller of the two ratios, so the result fits both ways. For example, a 100
    // by 40 rectangle and the 121 by 81 logo give min(0.826, 0.494) = 0.494. The result is then
    // 59.75 by 40, starting at x = 20.1.
    const qreal scale = std::min(rect.width() / design.width(), rect.height() / design.height());
    const QSizeF size(design.width() * scale, design.height() * scale);
    return QRectF(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Paints the glyph straight into whatever the icon is drawn on, so it stays a vector drawing
// at every size and density.
class TGlyphIconEngine : public QIconEngine {
public:
    explicit TGlyphIconEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Only Disabled mode greys the drawing; Normal, Active and Selected all draw in colour.
        // The icon state is ignored.
        TGlyphs::paint(*painter, QRectF(rect), m_name, mode != QIcon::Disabled);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap's contents are undefined. Filling it first makes everything outside the
        // drawing transparent.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon asks for the size in device pixels here and sets the pixmap's ratio itself.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The painter works in logical pixels on a pixmap whose ratio is scale, so the rectangle
        // is the device size divided by scale. For example, 64 by 64 at a ratio of 2.0 paints into
        // 32 by 32.
        paint(&painter, QRect(QPoint(0, 0), (QSizeF(size) / scale).toSize()), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        // For the logo, asking for 32 by 32 gives 32 by 21. A square glyph asked for 48 by 32
        // gives 32 by 32.
        return FitDesign(QRectF(QPointF(0, 0), QSizeF(size)), designSize(m_name)).size().toSize();
    }

    QString key() const override { return QStringLiteral("TGlyphIconEngine"); }
    // A copy of the icon gets its own engine with the same name.
    QIconEngine* clone() const override { return new TGlyphIconEngine(m_name); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
};
} // namespace

QIcon icon(const QString& name)
{
    // The name is checked first, so an unknown one gives a null icon rather than an icon that
    // paints nothing.
    if (Drawings().count(name) == 0)
        return QIcon();
    // QIcon takes ownership of the engine.
    return QIcon(new TGlyphIconEngine(name));
}

bool paint(QPainter& painter, const QRectF& rect, const QString& name, bool enabled)
{
    const auto it = Drawings().find(name);
    if (it == Drawings().end())
        return false;
    // save and restore keep the render hints, pens, brushes, fonts and transforms that the
    // drawings set from reaching the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    it->second(painter, FitDesign(rect, designSize(name)), GlyphArt::Ink(enabled));
    painter.restore();
    return true;
}

QStringList names()
{
    QStringList list;
    for (const auto& entry : Drawings())
        list.append(entry.first);
    return list;
}

// Any other name, including an unknown one, gets 32 by 32.
QSize designSize(const QString& name) { return name == QStringLiteral("logo") ? QSize(121, 81) : QSize(32, 32); }

} // namespace TGlyphs
