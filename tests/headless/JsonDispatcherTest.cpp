// The JSON-lines dispatcher on a session whose port never answers: what every bad line gets,
// and how waits, refusals and the end of the input behave. The board's side is in
// JsonProcessTest.
#include "headless/JsonDispatcher.h"
#include "config/BoardProfile.h"
#include "link/FakeSerialPort.h"
#include "link/LinkTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class JsonDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TJsonEnvironment environment;
        environment.Port = &Port;
        environment.OpenPort = [this](const std::string& name, int) -> std::optional<std::string> {
            Opened.push_back(name);
            if (name == "/dev/missing")
                return "Selected serial port is not available.";
            return std::nullopt;
        };
        environment.ClosePort = [] {};
        environment.ClockMs = [this] { return NowMs; };
        environment.WriteLine = [this](const std::string& line) { Out.push_back(line); };
        environment.Inform = [this](const std::string& text) { Err.push_back(text); };
        environment.AppDirectory = m_dir.path().toStdString();
        Dispatcher = std::make_unique<TJsonDispatcher>(environment);
        Dispatcher->Start();
    }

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
        const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        return reply.value("id").toInt() == id && reply.value("ok").toBool();
    }

    // One status reply taken by the session's link as the sequencer's poll takes it: the
    // request, the board's acknowledgement, then its data.
    void TakeStatusReply()
    {
        TBoardSession& session = Dispatcher->Session;
        Port.Queue(LinkTest::Acknowledge(Protocol::Status));
        Port.Queue(LinkTest::Encode(Protocol::Status, LinkTest::Bytes(Protocol::StatusReplyLength, 0)));
        const uint64_t before = session.StatusReplies();
        std::string message;
        LinkResult result = LinkResult::Pending;
        for (int tick = 0; tick < 10 && result == LinkResult::Pending; ++tick) {
            result = session.PollStatus(message);
            if (!session.FrameReceived() && session.ReceiveFrame())
                session.MarkFrameReceived();
        }
        ASSERT_EQ(result, LinkResult::Done) << message;
        ASSERT_EQ(session.StatusReplies(), before + 1);
    }

    // The lines written since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        lines.swap(Out);
        return lines;
    }

    TFakeSerialPort Port;
    int64_t NowMs = 0;
    std::vector<std::string> Out, Err, Opened;
    std::unique_ptr<TJsonDispatcher> Dispatcher;

private:
    QTemporaryDir m_dir;
};

struct BadLine {
    const char* name;
    const char* line;
    const char* answer; // the whole line written in answer, or its start when it ends in "*"
};

void PrintTo(const BadLine& c, std::ostream* out) { *out << c.name; }

class BadLineTest : public JsonDispatcherTest, public ::testing::WithParamInterface<BadLine> {};

