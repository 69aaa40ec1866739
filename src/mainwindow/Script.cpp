/*
 * Runs a list of scripted commands against the live main window by driving its own controls, and
 * checks each command's outcome on a 5 ms timer. Each command passes through two phases. In Ready
 * it waits until the session can take it, then Issue acts. In Await each tick checks the outcome
 * until it is done, has failed or has passed the command's time limit. Ends of session commands
 * arrive through the main window's OnCommandEnded, which keeps the first end whose name was given
 * to Follow; Told turns that into done or failed. A failure ends the script with 1 and asks the
 * program to end, "quit" ends it with 0, and running out of commands ends it with 0 while the
 * program goes on.
 */
#include "mainwindow/Script.h"

#include "about/About.h"
#include "history/History.h"
#include "mainwindow/ComSettingsDialog.h"
#include "mainwindow/Main.h"
#include "mainwindow/UnattendedRun.h"
#include "mainwindow/Windows.h"
#include "pattern/PatternWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <limits>

namespace {

// How often the outcome is looked at: more often than the sequencer ticks, so that a failure
// text it leaves for two ticks is seen.
constexpr int kCheckIntervalMs = 5;

// Time limits, each above the program's own time-outs for the command (an unanswered request
// fails after 120 ticks, a request with a data reply after 240), with room for a busy machine.
constexpr int kConnectLimitMs = 8000;
constexpr int kDownloadLimitMs = 5000;
constexpr int kMotorCommandLimitMs = 4000;
constexpr int kDisconnectLimitMs = 5000;
// Also the default limit for any verb without its own, and the margin added to a wait's own
// length.
constexpr int kWindowLimitMs = 2000;

} // namespace

// m_mainAlive is a QPointer to the same window as m_main, so the destructor can tell whether the
// window was destroyed first.
TScriptRunner::TScriptRunner(TWindows& windows, std::vector<TScriptCommand> commands, std::ostream& out,
                             std::ostream& err)
    : m_windows(windows), m_main(*windows.frmMain), m_mainAlive(windows.frmMain.get()), m_commands(std::move(commands)),
      m_out(out), m_err(err)
{
    // A coarse timer may stretch the interval; a precise one keeps the checks ahead of the
    // sequencer's ticks.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
    // The session tells how each command the controls gave it ended; the command the script
    // follows takes the first end of its name after it was given.
    m_main.OnCommandEnded = [this](const std::string& command, const TCommandOutcome& outcome) {
        // The !m_told test keeps only the first end; a later end under the same name cannot
        // overwrite an outcome already taken.
        if (command == m_followed && !m_told)
            m_told = outcome;
    };
}

TScriptRunner::~TScriptRunner()
{
    // The callback captures this, so it is cleared while the window still exists; once the window
    // has gone there is nothing left to clear.
    if (m_mainAlive)
        m_main.OnCommandEnded = nullptr;
}

void TScriptRunner::Start()
{
    // With no commands, BeginCommand ends the script at once; the timer still starts, but Step
    // returns straight away because m_finished is set.
    m_index = 0;
    BeginCommand();
    m_timer.start();
}

void TScriptRunner::BeginCommand()
{
    // Past the last command: success, with the program left running.
    if (m_index >= m_commands.size()) {
        m_out << "script: done" << std::endl;
        End(0, false);
        return;
    }
    m_phase = TPhase::Ready;
    // In Ready the clock measures how long the command has waited for the program to be free,
    // against the same limit as its outcome.
    m_commandClock.start();
    m_out << "> " << m_commands[m_index].Text << std::endl;
}

