// The JSON-lines dispatcher on a session whose port never answers: what every bad line gets,
// and how waits, refusals and the end of the input behave. The board's side is in
// JsonProcessTest.
#include "headless/JsonDispatcher.h"
#include "config/BoardProfile.h"
#include "link/FakeSerialPort.h"
#include "link/LinkTestSupport.h"
#include "support/SessionInside.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture whose dispatcher records every port it opens, every line it writes and every text it
// informs of. Its clock moves only when the test changes NowMs, so each timing below is exact.
class JsonDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops the test before a dispatcher is built, because the
        // dispatcher's AppDirectory needs this temporary directory.
        ASSERT_TRUE(m_dir.isValid());
        TJsonEnvironment environment;
        environment.Port = &Port;
        // The opener records each name it is asked for. It returns an error text only for
        // "/dev/missing", so the PortThatDoesNotOpen case gets a port_unavailable reply. Any other
        // name opens, and nullopt stands for success. The int argument is ignored.
        environment.OpenPort = [this](const std::string& name, int) -> std::optional<std::string> {
            Opened.push_back(name);
            if (name == "/dev/missing")
                return "Selected serial port is not available.";
            return std::nullopt;
        };
        // Closing the fake port needs no work, so it is a no-op.
        environment.ClosePort = [] {};
        // The dispatcher reads time only through NowMs, so a wait or watchdog runs out only when
        // Ticks or a test assignment advances it.
        environment.ClockMs = [this] { return NowMs; };
        // Every reply and event lands in Out in written order. Take drains it, and tests compare
        // that order.
        environment.WriteLine = [this](const std::string& line) { Out.push_back(line); };
        // Informational texts go to Err, apart from the JSON output. The unreadable-setup test
        // reads the last one.
        environment.Inform = [this](const std::string& text) { Err.push_back(text); };
        environment.AppDirectory = m_dir.path().toStdString();
        // Start runs here so that every test begins with a started dispatcher.
        Dispatcher = std::make_unique<TJsonDispatcher>(environment);
        Dispatcher->Start();
    }

    // Advances the clock 10 ms before each Tick, so Ticks(n) covers n*10 ms. For example,
    // Ticks(40) reaches 400 ms and Ticks(60) reaches 600 ms.
    void Ticks(int count)
    {
        for (int i = 0; i < count; ++i) {
            NowMs += 10;
            Dispatcher->Tick();
        }
    }

    // Whether line is the successful reply to id.
    static bool Succeeded(const std::string& line, int id)
    {
        // A line that is not JSON parses to an empty object, so Succeeded returns false instead of
        // failing the parse.
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        // Both conditions must hold: the id matches and "ok" is true. A missing "ok" reads as
        // false.
        return reply.value("id").toInt() == id && reply.value("ok").toBool();
    }

    // One status reply taken by the session's link as the sequencer's poll takes it: the
    // request, the board's acknowledgement, then its data.
    void TakeStatusReply()
    {
        // Plays the poll the way the sequencer does. It queues the acknowledgement and a status
        // frame of StatusReplyLength zero bytes, then polls until the link leaves Pending.
        TBoardSession& session = Dispatcher->Session;
        Port.Queue(LinkTest::Acknowledge(Protocol::Status));
        Port.Queue(LinkTest::Encode(Protocol::Status, LinkTest::Bytes(Protocol::StatusReplyLength, 0)));
        // The reply count taken before the poll lets the assert below prove exactly one more reply
        // was counted, not merely some.
        const uint64_t before = session.StatusReplies();
        std::string message;
        LinkResult result = LinkResult::Pending;
        // At most 10 polls. On each, a frame is taken from the port and marked received only if
        // none is marked yet, which mirrors the order the poll expects.
        for (int tick = 0; tick < 10 && result == LinkResult::Pending; ++tick) {
            result = session.PollStatus(message);
            if (!session.FrameReceived() && session.ReceiveFrame())
                session.MarkFrameReceived();
        }
        // The link's message is printed if the poll ends in anything but Done.
        ASSERT_EQ(result, LinkResult::Done) << message;
        ASSERT_EQ(session.StatusReplies(), before + 1);
    }

    // The lines written since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        // Swapping with an empty vector clears Out, so the next Take returns only lines written
        // after this one.
        lines.swap(Out);
        return lines;
    }

    // Fake port whose Written bytes show whether a command reached the board; the bad-line cases
    // require it to stay empty.
    TFakeSerialPort Port;
    int64_t NowMs = 0;
    std::vector<std::string> Out, Err, Opened;
    std::unique_ptr<TJsonDispatcher> Dispatcher;

