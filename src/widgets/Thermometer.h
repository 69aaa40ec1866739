// A thermometer: a glass tube with a red column over a scale (20 to 140 by default, labelled
// every 20 with small marks every 5) and a red triangle marking the set-point (trip point).
#pragma once

#include "widgets/PaintKit.h"

#include <QWidget>

class TThermometer : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int setPoint READ setPoint WRITE setSetPoint)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(int smallStep READ smallStep WRITE setSmallStep)
public:
    explicit TThermometer(QWidget* parent = nullptr);

    int value() const { return m_value; }
    int setPoint() const { return m_setPoint; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int step() const { return m_step; }
    int smallStep() const { return m_smallStep; }

    // Values beyond the scale are kept and shown pinned to its ends.
    void setValue(int value);
    void setSetPoint(int setPoint);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setStep(int step);           // labelled marks; below 1 becomes 1
    void setSmallStep(int smallStep); // small marks; below 1 becomes 1

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry;
    Geometry geometryFor(const QSizeF& size) const;
    double yOf(const Geometry& g, int value) const;
    void paintScale(QPainter& painter, const QSizeF& size) const;

    int m_value = 25;
    int m_setPoint = 85;
    int m_minimum = 20;
    int m_maximum = 140;
    int m_step = 20;
    int m_smallStep = 5;
    TStaticLayer m_scale;
};
