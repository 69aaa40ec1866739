// Shows one picture out of a list, chosen by index (such as the forward and reverse arrows).
// Pictures are icons, so vector glyphs stay sharp at any size and density.
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class TIndexedImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int imageIndex READ imageIndex WRITE setImageIndex)
public:
    explicit TIndexedImage(QWidget* parent = nullptr);

    void setImages(const QList<QIcon>& images);
    const QList<QIcon>& images() const { return m_images; }
    int imageIndex() const { return m_index; }
    // An index outside the list shows nothing.
    void setImageIndex(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QIcon> m_images;
    int m_index = 0;
};
