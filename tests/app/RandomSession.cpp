/*
 * Drives the real main window through random operator sessions against the simulated board
 * process, and checks rules after every step. RunSeed draws a start action and then weighted
 * actions from ActionTable, records each as a line, and performs it through Run; Replay feeds
 * recorded lines back through the same Run. After an action, Run ticks the sequencer by hand and
 * calls CheckAfterStep. The board logs each request it takes. ReadBoardLog reads only the lines it
 * has not yet seen, counts stops, set-speeds and downloads in m_reached, and compares each
 * set-speed with the speeds and limits NoteSpeedAsked recorded. NoteStopAsked and CheckStop pair
 * up, so every Stop asked either reaches the board or is explained in the window.
 */
#include "RandomSession.h"

#include "app/Comport.h"
#include "config/ConfigFile.h"
#include "link/Protocol.h"
#include "setup/SetupWindowBase.h"
#include "setup/Unit1.h"
#include "setup/Unit2.h"
#include "widgets/BlinkLed.h"
#include "widgets/HyperButton.h"
#include "widgets/NumericEdit.h"
#include "widgets/PowerButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// File names inside the test folder, shared by the board's options, the dialog responders, the
// zero setup and the file checks.
const char* const kRequestLog = "requests.log";
const char* const kBoardState = "board-state.ini";
const char* const kProfile = "13.ini";
const char* const kSettings = "Rotobench.ini";
const char* const kSavedSetup = "saved.rbs";
const char* const kZeroSetup = "zeros.rbs";
const char* const kBrokenSetup = "broken.rbs";

// The command code of a request as the board's log names it ("code-N" for one it does not know).
int RequestCode(const std::string& name)
{
    static const std::map<std::string, int> codes{
        {"identify", Protocol::Identify}, {"stop", Protocol::Stop},     {"set-speed", Protocol::SetSpeed},
        {"direction", Protocol::Direction}, {"status", Protocol::Status}, {"download", Protocol::Download}};
    const auto known = codes.find(name);
    // A known name maps to its protocol code. Otherwise the number after the dash is parsed, so
    // "code-42" gives 42.
    return known != codes.end() ? known->second : std::stoi(name.substr(name.find('-') + 1));
}

// Section/key pairs of an INI text, as an operator's editor would see them.
std::set<std::string> KeysOf(const std::string& text)
{
    std::set<std::string> keys;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        // A trailing carriage return is stripped so files with CRLF endings give the same keys.
        // Keys before any section get an empty section, as "/key", and lines starting with ';' are
        // skipped.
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
    // A missing file yields an empty string, which Run relies on to skip building the zero setup.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The rated speed and speed limit of a setup file: a motor cannot run on 0.
const QRegularExpression kValuesToZero("^(Motor Speed|System Speed Limit)=[^\r\n]*",
                                       QRegularExpression::MultilineOption);

long ResidentKb()
{
    // Takes the number after "VmRSS:", which the kernel gives in kB; stol skips the leading
    // spaces. Returns 0 when the line is absent.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

template <class T> const T& Pick(std::mt19937& random, const std::vector<T>& choices)
{
    // The choices must not be empty, since the bound is size minus one.
    return choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(random)];
}

// The argument drawer for actions that take no argument.
std::string NoArgument(std::mt19937&) { return {}; }

} // namespace

TSessionAction TSessionAction::Parse(const std::string& line)
{
    std::istringstream words(line);
    TSessionAction action;
    // A line holds "name argument ticks", and "-" stands for no argument. Words missing at the end
    // leave those fields as a default-constructed action has them.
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
            // A Yes/No box gets Yes when the number of boxes recorded so far is odd and No when it
            // is even, so the same sequence of boxes always gets the same answers. Every other box
            // gets Ok.
            return messages.size() % 2 ? Dialogs::Answer::Yes : Dialogs::Answer::No;
        },
        [this](const Dialogs::FileRequest& request) -> QString {
            // The file the session's current action chose; empty: the operator cancels.
            if (request.mode == Dialogs::FileMode::Save)
                return m_fileChoice.empty() ? QString() : folder.filePath(kSavedSetup);
            // A save always goes to the saved setup file, and an open goes to the file the action
            // chose. An empty choice answers as a cancel.
            return m_fileChoice.empty() ? QString() : folder.filePath(QString::fromStdString(m_fileChoice));
        });
    m_table = ActionTable();
}