private:
    // Removed with the fixture, so each test gets a fresh app directory and board profile.
    QTemporaryDir m_dir;
};

// One parameter of BadLineTest: a name for the test, the input line, and the expected answer.
struct BadLine {
    const char* name;
    const char* line;
    const char* answer; // the whole line written in answer, or its start when it ends in "*"
};

// gtest calls this to print a failing parameter, so the case name shows instead of raw struct
// bytes.
void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }

class BadLineTest : public JsonDispatcherTest, public ::testing::WithParamInterface<BadLine> {};

// Each bad line gets exactly one answer naming its fault, and the session goes on.
TEST_P(BadLineTest, GetsOneAnswerAndTheSessionGoesOn)
{
    // Each case writes exactly one line, then a status with id 99 must still succeed, which shows
    // the session goes on.
    const BadLine& c = GetParam();
    Dispatcher->HandleLine(c.line);
    const std::vector<std::string> answer = Take();
    ASSERT_EQ(answer.size(), 1u);
    // A trailing "*" turns the check into a prefix match. "not JSON: *" compares only "not JSON: "
    // because the parser's own message follows. If the answer is shorter than the prefix, substr
    // yields the whole answer and the comparison fails.
    const std::string expected = c.answer;
    if (expected.back() == '*')
        EXPECT_EQ(answer[0].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    else
        EXPECT_EQ(answer[0], expected);
    // No refused line may write to the port, even the connect to "/dev/missing", because it fails
    // before any link traffic.
    EXPECT_TRUE(Port.Written.empty());

    // Status needs no connection, so it succeeds on the idle session and shows the bad line left
    // nothing half-done.
    Dispatcher->HandleLine(R"({"id": 99, "cmd": "status"})");
    const std::vector<std::string> next = Take();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(Succeeded(next[0], 99)) << next[0];
    EXPECT_FALSE(Dispatcher->Ended());
}

// Lines without a usable id are answered as an "error" event that quotes the line (NotJson,
// NotAnObject, NoId, IdOfTheWrongKind). Lines with an id get id and ok:false. Keys come out in
// alphabetical order. The port name case is 23 characters against the 19 allowed.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(
        BadLine{"NotJson", "run 1500", R"({"code":"bad_request","error":"not JSON: *)"},
        BadLine{"CutShort", R"({"id": 12, "cmd":)", R"({"code":"bad_request","error":"not JSON: *)"},
        BadLine{
            "NotAnObject", "[1, 2]",
            R"({"code":"bad_request","error":"not a JSON object: each line holds one {\"id\": N, \"cmd\": NAME, ...}","event":"error","line":"[1, 2]"})"},
        BadLine{
            "NoId", R"({"cmd": "stop"})",
            R"({"code":"bad_request","error":"the field \"id\" is missing","event":"error","line":"{\"cmd\": \"stop\"}"})"},
        BadLine{
            "IdOfTheWrongKind", R"({"id": [1], "cmd": "stop"})",
            R"({"code":"bad_request","error":"the field \"id\" must be a number or a text","event":"error","line":"{\"id\": [1], \"cmd\": \"stop\"}"})"},
        BadLine{"NoCommand", R"({"id": 3})",
                R"({"code":"bad_request","error":"the field \"cmd\" is missing","id":3,"ok":false})"},
        BadLine{"CommandNotAText", R"({"id": 4, "cmd": 7})",
                R"({"code":"bad_request","error":"the field \"cmd\" must be a text","id":4,"ok":false})"},
        BadLine{
            "UnknownCommand", R"({"id": 9, "cmd": "fly"})",
            R"({"code":"bad_request","error":"unknown command \"fly\"; the commands are connect, direction, disconnect, download, pattern_run, pattern_stop, quit, run, setup_get, setup_load, setup_save, setup_set, speed, status, stop, wait, watchdog","id":9,"ok":false})"},
        BadLine{"MovesWhileNotConnected", R"({"id": "a", "cmd": "run", "rpm": 1500})",
                R"({"code":"not_connected","error":"not connected","id":"a","ok":false})"},
        BadLine{"StopWhileNotConnected", R"({"id": 5, "cmd": "stop"})",
                R"({"code":"not_connected","error":"not connected","id":5,"ok":false})"},
        BadLine{"WaitWithoutSeconds", R"({"id": 6, "cmd": "wait"})",
                R"({"code":"bad_request","error":"the field \"seconds\" is missing","id":6,"ok":false})"},
        BadLine{"WaitSecondsAsText", R"({"id": 7, "cmd": "wait", "seconds": "2"})",
                R"({"code":"bad_request","error":"the field \"seconds\" must be a number","id":7,"ok":false})"},
        BadLine{"WaitBackwards", R"({"id": 8, "cmd": "wait", "seconds": -1})",
                R"({"code":"out_of_range","error":"the field \"seconds\" must be from 0 to 86400","id":8,"ok":false})"},
        BadLine{"PortNotAText", R"({"id": 10, "cmd": "connect", "port": 5})",
                R"({"code":"bad_request","error":"the field \"port\" must be a text","id":10,"ok":false})"},
        BadLine{
            "PortNameTooLong", R"({"id": 11, "cmd": "connect", "port": "/dev/serial/by-id/usb-1"})",
            R"({"code":"bad_request","error":"the serial port name \"/dev/serial/by-id/usb-1\" is longer than 19 characters and cannot be used","id":11,"ok":false})"},
        BadLine{"PortThatDoesNotOpen", R"({"id": 12, "cmd": "connect", "port": "/dev/missing"})",
                R"({"code":"port_unavailable","error":"Selected serial port is not available.","id":12,"ok":false})"},
        BadLine{
            "SetupValuesNotAnObject", R"({"id": 13, "cmd": "setup_set", "values": []})",
            R"({"code":"bad_request","error":"the field \"values\" must be an object of setup keys and their values","id":13,"ok":false})"},
        BadLine{
            "SetupValueOfTheWrongKind", R"({"id": 14, "cmd": "setup_set", "values": {"Motor Speed": true}})",
            R"({"code":"bad_request","error":"the value of \"Motor Speed\" must be a number or a text","id":14,"ok":false})"},
        BadLine{
            "SetupValueOutOfRange", R"({"id": 15, "cmd": "setup_set", "values": {"Motor Speed": 9000}})",
            R"({"code":"out_of_range","error":"\"Motor Speed\": Please Enter Data between 100 and 8000","id":15,"ok":false})"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// 300 characters are not JSON, so an error event is written; its "line" field keeps the first 200
