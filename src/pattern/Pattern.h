// The pattern window: a fixed speed-over-time diagram of one pattern cycle above the
// entry tabs of four speed profiles, a repeat line and a status line.
//
// The window only presents a pattern: nothing reads its entries, its two buttons have no
// action and the diagram does not depend on what the entries hold.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTabWidget;

// Where the window's outer frame goes: 45 pixels right of and below the centre of a
// screen of the given size (halves truncated).
QPoint PatternWindowPosition(int screenWidth, int screenHeight, int outerWidth, int outerHeight);

class TfrmRepeat : public QWidget {
    Q_OBJECT

public:
    explicit TfrmRepeat(QWidget* parent = nullptr);

    // The client area and the outer frame that placement reckons with.
    static constexpr int ClientWidth = 736;
    static constexpr int ClientHeight = 642;
    static constexpr int OuterWidth = 744;
    static constexpr int OuterHeight = 654;

    // Places the window 45 pixels right of and below the centre of its screen; runs each
    // time the window becomes active.
    void FormActivate();
    // Draws the diagram in client coordinates.
    void FormPaint(QPainter& canvas) const;

    // The entries of one profile tab.
    struct TProfileEntries {
        QLineEdit* StartSpeedEdit = nullptr;
        QLineEdit* EndSpeedEdit = nullptr;
        QLineEdit* AccTimeEdit = nullptr;
        QLineEdit* DecelTimeEdit = nullptr;
        QLineEdit* RunTimeEdit = nullptr;
        QLineEdit* IdleTimeEdit = nullptr;
        QComboBox* DirectionComboBox = nullptr;
    };

    // Drawing settings, fixed at construction; each axis colour is both pen and fill.
    const QColor BackgroundColor;
    const QColor TimeAxisColor;
    const int TimeAxisWidth;
    const QColor SpeedAxisColor;
    const int SpeedAxisWidth;
    const int ProfileWidth;
    const QColor ProfileColor;
    const QColor TextColor;

    QLabel* StatusImage = nullptr;
    QFrame* PatternPagePanel = nullptr;
    QTabWidget* PageControl1 = nullptr;
    std::array<TProfileEntries, 4> Profiles; // P1 to P4
    QFrame* RepeatPatternPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QFrame* PatternStatusPanel = nullptr;
    QLabel* Label55 = nullptr;
    QLabel* Label56 = nullptr;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildStatusImage();
    void BuildPatternPages();
    void BuildRepeatPatternPanel();
    void BuildPatternStatusPanel();
};