void RandomSessionTest::TearDown()
{
    if (board && m_paused)
        board->Resume();
    MainWindowTest::TearDown();
}

std::vector<RandomSessionTest::TActionKind> RandomSessionTest::ActionTable()
{
    // Wraps a pointer to a button member of the setup window base, so one action serves Default,
    // Load, Save and Download in whichever setup window is shown. m_fileChoice is set only during
    // the click, for the file responder to read. Nothing happens when no setup window is shown.
    auto setupButton = [this](QPushButton* TSetupWindowBase::*button) {
        return [this, button](const std::string& file) {
            if (TSetupWindowBase* setup = ShownSetupWindow()) {
                m_fileChoice = file;
                ClickIfEnabled(setup->*button);
                m_fileChoice.clear();
            }
        };
    };
    // Each entry is a name, a weight, an argument drawer and the action itself. The weights add up
    // to 66, so connect, weighted 10, is drawn about 10 times in 66.
    return {
        {"connect", 10, NoArgument,
         [this](const std::string&) {
             if (!Main().Session.Data.Connected)
                 ClickIfEnabled(Main().ConnectVrHyperButton);
         }},
        {"abort", 3, NoArgument,
         [this](const std::string&) {
             if (Main().Session.Data.Connected) {
                 // The stop is noted before the click, because the abort ends the connection and
                 // NoteStopAsked records nothing once disconnected.
                 NoteStopAsked();
                 ClickIfEnabled(Main().ConnectVrHyperButton);
             }
         }},
        {"run", 10, [](std::mt19937& r) { return std::to_string(std::uniform_int_distribution<int>(0, 4000)(r)); },
         [this](const std::string& speed) {
             if (!Main().RunVrHyperButton->isEnabled())
                 return;
             Main().SpeedEdit->setText(QString::fromStdString(speed));
             Main().RunVrHyperButton->click();
             // The speed is noted after the click, so the recorded set-point is the one the click
             // committed after clamping.
             NoteSpeedAsked();
         }},
        {"stop", 8, NoArgument,
         [this](const std::string&) {
             if (!Main().StopVrHyperButton->isEnabled())
                 return;
             // The stop is noted before the click, so the stop count and sequencer state are taken
             // before this stop can reach the board.
             NoteStopAsked();
             Main().StopVrHyperButton->click();
         }},
        {"direction", 4, NoArgument, [this](const std::string&) { ClickIfEnabled(Main().ChangeDirVrHyperButton); }},
        // Typed into the speed box and entered: bad text included.
        {"speed", 5,
         [](std::mt19937& r) { return Pick<std::string>(r, {"1200", "abc", "-40", "99999", "12x", "0x10", "0", "2500"}); },
         [this](const std::string& text) {
             if (!Main().SpeedEdit->isEnabled())
                 return;
             Main().SpeedEdit->setText(QString::fromStdString(text));
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QCoreApplication::sendEvent(Main().SpeedEdit, &enter);
             // Enter commits the text the way the speed box does for an operator, so bad text is
             // cleaned or clamped first and the committed set-point is then noted.
             NoteSpeedAsked();
         }},
        {"setup", 5, NoArgument, [this](const std::string&) { ClickIfEnabled(Main().SetupVrPowerButton); }},
        {"default", 2, NoArgument, setupButton(&TSetupWindowBase::DefaultButton)},
        {"load", 3, [](std::mt19937& r) { return Pick<std::string>(r, {"-", kSavedSetup, kZeroSetup, kBrokenSetup, "missing.rbs"}); },
         setupButton(&TSetupWindowBase::LoadButton)},
        {"save", 2, [](std::mt19937& r) { return Pick<std::string>(r, {"-", kSavedSetup}); },
         setupButton(&TSetupWindowBase::SaveButton)},
        {"download", 3, NoArgument, setupButton(&TSetupWindowBase::DownloadButton)},
        {"com", 3, [](std::mt19937& r) { return Pick<std::string>(r, {"board", "board", "cancel", "COM3"}); },
         [this](const std::string& choice) { AnswerComDialog(choice); }},
        // The board's faults.
        {"hangup", 1, NoArgument, [this](const std::string&) { EndBoard(); }},
        {"return", 4,
         [](std::mt19937& r) { return Pick<std::string>(r, {"normal", "normal", "normal", "corrupt", "delay", "fault", "drops", "silent"}); },
         [this](const std::string& mode) {
             // A new board starts only after a hangup, which clears m_port.
             if (m_port.empty())
                 StartBoardMode(mode);
         }},
        // The board freezes for the given ticks, then goes on as before.
        {"silence", 3, [](std::mt19937& r) { return Pick<std::string>(r, {"50", "300", "1000"}); },
         [this](const std::string& ticks) {
             if (!board)
                 return;
             board->Pause();
             m_paused = true;
             // The ticks run while the board is frozen and stop early once a failure is recorded.
             // The board is then resumed and the flag cleared.
             for (int i = 0; i < std::stoi(ticks) && m_failure.empty(); ++i)
                 SessionTick();
             board->Resume();
             m_paused = false;
         }},
    };
}

