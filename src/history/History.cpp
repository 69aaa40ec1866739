/*
 * Builds and runs a history window: a trend chart beside a side panel of series switches and
 * link-health values, under a bar of pause, live, export and recorder buttons. The main window
 * pushes samples, markers and link figures in, and each is stored at once. While the window is
 * visible, a single-shot repaint timer that is started only when idle turns any number of updates
 * into one redraw per RepaintIntervalMs. A sample taken while recording either schedules a flush
 * on the flush timer or, if the recorder has stopped, goes to RecordingFailed. Exports call
 * DataChanged first, so the chart also holds samples not yet painted.
 */
#include "history/History.h"

#include "history/TelemetryCsv.h"
#include "history/TrendChart.h"
#include "widgets/CheckLed.h"
#include "widgets/Dialogs.h"
#include "widgets/HyperButton.h"
#include "widgets/PowerButton.h"
#include "widgets/ScreenPlacement.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QSaveFile>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Used as the window title and as the title of every message box the window opens.
const QString Caption = QStringLiteral("Rotobench - History");
const QString CsvFilter = QStringLiteral("CSV files (*.csv)");

// The object name matches the InstrumentPanel rule in BuildControls' style sheet, which gives the
// panel its dark background and border and gives labels parented straight to it light text.
QFrame* MakePanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName("InstrumentPanel");
    return panel;
}

QLabel* MakeTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(10);
    label->setFont(font);
    return label;
}

} // namespace

// The clocks move into m_history. The file dialogs first open in the current directory.
// BuildControls must run before the Show* and UpdateViewButtons calls, because those write to the
// widgets it creates.
TfrmHistory::TfrmHistory(THistoryClocks clocks, QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(std::move(clocks)), m_lastDirectory(QDir::currentPath())
{
    BuildControls();
    // Single-shot, and the feeders start it only when it is not active, so a burst of samples
    // within 100 ms leads to one repaint.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(RepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TfrmHistory::RepaintTimerTimeout);
    // It has no fixed interval: ScheduleFlush gives each start the recorder's own time to the next
    // flush.
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &TfrmHistory::FlushTimerTimeout);
    ShowRecorderState();
    ShowLinkHealth();
    UpdateViewButtons();
}

TfrmHistory::~TfrmHistory() = default;

void TfrmHistory::BuildControls()
{
    setWindowTitle(Caption);
    setObjectName("frmHistory");
    // Below the size its rows need, the content scrolls: the window fits any screen.
    QWidget* const client = ScreenPlacement::ScrolledClient(this, ScreenPlacement::ClientSizing::FollowsWindow);
    setMinimumSize(SmallestWindow);
    resize(1060, 660);
    // Style sheets cascade into the boxes parented to this window: the light text is for the
    // labels of its own bar and panels only.
    setStyleSheet("QWidget#frmHistory, QWidget#ScrolledClient { background: #23272e; }"
                  "QFrame#InstrumentPanel { background: #15181d; border: 1px solid #3a404a; border-radius: 6px; }"
                  "QWidget#HistoryToolBar > QLabel, QFrame#InstrumentPanel > QLabel "
                  "{ color: #d8dde6; background: transparent; }"
                  "QFrame#InstrumentPanel > QLabel#HealthValue { color: #7cfc00; }"
                  "QFrame#InstrumentPanel > TCheckLed { color: #d8dde6; }");

    auto* root = new QVBoxLayout(client);
    root->setContentsMargins(10, 10, 10, 10);
    root->setSpacing(8);
    root->addWidget(BuildToolBar());
    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    // The chart paints the history's own buffer. viewChanged fires when the chart's view changes,
    // for example on zoom or pan, and keeps the Pause/Resume caption and the Live button in step
    // with it.
    TrendChart = new TTrendChart(m_history.Buffer(), this);
    connect(TrendChart, &TTrendChart::viewChanged, this, &TfrmHistory::UpdateViewButtons);
    body->addWidget(TrendChart, 1);
    body->addWidget(BuildSidePanel());
    root->addLayout(body, 1);
    // Never smaller than the side panel's rows need: at its smallest they would be cut off.
    client->setMinimumSize(QSize(820, 520).expandedTo(root->totalMinimumSize()));
}

