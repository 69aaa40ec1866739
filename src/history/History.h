// TfrmHistory: the History window, "Rotobench - History".
//
// Live trend plots of speed, phase currents and temperature with fault changes and operator
// commands marked on the time axis; pause and "Live", zoom and pan on the time axis, a choice
// of series, export of the span in view as CSV or PNG, the telemetry recorder and the
// link-health figures.
//
// The main window feeds it after every display update. Samples are always kept (and
// recorded); painting happens only while the window is shown, at most every
// RepaintIntervalMs, however fast the samples come.
#pragma once

#include "history/LinkHealth.h"
#include "history/TelemetryHistory.h"

#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class TCheckLed;
class THyperButton;
class TPowerButton;
class TTrendChart;

class TfrmHistory : public QWidget {
    Q_OBJECT
public:
    static constexpr int RepaintIntervalMs = 100;
    // The window may shrink to this on a small screen; its content then scrolls.
    static constexpr QSize SmallestWindow{400, 300};

    explicit TfrmHistory(THistoryClocks clocks = THistoryClocks::System(), QWidget* parent = nullptr);
    ~TfrmHistory() override;

    // --- Called by the main window ------------------------------------------------------------
    // After every successful identify: the plots start again at time 0 and follow live.
    void ConnectionStarted();
    // After an abort; samples are ignored until the next connection.
    void ConnectionEnded();
    // After every display update.
    void AddSample(const TTelemetryValues& values);
    // An operator command ("run", "stop", "direction", "download"), marked on the time axis and
    // written into the recorder's next row.
    void AddMarker(const QString& command);
    // The link's figures; shown when the window is visible.
    void SetLinkHealth(const TLinkHealthFigures& figures);
    // Starts the recorder on path (replacing the file). False with the reason in RecordingError.
    bool StartRecording(const QString& path);
    void StopRecording();
    bool IsRecording() const;
    QString RecordingError() const;

    // --- The operator's controls --------------------------------------------------------------
    void PauseButtonClick();
    void LiveButtonClick();
    void ExportCsvButtonClick();
    void ExportPngButtonClick();
    void RecordPowerButtonClick();
    // Write the span in view; a failure is reported in a message box and gives false.
    bool ExportCsv(const QString& path);
    bool ExportPng(const QString& path);

    TTelemetryHistory& History() { return m_history; }

    // Controls, public for tests that drive the real window.
    TTrendChart* TrendChart = nullptr;
    THyperButton* PauseButton = nullptr;
    THyperButton* LiveButton = nullptr;
    THyperButton* ExportCsvButton = nullptr;
    THyperButton* ExportPngButton = nullptr;
    TPowerButton* RecordPowerButton = nullptr;
    QLabel* RecordStatusLabel = nullptr;
    std::array<TCheckLed*, TrendSeriesCount> SeriesCheckLeds{};
    std::vector<QLabel*> LinkHealthValueLabels;

signals:
    // A recording ended because its file failed (a full disk); the text says why.
    void recordingFailed(const QString& reason);
    // Shown or closed by the operator or the program (not on minimising): the main window's
    // History button follows it.
    void visibilityChanged(bool visible);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildToolBar();
    QWidget* BuildSidePanel();
    void RepaintTimerTimeout();
    void FlushTimerTimeout();
    void ScheduleFlush();
    void UpdateViewButtons();
    void ShowRecorderState();
    void RecordingFailed();
    void ShowLinkHealth();
    // Asks for a file to write; empty when cancelled or when the operator keeps an existing file.
    QString AskSaveFileName(const QString& caption, const QString& filter, const QString& suffix);
    bool WriteFile(const QString& path, const QByteArray& bytes);

    TTelemetryHistory m_history;
    TLinkHealthFigures m_linkHealth;
    QTimer m_repaintTimer;
    QTimer m_flushTimer;
    QString m_lastDirectory;
};