void TScriptRunner::Step()
{
    if (m_finished || m_index >= m_commands.size())
        return;
    const TScriptCommand& command = m_commands[m_index];

    if (m_phase == TPhase::Ready) {
        // Commands that need no free slot go at once. The others wait until no command is under
        // way, except a connect during a connect already under way, which IssueConnect adopts as
        // its own.
        const bool ready = !NeedsFreeRequestSlot(command) || !m_main.Session.CommandUnderWay() ||
                           (command.Verb == TScriptVerb::Connect && m_main.Session.Connecting());
        if (!ready) {
            // For example, a download still waiting for an earlier request after 5000 ms fails
            // here rather than waiting forever.
            if (m_commandClock.elapsed() > TimeLimitMs(command))
                Finish(Failed("the program is still busy with an earlier request"));
            return;
        }
        m_followed.clear();
        // Both are cleared before the action so that an end told for an earlier command cannot be
        // taken for this one.
        m_told.reset();
        const TOutcome outcome = Issue(command);
        // Many commands settle within Issue itself ("not connected", "already stopped", a
        // screenshot); they finish in the same tick.
        if (outcome.Kind != TOutcome::Pending) {
            Finish(outcome);
            return;
        }
        m_phase = TPhase::Await;
        // The limit restarts from the moment the action was given, not from when the command began
        // waiting.
        m_commandClock.start();
        return;
    }

    TOutcome outcome = Await(command);
    // For example, a stop still pending after 4000 ms fails with "no outcome within 4 s"; the
    // seconds come from integer division, so a 500 ms wait's 2500 ms limit reads "2 s".
    if (outcome.Kind == TOutcome::Pending && m_commandClock.elapsed() > TimeLimitMs(command))
        outcome = Failed("no outcome within " + std::to_string(TimeLimitMs(command) / 1000) + " s");
    if (outcome.Kind != TOutcome::Pending)
        Finish(outcome);
}

void TScriptRunner::Finish(const TOutcome& outcome)
{
    const TScriptCommand& command = m_commands[m_index];
    if (outcome.Kind == TOutcome::Failed) {
        // Kept so that FailureText can report the reason after the script has ended.
        m_failureText = outcome.Text;
        // The command number is counted from 1 for the reader.
        m_err << "rotobench: script command " << m_index + 1 << " \"" << command.Text << "\" failed: " << outcome.Text
              << std::endl;
        End(1, true);
        return;
    }
    if (!outcome.Text.empty())
        m_out << "  " << outcome.Text << std::endl;
    // "quit" ends the program only after its note has been printed.
    if (command.Verb == TScriptVerb::Quit) {
        End(0, true);
        return;
    }
    ++m_index;
    // The next command's Ready check runs on the next tick of the timer.
    BeginCommand();
}

void TScriptRunner::End(int exitCode, bool endProgram)
{
    // The timer stops and m_finished is set before OnFinished runs, so the callback already sees a
    // finished script and no further Step acts.
    m_timer.stop();
    m_finished = true;
    m_exitCode = exitCode;
    if (OnFinished)
        OnFinished(exitCode, endProgram);
}

bool TScriptRunner::NeedsFreeRequestSlot(const TScriptCommand& command) const
{
    switch (command.Verb) {
    // A stop and a disconnect go before any command under way.
    case TScriptVerb::Connect:
    case TScriptVerb::Download:
    case TScriptVerb::Run:
    // Window, wait, screenshot and pattern commands do not use a request slot and go at once.
    case TScriptVerb::Direction: return true;
    default: return false;
    }
}

void TScriptRunner::Follow(const char* command)
{
    // Must come before the click: the session may tell the end during the click itself, which
    // IssueConnect checks right after it.
    m_followed = command;
    m_told.reset();
}

TScriptRunner::TOutcome TScriptRunner::Told(const std::string& done) const
{
    if (!m_told)
        return Pending();
    if (m_told->Succeeded())
        return Done(done);
    // The session's own text is preferred; when it is empty, the failure is named by its error
    // code.
    return Failed(m_told->Text.empty() ? std::string(CommandErrorCode(m_told->Error)) : m_told->Text);
}

