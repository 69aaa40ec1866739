// The sequencer's transition table, row by row, driven tick by tick on the board session with a
// scripted link and a recording view.
#include "app/BoardSession.h"
#include "app/Sequencer.h"
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using enum Action;

// A line that takes every byte and never answers; the scripted operations below stand in
// for every exchange.
class SilentPort : public ISerialPort {
public:
    // Every write is reported as accepted, so no exchange can fail at the port itself; failures
    // come only from the scripted operations on FakeHost.
    bool Write(const uint8_t*, int) override { return true; }
    // With nothing waiting and every read returning 0, the port never supplies a byte; frames
    // reach the session only through FakeHost::ReceiveFrame.
    int BytesWaiting() override { return 0; }
    int Read(uint8_t*, int) override { return 0; }
};

// The view: records its calls and holds the speed boxes' texts.
class FakeView : public TSessionView {
public:
    // Each view call and each scripted host operation is appended as a string, in call order; the
    // table rows compare the whole vector, so one extra or missing call fails a row.
    std::vector<std::string> calls;
    // SetSpeedEditText writes here, so a test can set the box's text before a tick and read it
    // back afterwards, as the demo identify test does.
    std::string speedEdit = "0";
    std::string setupMotorSpeed = "1500";
    std::function<void()> onStore; // what storing the downloaded setup does besides being called

    void SetRunModeCtrls() override { calls.push_back("SetRunModeCtrls"); }
    void SetStopModeCtrls() override { calls.push_back("SetStopModeCtrls"); }
    void ShowStatusDisplay() override { calls.push_back("ShowStatusDisplay"); }
    void UpdateStatusBarText() override { calls.push_back("UpdateStatusBarText"); }
    void ShowSetupForm(bool show) override { calls.push_back(show ? "ShowSetupForm(true)" : "ShowSetupForm(false)"); }
    void ShowConnectedControls() override { calls.push_back("ShowConnectedControls"); }
    // The call is recorded before onStore runs, so a hook that throws still leaves exactly one
    // entry; the throwing-store test relies on that count.
    void StoreSetupAfterDownload() override
    {
        calls.push_back("StoreSetupAfterDownload");
        if (onStore)
            onStore();
    }
    std::string SpeedEditText() const override { return speedEdit; }
    void SetSpeedEditText(const std::string& text) override { speedEdit = text; }
    std::string SetupMotorSpeedText() const override { return setupMotorSpeed; }
    // The abort's and the profile's look is the window's business; the table follows the calls above.
    void ShowDisconnected() override {}
    void ReopenSetupForm() override {}
    void ConnectionEnded() override {}
    void ShowBoardDescription() override {}

    // Counts exact matches only; each comparison adds 1 when equal and 0 otherwise, so
    // "ShowSetupForm(true)" and "ShowSetupForm(false)" are counted apart.
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }

protected:
    // The port lives in FakeView, a base declared before TBoardSession in FakeHost, so it is
    // already constructed when FakeHost passes it to the TBoardSession constructor.
    SilentPort m_port;
};

// The program's board session with its link scripted: each of the six operations answers
// from its queue. The abort, the profile and the demo identity are the session's own.
class FakeHost : public FakeView, public TBoardSession {
public:
    // The two callables handed to the session return 0 and do nothing. The view is this object
    // seen as FakeView, so the session's view calls land in the shared calls vector.
    FakeHost()
        : TBoardSession(m_port, [] { return int64_t{0}; }, [] {}, static_cast<FakeView&>(*this))
    {
        // The profile holds what the test set.
        DescribeBoard = [this](uint8_t, uint8_t, const TBoardDescription& previous) {
            TBoardDescription board = previous;
            board.StatusRefreshRate = Data.StatusRefreshRate;
            board.DownloadedChecksum = Data.DownloadedChecksum;
            board.DeviceName = Data.DeviceName;
            board.HistoryLength = Telemetry.HistoryLength;
            return board;
        };
    }

