#include "RandomSession.h"
#include "support/SessionInside.h"

#include "config/ConfigFile.h"
#include "link/Protocol.h"
#include "setup/BrushSetupWindow.h"
#include "setup/BrushlessSetupWindow.h"
#include "setup/SetupWindowBase.h"
#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"

#include <QApplication>
#include <QRegularExpression>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

const char* const kRequestLog = "requests.log";
const char* const kBoardState = "board-state.ini";
const char* const kProfile = "13.ini";
const char* const kSettings = "Rotobench.ini";

// The command code of a request as the board's log names it ("code-N" for one it does not know).
int RequestCode(const std::string& name)
{
    static const std::map<std::string, int> codes{{"identify", Protocol::Identify},  {"stop", Protocol::Stop},
                                                  {"set-speed", Protocol::SetSpeed}, {"direction", Protocol::Direction},
                                                  {"status", Protocol::Status},      {"download", Protocol::Download}};
    const auto known = codes.find(name);
    return known != codes.end() ? known->second : std::stoi(name.substr(name.find('-') + 1));
}

// Section/key pairs of an INI text, as an operator's editor would see them.
std::set<std::string> KeysOf(const std::string& text)
{
    std::set<std::string> keys;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']')
            section = line.substr(1, line.size() - 2);
        else if (const size_t equals = line.find('='); equals != std::string::npos && line[0] != ';')
            keys.insert(section + "/" + line.substr(0, equals));
    }
    return keys;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The rated speed and speed limit of a setup file: a motor cannot run on 0.
const char* const kPatternText = "[Pattern]\nRepeat=2*P1\n\n[P1]\nStart Speed=%1\nEnd Speed=%2\nAcceleration Time=0.3\n"
                                 "Deceleration Time=0.3\nRun Time=0.5\nIdle Time=0.2\nDirection=Clockwise\n";
// Past its limit a lost port is given up; the wait may overrun it by this much before it
// counts as holding the program.
constexpr std::chrono::milliseconds kPortWaitSlack{2000};

const QRegularExpression kValuesToZero("^(Motor Speed|System Speed Limit)=[^\r\n]*",
                                       QRegularExpression::MultilineOption);

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

TSessionAction TSessionAction::Parse(const std::string& line)
{
    std::istringstream words(line);
    TSessionAction action;
    words >> action.Name >> action.Argument >> action.Ticks;
    if (action.Argument == "-")
        action.Argument.clear();
    return action;
}

void RandomSessionTest::SetUp()
{
    MainWindowTest::SetUp();
    // A box is answered at random, as an operator would, but the same way for the same session.
    Dialogs::SetResponders(
        [this](const Dialogs::MessageRequest& request) {
            messages.push_back(request);
            if (request.buttons != Dialogs::Buttons::YesNo)
                return Dialogs::Answer::Ok;
            return messages.size() % 2 ? Dialogs::Answer::Yes : Dialogs::Answer::No;
        },
        [this](const Dialogs::FileRequest& request) -> QString {
            // The file the session's current action chose; empty: the operator cancels.
            if (request.mode == Dialogs::FileMode::Save)
                return m_fileChoice.empty() ? QString() : folder.filePath(SessionFile::SavedSetup);
            return m_fileChoice.empty() ? QString() : folder.filePath(QString::fromStdString(m_fileChoice));
        });
    m_table = ActionTable();
}

void RandomSessionTest::TearDown()
{
    if (board && m_paused)
        board->Resume();
    MainWindowTest::TearDown();
    if (!m_linkPath.empty())
        unlink(m_linkPath.c_str());
}

