// TScriptRunner: runs a scripted session through the real windows, one command at a time.
//
// Each command acts through the handler of the operator's control (a click, an entry and
// Enter), then waits for the outcome the session tells the window for that command (done,
// failed with its reason, cancelled by a stop). It never waits inside an event handler: a
// timer looks every few milliseconds while the program's own 10 ms sequencer goes on, and
// every command has a time limit.
#pragma once

#include "headless/ScriptText.h"
#include "session/CommandResult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class TWindows;
class TfrmMain;

class TScriptRunner : public QObject {
    Q_OBJECT
public:
    // Progress goes to out, the text of a failure to err.
    TScriptRunner(TWindows& windows, std::vector<TScriptCommand> commands, std::ostream& out, std::ostream& err);
    ~TScriptRunner() override;

    // Starts the first command from the event loop.
    void Start();
    // One check of the command under way; the timer calls it.
    void Step();
    // Gives no further command; the script counts as not finished.
    void Halt() { m_timer.stop(); }

    bool Finished() const { return m_finished; }
    // 0 when every command succeeded, 1 when one failed.
    int ExitCode() const { return m_exitCode; }
    // The program's own text of the failure ("No Response", the status bar's download error).
    const std::string& FailureText() const { return m_failureText; }

    // Called once when the script ends: endProgram after "quit" or a failure, otherwise the
    // commands ran out and the program goes on.
    std::function<void(int exitCode, bool endProgram)> OnFinished;

private:
    enum class TPhase { Ready, Await };
    // Outcome of one look at a command: still pending, done (with a note) or failed (with the text).
    struct TOutcome {
        enum { Pending, Done, Failed } Kind = Pending;
        std::string Text;
    };
    static TOutcome Pending() { return {}; }
    static TOutcome Done(std::string text = {}) { return {TOutcome::Done, std::move(text)}; }
    static TOutcome Failed(std::string text) { return {TOutcome::Failed, std::move(text)}; }

    void BeginCommand();
    // The command's action; called once the program can take it.
    TOutcome Issue(const TScriptCommand& command);
    // The command's outcome as it stands.
    TOutcome Await(const TScriptCommand& command);
    bool NeedsFreeRequestSlot(const TScriptCommand& command) const;
    // The command whose end the script now waits for, by its name in the window's OnCommandEnded.
    void Follow(const char* command);
    // The followed command's outcome: pending until told, done with the note done, or failed.
    TOutcome Told(const std::string& done) const;
    int TimeLimitMs(const TScriptCommand& command) const;
    void Finish(const TOutcome& outcome);
    void End(int exitCode, bool endProgram);

    TOutcome IssueConnect();
    TOutcome AwaitConnect() const;
    TOutcome IssueDownload();
    TOutcome AwaitDownload() const;
    TOutcome IssueRun(int rpm);
    TOutcome AwaitRun() const;
    TOutcome IssueStop();
    TOutcome AwaitStop() const;
    TOutcome IssueDirection();
    TOutcome AwaitDirection() const;
    TOutcome IssueWindow(const TScriptCommand& command);
    TOutcome AwaitWindow(const TScriptCommand& command) const;
    TOutcome IssueDialog(const TScriptCommand& command);
    TOutcome IssuePatternRun(const TScriptCommand& command);
    TOutcome IssuePatternStop();

    bool RunMode() const;
    bool StopMode() const;
    QWidget* WindowOf(const TScriptCommand& command) const;

    TWindows& m_windows;
    TfrmMain& m_main;
    // Whether the window is still there when the runner goes: it may go first.
    QPointer<TfrmMain> m_mainAlive;
    std::vector<TScriptCommand> m_commands;
    std::ostream& m_out;
    std::ostream& m_err;
    QTimer m_timer;
    QElapsedTimer m_commandClock;
    size_t m_index = 0;
    TPhase m_phase = TPhase::Ready;
    int m_waitMs = 0;
    std::string m_followed;
    std::optional<TCommandOutcome> m_told;
    bool m_finished = false;
    int m_exitCode = 0;
    std::string m_failureText;
};