QWidget* TfrmHistory::BuildToolBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("HistoryToolBar");
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Every text button in the bar gets the same bold 100 by 34 look.
    const auto makeButton = [bar](const QString& caption) {
        auto* button = new THyperButton(bar);
        button->setCaption(caption);
        button->setBold(true);
        button->setFixedSize(100, 34);
        return button;
    };
    PauseButton = makeButton(QStringLiteral("Pause"));
    LiveButton = makeButton(QStringLiteral("Live"));
    ExportCsvButton = makeButton(QStringLiteral("Export CSV"));
    ExportPngButton = makeButton(QStringLiteral("Export PNG"));
    RecordPowerButton = new TPowerButton(bar);
    RecordPowerButton->setCaption(QStringLiteral("Record"));
    RecordPowerButton->setFixedSize(110, 34);
    RecordStatusLabel = new QLabel(bar);
    // The status, which can be a file name or an error reason, can be selected with the mouse.
    RecordStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    layout->addWidget(PauseButton);
    layout->addWidget(LiveButton);
    layout->addSpacing(18);
    layout->addWidget(ExportCsvButton);
    layout->addWidget(ExportPngButton);
    layout->addSpacing(18);
    layout->addWidget(RecordPowerButton);
    // Stretch 1 gives the status label all the width left over after the buttons.
    layout->addWidget(RecordStatusLabel, 1);

    connect(PauseButton, &QAbstractButton::clicked, this, &TfrmHistory::PauseButtonClick);
    connect(LiveButton, &QAbstractButton::clicked, this, &TfrmHistory::LiveButtonClick);
    connect(ExportCsvButton, &QAbstractButton::clicked, this, &TfrmHistory::ExportCsvButtonClick);
    connect(ExportPngButton, &QAbstractButton::clicked, this, &TfrmHistory::ExportPngButtonClick);
    connect(RecordPowerButton, &QAbstractButton::clicked, this, &TfrmHistory::RecordPowerButtonClick);
    return bar;
}

