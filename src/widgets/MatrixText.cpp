#include "widgets/MatrixText.h"

#include "widgets/MatrixFont.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Blank cells between the end of a scrolling text and its next start.
constexpr int GapCells = 3;
} // namespace

TMatrixText::TMatrixText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

bool TMatrixText::isScrolling() const { return m_text.size() > m_cellCount; }

void TMatrixText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_scrollColumn = 0;
    updateAnimation();
    update();
}

void TMatrixText::setCellCount(int cells)
{
    m_cellCount = std::max(cells, 1);
    m_scrollColumn = 0;
    updateAnimation();
    update();
}

void TMatrixText::setDotColor(const QColor& color)
{
    m_dotColor = color;
    update();
}

void TMatrixText::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void TMatrixText::setInterval(int ms)
{
    const int interval = std::max(ms, TAnimationClock::MinimumPeriodMs);
    if (interval == m_interval)
        return;
    m_interval = interval;
    m_ticket.stop();
    updateAnimation();
}

QSize TMatrixText::sizeHint() const { return {380, 31}; }

int TMatrixText::loopColumns() const { return (static_cast<int>(m_text.size()) + GapCells) * CellColumns; }

void TMatrixText::updateAnimation()
{
    if (!isScrolling() || !m_onScreen) {
        m_ticket.stop();
        return;
    }
    m_ticket.start(m_interval, [this](int periods) {
        m_scrollColumn = (m_scrollColumn + periods) % loopColumns();
        // Painted in the wake-up that brought the step; update() would wake the loop again.
        repaint();
    });
}

void TMatrixText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_onScreen = true;
    updateAnimation();
}

void TMatrixText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_onScreen = false;
    updateAnimation();
}

QPixmap TMatrixText::DotSprite(const QColor& color, qreal radius, qreal devicePixelRatio)
{
    const int side = static_cast<int>(std::ceil((radius + 1.0) * 2.0 * devicePixelRatio));
    QPixmap sprite(side, side);
    sprite.setDevicePixelRatio(devicePixelRatio);
    sprite.fill(Qt::transparent);
    QPainter painter(&sprite);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal centre = side / devicePixelRatio / 2.0;
    painter.drawEllipse(QPointF(centre, centre), radius, radius);
    return sprite;
}

void TMatrixText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);

    // The dot grid fills the widget with half a pitch of margin all round.
    const int columns = m_cellCount * CellColumns - 1;
    const qreal pitch = std::min(width() / (columns + 1.0), height() / (CellRows + 1.0));
    const qreal left = (width() - pitch * columns) / 2.0;
    const qreal top = (height() - pitch * CellRows) / 2.0;
    const qreal radius = pitch * 0.38;

    // Hundreds of dots a frame: each is a copy of one of two dots drawn once, not an ellipse.
    const qreal ratio = devicePixelRatioF();
    if (m_spriteRadius != radius || m_spriteRatio != ratio || m_spriteColor != m_dotColor) {
        QColor unlit = m_dotColor;
        unlit.setAlpha(40);
        m_litDot = DotSprite(m_dotColor, radius, ratio);
        m_unlitDot = DotSprite(unlit, radius, ratio);
        m_spriteRadius = radius;
        m_spriteRatio = ratio;
        m_spriteColor = m_dotColor;
        m_columns.clear();
        DropSlabs();
    }
    if (top != m_columnsTop) {
        m_columns.clear();
        DropSlabs();
        m_columnsTop = top;
    }
    const qreal half = m_litDot.width() / ratio / 2.0;
    if (PaintAsCopies(painter, columns, left, pitch, top, half))
        return;
    painter.fillRect(rect(), m_backgroundColor);
    for (int column = 0; column < columns; ++column)
        painter.drawPixmap(QPointF(left + pitch * (column + 0.5) - half, 0),
                           ColumnSprite(LitRows(column), top, pitch, half));
}

// The lit dots of the column shown at this place, as bits by row.
int TMatrixText::LitRows(int column) const
{
    const int textColumn = isScrolling() ? (column + m_scrollColumn) % loopColumns() : column;
    const int cell = textColumn / CellColumns;
    const int dotColumn = textColumn % CellColumns;
    int litRows = 0;
    if (cell < m_text.size() && dotColumn < 5)
        for (int row = 0; row < CellRows; ++row)
            if (MatrixFont::IsDotLit(m_text.at(cell), dotColumn, row))
                litRows |= 1 << row;
    return litRows;
}