int TScriptRunner::TimeLimitMs(const TScriptCommand& command) const
{
    switch (command.Verb) {
    case TScriptVerb::Connect: return kConnectLimitMs;
    case TScriptVerb::Download: return kDownloadLimitMs;
    case TScriptVerb::Disconnect: return kDisconnectLimitMs;
    case TScriptVerb::Run:
    case TScriptVerb::Stop:
    case TScriptVerb::Direction: return kMotorCommandLimitMs;
    // The limit is the wait's own length plus 2000 ms, so Await's own check always ends a wait
    // before its limit does.
    case TScriptVerb::Wait: return m_waitMs + kWindowLimitMs;
    // A pattern may run for hours; its own endings are the limit.
    case TScriptVerb::PatternRun: return std::numeric_limits<int>::max();
    // The sum of the motor-command and disconnect limits, 9000 ms.
    case TScriptVerb::PatternStop: return kMotorCommandLimitMs + kDisconnectLimitMs;
    default: return kWindowLimitMs;
    }
}

TScriptRunner::TOutcome TScriptRunner::Issue(const TScriptCommand& command)
{
    switch (command.Verb) {
    case TScriptVerb::Connect: return IssueConnect();
    case TScriptVerb::Disconnect:
        // Disconnecting while a lost port is awaited ends the wait.
        if (!m_main.Session.Connected() && !m_main.Session.AwaitingPort())
            return Done("not connected");
        // Follow comes before the click, so an end told during the click is kept.
        Follow("disconnect");
        m_main.Controls().ConnectVrHyperButton->click();
        return Pending();
    case TScriptVerb::Download: return IssueDownload();
    case TScriptVerb::Run: return IssueRun(command.Rpm);
    case TScriptVerb::Stop: return IssueStop();
    case TScriptVerb::Direction: return IssueDirection();
    // Only stores the length; Await measures it from the clock that Step restarts on entering
    // Await.
    case TScriptVerb::Wait: m_waitMs = command.Milliseconds; return Pending();
    case TScriptVerb::Setup:
    case TScriptVerb::Pattern:
    case TScriptVerb::History: return IssueWindow(command);
    case TScriptVerb::About:
    case TScriptVerb::ComSettings: return IssueDialog(command);
    case TScriptVerb::Screenshot:
        if (SaveScreenshots(QString::fromStdString(command.Directory), m_out))
            return Done();
        return Failed("the screenshots could not be saved into " + command.Directory);
    case TScriptVerb::PatternRun:
    case TScriptVerb::PatternStart: return IssuePatternRun(command);
    case TScriptVerb::PatternStop: return IssuePatternStop();
    // Done here, then Finish ends the program.
    case TScriptVerb::Quit: return Done();
    }
    // Reached only for a verb value the switch does not name.
    return Failed("unknown command");
}

TScriptRunner::TOutcome TScriptRunner::Await(const TScriptCommand& command)
{
    switch (command.Verb) {
    case TScriptVerb::Connect: return AwaitConnect();
    case TScriptVerb::Disconnect: return Told(m_main.Session.StatusText(0));
    case TScriptVerb::Download: return AwaitDownload();
    case TScriptVerb::Run: return AwaitRun();
    case TScriptVerb::Stop: return AwaitStop();
    case TScriptVerb::Direction: return AwaitDirection();
    // For example, "wait 500" is done on the first tick at least 500 ms after it was issued.
    case TScriptVerb::Wait: return m_commandClock.elapsed() >= m_waitMs ? Done() : Pending();
    case TScriptVerb::Setup:
    case TScriptVerb::Pattern:
    case TScriptVerb::History:
    case TScriptVerb::About:
    case TScriptVerb::ComSettings: return AwaitWindow(command);
    case TScriptVerb::PatternRun:
        if (!m_told)
            return Pending();
        // The pattern's end is told under "pattern"; success means it ran to completion.
        return m_told->Succeeded() ? Done("the pattern has completed")
                                   : Failed("the pattern ended early: " + m_told->Text);
    case TScriptVerb::PatternStop:
        // A stop follows no command name: it polls until the pattern is no longer active, then
        // quotes the pattern's own ending message.
        return m_main.Session.Pattern.Active()
                   ? Pending()
                   : Done("the pattern has ended: " + m_main.Session.Pattern.Ending().Message);
    // Quit, Screenshot and PatternStart are always settled in Issue and never reach this point.
    default: return Done();
    }
}

