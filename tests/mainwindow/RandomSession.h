// Random operator sessions: the real windows, offscreen, against rotobench-board on a
// pseudo-terminal. A session is a list of action lines ("run 1500 40": the action, its
// argument, then the 10 ms ticks that follow it); a seed draws one, a regression case replays
// one. After every action, and for the stop rule after every tick, the session checks what
// must hold whatever the operator or the board does; the first breach ends it with its reason.
#pragma once

#include "MainTestSupport.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

// The files a session's actions choose among, in the session's folder.
namespace SessionFile {
inline constexpr const char* SavedSetup = "saved.rbs";
inline constexpr const char* ZeroSetup = "zeros.rbs";
inline constexpr const char* BrokenSetup = "broken.rbs";
// A pattern whose speeds lie between its start and end speeds, and one beyond every setup's
// motor speed range, which must be refused.
inline constexpr const char* Pattern = "ramp.rbp";
inline constexpr int PatternLowRpm = 600;
inline constexpr int PatternHighRpm = 1200;
inline constexpr const char* RefusedPattern = "fast.rbp";
} // namespace SessionFile

template <class T>
const T& Pick(std::mt19937& random, const std::vector<T>& choices)
{
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
}

// One line of a session: what was done, so a failing session can be printed and replayed.
struct TSessionAction {
    std::string Name;
    std::string Argument;
    int Ticks = 0;

    std::string Line() const { return Name + " " + (Argument.empty() ? "-" : Argument) + " " + std::to_string(Ticks); }
    static TSessionAction Parse(const std::string& line);
};

class RandomSessionTest : public MainWindowTest {
protected:
    // What an action does; Argument is free text of the action's own.
    struct TActionKind {
        std::string Name;
        int Weight;
        // Draws the argument of a new action of this kind.
        std::function<std::string(std::mt19937&)> DrawArgument;
        std::function<void(const std::string& argument)> Perform;
    };

    void SetUp() override;
    void TearDown() override;

    // The actions a session draws from; a replayed line names its kind.
    std::vector<TActionKind> ActionTable();

    // Draws and runs a session of the seed; the lines run so far, and false with the reason
    // in failure when an invariant broke.
    bool RunSeed(uint32_t seed, int steps, std::vector<std::string>& lines, std::string& failure);
    // Runs the given lines; false with the reason in failure when an invariant broke.
    bool Replay(const std::vector<std::string>& lines, std::string& failure);

    // What reached the board in the session so far, so a test can tell that a session did
    // more than wait: "set-speed 3, stop 2, download 1, connected steps 40, 1 pattern, 1 port return".
    struct TReached {
        size_t SetSpeeds = 0;
        size_t Stops = 0;
        size_t Downloads = 0;
        int ConnectedSteps = 0;
        int PatternsRun = 0;
        // Lost ports that came back and were connected again.
        int PortReturns = 0;
    };
    const TReached& Reached() const { return m_reached; }
    // The requests the board received so far: its log's lines ("1520 stop").
    std::vector<std::string> BoardRequests() const;

private:
    bool Run(const TSessionAction& action, std::string& failure);
    void StartProgram(const std::string& argument);
    void StartBoardMode(const std::string& mode);
    void EndBoard();
    void SessionTick();
    void ClickIfEnabled(QWidget* control);
    TSetupWindowBase* ShownSetupWindow() const;
    void AnswerComDialog(const std::string& choice);
    void RunPattern(const std::string& file);
    void StopPattern();
    // The board's line hangs up; a new board is behind the same name after the given seconds.
    void LosePort(const std::string& seconds);
    void NoteSpeedAsked();
    void NoteStopAsked();
    std::string TextShown() const;

    // Each returns an empty text when all holds, else what broke.
    std::string ReadBoardLog();
    std::string CheckStop();
    std::string CheckAfterStep();
    std::string CheckFiles();
    std::string CheckControls() const;
    std::string CheckPortWait();

    std::vector<TActionKind> m_table;
    TReached m_reached;
    // The file the current action's file dialog answers with; empty: the dialog is cancelled.
    std::string m_fileChoice;
    std::string m_failure;
    // The board: its line (empty while hung up), and whether it is frozen.
    std::string m_port;
    bool m_paused = false;
    uint32_t m_boardSeed = 1;
    // "Reconnect Seconds"; 0: a lost port is not waited for.
    int m_reconnectSeconds = 0;
    // The name every board of the session runs behind, and the only one the program is given.
    // A board that returns is behind it again, as a board plugged back in comes back on its
    // port. A pseudo-terminal's own name is handed on to the next one opened, in any process:
    // a program left set to it would reach another test's board, and its requests would show
    // in that board's log.
    std::string m_linkPath;
    std::optional<std::chrono::steady_clock::time_point> m_boardReturnDue;
    std::optional<std::chrono::steady_clock::time_point> m_portWaitStart;
    int m_maxStatusRetries = 5;
    // What the board received: lines of its request log taken so far.
    size_t m_logLines = 0;
    int m_lastLoggedCommand = -1;
    // The board's log holds a stop after its last set-speed: the motor was stopped.
    bool m_stoppedSinceLastSpeed = true;
    // Speeds the operator asked for, each with the speed limit in force when asked.
    std::map<int, int> m_askedSpeeds;
    size_t m_speedAsks = 0;
    // The highest speed limit a pattern was started under; none: no pattern has run.
    std::optional<int> m_patternSpeedLimit;
    size_t m_patternSetSpeeds = 0;
    // A Stop asked and not yet carried out: the stops logged when it was asked.
    bool m_stopPending = false;
    size_t m_stopsBeforeAsk = 0;
    bool m_motorMayRunAtAsk = false;
    // A stop was under way when the Stop was asked: its end carries the Stop too.
    bool m_stopUnderWayAtAsk = false;
    // Ticks since the last status reply while connected.
    uint64_t m_lastReplies = 0;
    int m_ticksWithoutReply = 0;
    // Keys each file has had, by file name: none may go.
    std::map<std::string, std::set<std::string>> m_keys;
    size_t m_topLevelWindows = 0;
    long m_residentStartKb = 0;
};