// characters and adds "...".
TEST_F(JsonDispatcherTest, ErrorEventQuotesOnlyTheStartOfALongLine)
{
    Dispatcher->HandleLine(std::string(300, 'x'));
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(event.value("line").toString().toStdString(), std::string(200, 'x') + "...");
}

// A status reply's values in the telemetry event, to the byte, and the same fields in "status".
TEST_F(JsonDispatcherTest, TelemetryEventAndStatusGiveTheShownValuesAlike)
{
    // A board reply is taken first, so the session has heard from a board before the shown values
    // are set.
    TakeStatusReply();
    // Traced against the expected line: 1500 goes to speed_rpm and 41 to temp_c. 35, 0 and 123
    // give current_a 3.5, 0 and 12.3. false gives "reverse". 0x0A gives faults 10.
    Inside(Dispatcher->Session).Shown = {1500, 41, 35, 0, 123, false, 0x0A};
    // t_ms is the dispatcher clock at display time, so 1234 appears in the event.
    NowMs = 1234;
    Dispatcher->ShowStatusDisplay();
    const std::vector<std::string> events = Take();
    // Faults moving from 0 to 10 add a second event after the telemetry.
    ASSERT_EQ(events.size(), 2u) << "the telemetry, then the new faults";
    EXPECT_EQ(events[0], R"({"current_a":[3.5,0,12.3],"direction":"reverse","event":"telemetry","faults":10,)"
                         R"("speed_rpm":1500,"t_ms":1234,"temp_c":41})");

    // The status reply must carry the same five fields as the telemetry event; they are compared
    // field by field after parsing.
    Dispatcher->HandleLine(R"({"id":1,"cmd":"status"})");
    const std::vector<std::string> replies = Take();
    ASSERT_EQ(replies.size(), 1u);
    const QJsonObject status = QJsonDocument::fromJson(QByteArray::fromStdString(replies[0])).object();
    const QJsonObject telemetry = QJsonDocument::fromJson(QByteArray::fromStdString(events[0])).object();
    for (const char* field : {"current_a", "direction", "faults", "speed_rpm", "temp_c"})
        EXPECT_EQ(status.value(field), telemetry.value(field)) << field;
}