void RandomSessionTest::StartProgram(const std::string& argument)
{
    // "brushless-5-r2": the configuration, "Maximum Status Refresh Retries Before Abort", and
    // perhaps "Reconnect Seconds".
    const bool brush = argument.rfind("brush-", 0) == 0;
    m_maxStatusRetries = std::stoi(argument.substr(argument.find('-') + 1));
    const size_t reconnect = argument.rfind("-r");
    m_reconnectSeconds = reconnect == std::string::npos ? 0 : std::stoi(argument.substr(reconnect + 2));
    // Short enough for a port name the program takes.
    m_linkPath = "/tmp/rbs" + std::to_string(getpid());
    StartBoardMode("normal");
    QString settings =
        QString("[System]\nCom Port=%1\nAuto Connect=1\nMaximum Status Refresh Retries Before Abort=%2\n")
            .arg(QString::fromStdString(m_port))
            .arg(m_maxStatusRetries);
    if (brush)
        settings += "[Control Type]\n0x13=Brush Board\n[Brush Board]\nSetup Form Type=1\n";
    if (m_reconnectSeconds > 0)
        settings += QString("[Port Loss]\nReconnect Seconds=%1\n").arg(m_reconnectSeconds);
    WriteSettings(settings);
    // The board's factory setup is taken as known, so the motor may run before any download.
    WriteFile(kProfile, "[Restore]\nDownloaded Value CheckSum=-1337\n");
    WriteFile(SessionFile::BrokenSetup, "[Restore\n\x01\x02=\n==\n[");
    WriteFile(SessionFile::Pattern,
              QString(kPatternText).arg(SessionFile::PatternLowRpm).arg(SessionFile::PatternHighRpm));
    WriteFile(SessionFile::RefusedPattern, QString(kPatternText).arg(SessionFile::PatternLowRpm).arg(9999));
    Start();
    Main().show();
    m_topLevelWindows = QApplication::topLevelWidgets().size();
    m_residentStartKb = ResidentKb();
}

void RandomSessionTest::StartBoardMode(const std::string& mode)
{
    std::vector<std::string> options = {"--state", folder.filePath(kBoardState).toStdString(),
                                        "--log",   folder.filePath(kRequestLog).toStdString(),
                                        "--seed",  std::to_string(m_boardSeed++)};
    if (mode == "corrupt")
        options.insert(options.end(), {"--corrupt", "3"});
    else if (mode == "delay")
        options.insert(options.end(), {"--delay-ms", "60"});
    else if (mode == "fault")
        options.insert(options.end(), {"--fault-at", "2:0x01"});
    else if (mode == "drops")
        options.insert(options.end(), {"--drop-acks", "20"});
    else if (mode == "silent")
        options.push_back("--silent");
    // Its line hangs up a second after the start and returns, the motor as it was, later.
    else if (mode == "lose")
        options.insert(options.end(), {"--hangup-after", "1", "--return-after", "1.5"});
    options.insert(options.end(), {"--link", m_linkPath});
    board = std::make_unique<TBoardProcess>(options);
    m_paused = false;
    m_boardReturnDue.reset();
    m_port = board->FirstLine();
}

void RandomSessionTest::EndBoard()
{
    if (!board)
        return;
    if (m_paused)
        board->Resume();
    board->Terminate();
    board.reset();
    // The board takes its name with it; one killed before it could must not leave the name
    // pointing at a line another process may be given.
    unlink(m_linkPath.c_str());
    m_paused = false;
    m_port.clear();
}

void RandomSessionTest::NoteSpeedAsked()
{
    const TSetupWindowBase* setup = Main().ActiveSetupWindow();
    const int limit = setup ? setup->SpeedLimit() : std::numeric_limits<int>::max();
    const int speed = Inside(Main().Session).Data.SpeedSetpoint;
    auto [entry, added] = m_askedSpeeds.emplace(speed, limit);
    if (!added)
        entry->second = std::max(entry->second, limit);
    ++m_speedAsks;
}

void RandomSessionTest::NoteStopAsked()
{
    if (!Inside(Main().Session).Data.Connected)
        return;
    ReadBoardLog();
    m_stopPending = true;
    m_stopsBeforeAsk = m_reached.Stops;
    m_motorMayRunAtAsk = Inside(Main().Session).Data.MotorMayBeRunning;
    m_stopUnderWayAtAsk = Inside(Main().Session).Data.SequencerState == Action::Stop;
}

std::vector<std::string> RandomSessionTest::BoardRequests() const
{
    std::vector<std::string> requests;
    std::istringstream lines(ReadText(folder.filePath(kRequestLog).toStdString()));
    for (std::string line; std::getline(lines, line);)
        requests.push_back(line);
    return requests;
}

std::string RandomSessionTest::TextShown() const
{
    const auto& text = Inside(windows->frmMain->Session).Data.StatusText;
    return text[0] + " " + text[1] + " " + text[2];
}

