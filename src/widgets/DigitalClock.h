// The time of day on seven-segment digits in 12-hour form, "hh:mm:ss" with AM or PM beside it,
// updated once a second in step with the wall clock.
#pragma once

#include "widgets/AnimationClock.h"

#include <QColor>
#include <QTime>
#include <QWidget>

#include <functional>

class TDigitalClock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor digitColor READ digitColor WRITE setDigitColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
public:
    explicit TDigitalClock(QWidget* parent = nullptr);

    QColor digitColor() const { return m_digitColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setDigitColor(const QColor& color);
    void setBackgroundColor(const QColor& color);

    // The shown text, such as "01:45:09 PM".
    QString displayText() const;
    // 12-hour text of a time: 00:05:00 gives "12:05:00 AM", 13:45:09 gives "01:45:09 PM".
    static QString Format(const QTime& time);

    // Where the time comes from (the system clock unless replaced, for tests).
    void setTimeSource(std::function<QTime()> source);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();
    int msToNextSecond() const;

    QColor m_digitColor = QColor(0, 255, 0);
    QColor m_backgroundColor = Qt::black;
    std::function<QTime()> m_timeSource;
    QString m_shown;
    TAnimationTicket m_ticket;
};