void RandomSessionTest::ClickIfEnabled(QWidget* control)
{
    // Null and non-button widgets are ignored, and a disabled or hidden button is not clicked, as
    // an operator could not press it.
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isEnabled() && button->isVisible())
        button->click();
}

TSetupWindowBase* RandomSessionTest::ShownSetupWindow() const
{
    // Returns the first of the two setup windows that is visible; CheckAfterStep reports it when
    // both are.
    for (TSetupWindowBase* setup : {static_cast<TSetupWindowBase*>(windows->frmSetup.get()),
                                    static_cast<TSetupWindowBase*>(windows->frmSetup1.get())})
        if (setup->isVisible())
            return setup;
    return nullptr;
}

// The COM dialog runs its own loop: the answer is given from inside it, as an operator would.
void RandomSessionTest::AnswerComDialog(const std::string& choice)
{
    if (!Main().ComSetVrHyperButton->isEnabled())
        return;
    TfrmComSet& dialog = *windows->frmComSet;
    // The click below does not return until the dialog closes. The timer, started just before,
    // fires inside the dialog's loop every millisecond until the dialog is visible, then stops
    // itself and answers. The locals the lambda references therefore outlive it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        answer.stop();
        if (choice == "cancel") {
            dialog.CancelButton->click();
            return;
        }
        // The pseudo-terminal is not among the ports the system lists: the operator types it in.
        const QString port = choice == "board" ? QString::fromStdString(m_port) : QString::fromStdString(choice);
        // The port is looked up by item data; a port missing from the list is added and selected.
        int index = dialog.COMPortComboBox->findData(port);
        if (index < 0) {
            dialog.COMPortComboBox->addItem(port, port);
            index = dialog.COMPortComboBox->count() - 1;
        }
        dialog.COMPortComboBox->setCurrentIndex(index);
        dialog.OKButton->click();
    });
    answer.start(1);
    Main().ComSetVrHyperButton->click();
}

void RandomSessionTest::StartProgram(const std::string& argument)
{
    // "brushless-5": the configuration, then "Maximum Status Refresh Retries Before Abort".
    const bool brush = argument.rfind("brush-", 0) == 0;
    // The number after the dash becomes the status retry limit, so "brush-255" gives 255. The
    // "brush-" prefix adds the brush board configuration.
    m_maxStatusRetries = std::stoi(argument.substr(argument.find('-') + 1));
    StartBoardMode("normal");
    QString settings = QString("[System]\nCom Port=%1\nAuto Connect=1\nMaximum Status Refresh Retries Before Abort=%2\n")
                           .arg(QString::fromStdString(m_port))
                           .arg(m_maxStatusRetries);
    // Automatic connection is on, so the program connects to the new board by itself.
    if (brush)
        settings += "[Control Type]\n0x13=Brush Board\n[Brush Board]\nSetup Form Type=1\n";
    WriteSettings(settings);
    // The board's factory setup is taken as known, so the motor may run before any download.
    WriteFile(kProfile, "[Restore]\nDownloaded Value CheckSum=-1337\n");
    // A setup file with a broken section header and control bytes, for the load action to meet.
    WriteFile(kBrokenSetup, "[Restore\n\x01\x02=\n==\n[");
    Start();
    Main().show();
    // The window count and resident memory are taken after the window is shown, as the baselines
    // CheckAfterStep compares with.
    m_topLevelWindows = QApplication::topLevelWidgets().size();
    m_residentStartKb = ResidentKb();
}