    // Indexing with operator[] creates an empty queue the first time an operation is named, so an
    // unscripted operation needs no setup.
    std::map<std::string, std::deque<uint8_t>> results; // per operation; an empty queue answers 0
    // Every failed operation returns this text as its message; the tests expect it inside the
    // status texts, as in "Download Error. No Response".
    std::string failureText = "No Response";
    bool frameReceived = false;
    // The number of frames ReceiveFrame still reports; each successful receive takes one off, and
    // at 0 it returns false.
    int framesArriving = 0;
    // The identify rows compare this against the downloaded checksum. The mismatch row sets 0x1234
    // and expects no SetStopModeCtrls call, because the setup is then not valid.
    uint16_t boardChecksum = 0;
    uint8_t firmware = 0x10;
    // This refers to the session's own Shown, so row lambdas that only receive the host can set
    // FaultBits or read simulated values.
    TDisplayedValues& shown = Shown;

    bool FrameReceived() const override { return frameReceived; }
    // The session clears and sets the flag through this override;
    // FrameIsReceivedOnlyWhileTheSlotIsFree reads the field directly to see whether a frame is
    // held.
    void SetFrameReceived(bool received) override { frameReceived = received; }
    bool ReceiveFrame() override
    {
        if (framesArriving == 0)
            return false;
        --framesArriving;
        return true;
    }
    // Each operation passes its own name to Run. That name is also the key OperationOf returns, so
    // a row's results go to the queue of the state's operation.
    LinkResult IdentifyBoard(std::string& m) override { return Run("IdentifyBoard", m); }
    LinkResult SendSpeedCommand(std::string& m) override { return Run("SendSpeedCommand", m); }
    LinkResult SendStopCommand(std::string& m) override { return Run("SendStopCommand", m); }
    LinkResult SendDirectionCommand(std::string& m) override { return Run("SendDirectionCommand", m); }
    LinkResult PollStatus(std::string& m) override { return Run("PollStatus", m); }
    LinkResult SendSetupBlock(std::string& m) override { return Run("SendSetupBlock", m); }
    // Only recorded; SilentPort has nothing to close.
    void CloseSerialPort() override { calls.push_back("CloseSerialPort"); }
    uint8_t FirmwareVersion() const override { return firmware; }
    uint16_t BoardChecksum() const override { return boardChecksum; }

    // These four overrides record the call and then forward to the session's own behaviour, so the
    // rows see both the call order and the real effect, such as the profile load that follows an
    // abort.
    void SetDemoIdentity() override
    {
        calls.push_back("SetDemoIdentity");
        TBoardSession::SetDemoIdentity();
    }
    void AbortSequence() override
    {
        calls.push_back("AbortSequence");
        TBoardSession::AbortSequence();
    }
    void LoadBoardProfile() override
    {
        calls.push_back("LoadBoardProfile");
        TBoardSession::LoadBoardProfile();
    }
    void ClearStatusHistory() override
    {
        calls.push_back("ClearStatusHistory");
        TBoardSession::ClearStatusHistory();
    }

private:
    // The queues hold the results' protocol values, so that the table rows stay short.
    LinkResult Run(const std::string& op, std::string& message)
    {
        // The call is recorded before the queue is read, so each attempt shows once even when it
        // only reports Pending.
        calls.push_back(op);
        auto& queue = results[op];
        // An empty queue answers Done, so tests that script nothing, such as the successful
        // download, see every operation succeed on its first attempt.
        auto result = LinkResult::Done;
        if (!queue.empty()) {
            result = static_cast<LinkResult>(queue.front());
            queue.pop_front();
        }
        // Only results other than Done and Pending count as failures and carry failureText. Done
        // and Pending leave the message empty, which lets an acknowledged stop clear an earlier
        // error text.
        const bool failed = result != LinkResult::Done && result != LinkResult::Pending;
        message = failed ? failureText : "";
        return result;
    }
};

// data and sequencer are references into host. They are bound after host is built because host is
// declared first, and each test gets a fresh host.
struct SequencerFixture : ::testing::Test {
    FakeHost host;
    TSequencerData& data = host.Data;
    TSequencer& sequencer = host.Sequencer;

    // Each call runs one timer tick of the sequencer, which is one step through its state table.
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            sequencer.Timer1Timer();
    }
};

