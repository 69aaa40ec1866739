// A horizontal or vertical track bar in the instrument look: a dark groove with tick marks and
// a metal thumb. Behaves as QSlider: valueChanged(int) only when the position really changes,
// positions held to the range, arrow keys step by singleStep.
#pragma once

#include <QSlider>

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);
    TTrackBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