void RandomSessionTest::StartBoardMode(const std::string& mode)
{
    // Every board shares one state file, so a restarted board keeps what was downloaded, and one
    // log, so ReadBoardLog's line count carries on. Each board gets the next seed. "normal" adds
    // no options.
    std::vector<std::string> options = {"--state", folder.filePath(kBoardState).toStdString(), "--log",
                                        folder.filePath(kRequestLog).toStdString(), "--seed",
                                        std::to_string(m_boardSeed++)};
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
    board = std::make_unique<TBoardProcess>(options);
    m_paused = false;
    // The first line the board prints is the port to connect to.
    m_port = board->FirstLine();
}

void RandomSessionTest::EndBoard()
{
    if (!board)
        return;
    // A paused board is resumed before it is terminated. Clearing m_port lets the next "return"
    // start a new board.
    if (m_paused)
        board->Resume();
    board->Terminate();
    board.reset();
    m_paused = false;
    m_port.clear();
}

void RandomSessionTest::NoteSpeedAsked()
{
    const TSetupWindowBase* setup = Main().ActiveSetupWindow();
    // Without a setup window there is no limit to hold a speed against.
    const int limit = setup ? setup->SpeedLimit() : std::numeric_limits<int>::max();
    const int speed = Main().Session.Data.SpeedSetpoint;
    auto [entry, added] = m_askedSpeeds.emplace(speed, limit);
    // Each asked speed keeps the highest limit it was ever asked under. For example, 1500 asked
    // under a limit of 3000 and later under 7000 keeps 7000.
    if (!added)
        entry->second = std::max(entry->second, limit);
    // The total number of asks bounds how many distinct set-speed requests the board may take.
    ++m_speedAsks;
}

void RandomSessionTest::NoteStopAsked()
{
    if (!Main().Session.Data.Connected)
        return;
    // The log is read first, so the stop count is taken up to this moment before the new stop can
    // be logged.
    ReadBoardLog();
    m_stopPending = true;
    m_stopsBeforeAsk = m_reached.Stops;
    m_motorMayRunAtAsk = Main().Session.Data.MotorMayBeRunning;
    m_stopUnderWayAtAsk = Main().Session.Data.SequencerState == Action::Stop;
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
    const auto& text = windows->frmMain->Session.Data.StatusText;
    // The three status lines joined, in which CheckStop looks for an explanation.
    return text[0] + " " + text[1] + " " + text[2];
}

// Reads the requests the board logged since the last call and checks each one.
std::string RandomSessionTest::ReadBoardLog()
{
    // The whole log is reread each time, and m_logLines skips the lines already checked. Lines
    // without two words still count as read.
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
            // The speed is little-endian in the first two data bytes. For "DC 05 19", 0xDC | (0x05
            // << 8) gives 1500.
            const int speed = bytes[1] | (bytes[2] << 8);
            // Resends of one request follow each other; anything between starts a new one.
            if (m_lastLoggedCommand != Protocol::SetSpeed)
                ++m_reached.SetSpeeds;
            const auto asked = m_askedSpeeds.find(speed);
            if (asked == m_askedSpeeds.end())
                broken += "set-speed " + std::to_string(speed) + " that the operator never asked for; ";
            else if (speed > asked->second)
                broken += "set-speed " + std::to_string(speed) + " above the speed limit " + std::to_string(asked->second) + "; ";
            if (m_reached.SetSpeeds > m_speedAsks)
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
        // Becomes true after a stop and false after a set-speed; other requests leave it as it
        // was.
        if (command == Protocol::SetSpeed || command == Protocol::Stop)
            m_stoppedSinceLastSpeed = command == Protocol::Stop;
        m_lastLoggedCommand = command;
    }
    return broken;
}

