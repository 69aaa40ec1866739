// A round speed meter: a dark dial with a 270 degree scale labelled from 0 to maximum, three
// colour zones along the scale (lime for the first percent1 of the scale, yellow for the next
// percent2, red for the rest), a needle and a two-line caption ("RPM|01450").
#pragma once

#include "widgets/MeterBase.h"

class TAngularMeter : public TMeterBase {
    Q_OBJECT
public:
    explicit TAngularMeter(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The scale's sweep: from lower left clockwise to lower right.
    static MeterScale::Arc ScaleArc() { return {225.0, -270.0}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintDial(QPainter& painter, const QSizeF& size) const;
    void paintScaleNumbers(QPainter& painter, const QPointF& centre, qreal radius) const;
};
