// The program's own pictures, drawn as vector paths so they are sharp at any size:
// "run", "stop", "direction", "connect", "comsetup", "setup", "history", "pattern",
// "arrow-forward", "arrow-reverse" and "logo" (a 121 by 81 badge).
#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace TGlyphs {

// An icon that paints the named glyph at whatever size and density it is asked for, greyed in
// disabled mode. An unknown name gives a null icon.
QIcon icon(const QString& name);

// Paints the glyph into rect; returns false for an unknown name.
bool paint(QPainter& painter, const QRectF& rect, const QString& name, bool enabled = true);

QStringList names();

// The size the glyph is designed for (the logo is 121 by 81; the others are square).
QSize designSize(const QString& name);

} // namespace TGlyphs