// Feeds chunks that split lines at arbitrary points. The helper keeps only the first 8 characters
// of each line and marks overlong ones "long:".
TEST(LineSplitterTest, CutsChunksIntoLinesAndSkipsOverlongOnesWhole)
{
    TLineSplitter splitter;
    auto feed = [&splitter](const std::string& chunk) {
        std::vector<std::string> texts;
        for (const TLineSplitter::TLine& line : splitter.Feed(chunk.data(), chunk.size()))
            texts.push_back((line.TooLong ? "long:" : "") + line.Text.substr(0, 8));
        return texts;
    };
    // No newline yet, so nothing is given; the partial text is kept for the next chunk.
    EXPECT_EQ(feed("{\"id\""), std::vector<std::string>{});
    // The held text completes the first line, and an empty line is given as "", not dropped. The
    // trailing "{" stays pending.
    EXPECT_EQ(feed(": 1}\n\n{\"id\": 2}\n{"), (std::vector<std::string>{"{\"id\": 1", "", "{\"id\": 2"}));
    // A line without end is reported once it passes the limit, and what follows it is skipped.
    EXPECT_EQ(feed(std::string(MaxJsonLineBytes, 'x')), std::vector<std::string>{"long:{xxxxxxx"});
    // The rest of that overlong line, the 100 y's up to the newline, is skipped whole; the next
    // line is then given normally.
    EXPECT_EQ(feed(std::string(100, 'y') + "\n{\"id\": 3}\n"), std::vector<std::string>{"{\"id\": 3"});
    EXPECT_EQ(feed("{\"id\": 4}"), std::vector<std::string>{});
    // Finish gives the unterminated tail as a last line. A second Finish gives nothing, so the
    // tail is handed out once.
    const std::optional<TLineSplitter::TLine> last = splitter.Finish();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Text, "{\"id\": 4}");
    EXPECT_FALSE(splitter.Finish().has_value());
}

TEST_F(JsonDispatcherTest, SetupChangesAreReadBackAndRefusedWhole)
{
    // Each command must produce exactly one line, parsed as an object. An empty object stands in
    // when nothing came, so the lambda stays usable.
    auto reply = [this](const std::string& line) {
        Dispatcher->HandleLine(line);
        const std::vector<std::string> lines = Take();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? QJsonObject() : QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    };
    const QJsonObject set =
        reply(R"({"id": 1, "cmd": "setup_set", "values": {"Motor Speed": 2000, "Speed Loop Kp": 0.25}})");
    EXPECT_TRUE(set.value("ok").toBool()) << set.value("error").toString().toStdString();
    EXPECT_EQ(set.value("speed_limit").toInt(), 3000);
    // The second set is refused as a whole. Neither value is kept, so the read-back below still
    // shows Kp 0.25 and the earlier Ki 0.613.
    const QJsonObject refused =
        reply(R"({"id": 2, "cmd": "setup_set", "values": {"Speed Loop Kp": 0.5, "Speed Loop Ki": 2}})");
    EXPECT_FALSE(refused.value("ok").toBool(true));
    // setup_get gives every value as text, including the numbers set above.
    const QJsonObject values = reply(R"({"id": 3, "cmd": "setup_get"})").value("values").toObject();
    EXPECT_EQ(values.value("Motor Speed").toString(), "2000");
    EXPECT_EQ(values.value("System Speed Limit").toString(), "3000");
    EXPECT_EQ(values.value("Speed Loop Kp").toString(), "0.25");
    EXPECT_EQ(values.value("Speed Loop Ki").toString(), "0.613");
}

