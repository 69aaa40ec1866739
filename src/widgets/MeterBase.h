// What the angular and the needle meter share: a scale from 0 to maximum with two colour
// zones, a needle at a position and a caption. The face behind the needle is cached and
// redrawn only when something it shows changes.
#pragma once

#include "widgets/MeterScale.h"
#include "widgets/PaintKit.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;
class QRectF;

class TMeterBase : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(int percent1 READ percent1 WRITE setPercent1)
    Q_PROPERTY(int percent2 READ percent2 WRITE setPercent2)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor needleColor READ needleColor WRITE setNeedleColor)
public:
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
    void setCaption(const QString& caption);
    void setNeedleColor(const QColor& color);

protected:
    struct TDefaults {
        int Maximum;
        int Percent1;
        QString Caption;
        QColor NeedleColor;
        bool FaceShowsMaximum; // the face carries scale labels that follow the maximum
    };
    TMeterBase(const TDefaults& defaults, QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;

    // Draws the three colour zones as arcs of the scale arc on the circle of band, with a pen
    // of width; ink, when given, turns each zone's colour into the one drawn.
    void paintZones(QPainter& p, const QRectF& band, qreal width, const MeterScale::Arc& arc,
                    const std::function<QColor(const QColor&)>& ink = {}) const;

    int m_maximum;
    int m_position = 0;
    int m_percent1;
    int m_percent2 = 0;
    QString m_caption;
    QColor m_needleColor;
    TStaticLayer m_face;

private:
    bool m_faceShowsMaximum;
};