// --- Connection ---------------------------------------------------------------------------

TScriptRunner::TOutcome TScriptRunner::IssueConnect()
{
    if (m_main.Session.Connected())
        return Done("already " + m_main.Session.StatusText(0));
    // A lost port that is awaited comes back by itself (its Connect button would end the wait).
    if (m_main.Session.AwaitingPort())
        return Pending();
    // Follow comes before the Connecting check, so the end of a connect already under way, told as
    // "connect", is taken as this command's.
    Follow("connect");
    // With "Auto Connect" the program has opened the port at start: that connect's end is this one's.
    if (m_main.Session.Connecting())
        return Pending();
    m_main.Controls().ConnectVrHyperButton->click();
    // A port that cannot be opened is told during the click itself, so the command fails at once
    // with the port's name.
    if (m_told && !m_told->Succeeded() && m_told->Error == CommandError::PortUnavailable)
        return Failed(m_main.Session.StatusText(0) + " (the port \"" + m_main.Session.ComPortName() +
                      "\" did not open)");
    return AwaitConnect();
}

TScriptRunner::TOutcome TScriptRunner::AwaitConnect() const
{
    // m_followed is empty here only when IssueConnect returned while waiting for a lost port,
    // because Step clears it before every Issue.
    if (m_followed.empty()) {
        // The lost port's own return: no command of ours.
        if (m_main.Session.Connected())
            return Done(m_main.Session.StatusText(0));
        // No longer waiting and still not connected: the wait ended without a connection.
        return m_main.Session.AwaitingPort() ? Pending() : Failed(m_main.Session.StatusText(0));
    }
    return Told(m_main.Session.StatusText(0));
}

// --- Setup download ---------------------------------------------------------------------------

TScriptRunner::TOutcome TScriptRunner::IssueDownload()
{
    if (!m_main.Session.Connected())
        return Failed("not connected");
    TSetupWindowBase* setup = m_main.ActiveSetupWindow();
    if (!setup)
        return Failed("there is no setup window");
    Follow("download");
    // The handler of the setup window's Download button, which is enabled while connected.
    setup->DownloadButtonClick();
    // Neither told nor under way: the window refused before sending anything. Its stated refusal
    // is preferred, then a range error, then a general text.
    if (!m_told && !m_main.Session.DownloadUnderWay()) {
        if (!setup->DownloadRefusal().empty())
            return Failed(setup->DownloadRefusal());
        return Failed(setup->RangeErrorPending() ? "an entry of the setup window is outside its range"
                                                 : "the setup window did not start the download");
    }
    return AwaitDownload();
}

TScriptRunner::TOutcome TScriptRunner::AwaitDownload() const
{
    if (!m_told)
        return Pending();
    // The status bar's text: "Download Error. " and the reason, or the profile that was not written.
    const std::string& statusText = m_main.Session.StatusText(2);
    if (!m_told->Succeeded())
        return Failed(statusText.empty() ? m_told->Text : statusText);
    // A success told alongside text in the status bar still fails, because that text is a download
    // error the window has shown.
    if (!statusText.empty())
        return Failed(statusText);
    return Done("setup downloaded; the motor may run");
}

// --- Motor ------------------------------------------------------------------------------------

bool TScriptRunner::RunMode() const
{
    // RunMode and StopMode can both be false, for example when both buttons are disabled, so the
    // Issue methods still check each button.
    return !m_main.Controls().RunVrHyperButton->isEnabled() && m_main.Controls().StopVrHyperButton->isEnabled();
}