// At one device pixel per pixel, where no two columns' dots touch the same pixel, a frame is
// each column's dots on the ground, copied into place: the very pixels that drawing the columns
// in turn gives, at a fraction of the cost of blending a hundred small images.
bool TMatrixText::PaintAsCopies(QPainter& painter, int columns, qreal left, qreal pitch, qreal top, qreal half)
{
    // Elsewhere the copies' pixels could differ: a ground seen through, or dots placed and
    // scaled in device pixels.
    if (devicePixelRatioF() != 1.0 || m_backgroundColor.alpha() != 255)
        return false;
    if (m_slabGround != m_backgroundColor) {
        DropSlabs();
        m_slabGround = m_backgroundColor;
        // Where any dot of a column may leave a pixel not clear: all its dots lit.
        const QImage all = ColumnSprite((1 << CellRows) - 1, top, pitch, half).toImage();
        QRect support;
        for (int y = 0; y < all.height(); ++y)
            for (int x = 0; x < all.width(); ++x)
                if (qAlpha(all.pixel(x, y)) != 0)
                    support |= QRect(x, y, 1, 1);
        m_slabSupport = support;
    }
    const QRect support = m_slabSupport;
    if (support.isEmpty())
        return false;
    // The columns go where drawing each at its point puts it, rounded to the pixel.
    std::vector<int> xs;
    xs.reserve(static_cast<size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const int x = qRound(left + pitch * (column + 0.5) - half) + support.left();
        if (x < 0 || x + support.width() > width() || (!xs.empty() && x - xs.back() < support.width()))
            return false;
        xs.push_back(x);
    }
    if (support.bottom() >= height())
        return false;
    if (m_frame.size() != size())
        m_frame = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_frame.fill(m_backgroundColor);
    // Plain pointers: thousands of short rows a frame, where each of QImage's own calls costs as
    // much as the copy.
    uchar* const frame = m_frame.bits();
    const qsizetype frameLine = m_frame.bytesPerLine();
    const size_t rowBytes = static_cast<size_t>(support.width()) * 4;
    for (int column = 0; column < columns; ++column) {
        const QImage& slab = Slab(LitRows(column), top, pitch, half);
        const uchar* from = slab.constBits();
        const qsizetype slabLine = slab.bytesPerLine();
        uchar* to = frame + support.top() * frameLine + xs[static_cast<size_t>(column)] * 4;
        for (int y = 0; y < support.height(); ++y, from += slabLine, to += frameLine)
            std::memcpy(to, from, rowBytes);
    }
    painter.drawImage(QPoint(0, 0), m_frame);
    return true;
}

void TMatrixText::DropSlabs()
{
    m_slabs.clear();
    m_slabGround = QColor(); // no ground: the next frame finds where the dots reach again
}

// One column's dots on the ground, cut to where they may colour a pixel.
const QImage& TMatrixText::Slab(int litRows, qreal top, qreal pitch, qreal half)
{
    const auto found = m_slabs.constFind(litRows);
    if (found != m_slabs.constEnd())
        return *found;
    QImage slab(m_slabSupport.size(), QImage::Format_ARGB32_Premultiplied);
    slab.fill(m_backgroundColor);
    QPainter painter(&slab);
    painter.drawPixmap(-m_slabSupport.topLeft(), ColumnSprite(litRows, top, pitch, half));
    painter.end();
    return *m_slabs.insert(litRows, slab);
}

// The dots of one column, each where a frame drew it singly: at the same heights, on a clear
// ground, so that copying the column shows the very pixels the single dots gave (to one step
// of a colour where dots so small and close that their soft edges meet overlap).
QPixmap TMatrixText::ColumnSprite(int litRows, qreal top, qreal pitch, qreal half)
{
    const auto found = m_columns.constFind(litRows);
    if (found != m_columns.constEnd())
        return *found;
    const qreal ratio = m_litDot.devicePixelRatio();
    QPixmap column(m_litDot.width(), static_cast<int>(std::ceil(height() * ratio)));
    column.setDevicePixelRatio(ratio);
    column.fill(Qt::transparent);
    QPainter painter(&column);
    for (int row = 0; row < CellRows; ++row)
        painter.drawPixmap(QPointF(0, top + pitch * (row + 0.5) - half),
                           (litRows & (1 << row)) != 0 ? m_litDot : m_unlitDot);
    painter.end();
    m_columns.insert(litRows, column);
    return column;
}