TEST_F(JsonDispatcherTest, SetupThatCannotBeReadRefusesTheSetupAndTheSpeed)
{
    // A read-only profile that lacks a key of the remembered setup: the key cannot be written back.
    const std::string profile =
        BoardProfileFilePath(Dispatcher->Session.AppDirectory(), Dispatcher->Session.BoardProfileName());
    QFile file(QString::fromStdString(profile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Removing the "Motor Speed=1500" entry leaves the remembered setup with a key the profile
    // lacks.
    const QByteArray text = file.readAll().replace("Motor Speed=1500", "");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Read-only permission keeps the profile from being repaired on load, so the missing key stays
    // missing.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner));
    // Reloading must inform of the unreadable setup through Err.
    Dispatcher->Session.LoadBoardProfile();
    ASSERT_FALSE(Err.empty());
    EXPECT_NE(Err.back().find("the remembered setup could not be read"), std::string::npos) << Err.back();

    // Forcing connected and setup-valid gets these commands past the not_connected check, so the
    // refusal shown comes from the setup itself.
    Inside(Dispatcher->Session).Data.Connected = Inside(Dispatcher->Session).Data.SetupValid = true;
    // A run, a setup_get and a download are each refused once, with the same reason.
    for (const char* line : {R"({"id": 1, "cmd": "run", "rpm": 1000})", R"({"id": 2, "cmd": "setup_get"})",
                             R"({"id": 3, "cmd": "download"})"}) {
        Dispatcher->HandleLine(line);
        const std::vector<std::string> lines = Take();
        ASSERT_EQ(lines.size(), 1u) << line;
        EXPECT_NE(lines[0].find("the remembered setup could not be read"), std::string::npos) << lines[0];
    }
    // RequestedAction staying Idle shows the refused run asked the board for nothing.
    EXPECT_EQ(Inside(Dispatcher->Session).Data.RequestedAction, Action::Idle);
}

TEST_F(JsonDispatcherTest, WaitHoldsTheLinesAfterItUntilItEnds)
{
    // Wait of 0.5 s. The status behind it is held: 40 ticks reach 400 ms with no output. 20 more
    // reach 600 ms, and then both replies come out in order.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 0.5})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Ticks(40);
    EXPECT_TRUE(Take().empty());
    Ticks(20);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"id":1,"ok":true})");
    EXPECT_TRUE(Succeeded(lines[1], 2)) << lines[1];
}

TEST_F(JsonDispatcherTest, StopIsNotHeldBehindAWait)
{
    // A stop skips the 60 s wait and the held status. After one tick only its own reply is out,
    // not_connected because no connect came.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 60})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Dispatcher->HandleLine(R"({"id": 3, "cmd": "stop"})");
    Ticks(1);
    EXPECT_EQ(Take(),
              std::vector<std::string>{R"({"code":"not_connected","error":"not connected","id":3,"ok":false})"});
}

// Lines are taken in order: each waits for the reply to the one before it, except a stop, which
// goes first and cancels the motion lines still waiting, each with its reply.
TEST_F(JsonDispatcherTest, LinesWaitForTheReplyBeforeThemAndAStopCancelsWaitingMotion)
{
    // The connect waits on the board's identify, so the status and run behind it are held, and
    // nothing is written yet.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "connect", "port": "/dev/board"})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Dispatcher->HandleLine(R"({"id": 3, "cmd": "run", "rpm": 1000})");
    EXPECT_TRUE(Take().empty());
    // The stop cancels only the waiting run, a motion line. The cancellation is written first,
    // then the stop's own refusal, while the status stays queued.
    Dispatcher->HandleLine(R"({"id": 4, "cmd": "stop"})");
    EXPECT_EQ(
        Take(),
        (std::vector<std::string>{
            R"({"code":"cancelled","error":"cancelled: a stop came before the run was taken up","id":3,"ok":false})",
            R"({"code":"not_connected","error":"not connected","id":4,"ok":false})"}));
    // The port is opened once, for the connect alone.
    EXPECT_EQ(Opened, std::vector<std::string>{"/dev/board"});
    // The board never answers: the identify gives up, the connect fails with its reason, and
    // the status behind it is taken up then.
    Ticks(2000);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 2u);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(reply.value("id").toInt(), 1);
    EXPECT_FALSE(reply.value("ok").toBool(true));
    EXPECT_EQ(reply.value("code").toString(), "no_response");
    EXPECT_TRUE(Succeeded(lines[1], 2)) << lines[1];
    EXPECT_FALSE(Inside(Dispatcher->Session).Data.Connected);
}