bool TScriptRunner::StopMode() const
{
    return m_main.Controls().RunVrHyperButton->isEnabled() && !m_main.Controls().StopVrHyperButton->isEnabled();
}

TScriptRunner::TOutcome TScriptRunner::IssueRun(int rpm)
{
    const TBoardSession& session = m_main.Session;
    if (!session.Connected())
        return Failed("not connected");
    const bool running = RunMode();
    // Neither running nor able to run; the reason given depends on whether the board's setup is
    // still valid.
    if (!running && !m_main.Controls().RunVrHyperButton->isEnabled())
        return Failed(session.SetupValid() ? "the Run button is disabled"
                                           : "the motor may not run: the board's setup is not the one last downloaded "
                                             "(download it first)");
    Follow("run");
    // The speed text is set before either path, so both the Run button and Enter take it.
    m_main.Controls().SpeedEdit->setText(QString::number(rpm));
    // Stopped: the Run button. Running: a new speed is an entry in the speed box and Enter.
    if (running) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent delivers at once, so the speed box has handled Enter before the setpoint is
        // read below.
        QCoreApplication::sendEvent(m_main.Controls().SpeedEdit, &enter);
    } else {
        m_main.Controls().RunVrHyperButton->click();
    }
    // For example, asking for 3000 RPM under a setup limit of 2500 prints "the speed is held to
    // 2500 RPM".
    if (session.SpeedSetpoint() != rpm)
        m_out << "  the speed is held to " << session.SpeedSetpoint() << " RPM by the setup's speed limit" << std::endl;
    return AwaitRun();
}

TScriptRunner::TOutcome TScriptRunner::AwaitRun() const
{
    // The note quotes the setpoint at the moment the end is told.
    return Told("running at " + std::to_string(m_main.Session.SpeedSetpoint()) + " RPM");
}

TScriptRunner::TOutcome TScriptRunner::IssueStop()
{
    if (!m_main.Session.Connected())
        return Failed("not connected");
    // Only a clear stopped state counts as already stopped; otherwise the Stop button must be
    // enabled.
    if (StopMode())
        return Done("already stopped");
    if (!m_main.Controls().StopVrHyperButton->isEnabled())
        return Failed("the Stop button is disabled");
    Follow("stop");
    m_main.Controls().StopVrHyperButton->click();
    return AwaitStop();
}

TScriptRunner::TOutcome TScriptRunner::AwaitStop() const { return Told("stopped"); }

TScriptRunner::TOutcome TScriptRunner::IssueDirection()
{
    if (!m_main.Session.Connected())
        return Failed("not connected");
    if (!m_main.Controls().ChangeDirVrHyperButton->isEnabled())
        return Failed(m_main.Session.SetupValid() ? "the Direction button is disabled"
                                                  : "the Direction button is disabled until the setup is downloaded");
    Follow("direction");
    m_main.Controls().ChangeDirVrHyperButton->click();
    return AwaitDirection();
}

TScriptRunner::TOutcome TScriptRunner::AwaitDirection() const
{
    // RequestedDirection true reads as forward, false as reverse.
    return Told(std::string("the board took the direction ") +
                (m_main.Session.RequestedDirection() ? "forward" : "reverse"));
}

// --- Setup and pattern windows ---------------------------------------------------------------

QWidget* TScriptRunner::WindowOf(const TScriptCommand& command) const
{
    switch (command.Verb) {
    // The setup window may be absent, so callers check for null. Pattern, and any other verb,
    // falls to the pattern window.
    case TScriptVerb::Setup: return m_main.ActiveSetupWindow();
    case TScriptVerb::History: return m_windows.frmHistory.get();
    case TScriptVerb::About: return m_windows.AboutBox.get();
    case TScriptVerb::ComSettings: return m_windows.frmComSet.get();
    default: return m_windows.frmRepeat.get();
    }
}

