/*
 * Draws the flat image buttons in two passes over one Face. PaintPlate draws the rounded gradient
 * background, then PaintContent lays the picture and caption into a given area, shifted a pixel
 * while pressed. ContentSizeHint sizes a button for the stacked layout. Both painters save and
 * restore the painter, so callers may chain them.
 */
#include "widgets/ButtonPaint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ButtonPaint {
namespace {
constexpr qreal Margin = 4.0;
constexpr qreal Gap = 3.0;
} // namespace

void PaintPlate(QPainter& painter, const Face& face)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px edge on pixel centres, so it stays crisp and inside the
    // rect.
    const QRectF plate = face.rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(plate.topLeft(), plate.bottomLeft());
    QColor top(58, 63, 70);
    QColor bottom(30, 33, 37);
    // Swapping the gradient makes the plate look sunk. The 25 % lighter hover colours apply only
    // to an enabled button that is not pressed.
    if (face.pressed)
        std::swap(top, bottom);
    else if (face.hovered && face.enabled) {
        top = top.lighter(125);
        bottom = bottom.lighter(125);
    }
    fill.setColorAt(0.0, top);
    fill.setColorAt(1.0, bottom);
    painter.setBrush(fill);
    const QColor edge = face.hasFocus ? QColor(120, 170, 255) : QColor(95, 101, 110);
    painter.setPen(QPen(edge, 1.0));
    painter.drawRoundedRect(plate, 4.0, 4.0);
    painter.restore();
}

int MnemonicIndex(const QString& caption, QChar letter)
{
    // A null letter means no mnemonic, and indexOf already gives -1 when the letter is absent. For
    // "Start" and 's' the result is 0.
    return letter.isNull() ? -1 : static_cast<int>(caption.indexOf(letter, 0, Qt::CaseInsensitive));
}

void PaintContent(QPainter& painter, const Face& face, const QRectF& area, const QFont& font)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF inner = area.adjusted(Margin, Margin - 1, -Margin, -Margin + 1);
    const QColor textColor = face.enabled ? QColor(240, 242, 245) : QColor(110, 114, 120);
    const QIcon::Mode mode = face.enabled ? QIcon::Normal : QIcon::Disabled;
    const qreal textHeight = face.caption.isEmpty() ? 0.0 : metrics.height();
    const QPointF shift = face.pressed ? QPointF(1, 1) : QPointF(0, 0);

    QRectF iconRect;
    QRectF textRect = inner;
    if (!face.icon.isNull()) {
        // Height left for a square picture above caption and gap. With inner height 40 and text
        // height 16 it is 40 − 16 − 3 = 21, at least 16, so the layout stacks. At inner height 30
        // it is 11, so the picture goes beside the caption, at most 24 px.
        const qreal stackedSide = inner.height() - textHeight - (textHeight > 0 ? Gap : 0);
        if (face.caption.isEmpty()) {
            const qreal side = std::min(inner.width(), inner.height());
            iconRect = QRectF(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side);
        } else if (stackedSide >= 16.0) {
            const qreal side = std::min(stackedSide, inner.width());
            iconRect = QRectF(inner.center().x() - side / 2, inner.top(), side, side);
            textRect = QRectF(inner.left(), iconRect.bottom() + Gap, inner.width(), textHeight);
        } else {
            const qreal side = std::min(inner.height(), 24.0);
            const qreal total = side + Gap * 2 + metrics.horizontalAdvance(face.caption);
            const qreal left = std::max(inner.left(), inner.center().x() - total / 2);
            iconRect = QRectF(left, inner.center().y() - side / 2, side, side);
            textRect = QRectF(iconRect.right() + Gap * 2, inner.top(), inner.right() - iconRect.right() - Gap * 2,
                              inner.height());
        }
        face.icon.paint(&painter, iconRect.translated(shift).toAlignedRect(), Qt::AlignCenter, mode);
    }
    if (!face.caption.isEmpty()) {
        // Beside a picture the caption is left-aligned after it; stacked or alone it is centred.
        const Qt::Alignment alignment = (!face.icon.isNull() && textRect.left() > inner.left() + 1)
                                            ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::AlignCenter;
        painter.setPen(textColor);
        QString shown = face.caption;
        // Doubling ampersands keeps literal ones visible under TextShowMnemonic. The marker's
        // position then counts the doubles before it: "A&B" with mnemonicAt 2 becomes "A&&B", one
        // '&' precedes, so inserting at 3 gives "A&&&B", drawn as "A&" with B underlined.
        shown.replace('&', QStringLiteral("&&"));
        if (face.mnemonicAt >= 0 && face.mnemonicAt < face.caption.size())
            shown.insert(face.mnemonicAt + face.caption.left(face.mnemonicAt).count('&'), '&');
        painter.drawText(textRect.translated(shift), alignment | Qt::TextShowMnemonic, shown);
    }
    painter.restore();
}

QSize ContentSizeHint(const QIcon& icon, const QString& caption, const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(caption);
    const qreal iconSide = icon.isNull() ? 0.0 : 28.0;
    // A 50 px caption with a picture gives width max(50, 28) + 8 + 12 = 70.
    const qreal width = std::max(textWidth, iconSide) + 2 * Margin + 12;
    const qreal height = iconSide + (caption.isEmpty() ? 0.0 : metrics.height() + Gap) + 2 * Margin;
    return QSizeF(width, height).toSize();
}

} // namespace ButtonPaint
