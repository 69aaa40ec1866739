// The pattern window: a fixed speed-over-time diagram of one pattern cycle above the
// entry tabs of four speed profiles, a repeat line and a status line.
//
// The window edits a pattern, loads and saves it as a pattern file and asks its owner to run
// or stop it; the running itself is the board session's. The diagram does not depend on
// what the entries hold; only its amber ball moves to the phase under way.
#pragma once

#include "pattern/core/PatternRunner.h"
#include "pattern/core/SpeedProfile.h"

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTabWidget;
class TRepeatDialog;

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
    QPushButton* RunStopButton = nullptr; // "Run Pattern" / "Stop Pattern"
    QPushButton* LoadButton = nullptr;
    QPushButton* SaveButton = nullptr;
    TRepeatDialog* RepeatDialog = nullptr;

    // --- Running, set by the owner ------------------------------------------------------------
    // Starts the pattern; returns why it cannot start, one problem a line, or empty.
    std::function<std::string(const TSpeedPattern&)> OnRunPattern;
    // Ends the running pattern.
    std::function<void()> OnStopPattern;
    // The window was closed or hidden while a pattern ran.
    std::function<void()> OnClosedWhileRunning;
    // Rotobench.ini, where the last pattern file is remembered; empty: not remembered.
    std::string SettingsPath;

    // --- Handlers -------------------------------------------------------------------------------
    void Button1Click(); // Change...: the repeat dialog
    void Button2Click(); // Confirm: checks the entries and the repeat line
    void RunStopButtonClick();
    void LoadButtonClick();
    void SaveButtonClick();

    // The entries as a pattern: every profile whose entries read well; problems, each naming
    // the profile and the entry, for the profiles the repeat line names and for the line.
    TSpeedPattern EnteredPattern(std::vector<std::string>& problems) const;
    // Puts the pattern into the entries and the repeat line; absent profiles are left blank.
    void ShowPattern(const TSpeedPattern& pattern);
    // Loads a pattern file into the entries and remembers it; the error text, or empty.
    std::string LoadPattern(const std::string& path);
    // Loads the remembered pattern file, if any; a failure is shown in the status line.
    void RestoreLastPattern();
    // Why the last Run did not start (empty when it started).
    const std::string& RunRefusal() const { return m_runRefusal; }

    // The status line, the ball on the phase under way (none: its place at rest) and the
    // controls of a running or a stopped pattern.
    void ShowRunState(const std::string& statusLine, std::optional<TPatternPhase> phase, bool running);
    bool PatternRunning() const { return m_running; }
    // Top-left corner of the ball for a phase, or at rest.
    static QPoint BallPosition(std::optional<TPatternPhase> phase);

protected:
    bool event(QEvent* event) override;
    // Draws the diagram on the content, which scrolls on a small screen.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildStatusImage();
    void BuildPatternPages();
    void BuildRepeatPatternPanel();
    void BuildPatternStatusPanel();
    void BuildPatternFileButtons();
    void RememberPattern(const std::string& path);
    void ShowProblems(const QString& caption, const std::string& problems);

    // What holds the window's controls and diagram, inside the scroll area that fills the window.
    QWidget* m_client = nullptr;
    bool m_running = false;
    std::string m_runRefusal;
};