TScriptRunner::TOutcome TScriptRunner::IssueWindow(const TScriptCommand& command)
{
    // Any verb other than Setup and History takes the Pattern button.
    TPowerButton* button = command.Verb == TScriptVerb::Setup     ? m_main.Controls().SetupVrPowerButton
                           : command.Verb == TScriptVerb::History ? m_main.Controls().HistoryVrPowerButton
                                                                  : m_main.Controls().PatternVrPowerButton;
    if (!WindowOf(command))
        return Failed("there is no such window");
    if (!button->isEnabled())
        return Failed("the " + button->caption().toStdString() + " button is disabled");
    // The power button toggles on a click; a window already in the asked state is left alone.
    if (button->isActive() != command.Open)
        button->click();
    // Completion is left to AwaitWindow, which checks the window's visibility on later ticks.
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitWindow(const TScriptCommand& command) const
{
    return WindowOf(command)->isVisible() == command.Open ? Done() : Pending();
}

// The About box and the COM settings are modal: opened from an event of their own, as the
// operator's click would, so that the script goes on while they wait; closed by their own
// buttons, the COM settings by Cancel so that nothing is written.
TScriptRunner::TOutcome TScriptRunner::IssueDialog(const TScriptCommand& command)
{
    QWidget* dialog = WindowOf(command);
    if (!dialog)
        return Failed("there is no such window");
    // Already in the asked state: AwaitWindow settles it on the next tick.
    if (dialog->isVisible() == command.Open)
        return Pending();
    if (!command.Open) {
        if (command.Verb == TScriptVerb::About)
            m_windows.AboutBox->OKButton->click();
        else
            m_windows.frmComSet->CancelButtonClick();
        return Pending();
    }
    if (command.Verb == TScriptVerb::ComSettings) {
        if (!m_main.Controls().ComSetVrHyperButton->isEnabled())
            return Failed("the COM Setup button is disabled while connected");
        // The main window is the context of the queued call, so the call is dropped if the window
        // goes first.
        QTimer::singleShot(0, &m_main, [this] { m_main.Controls().ComSetVrHyperButton->click(); });
    } else {
        QTimer::singleShot(0, &m_main, [this] { m_main.DispAboutBox(); });
    }
    return Pending();
}

// --- Patterns -----------------------------------------------------------------------------------

// As the operator: the pattern window opened, the file loaded into it, its Run control.
TScriptRunner::TOutcome TScriptRunner::IssuePatternRun(const TScriptCommand& command)
{
    TfrmRepeat* window = m_windows.frmRepeat.get();
    if (!window)
        return Failed("there is no pattern window");
    // The pattern window must be shown before a file can be loaded into it.
    if (m_main.Session.Pattern.Active())
        return Failed("a pattern is already running");
    if (!window->isVisible()) {
        if (!m_main.Controls().PatternVrPowerButton->isEnabled())
            return Failed("the Pattern button is disabled");
        m_main.Controls().PatternVrPowerButton->click();
    }
    const std::string loadError = window->LoadPattern(command.File);
    if (!loadError.empty())
        return Failed(loadError);
    // Follow comes before the Run control, so an end told during the click is kept.
    Follow("pattern");
    window->RunStopButtonClick();
    if (!window->RunRefusal().empty())
        return Failed("the pattern was not started: " + window->RunRefusal());
    const std::string started = "running " + command.File + ": " + m_main.Session.Pattern.StatusLine();
    // "pattern start" is done once the pattern is started; "pattern run" prints the start and then
    // waits for the pattern's end.
    if (command.Verb == TScriptVerb::PatternStart)
        return Done(started);
    m_out << "  " << started << std::endl;
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::IssuePatternStop()
{
    if (!m_main.Session.Pattern.Active())
        return Done("no pattern is running");
    // Called only while a pattern is active; AwaitPatternStop then polls until the pattern is no
    // longer active.
    m_windows.frmRepeat->RunStopButtonClick();
    return Pending();
}
