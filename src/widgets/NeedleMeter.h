// A wide panel meter for a phase current: a shallow arc of 51 ticks with colour zones
// (lime for percent1 of the scale, yellow for the next percent2, red for the rest), a needle
// and a caption such as "3.5 Amps". A transparent meter is one not in use: its face is left
// out, so it shows the window behind it, and it is drawn in greys.
#pragma once

#include "widgets/MeterScale.h"
#include "widgets/PaintKit.h"

#include <QColor>
#include <QWidget>

class TNeedleMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(int percent1 READ percent1 WRITE setPercent1)
    Q_PROPERTY(int percent2 READ percent2 WRITE setPercent2)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor needleColor READ needleColor WRITE setNeedleColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(bool transparent READ isTransparent WRITE setTransparent)
public:
    static constexpr int TickCount = 51;

    explicit TNeedleMeter(QWidget* parent = nullptr);

    int maximum() const { return m_maximum; }
    int position() const { return m_position; }
    int percent1() const { return m_percent1; }
    int percent2() const { return m_percent2; }
    QString caption() const { return m_caption; }
    QColor needleColor() const { return m_needleColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    bool isTransparent() const { return m_transparent; }

    void setMaximum(int maximum); // below 1 is raised to 1
    void setPosition(int position);
    void setPercent1(int percent); // zones as TAngularMeter: percent1 + percent2 <= 100
    void setPercent2(int percent);
    void setCaption(const QString& caption);
    void setNeedleColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setTransparent(bool transparent);

    QSize sizeHint() const override;

    // A shallow sweep over the top of a pivot that sits below the caption.
    static MeterScale::Arc ScaleArc() { return {140.0, -100.0}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Geometry;
    Geometry geometry(const QSizeF& size) const;
    void paintFace(QPainter& painter, const QSizeF& size) const;

    int m_maximum = 100;
    int m_position = 0;
    int m_percent1 = 60;
    int m_percent2 = 0;
    QString m_caption = QStringLiteral("0.0 Amps");
    QColor m_needleColor = Qt::red;
    QColor m_backgroundColor = Qt::black;
    bool m_transparent = false;
    TStaticLayer m_face;
};