// Every Stop asked reaches the board, or the window says it did not.
std::string RandomSessionTest::CheckStop()
{
    const TSequencerData& data = Main().Session.Data;
    // No verdict is given while the stop is still requested, queued or in the sequencer. Once it
    // has settled, the check runs once and clears m_stopPending.
    if (!m_stopPending || data.StopRequested || data.SequencerState == Action::Stop || data.RequestedAction == Action::Stop)
        return {};
    m_stopPending = false;
    const std::string broken = ReadBoardLog();
    if (!broken.empty())
        return broken;
    // A stop counted after the ask means it reached the board.
    if (m_reached.Stops > m_stopsBeforeAsk)
        return {};
    // Asked while a stop the board had already taken waited for its acknowledge: that stop
    // carries this one too. The motor stopped after its last speed, and nothing is sent
    // before that acknowledge.
    if (m_stopUnderWayAtAsk && m_stoppedSinceLastSpeed)
        return {};
    const std::string shown = TextShown();
    // The window explains a stop that did not reach the board with a stop error or the
    // motor-may-be-running text.
    if (shown.find("Stop Error") != std::string::npos || shown.find(TBoardSession::MotorMayBeRunningText) != std::string::npos)
        return {};
    // The connection ended before the stop went out, and the board never took a speed, or
    // another stop (an abort's) reached it after its last speed.
    if (!data.Connected && (!m_motorMayRunAtAsk || m_stoppedSinceLastSpeed))
        return {};
    return "a Stop never reached the board and the window did not say so (it shows \"" + shown + "\")";
}

void RandomSessionTest::SessionTick()
{
    // The sequencer's timer is driven by hand and events are processed. A live board then gets a
    // short sleep to answer before the stop check.
    Main().Session.Sequencer.Timer1Timer();
    QCoreApplication::processEvents();
    // A frozen or absent board has nothing to answer: no moment for the line is needed.
    if (board && !m_paused)
        std::this_thread::sleep_for(std::chrono::microseconds(700));
    if (m_failure.empty())
        m_failure = CheckStop();

    const TBoardSession& session = Main().Session;
    // The count restarts when disconnected or when a new status reply arrives. More than (retries
    // + 3) * 200 ticks without a reply is a failure: 1600 for 5 retries, 600 for 0.
    if (!session.Data.Connected || session.StatusReplies != m_lastReplies) {
        m_lastReplies = session.StatusReplies;
        m_ticksWithoutReply = 0;
    } else if (++m_ticksWithoutReply > (m_maxStatusRetries + 3) * 200 && m_failure.empty()) {
        m_failure = "still connected after " + std::to_string(m_ticksWithoutReply) +
                    " ticks without a status reply: a silent board holds the program";
    }
}

std::string RandomSessionTest::CheckControls() const
{
    const TfrmMain& main = *windows->frmMain;
    const TSequencerData& data = main.Session.Data;
    // The controls are judged only when the sequencer is idle with nothing requested, since
    // buttons change while an action is under way.
    if (data.SequencerState != Action::Idle || data.RequestedAction != Action::Idle)
        return {};
    if (data.Connected) {
        if (main.ComVrBlinkLed->ledPalette() != TLedPalette::SteadyGreen || main.ConnectVrHyperButton->caption() != "Abort" ||
            main.ComSetVrHyperButton->isEnabled())
            return "connected, but the LED, Abort button or COM button say otherwise";
        return {};
    }
    if (main.ComVrBlinkLed->ledPalette() != TLedPalette::SteadyRed || main.ConnectVrHyperButton->caption() != "Connect" ||
        !main.ComSetVrHyperButton->isEnabled())
        return "not connected, but the LED, Connect button or COM button say otherwise";
    if (main.RunVrHyperButton->isEnabled() || main.StopVrHyperButton->isEnabled() || main.ChangeDirVrHyperButton->isEnabled())
        return "not connected, but Run, Stop or Direction can be pressed";
    return {};
}

