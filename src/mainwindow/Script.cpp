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
constexpr int kWindowLimitMs = 2000;

} // namespace

TScriptRunner::TScriptRunner(TWindows& windows, std::vector<TScriptCommand> commands, std::ostream& out,
                             std::ostream& err)
    : m_windows(windows), m_main(*windows.frmMain), m_commands(std::move(commands)), m_out(out), m_err(err)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Step(); });
}

void TScriptRunner::Start()
{
    m_index = 0;
    BeginCommand();
    m_timer.start();
}

void TScriptRunner::BeginCommand()
{
    if (m_index >= m_commands.size()) {
        m_out << "script: done" << std::endl;
        End(0, false);
        return;
    }
    m_phase = TPhase::Ready;
    m_commandClock.start();
    m_out << "> " << m_commands[m_index].Text << std::endl;
}

void TScriptRunner::Step()
{
    if (m_finished || m_index >= m_commands.size())
        return;
    const TScriptCommand& command = m_commands[m_index];
    const TSequencerData& data = m_main.Session.Data;
    if (data.SequencerState != Action::PollStatus && !data.CommandMessage.empty())
        m_commandMessage = data.CommandMessage;

    if (m_phase == TPhase::Ready) {
        const bool ready = !NeedsFreeRequestSlot(command) || RequestSlotFree() ||
                           (command.Verb == TScriptVerb::Connect && IdentifyUnderWay());
        if (!ready) {
            if (m_commandClock.elapsed() > TimeLimitMs(command))
                Finish(Failed("the program is still busy with an earlier request"));
            return;
        }
        // The sequencer clears this text at every step of a command; a text found from now on
        // is this command's.
        m_main.Session.Data.CommandMessage.clear();
        m_commandMessage.clear();
        const TOutcome outcome = Issue(command);
        if (outcome.Kind != TOutcome::Pending) {
            Finish(outcome);
            return;
        }
        m_phase = TPhase::Await;
        m_commandClock.start();
        return;
    }

    TOutcome outcome = Await(command);
    if (outcome.Kind == TOutcome::Pending && m_commandClock.elapsed() > TimeLimitMs(command))
        outcome = Failed("no outcome within " + std::to_string(TimeLimitMs(command) / 1000) + " s");
    if (outcome.Kind != TOutcome::Pending)
        Finish(outcome);
}

void TScriptRunner::Finish(const TOutcome& outcome)
{
    const TScriptCommand& command = m_commands[m_index];
    if (outcome.Kind == TOutcome::Failed) {
        m_failureText = outcome.Text;
        m_err << "rotobench: script command " << m_index + 1 << " \"" << command.Text << "\" failed: " << outcome.Text
              << std::endl;
        End(1, true);
        return;
    }
    if (!outcome.Text.empty())
        m_out << "  " << outcome.Text << std::endl;
    if (command.Verb == TScriptVerb::Quit) {
        End(0, true);
        return;
    }
    ++m_index;
    BeginCommand();
}

void TScriptRunner::End(int exitCode, bool endProgram)
{
    m_timer.stop();
    m_finished = true;
    m_exitCode = exitCode;
    if (OnFinished)
        OnFinished(exitCode, endProgram);
}

bool TScriptRunner::NeedsFreeRequestSlot(const TScriptCommand& command) const
{
    switch (command.Verb) {
    case TScriptVerb::Connect:
    case TScriptVerb::Disconnect:
    case TScriptVerb::Download:
    case TScriptVerb::Run:
    case TScriptVerb::Stop:
    case TScriptVerb::Direction: return true;
    default: return false;
    }
}

bool TScriptRunner::RequestSlotFree() const
{
    const TSequencerData& data = m_main.Session.Data;
    // Requests that stay in the slot and are carried out on every cycle until another comes:
    // the display refresh after an abort, and in demo mode run and stop.
    return data.RequestedAction == Action::Idle || data.RequestedAction == Action::ShowStatus ||
           (data.DemoMode && (data.RequestedAction == Action::Run || data.RequestedAction == Action::Stop));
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
    case TScriptVerb::Wait: return m_waitMs + kWindowLimitMs;
    // A pattern may run for hours; its own endings are the limit.
    case TScriptVerb::PatternRun: return std::numeric_limits<int>::max();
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
        if (!m_main.Session.Data.Connected && !m_main.Session.AwaitingPort())
            return Done("not connected");
        m_main.Controls().ConnectVrHyperButton->click();
        return Pending();
    case TScriptVerb::Download: return IssueDownload();
    case TScriptVerb::Run: return IssueRun(command.Rpm);
    case TScriptVerb::Stop: return IssueStop();
    case TScriptVerb::Direction: return IssueDirection();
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
    case TScriptVerb::Quit: return Done();
    }
    return Failed("unknown command");
}