// One row of the table: the state before the tick, the operation's result, and what follows.
struct Row {
    const char* name;
    // The sequencer state written before the single tick.
    Action state;
    // Runs after the state and request are set, so it can override either one, as the
    // fault-with-request row does.
    std::function<void(TSequencerData&, FakeHost&)> given;
    std::vector<uint8_t> results; // results of the state's operation, in order
    // nextState and requestAfter are compared with SequencerState and RequestedAction after
    // exactly one tick.
    Action nextState;
    Action requestAfter;
    std::vector<std::string> calls; // exactly these calls, in order
};

// Maps a state to the name Run records for its operation. States without an operation return "",
// so the test fills a queue that no operation reads.
const char* OperationOf(Action state)
{
    switch (state) {
    case SetSpeed: return "SendSpeedCommand";
    case Stop: return "SendStopCommand";
    case Direction: return "SendDirectionCommand";
    case Identify: return "IdentifyBoard";
    case Download: return "SendSetupBlock";
    case PollStatus: return "PollStatus";
    default: return "";
    }
}

// Sets both flags a command needs before it is sent; the SetSpeedSetupInvalid row shows that
// Connected alone leaves the sequencer going to Idle without sending.
void Connected(TSequencerData& d, FakeHost&)
{
    d.Connected = true;
    d.SetupValid = true;
}

class TransitionTable : public SequencerFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(TransitionTable, RowIsFollowed)
{
    const Row& row = GetParam();
    data.SequencerState = row.state;
    // The row starts as if its request had already been taken up. ShowStatus answers no request,
    // so it is paired with Idle.
    data.RequestedAction = row.state == ShowStatus ? Idle : row.state;
    if (row.given)
        row.given(data, host);
    // The row's results replace any earlier queue for that operation; for ShowStatus and unknown
    // states this writes to the unused "" key.
    host.results[OperationOf(row.state)] = {row.results.begin(), row.results.end()};
    Tick();
    EXPECT_EQ(data.SequencerState, row.nextState);
    EXPECT_EQ(data.RequestedAction, row.requestAfter);
    EXPECT_EQ(host.calls, row.calls);
}

const std::vector<std::string> kIdentifySuccess = {
    "LoadBoardProfile", "SetStopModeCtrls", "ClearStatusHistory", "ShowConnectedControls",
    "ShowSetupForm(true)", "UpdateStatusBarText"};

