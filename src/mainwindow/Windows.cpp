/*
 * Builds the program's windows, connects the trend and pattern windows to the main window, and
 * takes them down again. The main window is created first because the setup windows take its
 * session and the window itself, and the settings and about windows take it as parent.
 * ConnectHistory creates the trend window and feeds it from the main window's signals.
 * ConnectPattern routes the pattern window's run, stop and close requests into the main window's
 * session and sends pattern changes back. The destructor resets every other window before the main
 * one.
 */
#include "mainwindow/Windows.h"

#include "about/About.h"
#include "history/History.h"
#include "mainwindow/ComSettingsDialog.h"
#include "mainwindow/Main.h"
#include "pattern/PatternWindow.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "widgets/PowerButton.h"
#include "widgets/ScreenPlacement.h"

#include <initializer_list>
#include <optional>

TWindows::TWindows(const QStringList& arguments)
{
    frmMain = std::make_unique<TfrmMain>(arguments);
    frmSetup = std::make_unique<TfrmSetup>(frmMain->Session, *frmMain);
    frmComSet = std::make_unique<TfrmComSet>(frmMain.get());
    frmRepeat = std::make_unique<TfrmRepeat>();
    AboutBox = std::make_unique<TAboutBox>(frmMain.get());
    frmSetup1 = std::make_unique<TfrmSetup1>(frmMain->Session, *frmMain);
    // The main window receives raw pointers only; ownership stays in the members here.
    frmMain->AttachWindows(frmSetup.get(), frmComSet.get(), frmRepeat.get(), AboutBox.get(), frmSetup1.get());
    // ConnectHistory must run before ConnectPattern: ConnectPattern captures frmHistory's pointer,
    // which is still null until ConnectHistory creates the window.
    ConnectHistory();
    ConnectPattern();
    // Each keeps the place its own rules give it, moved into the screen's available area.
    for (QWidget* window :
         std::initializer_list<QWidget*>{frmMain.get(), frmSetup.get(), frmComSet.get(), frmRepeat.get(),
                                         AboutBox.get(), frmSetup1.get(), frmHistory.get()})
        ScreenPlacement::KeepWhole(window);
}

namespace {

// The speeds a pattern may use: the session's speed limit and the setup window's motor speed range.
TSpeedBounds PatternSpeedBounds(TfrmMain& main)
{
    // Without an active setup window the bounds are default-constructed.
    const TSetupWindowBase* setup = main.ActiveSetupWindow();
    if (!setup)
        return {};
    const TSetupRanges& ranges = setup->Ranges();
    return {main.Session.SpeedLimit(), static_cast<int>(ranges.MotorRatedSpeedMin),
            static_cast<int>(ranges.MotorRatedSpeedMax)};
}

} // namespace

void TWindows::ConnectPattern()
{
    TfrmMain* main = frmMain.get();
    TfrmRepeat* pattern = frmRepeat.get();
    TfrmHistory* history = frmHistory.get();
    // Why it did not start, or empty; its end is told as the operator's other commands are.
    pattern->OnRunPattern = [main](const TSpeedPattern& speeds) {
        // An empty Text means the pattern started; the end callback reports under the name
        // "pattern" only when OnCommandEnded is set.
        return main->Session
            .StartPattern(speeds, PatternSpeedBounds(*main),
                          [main](const TCommandOutcome& outcome) {
                              if (main->OnCommandEnded)
                                  main->OnCommandEnded("pattern", outcome);
                          })
            .Text;
    };
    // The operator's Stop, as the main window's button gives it.
    pattern->OnStopPattern = [main] { main->OnCmdStop(); };
    // Hiding the window while a pattern runs closes the session's pattern.
    pattern->OnClosedWhileRunning = [main] { main->Session.Pattern.Close(); };
    // Each profile start leaves a marker in the trend plots, named by its position text.
    main->Session.Pattern.OnProfileStart = [history](const TPatternPosition& position) {
        history->AddMarker(QString::fromStdString(PatternPositionText(position)));
    };
    // The phase is passed only while the runner is active, so an idle runner puts the ball back at
    // its resting place.
    QObject::connect(main, &TfrmMain::patternChanged, pattern, [main, pattern] {
        const TPatternRunner& runner = main->Session.Pattern;
        pattern->ShowRunState(runner.StatusLine(),
                              runner.Active() ? std::optional(runner.Position().Phase) : std::nullopt, runner.Active());
    });
    // Set before RestoreLastPattern, which does nothing while SettingsPath is empty.
    pattern->SettingsPath = main->SettingsPath();
    pattern->RestoreLastPattern();
}

void TWindows::ConnectHistory()
{
    frmHistory = std::make_unique<TfrmHistory>();
    TfrmMain* main = frmMain.get();
    TfrmHistory* history = frmHistory.get();
    main->AttachHistory(history);
    // Every display update adds one sample and the link-health figures at the current time.
    QObject::connect(main, &TfrmMain::displayUpdated, history, [main, history] {
        history->AddSample(main->Session.Readings());
        history->SetLinkHealth(main->Session.HealthFigures(main->NowMs()));
    });
    QObject::connect(main, &TfrmMain::operatorCommand, history, &TfrmHistory::AddMarker);
    // Only a download that matched leaves a marker.
    QObject::connect(main, &TfrmMain::downloadChecked, history, [history](bool matched) {
        if (matched)
            history->AddMarker("download verified");
    });
    QObject::connect(main, &TfrmMain::connectionChanged, history, [history](bool connected) {
        if (connected)
            history->ConnectionStarted();
        else
            history->ConnectionEnded();
    });
    // The main window's history button shows as active while the trend window is visible.
    QObject::connect(history, &TfrmHistory::visibilityChanged, main->Controls().HistoryVrPowerButton,
                     &TPowerButton::setActive);
}

// The other windows go first: they may still reach the main window while closing.
TWindows::~TWindows()
{
    frmHistory.reset();
    frmSetup1.reset();
    AboutBox.reset();
    frmRepeat.reset();
    frmComSet.reset();
    frmSetup.reset();
    frmMain.reset();
}