TEST_F(JsonDispatcherTest, EndOfInputEndsTheSessionAfterTheLinesBeforeIt)
{
    // Input ends behind a 0.2 s wait and a status. At 100 ms the session is still running. At 250
    // ms the wait is over, the status is answered, and the session ends with exit code 0.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 0.2})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Dispatcher->EndOfInput();
    Ticks(10);
    EXPECT_FALSE(Dispatcher->Ended());
    Ticks(15);
    EXPECT_TRUE(Dispatcher->Ended());
    EXPECT_EQ(Dispatcher->ExitCode(), 0);
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Succeeded(lines[1], 2)) << lines[1];
}

TEST_F(JsonDispatcherTest, LinesHeldBehindQuitAreAnsweredToo)
{
    // The quit is held behind a 0.1 s wait. 15 ticks reach 150 ms: the wait and the quit succeed
    // in order, and the status behind the quit is refused as "ending" instead of being dropped.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 0.1})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "quit"})");
    Dispatcher->HandleLine(R"({"id": 3, "cmd": "status"})");
    Ticks(15);
    EXPECT_TRUE(Dispatcher->Ended());
    EXPECT_EQ(
        Take(),
        (std::vector<std::string>{
            R"({"id":1,"ok":true})", R"({"id":2,"ok":true})",
            R"({"code":"ending","error":"the session ended before the command was taken up","id":3,"ok":false})"}));
}

TEST_F(JsonDispatcherTest, QuitRepliesAndEnds)
{
    // With nothing ahead of it, the quit marks the session as ending at once. The status after it
    // is refused immediately, before the quit's own reply, which is written on the first tick.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "quit"})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Ticks(1);
    EXPECT_TRUE(Dispatcher->Ended());
    EXPECT_EQ(Take(),
              (std::vector<std::string>{R"({"code":"ending","error":"the session is ending","id":2,"ok":false})",
                                        R"({"id":1,"ok":true})"}));
}

// Ids come back as the line wrote them, even those a double cannot hold, in replies and refusals.
TEST_F(JsonDispatcherTest, IdsComeBackExactlyAsSent)
{
    // A 20-digit id is beyond a double's exact range. It must come back digit for digit.
    Dispatcher->HandleLine(R"({"id": 12345678901234567890, "cmd": "status"})");
    Dispatcher->HandleLine(R"({ "cmd": "fly", "id" : "a\"b\u0063" })");
    // A number in exponent form comes back as -1.50e3, not as -1500, in the refusal for run while
    // not connected.
    Dispatcher->HandleLine(R"({"id": -1.50e3, "cmd": "run", "rpm": 1})");
    const std::vector<std::string> lines = Take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("id":12345678901234567890,)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(R"("id":"a\"b\u0063","ok":false)"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(R"("id":-1.50e3,"ok":false)"), std::string::npos) << lines[2];
}