TScriptRunner::TOutcome TScriptRunner::Await(const TScriptCommand& command)
{
    switch (command.Verb) {
    case TScriptVerb::Connect: return AwaitConnect();
    case TScriptVerb::Disconnect:
        return m_main.Session.Data.Connected || m_main.Session.AwaitingPort() ? Pending()
                                                                              : Done(m_main.Session.Data.StatusText[0]);
    case TScriptVerb::Download: return AwaitDownload();
    case TScriptVerb::Run: return AwaitRun();
    case TScriptVerb::Stop: return AwaitStop();
    case TScriptVerb::Direction: return AwaitDirection();
    case TScriptVerb::Wait: return m_commandClock.elapsed() >= m_waitMs ? Done() : Pending();
    case TScriptVerb::Setup:
    case TScriptVerb::Pattern:
    case TScriptVerb::History:
    case TScriptVerb::About:
    case TScriptVerb::ComSettings: return AwaitWindow(command);
    case TScriptVerb::PatternRun: return AwaitPatternEnd();
    case TScriptVerb::PatternStop:
        return m_main.Session.Pattern.Active()
                   ? Pending()
                   : Done("the pattern has ended: " + m_main.Session.Pattern.Ending().Message);
    default: return Done();
    }
}

// --- Connection ---------------------------------------------------------------------------

bool TScriptRunner::IdentifyUnderWay() const
{
    return m_main.Session.Data.RequestedAction == Action::Identify ||
           m_main.Session.Data.SequencerState == Action::Identify;
}

