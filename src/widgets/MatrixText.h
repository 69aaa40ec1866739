// An LED dot-matrix display of a row of character cells (18 by default), each character a
// 5 by 7 grid of round dots, lime on black by default. A text longer than the cells scrolls
// from right to left one dot column at a time and comes round again after a blank gap.
#pragma once

#include "widgets/AnimationClock.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class TMatrixText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(int cellCount READ cellCount WRITE setCellCount)
    Q_PROPERTY(QColor dotColor READ dotColor WRITE setDotColor)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(int interval READ interval WRITE setInterval)
public:
    static constexpr int CellColumns = 6; // five dot columns and one blank between characters
    static constexpr int CellRows = 7;

    explicit TMatrixText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    int cellCount() const { return m_cellCount; }
    QColor dotColor() const { return m_dotColor; }
    QColor backgroundColor() const { return m_backgroundColor; }
    int interval() const { return m_interval; }
    bool isScrolling() const;
    // How many dot columns the text has moved to the left.
    int scrollColumn() const { return m_scrollColumn; }

    void setText(const QString& text);
    void setCellCount(int cells); // at least 1
    void setDotColor(const QColor& color);
    void setBackgroundColor(const QColor& color);
    void setInterval(int ms); // per dot column; at least 40 ms

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    static QPixmap DotSprite(const QColor& color, qreal radius, qreal devicePixelRatio);
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int loopColumns() const;
    int LitRows(int column) const;
    void updateAnimation();

    QString m_text;
    int m_cellCount = 18;
    QColor m_dotColor = QColor(0, 255, 0);
    QColor m_backgroundColor = Qt::black;
    int m_interval = 80;
    int m_scrollColumn = 0;
    bool m_onScreen = false; // between show and hide events, minimising included
    TAnimationTicket m_ticket;
    // Drawn dots, rebuilt when their size, density or colour changes.
    QPixmap m_litDot;
    QPixmap m_unlitDot;
    qreal m_spriteRadius = -1.0;
    qreal m_spriteRatio = 0.0;
    QColor m_spriteColor;
    // One dot column (its seven dots at their places) per pattern of lit dots, so that a frame
    // copies a column at a time instead of each dot; dropped with the dots, or when the rows move.
    QPixmap ColumnSprite(int litRows, qreal top, qreal pitch, qreal half);
    QHash<int, QPixmap> m_columns;
    qreal m_columnsTop = -1.0;
    // A frame made of copies (PaintAsCopies): per pattern of lit dots, a column's dots on the
    // ground, cut to the pixels a column's dots may colour; dropped with the columns.
    bool PaintAsCopies(QPainter& painter, int columns, qreal left, qreal pitch, qreal top, qreal half);
    const QImage& Slab(int litRows, qreal top, qreal pitch, qreal half);
    void DropSlabs();
    QHash<int, QImage> m_slabs;
    QColor m_slabGround;
    QRect m_slabSupport;
    QImage m_frame;
};