// The settings and profile files parse and keep every key they ever had.
std::string RandomSessionTest::CheckFiles()
{
    // Each file that exists must still open through TConfigFile. The keys it has ever had are
    // gathered in m_keys, and every one must still be present; the first reading only records
    // them.
    for (const char* name : {kSettings, kProfile, kSavedSetup}) {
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
    // The checks run in order and the first failure found is returned.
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
    // Two top-level windows beyond the count taken at start are allowed before windows count as
    // piling up.
    if (static_cast<size_t>(QApplication::topLevelWidgets().size()) > m_topLevelWindows + 2)
        return "windows pile up: " + std::to_string(QApplication::topLevelWidgets().size());
    // 200 * 1024 kB of growth over the start baseline is the 200 MB limit.
    if (ResidentKb() - m_residentStartKb > 200 * 1024)
        return "memory grew by more than 200 MB";
    return {};
}

bool RandomSessionTest::Run(const TSessionAction& action, std::string& failure)
{
    if (action.Name == "start") {
        StartProgram(action.Argument);
    } else {
        const auto kind = std::find_if(m_table.begin(), m_table.end(),
                                       [&](const TActionKind& k) { return k.Name == action.Name; });
        if (kind == m_table.end()) {
            failure = "unknown action " + action.Name;
            return false;
        }
        // A start action is handled apart from the table. Every other action is found by name and
        // given its argument, with "-" turned into an empty string.
        kind->Perform(action.Argument == "-" ? std::string() : action.Argument);
    }
    // The zero setup is the last saved one with its rated speed and speed limit
    // 0; made after each step so a later load finds the keys of the configuration in use.
    const std::string saved = ReadText(folder.filePath(kSavedSetup).toStdString());
    if (!saved.empty())
        WriteFile(kZeroSetup, QString::fromStdString(saved).replace(kValuesToZero, "\\1=0"));
    // Ticks stop early once a failure is recorded, and that failure is reported instead of running
    // the step checks.
    for (int i = 0; i < action.Ticks && m_failure.empty(); ++i)
        SessionTick();
    failure = m_failure.empty() ? CheckAfterStep() : m_failure;
    m_reached.ConnectedSteps += Main().Session.Data.Connected ? 1 : 0;
    return failure.empty();
}

bool RandomSessionTest::RunSeed(uint32_t seed, int steps, std::vector<std::string>& lines, std::string& failure)
{
    std::mt19937 random(seed);
    // The board seeds follow from the session seed, so one seed repeats the whole session, board
    // included.
    m_boardSeed = seed;
    int totalWeight = 0;
    for (const TActionKind& kind : m_table)
        totalWeight += kind.Weight;
    // The start action takes its configuration and retry limit from this list and always runs 200
    // ticks.
    const TSessionAction start{"start", Pick<std::string>(random, {"brushless-5", "brush-5", "brushless-0", "brush-255"}), 200};
    lines.push_back(start.Line());
    if (!Run(start, failure))
        return false;
    for (int step = 0; step < steps; ++step) {
        // A weighted draw: weights are subtracted until the draw falls below one. With a total of
        // 66, a draw of 12 passes connect (10) and leaves 2, below abort's 3, so abort is chosen.
        int draw = std::uniform_int_distribution<int>(0, totalWeight - 1)(random);
        const TActionKind* kind = &m_table.front();
        for (const TActionKind& k : m_table) {
            if (draw < k.Weight) {
                kind = &k;
                break;
            }
            draw -= k.Weight;
        }
        TSessionAction action{kind->Name, kind->DrawArgument(random),
                              Pick<int>(random, {5, 20, 40, 80, 150, 300})};
        // The line is recorded before the action runs, so a failing session ends with the step
        // that failed.
        lines.push_back(action.Line());
        if (std::getenv("ROTOBENCH_SESSION_TRACE"))
            lines.back() += Main().Session.Data.Connected ? " (connected)" : "";
        if (!Run(action, failure))
            return false;
    }
    return true;
}

bool RandomSessionTest::Replay(const std::vector<std::string>& lines, std::string& failure)
{
    // The first line is expected to be the start line RunSeed recorded; replay stops at the first
    // step that fails.
    for (const std::string& line : lines)
        if (!Run(TSessionAction::Parse(line), failure))
            return false;
    return true;
}
