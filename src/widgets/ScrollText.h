// A ticker: the text moves from right to left by one step every 40 ms and comes round again
// from the right, like a status line. Long texts follow each other with a gap; short texts
// travel the whole width before they reappear.
#pragma once

#include "widgets/AnimationClock.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <optional>

class TScrollText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(bool bold READ isBold WRITE setBold)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
    Q_PROPERTY(bool active READ isActive WRITE setActive)
public:
    explicit TScrollText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    bool isBold() const { return m_bold; }
    int step() const { return m_step; }
    int interval() const { return m_interval; }
    bool isActive() const { return m_active; }
    // The text's left edge, in device-independent pixels from the widget's left edge.
    qreal offset() const { return m_offset; }

    // A new text starts at the right edge.
    void setText(const QString& text);
    void setTextColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setBold(bool bold);
    void setStep(int pixels);    // at least 1
    void setInterval(int ms);    // at least the clock's fastest period (40 ms)
    void setActive(bool active); // false stops the text where it is

    // Where the text's left edge is after one step from offset: the ticker arithmetic.
    static qreal NextOffset(qreal offset, qreal step, qreal textWidth, qreal viewWidth, qreal gap);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont textFont() const;
    qreal textWidth() const;
    qreal gap() const;
    void advance(int periods);
    void updateAnimation();

    QString m_text;
    QColor m_textColor = QColor(0, 128, 0);
    QColor m_backgroundColor = Qt::black;
    bool m_bold = true;
    int m_step = 2;
    int m_interval = 40;
    bool m_active = true;
    qreal m_offset = 0.0;
    bool m_onScreen = false; // between show and hide events, minimising included
    TAnimationTicket m_ticket;
    // The laid-out text and what it was laid out from.
    // What the cached text image was drawn with; compared field by field at every frame,
    // which costs far less than formatting a key.
    struct TImageKey {
        QString Text;
        QColor TextColor;
        QColor BackgroundColor;
        bool Bold = false;
        qreal Ratio = 0.0;
        int Height = 0;
        bool operator==(const TImageKey&) const = default;
    };
    QPixmap m_textImage;
    std::optional<TImageKey> m_cacheKey;
    qreal m_textWidth = 0.0;
};
