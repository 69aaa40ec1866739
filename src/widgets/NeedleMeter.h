// A wide panel meter for a phase current: a shallow arc of 51 ticks with colour zones
// (lime for percent1 of the scale, yellow for the next percent2, red for the rest), a needle
// and a caption such as "3.5 Amps". A transparent meter is one not in use: its face is left
// out, so it shows the window behind it, and it is drawn in greys.
#pragma once

#include "widgets/MeterBase.h"

class TNeedleMeter : public TMeterBase {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(bool transparent READ isTransparent WRITE setTransparent)
public:
    static constexpr int TickCount = 51;

    explicit TNeedleMeter(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    bool isTransparent() const { return m_transparent; }

    void setBackgroundColor(const QColor& color);
    void setTransparent(bool transparent);

    QSize sizeHint() const override;

    // A shallow sweep over the top of a pivot that sits below the caption.
    static MeterScale::Arc ScaleArc() { return {140.0, -100.0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Geometry;
    Geometry geometryFor(const QSizeF& size) const;
    void paintFace(QPainter& painter, const QSizeF& size) const;

    QColor m_backgroundColor = Qt::black;
    bool m_transparent = false;
};