// The rows follow a pattern. Demo rows reach the view without calling any scripted operation.
// Pending rows keep both the state and the request for the next tick. A failed poll below the
// limit stays in PollStatus. Action(9), outside the switch, leaves everything as it was and makes
// no calls. The name generator uses each row's name, so a failing row is reported by name.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransitionTable,
    ::testing::Values(
        Row{"RunPassesToSetSpeed", Run, nullptr, {}, SetSpeed, Run, {}},
        Row{"SetSpeedNotConnected", SetSpeed, nullptr, {}, Idle, Idle, {}},
        Row{"SetSpeedSetupInvalid", SetSpeed, [](auto& d, auto&) { d.Connected = true; }, {}, Idle, Idle, {}},
        Row{"SetSpeedDemo", SetSpeed, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, ShowStatus,
            SetSpeed, {"SetRunModeCtrls"}},
        Row{"SetSpeedDone", SetSpeed, Connected, {0}, Idle, Idle, {"SendSpeedCommand", "SetRunModeCtrls"}},
        Row{"SetSpeedPending", SetSpeed, Connected, {1}, SetSpeed, SetSpeed, {"SendSpeedCommand"}},
        Row{"SetSpeedFailedSilently", SetSpeed, Connected, {4}, Idle, Idle, {"SendSpeedCommand"}},
        Row{"StopNotConnected", Stop, nullptr, {}, Idle, Idle, {}},
        Row{"StopDemo", Stop, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, ShowStatus, Stop,
            {"SetStopModeCtrls"}},
        Row{"StopDemoThenAbort", Stop,
            [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; d.AbortAfterStop = true; }, {}, ShowStatus,
            ShowStatus, {"SetStopModeCtrls", "AbortSequence", "LoadBoardProfile"}},
        Row{"StopDone", Stop, Connected, {0}, Idle, Idle, {"SendStopCommand", "SetStopModeCtrls"}},
        Row{"StopDoneThenAbort", Stop, [](auto& d, auto& h) { Connected(d, h); d.AbortAfterStop = true; }, {0}, Idle,
            ShowStatus, {"SendStopCommand", "SetStopModeCtrls", "AbortSequence", "LoadBoardProfile"}},
        Row{"StopPending", Stop, Connected, {1}, Stop, Stop, {"SendStopCommand"}},
        Row{"StopFailedIsShown", Stop, Connected, {4}, Idle, Idle, {"SendStopCommand", "UpdateStatusBarText"}},
        Row{"StopFailedStillAborts", Stop, [](auto& d, auto& h) { Connected(d, h); d.AbortAfterStop = true; }, {4},
            Idle, Idle, {"SendStopCommand", "AbortSequence", "LoadBoardProfile", "UpdateStatusBarText"}},
        Row{"DirectionNotConnected", Direction, nullptr, {}, Idle, Idle, {}},
        Row{"DirectionDemo", Direction, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, Idle, Idle,
            {}},
        Row{"DirectionDone", Direction, Connected, {0}, Idle, Idle, {"SendDirectionCommand"}},
        Row{"DirectionPending", Direction, Connected, {1}, Direction, Direction, {"SendDirectionCommand"}},
        Row{"DirectionFailedSilently", Direction, Connected, {4}, Idle, Idle, {"SendDirectionCommand"}},
        Row{"IdentifyDemo", Identify, [](auto& d, auto&) { d.DemoMode = true; }, {}, ShowStatus, Idle,
            {"SetDemoIdentity", "LoadBoardProfile", "SetStopModeCtrls", "ClearStatusHistory", "ShowConnectedControls",
             "ShowSetupForm(true)", "UpdateStatusBarText"}},
        Row{"IdentifyDone", Identify, nullptr, {0}, ShowStatus, Idle,
            {"IdentifyBoard", "LoadBoardProfile", "SetStopModeCtrls", "ClearStatusHistory", "ShowConnectedControls",
             "ShowSetupForm(true)", "UpdateStatusBarText"}},
        Row{"IdentifyChecksumMismatch", Identify, [](auto&, auto& h) { h.boardChecksum = 0x1234; }, {0}, ShowStatus,
            Idle,
            {"IdentifyBoard", "LoadBoardProfile", "ClearStatusHistory", "ShowConnectedControls", "ShowSetupForm(true)",
             "UpdateStatusBarText"}},
        Row{"IdentifyPending", Identify, nullptr, {1}, Identify, Identify, {"IdentifyBoard"}},
        Row{"IdentifyFailed", Identify, nullptr, {4}, Idle, Idle,
            {"IdentifyBoard", "CloseSerialPort", "AbortSequence", "LoadBoardProfile", "UpdateStatusBarText"}},
        Row{"ShowStatus", ShowStatus, nullptr, {}, Idle, Idle, {"ShowStatusDisplay"}},
        Row{"ShowStatusWithFaultAndNoRequest", ShowStatus, [](auto&, auto& h) { h.shown.FaultBits = 1; }, {}, Idle,
            Idle, {"ShowStatusDisplay", "SetStopModeCtrls"}},
        Row{"ShowStatusWithFaultAndRequest", ShowStatus,
            [](auto& d, auto& h) { h.shown.FaultBits = 1; d.RequestedAction = Run; }, {}, Idle, Run,
            {"ShowStatusDisplay"}},
        Row{"DownloadNotConnected", Download, nullptr, {}, Idle, Idle, {}},
        Row{"DownloadDemo", Download, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, Idle, Idle,
            {"StoreSetupAfterDownload", "UpdateStatusBarText", "SetStopModeCtrls"}},
        Row{"DownloadDone", Download, Connected, {0}, Idle, Idle,
            {"SendSetupBlock", "StoreSetupAfterDownload", "UpdateStatusBarText", "SetStopModeCtrls"}},
        Row{"DownloadPending", Download, Connected, {1}, Download, Download, {"SendSetupBlock"}},
        Row{"DownloadFailed", Download, Connected, {3}, Idle, Idle, {"SendSetupBlock", "UpdateStatusBarText"}},
        Row{"PollNotConnected", PollStatus, nullptr, {}, Idle, PollStatus, {}},
        Row{"PollDemo", PollStatus, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, ShowStatus,
            PollStatus, {}},
        Row{"PollDone", PollStatus, Connected, {0}, ShowStatus, PollStatus, {"PollStatus"}},
        Row{"PollPending", PollStatus, Connected, {1}, PollStatus, PollStatus, {"PollStatus"}},
        Row{"PollFailedCounted", PollStatus, Connected, {4}, PollStatus, PollStatus, {"PollStatus"}},
        Row{"PollFailedAboveLimitAborts", PollStatus,
            [](auto& d, auto& h) { Connected(d, h); d.StatusRetryCount = 5; }, {4}, PollStatus, ShowStatus,
            {"PollStatus", "AbortSequence", "LoadBoardProfile"}},
        Row{"StateOutsideTableDoesNothing", Action(9), nullptr, {}, Action(9), Action(9), {}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The first two status texts are built from the device name, port name, baud rate and firmware
// value, so changing how they are formatted breaks these expectations.
TEST_F(SequencerFixture, IdentifySuccessWritesConnectionTexts)
{
    data.DeviceName = "HX7720MCU0";
    data.ComPortName = "COM1";
    data.BaudRate = 9600;
    data.SequencerState = Identify;
    host.firmware = 0x1A;
    Tick();
    EXPECT_TRUE(data.Connected);
    EXPECT_TRUE(data.SetupValid);
    EXPECT_EQ(data.StatusText[0], "Connected to HX7720MCU0 on COM1 at 9600bps.");
    EXPECT_EQ(data.StatusText[1], "Firmware Version: 1.10");
}

// When the checksums differ, the board stays connected but the setup is marked invalid and
// editable, and the run controls are not enabled, which shows as no SetStopModeCtrls call.
TEST_F(SequencerFixture, IdentifyMismatchLeavesRunDisabledAndSetupEditable)
{
    data.SequencerState = Identify;
    data.SetupEditable = false;
    data.DownloadedChecksum = 1;
    host.boardChecksum = 2;
    Tick();
    EXPECT_TRUE(data.Connected);
    EXPECT_FALSE(data.SetupValid);
    EXPECT_TRUE(data.SetupEditable);
    EXPECT_EQ(host.Count("SetStopModeCtrls"), 0);
}

// A failed identify puts the operation's own message in the first status text, and Connected stays
// false.
TEST_F(SequencerFixture, FailedIdentifyShowsItsTextNotNotConnected)
{
    data.SequencerState = Identify;
    host.results["IdentifyBoard"] = {4};
    Tick();
    EXPECT_EQ(data.StatusText[0], "No Response");
    EXPECT_FALSE(data.Connected);
}

// In demo mode with the setup form created, identify copies the setup window's motor speed into
// the speed box and into SpeedSetpoint: "2750" becomes 2750 in both.
TEST_F(SequencerFixture, DemoIdentifyTakesTheSetupWindowsMotorSpeed)
{
    data.DemoMode = true;
    data.SetupFormCreated = true;
    data.SequencerState = Identify;
    host.setupMotorSpeed = "2750";
    Tick();
    EXPECT_EQ(host.speedEdit, "2750");
    EXPECT_EQ(data.SpeedSetpoint, 2750);
}

// A failed download prefixes the message with "Download Error. " in the third status text;
// SetupValid keeps its earlier value, false here, and the board stays connected.
TEST_F(SequencerFixture, FailedDownloadShowsErrorAndKeepsSetupValid)
{
    Connected(data, host);
    data.SetupValid = false;
    data.SequencerState = Download;
    host.results["SendSetupBlock"] = {3};
    Tick();
    EXPECT_EQ(data.StatusText[2], "Download Error. No Response");
    EXPECT_FALSE(data.SetupValid);
    EXPECT_TRUE(data.Connected);
}

TEST_F(SequencerFixture, SuccessfulDownloadClearsTextAndAllowsRunning)
{
    Connected(data, host);
    data.SetupValid = false;
    data.StatusText[2] = "Downloading Setup Parameters...";
    data.SequencerState = Download;
    Tick();
    EXPECT_EQ(data.StatusText[2], "");
    EXPECT_TRUE(data.SetupValid);
}

// The state and the request are both Idle before StoreSetupAfterDownload runs, so its exception
// leaves nothing pending. Fifty further ticks send the setup block no more times, and storing is
// also not retried.
TEST_F(SequencerFixture, StoreThatThrowsAfterADownloadNeverSendsTheSetupAgain)
{
    Connected(data, host);
    data.SequencerState = Download;
    data.RequestedAction = Download;
    host.onStore = [] { throw std::runtime_error("Unable to read 13.ini"); };
    // The exception is not caught inside the tick; it reaches the caller of Timer1Timer.
    EXPECT_THROW(Tick(), std::runtime_error);
    EXPECT_EQ(data.SequencerState, Idle);
    EXPECT_EQ(data.RequestedAction, Idle);
    Tick(50);
    EXPECT_EQ(host.Count("SendSetupBlock"), 1);
    EXPECT_EQ(host.Count("StoreSetupAfterDownload"), 1);
}

// Demo SetSpeed writes the speed box value, 1200, into the shown speed, with fixed temperature 50
// and both currents 30.
TEST_F(SequencerFixture, DemoSetSpeedSimulatesTheBoard)
{
    Connected(data, host);
    data.DemoMode = true;
    host.speedEdit = "1200";
    data.SequencerState = SetSpeed;
    Tick();
    EXPECT_EQ(host.shown.SpeedValue, 1200);
    EXPECT_EQ(host.shown.TemperatureValue, 50);
    EXPECT_EQ(host.shown.CurrentRValue, 30);
    EXPECT_EQ(host.shown.CurrentBValue, 30);
}

// One demo cycle takes four ticks. The Run request is never cleared, so each cycle rereads the
// speed box: 100 on the first cycle, 200 on the second.
TEST_F(SequencerFixture, DemoRunFollowsTheSpeedBoxOnEveryCycle)
{
    Connected(data, host);
    data.DemoMode = true;
    data.RequestedAction = Action::Run;
    data.StatusRefreshRate = 1000; // keep polls out of the way
    host.speedEdit = "100";
    Tick(4); // Idle -> Run -> SetSpeed -> ShowStatus
    EXPECT_EQ(host.shown.SpeedValue, 100);
    host.speedEdit = "200";
    Tick(4);
    EXPECT_EQ(host.shown.SpeedValue, 200);
    EXPECT_EQ(data.RequestedAction, Action::Run);
}

// One demo Direction tick flips ForwardDirection from its default to false, with no operation and
// no pending step.
TEST_F(SequencerFixture, DemoDirectionTogglesAtOnce)
{
    Connected(data, host);
    data.DemoMode = true;
    data.SequencerState = Direction;
    Tick();
    EXPECT_FALSE(host.shown.ForwardDirection);
}

// Every scripted poll reports Pending, and the loop forces Idle after one pending tick, so only
// idle ticks advance the poll timing. With the default refresh rate the first poll starts on tick
// 11.
TEST_F(SequencerFixture, IdlePollsOnEveryEleventhTickWithDefaultRate)
{
    Connected(data, host);
    host.results["PollStatus"] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int> pollStarts;
    for (int tick = 1; tick <= 40; ++tick) {
        const Action before = data.SequencerState;
        Tick();
        if (before == Idle && data.SequencerState == PollStatus)
            pollStarts.push_back(tick);
        if (data.SequencerState == PollStatus && before == PollStatus)
            data.SequencerState = Idle; // end the poll at once to count idle ticks only
    }
    ASSERT_GE(pollStarts.size(), 2u);
    EXPECT_EQ(pollStarts[0], 11);
}

// A request already waiting when the sequencer is Idle becomes the state on the first tick and is
// carried out on the second, after which both state and request are Idle.
TEST_F(SequencerFixture, WaitingRequestIsTakenUpOnTheNextIdleTick)
{
    Connected(data, host);
    data.RequestedAction = Direction;
    Tick();
    EXPECT_EQ(data.SequencerState, Direction);
    Tick();
    EXPECT_EQ(host.Count("SendDirectionCommand"), 1);
    EXPECT_EQ(data.SequencerState, Idle);
    EXPECT_EQ(data.RequestedAction, Idle);
}

// A request written while a poll is pending is not taken up until the status has been shown and an
// Idle tick has run: pending, done, display, then Stop on the fourth tick.
TEST_F(SequencerFixture, RequestWrittenDuringPollWaitsForTheDisplay)
{
    Connected(data, host);
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = {1, 0};
    Tick();
    data.RequestedAction = Stop;
    Tick(); // poll done -> ShowStatus
    EXPECT_EQ(data.SequencerState, ShowStatus);
    Tick(); // display -> Idle
    EXPECT_EQ(host.Count("SendStopCommand"), 0);
    Tick(); // idle tick takes the request up
    EXPECT_EQ(data.SequencerState, Stop);
}

// With the default limit, five failed polls in a row are tolerated and the sixth aborts. The abort
// clears Connected, so the next tick goes to Idle, as in the PollNotConnected row.
TEST_F(SequencerFixture, SixFailedPollsAbortFiveDoNot)
{
    Connected(data, host);
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = {4, 4, 4, 4, 4};
    Tick(5);
    EXPECT_EQ(host.Count("AbortSequence"), 0);
    host.results["PollStatus"] = {4};
    Tick();
    EXPECT_EQ(host.Count("AbortSequence"), 1);
    Tick(); // Connected is now false: back to Idle
    EXPECT_EQ(data.SequencerState, Idle);
}

// The 256th failure must exceed a limit of 255, so the failure count has to reach 256; a count
// that wrapped back to 0 would never abort.
TEST_F(SequencerFixture, LimitOf255DropsTheBoardAfterItsTwoHundredAndFiftySixthFailedPoll)
{
    Connected(data, host);
    data.MaxStatusRetries = 255;
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = std::deque<uint8_t>(255, 4);
    Tick(255);
    EXPECT_EQ(host.Count("AbortSequence"), 0);
    host.results["PollStatus"] = {4};
    Tick();
    EXPECT_EQ(host.Count("AbortSequence"), 1) << "the count passes the limit instead of wrapping to 0";
}

// Five failures followed by one Done poll leave the count at 0, so later failures count again from
// the start.
TEST_F(SequencerFixture, SuccessfulPollResetsTheFailureCount)
{
    Connected(data, host);
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = {4, 4, 4, 4, 4, 0};
    Tick(6);
    EXPECT_EQ(data.StatusRetryCount, 0);
}

// A new identify starts the failure count at 0 even when an earlier connection left it at 6.
TEST_F(SequencerFixture, NewConnectionStartsWithCleanFailureCount)
{
    data.StatusRetryCount = 6;
    data.SequencerState = Identify;
    Tick();
    EXPECT_EQ(data.StatusRetryCount, 0);
}

// The operator's Stop while another command is under way: the single slot is set back when
// that command ends, but the Stop is carried out all the same.
TEST_F(SequencerFixture, StopPressedWhileAnotherCommandIsPendingIsCarriedOutAfterIt)
{
    const struct {
        const char* name;
        Action pending;
        uint8_t result; // how the pending command ends
    } cases[] = {
        {"SetSpeedDone", SetSpeed, 0},
        {"SetSpeedFailed", SetSpeed, 4},
        {"DirectionDone", Direction, 0},
        {"DownloadDone", Download, 0},
    };
    // Only data and calls are reset for each case; the host and its other scripted queues persist
    // between cases.
    for (const auto& c : cases) {
        data = TSequencerData{};
        host.calls.clear();
        Connected(data, host);
        data.StatusRefreshRate = 1000; // keep polls out of the way
        // Both the state and the request are the pending command, as if the sequencer had taken
        // that request up.
        data.SequencerState = data.RequestedAction = c.pending;
        // The first tick sees Pending and the second sees the case's ending result.
        host.results[OperationOf(c.pending)] = {1, c.result};
        Tick();
        data.RequestedAction = Stop; // what the Stop button writes
        data.StopRequested = true;
        Tick(); // the pending command ends
        // After the pending command ends, the slot holds Stop again, even when that command
        // failed.
        EXPECT_EQ(data.RequestedAction, Stop) << c.name;
        Tick(2); // idle tick, then the stop
        EXPECT_EQ(host.Count("SendStopCommand"), 1) << c.name;
        EXPECT_FALSE(data.StopRequested) << c.name;
        EXPECT_EQ(data.RequestedAction, Idle) << c.name;
    }
}

// StopRequested wins over a Run request in the slot. Two ticks send one stop command and no speed
// command.
TEST_F(SequencerFixture, StopGoesBeforeARequestThatTookItsPlaceInTheSlot)
{
    Connected(data, host);
    data.StatusRefreshRate = 1000;
    data.StopRequested = true;
    data.RequestedAction = Action::Run;
    Tick(2);
    EXPECT_EQ(host.Count("SendStopCommand"), 1);
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
}

// An acknowledged SetSpeed marks the motor as possibly running. A failed stop keeps that mark and
// shows "Stop Error. " before the message, and it also clears StopRequested. A later acknowledged
// stop clears both the error text and the mark.
TEST_F(SequencerFixture, FailedStopIsShownAndLeavesTheMotorMarkedAsMaybeRunning)
{
    Connected(data, host);
    data.SequencerState = SetSpeed;
    Tick();
    EXPECT_TRUE(data.MotorMayBeRunning) << "the board took a speed";
    data.SequencerState = Stop;
    data.StopRequested = true;
    host.results["SendStopCommand"] = {4};
    Tick();
    EXPECT_EQ(data.StatusText[2], "Stop Error. No Response");
    EXPECT_TRUE(data.MotorMayBeRunning);
    EXPECT_FALSE(data.StopRequested) << "a stop that failed is not resent by itself";

    data.SequencerState = Stop;
    Tick();
    EXPECT_EQ(data.StatusText[2], "") << "a stop that is acknowledged takes the error away";
    EXPECT_FALSE(data.MotorMayBeRunning);
}

// A failed speed command also sets the mark, since the board may have acted on it without
// answering.
TEST_F(SequencerFixture, SetSpeedWithoutAnAcknowledgeMayStillHaveStartedTheMotor)
{
    Connected(data, host);
    data.SequencerState = SetSpeed;
    host.results["SendSpeedCommand"] = {4};
    Tick();
    EXPECT_TRUE(data.MotorMayBeRunning);
}

// With the session Idle and no frame held, a tick receives one frame. The next tick leaves the
// second frame waiting, because FrameReceived is still true.
TEST_F(SequencerFixture, FrameIsReceivedOnlyWhileTheSlotIsFree)
{
    host.framesArriving = 2;
    Tick();
    EXPECT_TRUE(host.frameReceived);
    EXPECT_EQ(host.framesArriving, 1);
    Tick();
    EXPECT_EQ(host.framesArriving, 1); // the waiting frame blocks further reception
}

// Tick one passes Run on to SetSpeed. Tick two finds the board not connected and drops both the
// state and the request, so no speed command is sent.
TEST_F(SequencerFixture, RunWhileDisconnectedIsDroppedWithinTwoTicks)
{
    data.RequestedAction = Action::Run;
    data.SequencerState = Action::Run;
    Tick(2);
    EXPECT_EQ(data.RequestedAction, Idle);
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
}

// A host whose abort re-enters the sequencer, as a modal box opened inside a tick would.
class ReentrantHost : public FakeHost {
public:
    TSequencer* sequencer = nullptr;
    // Calls Timer1Timer again from inside the failing identify tick, before the outer tick has
    // returned.
    void AbortSequence() override
    {
        FakeHost::AbortSequence();
        sequencer->Timer1Timer();
    }
};

// Two failures are queued, but IdentifyBoard is called only once, so the inner tick started by the
// abort does not run the identify step again.
TEST(SequencerReentry, TickInsideATickIsHeldBack)
{
    ReentrantHost host;
    TSequencerData& data = host.Data;
    host.sequencer = &host.Sequencer;
    data.SequencerState = Identify;
    host.results["IdentifyBoard"] = {4, 4};
    host.Sequencer.Timer1Timer();
    EXPECT_EQ(host.Count("IdentifyBoard"), 1);
}

} // namespace