QWidget* TfrmHistory::BuildSidePanel()
{
    auto* side = new QWidget(this);
    side->setFixedWidth(260);
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QFrame* series = MakePanel(side);
    auto* seriesLayout = new QVBoxLayout(series);
    seriesLayout->setContentsMargins(10, 8, 10, 8);
    seriesLayout->addWidget(MakeTitle(QStringLiteral("Series"), series));
    // One LED for each series, from index 0 to TrendSeriesCount - 1, cast to TTrendSeries. All
    // start checked, and each toggle shows or hides its series through the captured kind.
    for (int index = 0; index < TrendSeriesCount; ++index) {
        const auto kind = static_cast<TTrendSeries>(index);
        auto* led = new TCheckLed(TTrendChart::SeriesName(kind), series);
        led->setLedColor(TTrendChart::SeriesColor(kind));
        led->setChecked(true);
        connect(led, &TCheckLed::changed, this,
                [this, kind, led] { TrendChart->SetSeriesShown(kind, led->isChecked()); });
        SeriesCheckLeds[static_cast<std::size_t>(index)] = led;
        seriesLayout->addWidget(led);
    }
    layout->addWidget(series);

    QFrame* health = MakePanel(side);
    auto* healthLayout = new QVBoxLayout(health);
    healthLayout->setContentsMargins(10, 8, 10, 8);
    healthLayout->addWidget(MakeTitle(QStringLiteral("Link health"), health));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    int row = 0;
    // The rows come from the default m_linkHealth. ShowLinkHealth later updates only the value
    // labels, by position, so Lines() must keep the same count and order of rows.
    for (const auto& [label, value] : m_linkHealth.Lines()) {
        grid->addWidget(new QLabel(QString::fromStdString(label), health), row, 0);
        auto* valueLabel = new QLabel(QString::fromStdString(value), health);
        // This name picks up the green text rule of the style sheet.
        valueLabel->setObjectName("HealthValue");
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(valueLabel, row, 1);
        LinkHealthValueLabels.push_back(valueLabel);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    healthLayout->addLayout(grid);
    layout->addWidget(health);
    layout->addStretch(1);
    return side;
}

// --- Fed by the main window -----------------------------------------------------------------

void TfrmHistory::ConnectionStarted()
{
    m_history.ConnectionStarted();
    // A new connection starts again at time 0, so the view jumps to live before the chart takes
    // the reset data. A hidden window is repainted by showEvent instead.
    TrendChart->View().GoLive();
    TrendChart->DataChanged();
    UpdateViewButtons();
    if (isVisible())
        TrendChart->update();
}

void TfrmHistory::ConnectionEnded()
{
    m_history.ConnectionEnded();
    // Queues one repaint, so a visible window shows the state at the end of the connection.
    if (isVisible() && !m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TfrmHistory::AddSample(const TTelemetryValues& values)
{
    // Read before AddSample, which can end the recording when a row fails to write. Only a change
    // from recording to not recording counts as a failure. A sample the history turns down skips
    // both flush and repaint.
    const bool wasRecording = IsRecording();
    if (!m_history.AddSample(values))
        return;
    if (wasRecording) {
        if (IsRecording())
            ScheduleFlush();
        else
            RecordingFailed();
    }
    if (isVisible() && !m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TfrmHistory::AddMarker(const QString& command)
{
    m_history.AddCommand(command.toStdString());
    if (isVisible() && !m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TfrmHistory::SetLinkHealth(const TLinkHealthFigures& figures)
{
    m_linkHealth = figures;
    if (isVisible() && !m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void TfrmHistory::RepaintTimerTimeout()
{
    if (!isVisible())
        return;
    // Runs even for a paused view, so its data stays current for an export or a later resume.
    TrendChart->DataChanged();
    // A paused or scrolled-back view does not change with new samples.
    if (TrendChart->View().IsFollowing() && !TrendChart->View().IsPaused())
        TrendChart->update();
    ShowRecorderState();
    ShowLinkHealth();
}

// While hidden, every repaint was skipped, so showing the window refreshes chart, recorder state,
// link health and buttons in one go.
void TfrmHistory::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    TrendChart->DataChanged();
    TrendChart->update();
    ShowRecorderState();
    ShowLinkHealth();
    UpdateViewButtons();
    // Spontaneous show and hide events come from the window system, such as minimising and
    // restoring, and leave the History button alone.
    if (!event->spontaneous())
        emit visibilityChanged(true);
}

void TfrmHistory::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A repaint already queued would find the window hidden anyway; stopping the timer lets the
    // next feed start it cleanly.
    m_repaintTimer.stop();
    if (!event->spontaneous())
        emit visibilityChanged(false);
}

// --- Recorder ---------------------------------------------------------------------------------

bool TfrmHistory::StartRecording(const QString& path)
{
    // The button and label follow the recorder whether or not Start succeeded.
    const bool started = m_history.Recorder().Start(path.toStdString());
    ShowRecorderState();
    return started;
}

void TfrmHistory::StopRecording()
{
    TTelemetryRecorder& recorder = m_history.Recorder();
    const bool wasRecording = recorder.IsRecording();
    recorder.Stop();
    m_flushTimer.stop();
    // An error present just after Stop means the last rows did not reach the file.
    if (wasRecording && !recorder.LastError().empty())
        RecordingFailed(); // the last rows did not reach the file
    else
        ShowRecorderState();
}

bool TfrmHistory::IsRecording() const { return m_history.Recorder().IsRecording(); }

QString TfrmHistory::RecordingError() const { return QString::fromStdString(m_history.Recorder().LastError()); }

// A negative time means no flush is pending. A running timer is not restarted, so the earlier
// deadline stands. For example, a due time of 0 fires on the next pass of the event loop.
void TfrmHistory::ScheduleFlush()
{
    const int64_t due = m_history.Recorder().MsUntilFlushDue();
    if (due >= 0 && !m_flushTimer.isActive())
        m_flushTimer.start(static_cast<int>(due));
}

void TfrmHistory::FlushTimerTimeout()
{
    // FlushIfDue returning false means the write failed.
    if (!m_history.Recorder().FlushIfDue())
        RecordingFailed();
    ScheduleFlush();
}

void TfrmHistory::RecordingFailed()
{
    m_flushTimer.stop(); // a flush due later would find the recording over and report it again
    ShowRecorderState(); // the button goes off and the reason shows
    emit recordingFailed(RecordingError());
}

// Four cases: recording, for example "Recording to run.csv: 120 rows"; failed, which shows the
// error in red; stopped after a file, which gives the count written; and never started, where the
// file name is empty.
void TfrmHistory::ShowRecorderState()
{
    const TTelemetryRecorder& recorder = m_history.Recorder();
    RecordPowerButton->setActive(recorder.IsRecording());
    const QString file = QString::fromStdString(recorder.Path().filename().string());
    const bool failed = !recorder.IsRecording() && !recorder.LastError().empty();
    QString text = QStringLiteral("Not recording");
    if (recorder.IsRecording())
        text = QStringLiteral("Recording to %1: %2 rows").arg(file).arg(recorder.RowsWritten());
    else if (failed)
        text = QString::fromStdString(recorder.LastError());
    else if (!file.isEmpty())
        text = QStringLiteral("Recorded %1 rows to %2").arg(recorder.RowsWritten()).arg(file);
    RecordStatusLabel->setText(text);
    // A style change re-polishes the label: only on a change.
    const QString style = failed ? QStringLiteral("color: #ff5050;") : QString();
    if (RecordStatusLabel->styleSheet() != style)
        RecordStatusLabel->setStyleSheet(style);
}

void TfrmHistory::RecordPowerButtonClick()
{
    // The click has already toggled the button; the recorder's state decides what it shows.
    if (IsRecording()) {
        StopRecording();
        return;
    }
    const QString path = AskSaveFileName(QStringLiteral("Record Telemetry"), CsvFilter, QStringLiteral("csv"));
    if (!path.isEmpty() && !StartRecording(path))
        Dialogs::Inform(this, Caption, RecordingError(), Dialogs::Icon::Error);
    // This also resets the button after a cancelled dialog, because the click had already toggled
    // it.
    ShowRecorderState();
}

// --- View -------------------------------------------------------------------------------------

void TfrmHistory::ShowLinkHealth()
{
    // Bounded by both sizes, so a figures object with more or fewer lines than there are labels
    // writes no label that does not exist.
    const auto lines = m_linkHealth.Lines();
    for (std::size_t index = 0; index < lines.size() && index < LinkHealthValueLabels.size(); ++index)
        LinkHealthValueLabels[index]->setText(QString::fromStdString(lines[index].second));
}

void TfrmHistory::UpdateViewButtons()
{
    const TTimeView& view = TrendChart->View();
    PauseButton->setCaption(view.IsPaused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    // Live does something only when the view is paused or scrolled away from the newest data.
    LiveButton->setEnabled(view.IsPaused() || !view.IsFollowing());
}

void TfrmHistory::PauseButtonClick()
{
    // The pause holds what has arrived up to now, whether painted yet or not.
    TrendChart->DataChanged();
    TTimeView& view = TrendChart->View();
    if (view.IsPaused())
        view.Resume();
    else
        view.Pause();
    TrendChart->update();
    UpdateViewButtons();
}

void TfrmHistory::LiveButtonClick()
{
    TrendChart->View().GoLive();
    TrendChart->DataChanged();
    TrendChart->update();
    UpdateViewButtons();
}

// --- Export -----------------------------------------------------------------------------------

QString TfrmHistory::AskSaveFileName(const QString& caption, const QString& filter, const QString& suffix)
{
    const QString path = Dialogs::FileName(this, {Dialogs::FileMode::Save, caption, m_lastDirectory, filter, suffix});
    if (path.isEmpty())
        return {};
    // The directory is kept even when the operator then declines to replace the file.
    m_lastDirectory = QFileInfo(path).absolutePath();
    const QString question =
        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path));
    // Declining the replacement returns empty, just like cancelling, so callers have one case to
    // check.
    if (QFileInfo::exists(path) && !Dialogs::AskYesNo(this, Caption, question, Dialogs::Icon::Warning))
        return {};
    return path;
}

bool TfrmHistory::WriteFile(const QString& path, const QByteArray& bytes)
{
    // Written beside the target and renamed over it, so a failure leaves any old file whole.
    QSaveFile file(path);
    // A short write counts as failure, and commit is never reached. The message then takes the
    // save file's error text.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    Dialogs::Inform(this, Caption,
                    QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()),
                    Dialogs::Icon::Error);
    return false;
}

bool TfrmHistory::ExportCsv(const QString& path)
{
    TrendChart->DataChanged();
    const TTimeView& view = TrendChart->View();
    // The CSV holds only the span the view shows, as passed by its start, end and data limit.
    const std::string text = TelemetryCsv::Span(m_history.Buffer(), view.StartMs(), view.EndMs(), view.DataLimitMs());
    return WriteFile(path, QByteArray::fromStdString(text));
}

bool TfrmHistory::ExportPng(const QString& path)
{
    TrendChart->DataChanged();
    QByteArray bytes;
    // The PNG is encoded into memory first, so that it goes through the same WriteFile path as the
    // CSV.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TrendChart->grab().save(&buffer, "PNG");
    return WriteFile(path, bytes);
}

void TfrmHistory::ExportCsvButtonClick()
{
    const QString path = AskSaveFileName(QStringLiteral("Export History as CSV"), CsvFilter, QStringLiteral("csv"));
    if (!path.isEmpty())
        ExportCsv(path);
}

void TfrmHistory::ExportPngButtonClick()
{
    const QString path = AskSaveFileName(QStringLiteral("Export History as PNG"), QStringLiteral("PNG images (*.png)"),
                                         QStringLiteral("png"));
    if (!path.isEmpty())
        ExportPng(path);
}
