/*
 * Holds a list of icons and paints the one at the current index, centred, in disabled mode while
 * the widget is disabled. Changing the images or the index schedules a repaint.
 */
#include "widgets/IndexedImage.h"

#include <QPainter>

TIndexedImage::TIndexedImage(QWidget* parent) : QWidget(parent) {}

void TIndexedImage::setImages(const QList<QIcon>& images)
{
    m_images = images;
    update();
}

void TIndexedImage::setImageIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    update();
}

QSize TIndexedImage::sizeHint() const { return {32, 32}; }

void TIndexedImage::paintEvent(QPaintEvent*)
{
    // A negative index, an index past the end, or an empty list paints nothing.
    if (m_index < 0 || m_index >= m_images.size())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_images.at(m_index).paint(&painter, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