TScriptRunner::TOutcome TScriptRunner::IssueConnect()
{
    if (m_main.Session.Data.Connected)
        return Done("already " + m_main.Session.Data.StatusText[0]);
    // With "Auto Connect" the program has opened the port at start: wait for that identify.
    // A lost port that is awaited comes back by itself (its Connect button would end the wait).
    if (IdentifyUnderWay() || m_main.Session.AwaitingPort())
        return Pending();
    m_main.Controls().ConnectVrHyperButton->click();
    if (!IdentifyUnderWay() && !m_main.Session.Data.Connected)
        return Failed(m_main.Session.Data.StatusText[0] + " (the port \"" + m_main.Session.Data.ComPortName +
                      "\" did not open)");
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitConnect() const
{
    if (m_main.Session.Data.Connected)
        return Done(m_main.Session.Data.StatusText[0]);
    if (IdentifyUnderWay() || m_main.Session.AwaitingPort())
        return Pending();
    return Failed(m_main.Session.Data.StatusText[0]);
}

// --- Setup download ---------------------------------------------------------------------------

TScriptRunner::TOutcome TScriptRunner::IssueDownload()
{
    if (!m_main.Session.Data.Connected)
        return Failed("not connected");
    TSetupWindowBase* setup = m_main.ActiveSetupWindow();
    if (!setup)
        return Failed("there is no setup window");
    // The handler of the setup window's Download button, which is enabled while connected.
    setup->DownloadButtonClick();
    if (m_main.Session.Data.RequestedAction != Action::Download) {
        if (!setup->DownloadRefusal().empty())
            return Failed(setup->DownloadRefusal());
        return Failed(setup->RangeErrorPending() ? "an entry of the setup window is outside its range"
                                                 : "the setup window did not start the download");
    }
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitDownload() const
{
    const TSequencerData& data = m_main.Session.Data;
    // With "Verify Download" the board is identified again before the download counts.
    if (!RequestDone(Action::Download) || data.VerifyingDownload)
        return Pending();
    if (!data.Connected)
        return Failed(data.StatusText[0]);
    if (!data.StatusText[2].empty())
        return Failed(data.StatusText[2]);
    if (!data.SetupValid)
        return Failed("the board still reports another setup");
    return Done("setup downloaded; the motor may run");
}

// --- Motor ------------------------------------------------------------------------------------

bool TScriptRunner::RunMode() const
{
    return !m_main.Controls().RunVrHyperButton->isEnabled() && m_main.Controls().StopVrHyperButton->isEnabled();
}

bool TScriptRunner::StopMode() const
{
    return m_main.Controls().RunVrHyperButton->isEnabled() && !m_main.Controls().StopVrHyperButton->isEnabled();
}

bool TScriptRunner::RequestDone(Action action) const
{
    const TSequencerData& data = m_main.Session.Data;
    if (data.RequestedAction == action || data.SequencerState == action)
        return false;
    return !(action == Action::Run && data.SequencerState == Action::SetSpeed);
}

std::string TScriptRunner::CommandFailure(const std::string& fallback) const
{
    if (!m_main.Session.Data.Connected)
        return m_main.Session.Data.StatusText[0];
    return m_commandMessage.empty() ? fallback : m_commandMessage;
}

TScriptRunner::TOutcome TScriptRunner::IssueRun(int rpm)
{
    const TSequencerData& data = m_main.Session.Data;
    if (!data.Connected)
        return Failed("not connected");
    const bool running = RunMode();
    if (!running && !m_main.Controls().RunVrHyperButton->isEnabled())
        return Failed(data.SetupValid ? "the Run button is disabled"
                                      : "the motor may not run: the board's setup is not the one last downloaded "
                                        "(download it first)");
    m_main.Controls().SpeedEdit->setText(QString::number(rpm));
    // Stopped: the Run button. Running: a new speed is an entry in the speed box and Enter.
    if (running) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_main.Controls().SpeedEdit, &enter);
    } else {
        m_main.Controls().RunVrHyperButton->click();
    }
    if (data.SpeedSetpoint != rpm)
        m_out << "  the speed is held to " << data.SpeedSetpoint << " RPM by the setup's speed limit" << std::endl;
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitRun() const
{
    // In demo mode the request stays in the slot: run mode is the whole outcome.
    if (!RequestDone(Action::Run))
        return m_main.Session.Data.DemoMode && RunMode()
                   ? Done("running at " + std::to_string(m_main.Session.Data.SpeedSetpoint) + " RPM")
                   : Pending();
    if (!m_main.Session.Data.Connected || !m_commandMessage.empty())
        return Failed(CommandFailure(m_commandMessage));
    if (RunMode())
        return Done("running at " + std::to_string(m_main.Session.Data.SpeedSetpoint) + " RPM");
    return Failed("the board did not take the speed");
}

TScriptRunner::TOutcome TScriptRunner::IssueStop()
{
    if (!m_main.Session.Data.Connected)
        return Failed("not connected");
    if (StopMode())
        return Done("already stopped");
    if (!m_main.Controls().StopVrHyperButton->isEnabled())
        return Failed("the Stop button is disabled");
    m_main.Controls().StopVrHyperButton->click();
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitStop() const
{
    if (!RequestDone(Action::Stop))
        return m_main.Session.Data.DemoMode && StopMode() ? Done("stopped") : Pending();
    if (StopMode())
        return Done("stopped");
    return Failed(CommandFailure("the board did not stop"));
}

TScriptRunner::TOutcome TScriptRunner::IssueDirection()
{
    if (!m_main.Session.Data.Connected)
        return Failed("not connected");
    if (!m_main.Controls().ChangeDirVrHyperButton->isEnabled())
        return Failed(m_main.Session.Data.SetupValid
                          ? "the Direction button is disabled"
                          : "the Direction button is disabled until the setup is downloaded");
    m_main.Controls().ChangeDirVrHyperButton->click();
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitDirection() const
{
    if (!RequestDone(Action::Direction))
        return Pending();
    if (!m_commandMessage.empty() || !m_main.Session.Data.Connected)
        return Failed(CommandFailure(m_commandMessage));
    return Done(std::string("the board took the direction ") +
                (m_main.Session.RequestedDirection() ? "forward" : "reverse"));
}

// --- Setup and pattern windows ---------------------------------------------------------------

QWidget* TScriptRunner::WindowOf(const TScriptCommand& command) const
{
    switch (command.Verb) {
    case TScriptVerb::Setup: return m_main.ActiveSetupWindow();
    case TScriptVerb::History: return m_windows.frmHistory.get();
    case TScriptVerb::About: return m_windows.AboutBox.get();
    case TScriptVerb::ComSettings: return m_windows.frmComSet.get();
    default: return m_windows.frmRepeat.get();
    }
}

TScriptRunner::TOutcome TScriptRunner::IssueWindow(const TScriptCommand& command)
{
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
    window->RunStopButtonClick();
    if (!window->RunRefusal().empty())
        return Failed("the pattern was not started: " + window->RunRefusal());
    const std::string started = "running " + command.File + ": " + m_main.Session.Pattern.StatusLine();
    if (command.Verb == TScriptVerb::PatternStart)
        return Done(started);
    m_out << "  " << started << std::endl;
    return Pending();
}

TScriptRunner::TOutcome TScriptRunner::AwaitPatternEnd() const
{
    const TPatternRunner& pattern = m_main.Session.Pattern;
    if (pattern.Active())
        return Pending();
    const TPatternEnding& ending = pattern.Ending();
    if (ending.Kind == TPatternEnd::Completed)
        return Done("the pattern has completed");
    return Failed("the pattern ended early: " + ending.Message);
}

TScriptRunner::TOutcome TScriptRunner::IssuePatternStop()
{
    if (!m_main.Session.Pattern.Active())
        return Done("no pattern is running");
    m_windows.frmRepeat->RunStopButtonClick();
    return Pending();
}