// The watchdog fires once per silence, and any line arms it again.
TEST_F(JsonDispatcherTest, WatchdogSaysSoWhenNoLineComesAndFiresOncePerSilence)
{
    // The watchdog is set to 0.5 s, and its reply echoes the seconds.
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "watchdog", "seconds": 0.5})");
    EXPECT_EQ(Take(), std::vector<std::string>{R"({"id":1,"ok":true,"seconds":0.5})"});
    // 45 ticks reach 450 ms with no event. 10 more reach 550 ms, past 500, and exactly one
    // watchdog event comes.
    Ticks(45);
    EXPECT_TRUE(Take().empty());
    Ticks(10);
    const std::vector<std::string> fired = Take();
    ASSERT_EQ(fired.size(), 1u);
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(fired[0])).object();
    EXPECT_EQ(event.value("event").toString(), "watchdog");
    // No motor is connected, so the event reports it is not stopping anything.
    EXPECT_FALSE(event.value("stopping").toBool(true)) << "no motor to stop";
    // 2 s more of silence give nothing: one event per silence.
    Ticks(200);
    EXPECT_TRUE(Take().empty());
    // An empty line writes nothing but rearms the watchdog, so 600 ms later exactly one event
    // comes again.
    Dispatcher->HandleLine("");
    Ticks(60);
    EXPECT_EQ(Take().size(), 1u);
    // Zero seconds turns the watchdog off. Its reply is discarded, and 2 s of silence then give no
    // event.
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "watchdog", "seconds": 0})");
    Take();
    Ticks(200);
    EXPECT_TRUE(Take().empty());
}

// While disconnected, status says what it does not know; the last faults stay until a board
// reports again, and the reset values after a disconnect are no fault event.
TEST_F(JsonDispatcherTest, StatusTellsWhatIsUnknownAndKeepsTheLastFaults)
{
    // Each call sends the same status line, which must produce one reply, parsed into an object.
    auto status = [this] {
        Dispatcher->HandleLine(R"({"id": 7, "cmd": "status"})");
        const std::vector<std::string> lines = Take();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? QJsonObject() : QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    };
    QJsonObject before = status();
    // Before any board report, telemetry_known is false and at_rest and last_faults are null, not
    // false or zero.
    EXPECT_FALSE(before.value("telemetry_known").toBool(true));
    EXPECT_TRUE(before.value("at_rest").isNull());
    EXPECT_TRUE(before.value("last_faults").isNull());

    TBoardSession& session = Dispatcher->Session;
    // Marked connected before the reply, so the display below counts as a board report.
    Inside(session).Data.Connected = true;
    TakeStatusReply();
    // Speed 0 and faults 0x05 give three events in order: the telemetry, a fault event for the new
    // faults, and at_rest.
    Inside(session).Shown = {0, 30, 0, 0, 0, true, 0x05};
    Dispatcher->ShowStatusDisplay();
    std::vector<std::string> events;
    for (const std::string& line : Take())
        events.push_back(
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object().value("event").toString().toStdString());
    EXPECT_EQ(events, (std::vector<std::string>{"telemetry", "fault", "at_rest"}));
    QJsonObject connected = status();
    EXPECT_TRUE(connected.value("telemetry_known").toBool());
    EXPECT_TRUE(connected.value("at_rest").toBool());
    EXPECT_EQ(connected.value("last_faults").toInt(), 5);

    // Aborting resets the shown values. Displaying them writes no event, because reset values are
    // not a board report.
    session.AbortSequence();
    Dispatcher->ShowStatusDisplay();
    EXPECT_TRUE(Take().empty()) << "the reset values are no report of the board";
    QJsonObject after = status();
    // Status shows the reset values, faults 0 and temperature 25, with telemetry unknown again.
    // last_faults keeps 5 from the last report, with two names.
    EXPECT_EQ(after.value("faults").toInt(), 0);
    EXPECT_EQ(after.value("temp_c").toInt(), 25);
    EXPECT_FALSE(after.value("telemetry_known").toBool(true));
    EXPECT_TRUE(after.value("at_rest").isNull());
    EXPECT_EQ(after.value("last_faults").toInt(), 5);
    EXPECT_EQ(after.value("last_fault_names").toArray().size(), 2);
}