// Reads the requests the board logged since the last call and checks each one.
std::string RandomSessionTest::ReadBoardLog()
{
    const std::string text = ReadText(folder.filePath(kRequestLog).toStdString());
    std::istringstream lines(text);
    std::string line;
    size_t index = 0;
    std::string broken;
    while (std::getline(lines, line)) {
        if (index++ < m_logLines)
            continue;
        ++m_logLines;
        // "1520 set-speed DC 05 19": the board's time, the request's name, its data in hex.
        std::istringstream words(line);
        std::string time, name, word;
        if (!(words >> time >> name))
            continue;
        std::vector<int> bytes{RequestCode(name)};
        while (words >> word)
            bytes.push_back(std::stoi(word, nullptr, 16));
        const int command = bytes[0];
        if (command == Protocol::Stop)
            ++m_reached.Stops;
        if (command == Protocol::SetSpeed && bytes.size() == 4) {
            const int speed = bytes[1] | (bytes[2] << 8);
            // Resends of one request follow each other; anything between starts a new one.
            const bool newRequest = m_lastLoggedCommand != Protocol::SetSpeed;
            if (newRequest)
                ++m_reached.SetSpeeds;
            // A pattern's ramps send speeds of their own, between its start and end speeds.
            const bool ofPattern =
                m_patternSpeedLimit && speed >= SessionFile::PatternLowRpm && speed <= SessionFile::PatternHighRpm;
            const auto asked = m_askedSpeeds.find(speed);
            if (ofPattern) {
                m_patternSetSpeeds += newRequest ? 1 : 0;
                if (speed > *m_patternSpeedLimit)
                    broken += "pattern set-speed " + std::to_string(speed) + " above the speed limit " +
                              std::to_string(*m_patternSpeedLimit) + "; ";
            } else if (asked == m_askedSpeeds.end()) {
                broken += "set-speed " + std::to_string(speed) + " that the operator never asked for; ";
            } else if (speed > asked->second) {
                broken += "set-speed " + std::to_string(speed) + " above the speed limit " +
                          std::to_string(asked->second) + "; ";
            }
            if (m_reached.SetSpeeds - m_patternSetSpeeds > m_speedAsks)
                broken += "more set-speed requests than the operator asked for; ";
        }
        if (command == Protocol::Download && bytes.size() == 1 + Protocol::SetupBlockLength) {
            ++m_reached.Downloads;
            // Rated voltage, rated speed and speed limit: never zero in a setup a motor can run on.
            const int ratedVoltage = bytes[1 + 2];
            const int ratedSpeed = bytes[1 + 5] | (bytes[1 + 6] << 8);
            const int speedLimit = bytes[1 + 13] | (bytes[1 + 14] << 8);
            if (ratedVoltage == 0 || ratedSpeed == 0 || speedLimit == 0)
                broken += "a setup with zero rated voltage, rated speed or speed limit was downloaded: " + line + "; ";
        }
        if (command == Protocol::SetSpeed || command == Protocol::Stop)
            m_stoppedSinceLastSpeed = command == Protocol::Stop;
        m_lastLoggedCommand = command;
    }
    return broken;
}

// Every Stop asked reaches the board, or the window says it did not.
std::string RandomSessionTest::CheckStop()
{
    const TSequencerData& data = Inside(Main().Session).Data;
    // A Stop the lost port did not carry is owed to the board's return.
    if (!m_stopPending || data.StopRequested || data.SequencerState == Action::Stop ||
        data.RequestedAction == Action::Stop || Main().Session.AwaitingPort())
        return {};
    m_stopPending = false;
    const std::string broken = ReadBoardLog();
    if (!broken.empty())
        return broken;
    if (m_reached.Stops > m_stopsBeforeAsk)
        return {};
    // Asked while a stop the board had already taken waited for its acknowledge: that stop
    // carries this one too. The motor stopped after its last speed, and nothing is sent
    // before that acknowledge.
    if (m_stopUnderWayAtAsk && m_stoppedSinceLastSpeed)
        return {};
    const std::string shown = TextShown();
    if (shown.find("Stop Error") != std::string::npos ||
        shown.find(TBoardSession::MotorMayBeRunningText) != std::string::npos)
        return {};
    // The connection ended before the stop went out, and the board never took a speed, or
    // another stop (an abort's) reached it after its last speed.
    if (!data.Connected && (!m_motorMayRunAtAsk || m_stoppedSinceLastSpeed))
        return {};
    return "a Stop never reached the board and the window did not say so (it shows \"" + shown + "\")";
}