// Each bad line gets exactly one answer naming its fault, and the session goes on.
TEST_P(BadLineTest, GetsOneAnswerAndTheSessionGoesOn)
{
    const BadLine& c = GetParam();
    Dispatcher->HandleLine(c.line);
    const std::vector<std::string> answer = Take();
    ASSERT_EQ(answer.size(), 1u);
    const std::string expected = c.answer;
    if (expected.back() == '*')
        EXPECT_EQ(answer[0].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
    else
        EXPECT_EQ(answer[0], expected);
    EXPECT_TRUE(Port.Written.empty());

    Dispatcher->HandleLine(R"({"id": 99, "cmd": "status"})");
    const std::vector<std::string> next = Take();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(Succeeded(next[0], 99)) << next[0];
    EXPECT_FALSE(Dispatcher->Ended());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(
        BadLine{"NotJson", "run 1500", R"({"error":"not JSON: *)"},
        BadLine{"CutShort", R"({"id": 12, "cmd":)", R"({"error":"not JSON: *)"},
        BadLine{
            "NotAnObject", "[1, 2]",
            R"({"error":"not a JSON object: each line holds one {\"id\": N, \"cmd\": NAME, ...}","event":"error","line":"[1, 2]"})"},
        BadLine{"NoId", R"({"cmd": "stop"})",
                R"({"error":"the field \"id\" is missing","event":"error","line":"{\"cmd\": \"stop\"}"})"},
        BadLine{
            "IdOfTheWrongKind", R"({"id": [1], "cmd": "stop"})",
            R"({"error":"the field \"id\" must be a number or a text","event":"error","line":"{\"id\": [1], \"cmd\": \"stop\"}"})"},
        BadLine{"NoCommand", R"({"id": 3})", R"({"error":"the field \"cmd\" is missing","id":3,"ok":false})"},
        BadLine{"CommandNotAText", R"({"id": 4, "cmd": 7})",
                R"({"error":"the field \"cmd\" must be a text","id":4,"ok":false})"},
        BadLine{
            "UnknownCommand", R"({"id": 9, "cmd": "fly"})",
            R"({"error":"unknown command \"fly\"; the commands are connect, direction, disconnect, download, pattern_run, pattern_stop, quit, run, setup_get, setup_set, speed, status, stop, wait","id":9,"ok":false})"},
        BadLine{"MovesWhileNotConnected", R"({"id": "a", "cmd": "run", "rpm": 1500})",
                R"({"error":"not connected","id":"a","ok":false})"},
        BadLine{"StopWhileNotConnected", R"({"id": 5, "cmd": "stop"})",
                R"({"error":"not connected","id":5,"ok":false})"},
        BadLine{"WaitWithoutSeconds", R"({"id": 6, "cmd": "wait"})",
                R"({"error":"the field \"seconds\" is missing","id":6,"ok":false})"},
        BadLine{"WaitSecondsAsText", R"({"id": 7, "cmd": "wait", "seconds": "2"})",
                R"({"error":"the field \"seconds\" must be a number","id":7,"ok":false})"},
        BadLine{"WaitBackwards", R"({"id": 8, "cmd": "wait", "seconds": -1})",
                R"({"error":"the field \"seconds\" must be from 0 to 86400","id":8,"ok":false})"},
        BadLine{"PortNotAText", R"({"id": 10, "cmd": "connect", "port": 5})",
                R"({"error":"the field \"port\" must be a text","id":10,"ok":false})"},
        BadLine{
            "PortNameTooLong", R"({"id": 11, "cmd": "connect", "port": "/dev/serial/by-id/usb-1"})",
            R"({"error":"the serial port name \"/dev/serial/by-id/usb-1\" is longer than 19 characters and cannot be used","id":11,"ok":false})"},
        BadLine{"PortThatDoesNotOpen", R"({"id": 12, "cmd": "connect", "port": "/dev/missing"})",
                R"({"error":"Selected serial port is not available.","id":12,"ok":false})"},
        BadLine{
            "SetupValuesNotAnObject", R"({"id": 13, "cmd": "setup_set", "values": []})",
            R"({"error":"the field \"values\" must be an object of setup keys and their values","id":13,"ok":false})"},
        BadLine{"SetupValueOfTheWrongKind", R"({"id": 14, "cmd": "setup_set", "values": {"Motor Speed": true}})",
                R"({"error":"the value of \"Motor Speed\" must be a number or a text","id":14,"ok":false})"},
        BadLine{"SetupValueOutOfRange", R"({"id": 15, "cmd": "setup_set", "values": {"Motor Speed": 9000}})",
                R"({"error":"\"Motor Speed\": Please Enter Data between 100 and 8000","id":15,"ok":false})"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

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
    TakeStatusReply();
    Dispatcher->Session.Shown = {1500, 41, 35, 0, 123, false, 0x0A};
    NowMs = 1234;
    Dispatcher->ShowStatusDisplay();
    const std::vector<std::string> events = Take();
    ASSERT_EQ(events.size(), 2u) << "the telemetry, then the new faults";
    EXPECT_EQ(events[0], R"({"current_a":[3.5,0,12.3],"direction":"reverse","event":"telemetry","faults":10,)"
                         R"("speed_rpm":1500,"t_ms":1234,"temp_c":41})");

    Dispatcher->HandleLine(R"({"id":1,"cmd":"status"})");
    const std::vector<std::string> replies = Take();
    ASSERT_EQ(replies.size(), 1u);
    const QJsonObject status = QJsonDocument::fromJson(QByteArray::fromStdString(replies[0])).object();
    const QJsonObject telemetry = QJsonDocument::fromJson(QByteArray::fromStdString(events[0])).object();
    for (const char* field : {"current_a", "direction", "faults", "speed_rpm", "temp_c"})
        EXPECT_EQ(status.value(field), telemetry.value(field)) << field;
}

