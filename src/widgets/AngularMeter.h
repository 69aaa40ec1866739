// A round speed meter: a dark dial with a 270 degree scale labelled from 0 to maximum, three
// colour zones along the scale (lime for the first percent1 of the scale, yellow for the next
// percent2, red for the rest), a needle and a two-line caption ("RPM|01450").
#pragma once

#include "widgets/MeterScale.h"
#include "widgets/PaintKit.h"

#include <QColor>
#include <QWidget>

class TAngularMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(int percent1 READ percent1 WRITE setPercent1)
    Q_PROPERTY(int percent2 READ percent2 WRITE setPercent2)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor needleColor READ needleColor WRITE setNeedleColor)
public:
    explicit TAngularMeter(QWidget* parent = nullptr);

    int maximum() const { return m_maximum; }
    int position() const { return m_position; }
    int percent1() const { return m_percent1; }
    int percent2() const { return m_percent2; }
    QString caption() const { return m_caption; }
    QColor needleColor() const { return m_needleColor; }

    // A maximum below 1 is raised to 1 so the scale never collapses.
    void setMaximum(int maximum);
    // The needle stops at the ends of the scale; the position itself is kept as given.
    void setPosition(int position);
    // Each zone is held within 0..100 and to what the other zone leaves (percent1 + percent2 <= 100).
    void setPercent1(int percent);
    void setPercent2(int percent);
    // "line1|line2" shows two lines below the pivot.
    void setCaption(const QString& caption);
    void setNeedleColor(const QColor& color);

    QSize sizeHint() const override;

    // The scale's sweep: from lower left clockwise to lower right.
    static MeterScale::Arc ScaleArc() { return {225.0, -270.0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintDial(QPainter& painter, const QSizeF& size) const;

    int m_maximum = 7000;
    int m_position = 0;
    int m_percent1 = 0;
    int m_percent2 = 0;
    QString m_caption = QStringLiteral("RPM|00000");
    QColor m_needleColor = Qt::yellow;
    TStaticLayer m_dial;
};