// What setup_get gives, setup_set takes back whole; the feedback type is set like any value.
TEST_F(JsonDispatcherTest, SetupGetIsTakenBackBySetupSetWithTheFeedbackType)
{
    auto reply = [this](const std::string& line) {
        Dispatcher->HandleLine(line);
        const std::vector<std::string> lines = Take();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? QJsonObject() : QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    };
    // Every value from setup_get, the feedback type included, goes back through setup_set with two
    // values changed.
    QJsonObject values = reply(R"({"id": 1, "cmd": "setup_get"})").value("values").toObject();
    ASSERT_TRUE(values.contains("Feedback Type Optical Encoder"));
    values.insert("Feedback Type Optical Encoder", "-1");
    values.insert("Motor Speed", "2000");
    // The values are sent as compact JSON inside a setup_set line, as a client would send them.
    const std::string line = R"({"id": 2, "cmd": "setup_set", "values": )" +
                             QJsonDocument(values).toJson(QJsonDocument::Compact).toStdString() + "}";
    const QJsonObject set = reply(line);
    EXPECT_TRUE(set.value("ok").toBool()) << set.value("error").toString().toStdString();
    const QJsonObject again = reply(R"({"id": 3, "cmd": "setup_get"})").value("values").toObject();
    // The feedback type is kept as sent, and the speed limit becomes 3000 with the motor speed of
    // 2000.
    EXPECT_EQ(again.value("Feedback Type Optical Encoder").toString(), "-1");
    EXPECT_EQ(again.value("System Speed Limit").toString(), "3000") << "the limit follows the rated speed";
    // "on" is no accepted value for the Hall sensor feedback type, so it is refused as
    // out_of_range.
    const QJsonObject bad = reply(R"({"id": 4, "cmd": "setup_set", "values": {"Feedback Type Hall Sensor": "on"}})");
    EXPECT_EQ(bad.value("code").toString(), "out_of_range");
}

// setup_save writes the window's setup file and refuses an existing one unless asked to
// overwrite; setup_load brings it back, after the window's control type check.
TEST_F(JsonDispatcherTest, SetupFilesAreSavedAndLoadedWithTheWindowsChecks)
{
    // A separate temporary directory keeps the saved files apart from the app directory.
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const std::string path = files.filePath("kept").toStdString();
    auto reply = [this](const std::string& line) {
        Dispatcher->HandleLine(line);
        const std::vector<std::string> lines = Take();
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? QJsonObject() : QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    };
    // Left without its closing brace, so the same save can be sent plain or with "overwrite"
    // appended.
    const std::string save = R"({"id": 1, "cmd": "setup_save", "file": ")" + path + "\"";
    const QJsonObject saved = reply(save + "}");
    EXPECT_TRUE(saved.value("ok").toBool()) << saved.value("error").toString().toStdString();
    // The reply names the file actually written, with ".rbs" added to the given path.
    EXPECT_EQ(saved.value("file").toString().toStdString(), path + ".rbs");
    // Saving to an existing file is refused unless overwrite is true.
    EXPECT_EQ(reply(save + "}").value("code").toString(), "refused");
    EXPECT_TRUE(reply(save + R"(, "overwrite": true})").value("ok").toBool());

    // Changing the motor speed after the save lets the load below prove it brings back the saved
    // 1500.
    EXPECT_TRUE(reply(R"({"id": 2, "cmd": "setup_set", "values": {"Motor Speed": 2000}})").value("ok").toBool());
    const QJsonObject loaded = reply(R"({"id": 3, "cmd": "setup_load", "file": ")" + path + ".rbs\"}");
    EXPECT_TRUE(loaded.value("ok").toBool()) << loaded.value("error").toString().toStdString();
    EXPECT_EQ(loaded.value("values").toObject().value("Motor Speed").toString(), "1500");

    QFile other(files.filePath("other.rbs"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // A setup file whose Control Type names another board. The load must be refused, and the error
    // must quote that type.
    other.write("[Restore]\nControl Type=Another Board\nMotor Speed=2500\n");
    other.close();
    const QJsonObject mismatch =
        reply(R"({"id": 4, "cmd": "setup_load", "file": ")" + other.fileName().toStdString() + "\"}");
    EXPECT_EQ(mismatch.value("code").toString(), "refused");
    EXPECT_NE(mismatch.value("error").toString().indexOf("'Another Board'"), -1);
    // A file that doesn't exist is refused with the same code as a mismatch.
    EXPECT_EQ(reply(R"({"id": 5, "cmd": "setup_load", "file": "/nonexistent/x.rbs"})").value("code").toString(),
              "refused");
}

} // namespace
