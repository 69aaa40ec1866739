// The common face of the flat image buttons: a dark rounded plate, a picture and a caption.
#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace ButtonPaint {

struct Face {
    QRectF rect;
    QIcon icon;
    QString caption;
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool hasFocus = false;
    // The caption's letter drawn underlined as the button's Alt key; -1 for none.
    int mnemonicAt = -1;
};

// Where letter stands first in caption, whatever its case; -1 when it does not.
int MnemonicIndex(const QString& caption, QChar letter);

// Draws the plate (lit under the pointer, sunk while pressed).
void PaintPlate(QPainter& painter, const Face& face);

// Lays out picture and caption in area: picture above the caption when there is room for both,
// beside it otherwise, caption alone without a picture. Disabled faces are greyed.
void PaintContent(QPainter& painter, const Face& face, const QRectF& area, const QFont& font);

// The size that fits a picture above a caption of the given font.
QSize ContentSizeHint(const QIcon& icon, const QString& caption, const QFont& font);

} // namespace ButtonPaint