TEST(LineSplitterTest, CutsChunksIntoLinesAndSkipsOverlongOnesWhole)
{
    TLineSplitter splitter;
    auto feed = [&splitter](const std::string& chunk) {
        std::vector<std::string> texts;
        for (const TLineSplitter::TLine& line : splitter.Feed(chunk.data(), chunk.size()))
            texts.push_back((line.TooLong ? "long:" : "") + line.Text.substr(0, 8));
        return texts;
    };
    EXPECT_EQ(feed("{\"id\""), std::vector<std::string>{});
    EXPECT_EQ(feed(": 1}\n\n{\"id\": 2}\n{"), (std::vector<std::string>{"{\"id\": 1", "", "{\"id\": 2"}));
    // A line without end is reported once it passes the limit, and what follows it is skipped.
    EXPECT_EQ(feed(std::string(MaxJsonLineBytes, 'x')), std::vector<std::string>{"long:{xxxxxxx"});
    EXPECT_EQ(feed(std::string(100, 'y') + "\n{\"id\": 3}\n"), std::vector<std::string>{"{\"id\": 3"});
    EXPECT_EQ(feed("{\"id\": 4}"), std::vector<std::string>{});
    const std::optional<TLineSplitter::TLine> last = splitter.Finish();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Text, "{\"id\": 4}");
    EXPECT_FALSE(splitter.Finish().has_value());
}

TEST_F(JsonDispatcherTest, SetupChangesAreReadBackAndRefusedWhole)
{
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
    const QJsonObject refused =
        reply(R"({"id": 2, "cmd": "setup_set", "values": {"Speed Loop Kp": 0.5, "Speed Loop Ki": 2}})");
    EXPECT_FALSE(refused.value("ok").toBool(true));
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
    const QByteArray text = file.readAll().replace("Motor Speed=1500", "");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner));
    Dispatcher->Session.LoadBoardProfile();
    ASSERT_FALSE(Err.empty());
    EXPECT_NE(Err.back().find("the remembered setup could not be read"), std::string::npos) << Err.back();

    Dispatcher->Session.Data.Connected = Dispatcher->Session.Data.SetupValid = true;
    for (const char* line : {R"({"id": 1, "cmd": "run", "rpm": 1000})", R"({"id": 2, "cmd": "setup_get"})",
                             R"({"id": 3, "cmd": "download"})"}) {
        Dispatcher->HandleLine(line);
        const std::vector<std::string> lines = Take();
        ASSERT_EQ(lines.size(), 1u) << line;
        EXPECT_NE(lines[0].find("the remembered setup could not be read"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(Dispatcher->Session.Data.RequestedAction, Action::Idle);
}

TEST_F(JsonDispatcherTest, WaitHoldsTheLinesAfterItUntilItEnds)
{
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
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 60})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Dispatcher->HandleLine(R"({"id": 3, "cmd": "stop"})");
    Ticks(1);
    EXPECT_EQ(Take(), std::vector<std::string>{R"({"error":"not connected","id":3,"ok":false})"});
}

TEST_F(JsonDispatcherTest, SecondCommandForTheSequencerIsRefusedWhileOneIsPending)
{
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "connect", "port": "/dev/board"})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "connect"})");
    ASSERT_EQ(Take(), std::vector<std::string>{
                          R"({"error":"refused: the connect command is still under way","id":2,"ok":false})"});
    EXPECT_EQ(Opened, std::vector<std::string>{"/dev/board"});
    // The board never answers: the identify gives up and the connect fails with its reason.
    Ticks(2000);
    const std::vector<std::string> lines = Take();
    ASSERT_FALSE(lines.empty());
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
    EXPECT_EQ(reply.value("id").toInt(), 1);
    EXPECT_FALSE(reply.value("ok").toBool(true));
    EXPECT_FALSE(Dispatcher->Session.Data.Connected);
}

TEST_F(JsonDispatcherTest, EndOfInputEndsTheSessionAfterTheLinesBeforeIt)
{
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
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "wait", "seconds": 0.1})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "quit"})");
    Dispatcher->HandleLine(R"({"id": 3, "cmd": "status"})");
    Ticks(15);
    EXPECT_TRUE(Dispatcher->Ended());
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          R"({"id":1,"ok":true})", R"({"id":2,"ok":true})",
                          R"({"error":"the session ended before the command was taken up","id":3,"ok":false})"}));
}

TEST_F(JsonDispatcherTest, QuitRepliesAndEnds)
{
    Dispatcher->HandleLine(R"({"id": 1, "cmd": "quit"})");
    Dispatcher->HandleLine(R"({"id": 2, "cmd": "status"})");
    Ticks(1);
    EXPECT_TRUE(Dispatcher->Ended());
    EXPECT_EQ(Take(), (std::vector<std::string>{R"({"error":"the session is ending","id":2,"ok":false})",
                                                R"({"id":1,"ok":true})"}));
}

} // namespace