void RandomSessionTest::SessionTick()
{
    if (m_boardReturnDue && std::chrono::steady_clock::now() >= *m_boardReturnDue)
        StartBoardMode("normal");
    Main().Session.Tick();
    QCoreApplication::processEvents();
    // A frozen or absent board has nothing to answer: no moment for the line is needed, unless
    // a lost port is waited for, which goes by the clock.
    if ((board && !m_paused) || Main().Session.AwaitingPort() || m_boardReturnDue)
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    if (m_failure.empty())
        m_failure = CheckStop();
    if (m_failure.empty())
        m_failure = CheckPortWait();

    const TBoardSession& session = Main().Session;
    if (!Inside(session).Data.Connected || session.StatusReplies() != m_lastReplies) {
        m_lastReplies = session.StatusReplies();
        m_ticksWithoutReply = 0;
    } else if (++m_ticksWithoutReply > (m_maxStatusRetries + 3) * 200 && m_failure.empty()) {
        m_failure = "still connected after " + std::to_string(m_ticksWithoutReply) +
                    " ticks without a status reply: a silent board holds the program";
    }
}

std::string RandomSessionTest::CheckControls() const
{
    const TfrmMain& main = *windows->frmMain;
    const TSequencerData& data = Inside(main.Session).Data;
    if (data.SequencerState != Action::Idle || data.RequestedAction != Action::Idle)
        return {};
    if (main.Session.AwaitingPort()) {
        if (main.Controls().ComVrBlinkLed->ledPalette() != TLedPalette::BlinkingRed ||
            main.Controls().ConnectVrHyperButton->caption() != "Abort" ||
            main.Controls().ComSetVrHyperButton->isEnabled())
            return "waiting for the lost port, but the LED, Abort button or COM button say otherwise";
        if (main.Controls().RunVrHyperButton->isEnabled() || main.Controls().StopVrHyperButton->isEnabled() ||
            main.Controls().ChangeDirVrHyperButton->isEnabled())
            return "waiting for the lost port, but Run, Stop or Direction can be pressed";
        return {};
    }
    if (data.Connected) {
        if (main.Controls().ComVrBlinkLed->ledPalette() != TLedPalette::SteadyGreen ||
            main.Controls().ConnectVrHyperButton->caption() != "Abort" ||
            main.Controls().ComSetVrHyperButton->isEnabled())
            return "connected, but the LED, Abort button or COM button say otherwise";
        return {};
    }
    if (main.Controls().ComVrBlinkLed->ledPalette() != TLedPalette::SteadyRed ||
        main.Controls().ConnectVrHyperButton->caption() != "Connect" ||
        !main.Controls().ComSetVrHyperButton->isEnabled())
        return "not connected, but the LED, Connect button or COM button say otherwise";
    if (main.Controls().RunVrHyperButton->isEnabled() || main.Controls().StopVrHyperButton->isEnabled() ||
        main.Controls().ChangeDirVrHyperButton->isEnabled())
        return "not connected, but Run, Stop or Direction can be pressed";
    return {};
}

// A lost port is waited for no longer than "Reconnect Seconds".
std::string RandomSessionTest::CheckPortWait()
{
    if (!Main().Session.AwaitingPort()) {
        if (m_portWaitStart && Inside(Main().Session).Data.Connected)
            ++m_reached.PortReturns;
        m_portWaitStart.reset();
        return {};
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_portWaitStart)
        m_portWaitStart = now;
    if (now - *m_portWaitStart > std::chrono::seconds(m_reconnectSeconds) + kPortWaitSlack)
        return "a lost port was waited for longer than " + std::to_string(m_reconnectSeconds) + " Reconnect Seconds";
    return {};
}

// The settings and profile files parse and keep every key they ever had.
std::string RandomSessionTest::CheckFiles()
{
    for (const char* name : {kSettings, kProfile, SessionFile::SavedSetup}) {
        const std::string path = folder.filePath(name).toStdString();
        if (!std::ifstream(path))
            continue;
        try {
            TConfigFile file;
            file.Open(path);
        } catch (const std::exception& error) {
            return std::string(name) + " no longer parses: " + error.what();
        }
        const std::set<std::string> keys = KeysOf(ReadText(path));
        std::set<std::string>& had = m_keys[name];
        for (const std::string& key : had)
            if (!keys.count(key))
                return std::string(name) + " lost the key " + key;
        had.insert(keys.begin(), keys.end());
    }
    return {};
}

std::string RandomSessionTest::CheckAfterStep()
{
    if (windows->frmSetup->isVisible() && windows->frmSetup1->isVisible())
        return "two setup windows are shown";
    if (QWidget* modal = QApplication::activeModalWidget())
        return "a box is left open: " + modal->windowTitle().toStdString();
    if (std::string broken = ReadBoardLog(); !broken.empty())
        return broken;
    if (std::string broken = CheckControls(); !broken.empty())
        return broken;
    if (std::string broken = CheckFiles(); !broken.empty())
        return broken;
    if (static_cast<size_t>(QApplication::topLevelWidgets().size()) > m_topLevelWindows + 2)
        return "windows pile up: " + std::to_string(QApplication::topLevelWidgets().size());
    if (ResidentKb() - m_residentStartKb > 200 * 1024)
        return "memory grew by more than 200 MB";
    return {};
}

bool RandomSessionTest::Run(const TSessionAction& action, std::string& failure)
{
    if (action.Name == "start") {
        StartProgram(action.Argument);
    } else {
        const auto kind =
            std::find_if(m_table.begin(), m_table.end(), [&](const TActionKind& k) { return k.Name == action.Name; });
        if (kind == m_table.end()) {
            failure = "unknown action " + action.Name;
            return false;
        }
        kind->Perform(action.Argument == "-" ? std::string() : action.Argument);
    }
    // The zero setup is the last saved one with its rated speed and speed limit
    // 0; made after each step so a later load finds the keys of the configuration in use.
    const std::string saved = ReadText(folder.filePath(SessionFile::SavedSetup).toStdString());
    if (!saved.empty())
        WriteFile(SessionFile::ZeroSetup, QString::fromStdString(saved).replace(kValuesToZero, "\\1=0"));
    for (int i = 0; i < action.Ticks && m_failure.empty(); ++i)
        SessionTick();
    failure = m_failure.empty() ? CheckAfterStep() : m_failure;
    m_reached.ConnectedSteps += Inside(Main().Session).Data.Connected ? 1 : 0;
    return failure.empty();
}

bool RandomSessionTest::RunSeed(uint32_t seed, int steps, std::vector<std::string>& lines, std::string& failure)
{
    std::mt19937 random(seed);
    m_boardSeed = seed;
    int totalWeight = 0;
    for (const TActionKind& kind : m_table)
        totalWeight += kind.Weight;
    const TSessionAction start{"start",
                               Pick<std::string>(random, {"brushless-5", "brush-5", "brushless-0", "brush-255",
                                                          "brushless-5-r2", "brush-5-r3"}),
                               200};
    lines.push_back(start.Line());
    if (!Run(start, failure))
        return false;
    for (int step = 0; step < steps; ++step) {
        int draw = std::uniform_int_distribution<int>(0, totalWeight - 1)(random);
        const TActionKind* kind = &m_table.front();
        for (const TActionKind& k : m_table) {
            if (draw < k.Weight) {
                kind = &k;
                break;
            }
            draw -= k.Weight;
        }
        TSessionAction action{kind->Name, kind->DrawArgument(random), Pick<int>(random, {5, 20, 40, 80, 150, 300})};
        lines.push_back(action.Line());
        if (std::getenv("ROTOBENCH_SESSION_TRACE"))
            lines.back() += Inside(Main().Session).Data.Connected ? " (connected)" : "";
        if (!Run(action, failure))
            return false;
    }
    return true;
}

bool RandomSessionTest::Replay(const std::vector<std::string>& lines, std::string& failure)
{
    for (const std::string& line : lines)
        if (!Run(TSessionAction::Parse(line), failure))
            return false;
    return true;
}
