// The sequencer's transition table, row by row, and what its rows write for the operator.
#include "SequencerBench.h"
#include "support/SessionInside.h"

#include <stdexcept>

namespace {

using namespace sequencer_test;
using enum Action;

// One row of the table: the state before the tick, the operation's result, and what follows.
struct Row {
    // Printed for a failing row by PrintTo and used as the test's name by the generator lambda at
    // the end of the instantiation, so each name must be unique and made only of letters and
    // digits, as gtest names require.
    const char* name;
    // Both the state before the single tick and, through OperationOf, the operation whose queue
    // the results fill; Run, ShowStatus and states outside the switch map to the empty key, whose
    // queue nothing reads.
    Action state;
    // May be nullptr; it runs after the state and request are set, so a row can still change the
    // request, as ShowStatusWithFaultAndRequest does with Run.
    std::function<void(TSequencerData&, FakeHost&)> given;
    // In these rows 0 completes the command, 1 leaves it pending, and 3 or 4 fail it, with
    // failureText as the message.
    std::vector<uint8_t> results; // results of the state's operation, in order
    // The expected SequencerState after the tick; the next field is the expected RequestedAction.
    Action nextState;
    Action requestAfter;
    // host.calls of a fresh fixture is empty before the tick, so the comparison covers this tick
    // alone; a call added anywhere on the session's path fails every row that passes through it.
    std::vector<std::string> calls; // exactly these calls, in order
    // The refresh counter after the tick: a command that reached the board starts the next
    // poll period afresh; everything else leaves the counter as it was.
    int counterAfter = kCounterBefore;
    // Further values the row writes, checked after the tick.
    std::function<void(const TSequencerData&, const FakeHost&)> writes = nullptr;

    // Set just before the tick; being non-zero, it makes a reset to 0 visible and tells it apart
    // from an untouched counter.
    static constexpr int kCounterBefore = 7;
};

// gtest finds this overload by argument-dependent lookup and prints only the name; without it
// gtest would dump a Row's bytes, std::function members included.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Each row runs in its own fixture, so the host, the recorded calls and the sequencer data never
// carry over from one row to the next.
class TransitionTable : public SequencerFixture, public ::testing::WithParamInterface<Row> {};

TEST_P(TransitionTable, RowIsFollowed)
{
    const Row& row = GetParam();
    data.SequencerState = row.state;
    // The request mirrors the state, as when the single slot's request started the command;
    // ShowStatus is no request, so its rows start with an empty slot.
    data.RequestedAction = row.state == ShowStatus ? Idle : row.state;
    if (row.given)
        row.given(data, host);
    // Set after the given, so every row starts from kCounterBefore whatever its given did.
    data.RefreshCounter = Row::kCounterBefore;
    // Replaces any earlier queue for this operation; values after the first matter only if the
    // operation is called again within the tick.
    host.results[OperationOf(row.state)] = {row.results.begin(), row.results.end()};
    // Exactly one Timer1Timer call; every expectation below describes that tick alone.
    Tick();
    EXPECT_EQ(data.SequencerState, row.nextState);
    EXPECT_EQ(data.RequestedAction, row.requestAfter);
    // Whole vectors are compared, so both the order and the number of calls count.
    EXPECT_EQ(host.calls, row.calls);
    EXPECT_EQ(data.RefreshCounter, row.counterAfter);
    // Holds the checks that need more than state, request, calls and counter, such as cleared
    // flags or status texts.
    if (row.writes)
        row.writes(data, host);
}

// What a stop that the board took writes besides the state: nothing left to stop, no running motor.
void StopCarriedOut(const TSequencerData& d, const FakeHost&)
{
    // The Stop rows that use this set both flags true in their given, so these checks see them
    // cleared by the tick.
    EXPECT_FALSE(d.StopRequested);
    EXPECT_FALSE(d.MotorMayBeRunning);
}

void StopCarriedOutMotorShownStill(const TSequencerData& d, const FakeHost& h)
{
    StopCarriedOut(d, h);
    // The StopDemo given sets speed 900 and every current to 30, so these zeros come from the
    // tick's simulated stop.
    EXPECT_EQ(Inside(h).Shown.SpeedValue, 0);
    EXPECT_EQ(Inside(h).Shown.CurrentRValue, 0);
    EXPECT_EQ(Inside(h).Shown.CurrentYValue, 0);
    EXPECT_EQ(Inside(h).Shown.CurrentBValue, 0);
}

// A demo row given while not connected: the connected check comes first, nothing is simulated.
void DemoNotConnected(TSequencerData& d, FakeHost& h)
{
    // Connected is never set here, so rows using this expect Idle and no calls.
    d.DemoMode = true;
    // Values a simulated demo command would overwrite; NothingSimulated checks that they survive
    // the tick.
    Inside(h).Shown.SpeedValue = 1234;
    Inside(h).Shown.ForwardDirection = true;
}

void NothingSimulated(const TSequencerData& d, const FakeHost& h)
{
    EXPECT_EQ(Inside(h).Shown.SpeedValue, 1234);
    EXPECT_TRUE(Inside(h).Shown.ForwardDirection);
    // A connected demo SetSpeed sets this flag, as SetSpeedDemo shows; here it must stay false.
    EXPECT_FALSE(d.MotorMayBeRunning);
    // DemoNotConnected never sets SetupValid, and the tick must not set it either.
    EXPECT_FALSE(d.SetupValid);
}

// What an earlier connection may have left: an abort asked with its stop, failed polls.
void LeftoversOfTheLastConnection(TSequencerData& d, FakeHost&)
{
    // Each of these is checked by an identify row: FreshConnection expects the abort flag cleared
    // and the count at 0, and IdentifyChecksumMismatch expects SetupValid false.
    d.AbortAfterStop = true;
    d.StatusRetryCount = 4;
    d.SetupValid = true;
}

void FreshConnection(const TSequencerData& d, const FakeHost&)
{
    EXPECT_TRUE(d.Connected);
    EXPECT_FALSE(d.AbortAfterStop) << "an ordinary Stop would end this connection";
    // The 4 from the leftovers must go, or the new connection's failed polls would reach the abort
    // limit sooner.
    EXPECT_EQ(d.StatusRetryCount, 0);
}

void FailedPollsBefore(TSequencerData& d, FakeHost& h)
{
    Connected(d, h);
    // Two earlier failures: PollFailedCounted expects 3 after one more, while PollDone and
    // PollDemo expect 0.
    d.StatusRetryCount = 2;
}

// Used where the board may have taken a speed: the demo, the acknowledged and the failed SetSpeed
// alike.
void MotorMayRun(const TSequencerData& d, const FakeHost&) { EXPECT_TRUE(d.MotorMayBeRunning); }

const std::vector<std::string> kIdentifySuccess = {"LoadBoardProfile",    "SetStopModeCtrls",
                                                   "ClearStatusHistory",  "ShowConnectedControls",
                                                   "ShowSetupForm(true)", "UpdateStatusBarText"};

// Row fields are positional, so a row that needs writes must spell out counterAfter, often as
// Row::kCounterBefore. PollFailedAboveLimitAborts starts at 5 failures, so one more makes 6, where
// SixFailedPollsAbortFiveDoNot shows the default limit aborting. The Action(9) row shows a state
// outside the table going to Idle with the request left untouched.
INSTANTIATE_TEST_SUITE_P(
    Rows, TransitionTable,
    ::testing::Values(
        Row{"RunPassesToSetSpeed", Run, nullptr, {}, SetSpeed, Run, {}},
        Row{"SetSpeedNotConnected", SetSpeed, nullptr, {}, Idle, Idle, {}},
        Row{"SetSpeedSetupInvalid", SetSpeed, [](auto& d, auto&) { d.Connected = true; }, {}, Idle, Idle, {}},
        Row{"SetSpeedDemo", SetSpeed, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, ShowStatus,
            SetSpeed, {"SetRunModeCtrls"}, Row::kCounterBefore, MotorMayRun},
        Row{"SetSpeedDemoNotConnected", SetSpeed, DemoNotConnected, {}, Idle, Idle, {}, Row::kCounterBefore,
            NothingSimulated},
        Row{"SetSpeedDone", SetSpeed, Connected, {0}, Idle, Idle, {"SendSpeedCommand", "SetRunModeCtrls"}, 0, MotorMayRun},
        Row{"SetSpeedPending", SetSpeed, Connected, {1}, SetSpeed, SetSpeed, {"SendSpeedCommand"}},
        Row{"SetSpeedFailedSilently", SetSpeed, Connected, {4}, Idle, Idle, {"SendSpeedCommand"}, Row::kCounterBefore,
            MotorMayRun},
        Row{"StopNotConnected", Stop, [](auto& d, auto&) { d.StopRequested = true; }, {}, Idle, Idle, {},
            Row::kCounterBefore, [](const TSequencerData& d, const FakeHost&) { EXPECT_FALSE(d.StopRequested); }},
        Row{"StopDemo", Stop,
            [](auto& d, auto& h) {
                Connected(d, h);
                d.DemoMode = true;
                // These flags, and the non-zero shown speed and currents below, make the stop's
                // clearing and zeroing visible.
                d.StopRequested = d.MotorMayBeRunning = true;
                Inside(h).Shown.SpeedValue = 900;
                Inside(h).Shown.CurrentRValue = Inside(h).Shown.CurrentYValue = Inside(h).Shown.CurrentBValue = 30;
            },
            {}, ShowStatus, Stop, {"SetStopModeCtrls"}, Row::kCounterBefore, StopCarriedOutMotorShownStill},
        Row{"StopDemoNotConnected", Stop, DemoNotConnected, {}, Idle, Idle, {}, Row::kCounterBefore, NothingSimulated},
        Row{"StopDemoThenAbort", Stop,
            [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; d.AbortAfterStop = true; }, {}, ShowStatus,
            ShowStatus, {"SetStopModeCtrls", "AbortSequence", "LoadBoardProfile"}, Row::kCounterBefore,
            [](const TSequencerData& d, const FakeHost& h) {
                // The abort follows the demo stop in the same tick; AbortAfterStop is cleared, so
                // a later Stop does not end a new connection.
                StopCarriedOutMotorShownStill(d, h);
                EXPECT_FALSE(d.Connected);
                EXPECT_FALSE(d.AbortAfterStop);
            }},
        Row{"StopDone", Stop,
            [](auto& d, auto& h) {
                Connected(d, h);
                // Set so that StopCarriedOut sees both flags cleared by the acknowledged stop.
                d.StopRequested = d.MotorMayBeRunning = true;
            },
            {0}, Idle, Idle, {"SendStopCommand", "SetStopModeCtrls"}, 0, StopCarriedOut},
        Row{"StopDoneThenAbort", Stop, [](auto& d, auto& h) { Connected(d, h); d.AbortAfterStop = true; }, {0}, Idle,
            ShowStatus, {"SendStopCommand", "SetStopModeCtrls", "AbortSequence", "LoadBoardProfile"}, 0,
            [](const TSequencerData& d, const FakeHost&) { EXPECT_FALSE(d.Connected); }},
        Row{"StopDoneClearsAnEarlierStopError", Stop,
            [](auto& d, auto& h) {
                Connected(d, h);
                // A leftover stop error; clearing it is what adds UpdateStatusBarText to this
                // row's calls, which plain StopDone lacks.
                d.StatusText[2] = "Stop Error. No Response";
            },
            {0}, Idle, Idle, {"SendStopCommand", "SetStopModeCtrls", "UpdateStatusBarText"}, 0,
            [](const TSequencerData& d, const FakeHost&) { EXPECT_EQ(d.StatusText[2], ""); }},
        Row{"StopPending", Stop, Connected, {1}, Stop, Stop, {"SendStopCommand"}},
        Row{"StopFailedIsShown", Stop, Connected, {4}, Idle, Idle, {"SendStopCommand", "UpdateStatusBarText"}},
        Row{"StopFailedStillAborts", Stop, [](auto& d, auto& h) { Connected(d, h); d.AbortAfterStop = true; }, {4},
            Idle, Idle, {"SendStopCommand", "AbortSequence", "LoadBoardProfile", "UpdateStatusBarText"},
            Row::kCounterBefore,
            [](const TSequencerData& d, const FakeHost&) {
                EXPECT_FALSE(d.Connected);
                EXPECT_FALSE(d.AbortAfterStop);
                // The failed stop's text remains after the abort, and the abort goes ahead
                // although the board never acknowledged the stop.
                EXPECT_EQ(d.StatusText[2], "Stop Error. No Response");
            }},
        Row{"DirectionNotConnected", Direction, nullptr, {}, Idle, Idle, {}},
        Row{"DirectionDemo", Direction, [](auto& d, auto& h) { Connected(d, h); d.DemoMode = true; }, {}, Idle, Idle,
            {}},
        Row{"DirectionDemoNotConnected", Direction, DemoNotConnected, {}, Idle, Idle, {}, Row::kCounterBefore,
            NothingSimulated},
        Row{"DirectionDone", Direction, Connected, {0}, Idle, Idle, {"SendDirectionCommand"}, 0},
        Row{"DirectionPending", Direction, Connected, {1}, Direction, Direction, {"SendDirectionCommand"}},
        Row{"DirectionFailedSilently", Direction, Connected, {4}, Idle, Idle, {"SendDirectionCommand"}, 0},
        Row{"IdentifyDemo", Identify,
            [](auto& d, auto& h) {
                LeftoversOfTheLastConnection(d, h);
                // A demo identify starts from the same leftovers as a real one; its calls begin
                // with SetDemoIdentity instead of IdentifyBoard, and it reads no queue.
                d.DemoMode = true;
            },
            {}, ShowStatus, Idle,
            {"SetDemoIdentity", "LoadBoardProfile", "SetStopModeCtrls", "ClearStatusHistory", "ShowConnectedControls",
             "ShowSetupForm(true)", "UpdateStatusBarText"},
            0, FreshConnection},
        Row{"IdentifyDone", Identify, LeftoversOfTheLastConnection, {0}, ShowStatus, Idle,
            {"IdentifyBoard", "LoadBoardProfile", "SetStopModeCtrls", "ClearStatusHistory", "ShowConnectedControls",
             "ShowSetupForm(true)", "UpdateStatusBarText"},
            0, FreshConnection},
        Row{"IdentifyChecksumMismatch", Identify,
            [](auto& d, auto& h) {
                LeftoversOfTheLastConnection(d, h);
                // A board checksum the row expects not to match; unlike IdentifyDone, the calls
                // then lack SetStopModeCtrls.
                h.boardChecksum = 0x1234;
            },
            {0}, ShowStatus, Idle,
            {"IdentifyBoard", "LoadBoardProfile", "ClearStatusHistory", "ShowConnectedControls", "ShowSetupForm(true)",
             "UpdateStatusBarText"},
            0,
            [](const TSequencerData& d, const FakeHost& h) {
                FreshConnection(d, h);
                // The leftovers set SetupValid true, so this false comes from the mismatch.
                EXPECT_FALSE(d.SetupValid) << "the board holds another setup: no run before a download";
            }},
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
            {"SetupStored", "UpdateStatusBarText", "SetStopModeCtrls"}, 0},
        Row{"DownloadDemoNotConnected", Download, DemoNotConnected, {}, Idle, Idle, {}, Row::kCounterBefore,
            NothingSimulated},
        Row{"DownloadDone", Download, Connected, {0}, Idle, Idle,
            {"SendSetupBlock", "SetupStored", "UpdateStatusBarText", "SetStopModeCtrls"}, 0},
        Row{"DownloadPending", Download, Connected, {1}, Download, Download, {"SendSetupBlock"}},
        Row{"DownloadFailed", Download, Connected, {3}, Idle, Idle, {"SendSetupBlock", "UpdateStatusBarText"}},
        Row{"PollNotConnected", PollStatus, nullptr, {}, Idle, PollStatus, {}},
        Row{"PollDemo", PollStatus,
            [](auto& d, auto& h) {
                FailedPollsBefore(d, h);
                d.DemoMode = true;
            },
            {}, ShowStatus, PollStatus, {}, Row::kCounterBefore,
            [](const TSequencerData& d, const FakeHost&) { EXPECT_EQ(d.StatusRetryCount, 0); }},
        Row{"PollDone", PollStatus, FailedPollsBefore, {0}, ShowStatus, PollStatus, {"PollStatus"}, Row::kCounterBefore,
            [](const TSequencerData& d, const FakeHost&) { EXPECT_EQ(d.StatusRetryCount, 0); }},
        Row{"PollPending", PollStatus, Connected, {1}, PollStatus, PollStatus, {"PollStatus"}},
        Row{"PollFailedCounted", PollStatus, FailedPollsBefore, {4}, PollStatus, PollStatus, {"PollStatus"},
            Row::kCounterBefore, [](const TSequencerData& d, const FakeHost&) { EXPECT_EQ(d.StatusRetryCount, 3); }},
        Row{"PollFailedAboveLimitAborts", PollStatus,
            [](auto& d, auto& h) { Connected(d, h); d.StatusRetryCount = 5; }, {4}, PollStatus, ShowStatus,
            {"PollStatus", "AbortSequence", "LoadBoardProfile"}},
        Row{"StateOutsideTableStartsAfresh", Action(9), nullptr, {}, Idle, Action(9), {}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(SequencerFixture, IdentifySuccessWritesConnectionTexts)
{
    data.DeviceName = "HX7720MCU0";
    data.ComPortName = "COM1";
    data.BaudRate = 9600;
    data.SequencerState = Identify;
    // Name, port and baud rate are joined into StatusText[0]; firmware 0x1A, high nibble 1 and low
    // nibble 10, is expected as "1.10".
    host.firmware = 0x1A;
    // The identify queue is empty, so the board answers at once.
    Tick();
    EXPECT_TRUE(data.Connected);
    EXPECT_TRUE(data.SetupValid);
    EXPECT_EQ(data.StatusText[0], "Connected to HX7720MCU0 on COM1 at 9600bps.");
    EXPECT_EQ(data.StatusText[1], "Firmware Version: 1.10");
}

TEST_F(SequencerFixture, IdentifyMismatchLeavesRunDisabledAndSetupEditable)
{
    data.SequencerState = Identify;
    data.SetupEditable = false;
    // Checksums 1 and 2 differ: SetupValid goes false while SetupEditable goes true, so the setup
    // can be edited and downloaded again.
    data.DownloadedChecksum = 1;
    host.boardChecksum = 2;
    Tick();
    EXPECT_TRUE(data.Connected);
    EXPECT_FALSE(data.SetupValid);
    EXPECT_TRUE(data.SetupEditable);
    // With no SetStopModeCtrls, the controls are left as they were before the connect.
    EXPECT_EQ(host.Count("SetStopModeCtrls"), 0);
}

TEST_F(SequencerFixture, FailedIdentifyShowsItsTextNotNotConnected)
{
    data.SequencerState = Identify;
    // 4 is a failure, so FakeHost::Run hands back failureText, "No Response" by default, which the
    // session shows as its first status line.
    host.results["IdentifyBoard"] = {4};
    Tick();
    EXPECT_EQ(data.StatusText[0], "No Response");
    EXPECT_FALSE(data.Connected);
}

TEST_F(SequencerFixture, DemoIdentifyTakesTheSetupWindowsMotorSpeed)
{
    data.DemoMode = true;
    // With the setup window created, the demo identify copies that window's motor speed text into
    // the speed box and also takes it as SpeedSetpoint.
    data.SetupFormCreated = true;
    data.SequencerState = Identify;
    host.setupMotorSpeed = "2750";
    Tick();
    EXPECT_EQ(host.speedEdit, "2750");
    EXPECT_EQ(data.SpeedSetpoint, 2750);
}

TEST_F(SequencerFixture, FailedDownloadShowsErrorAndKeepsSetupValid)
{
    Connected(data, host);
    data.SetupValid = false;
    data.SequencerState = Download;
    // 3 is neither Done nor Pending, so it fails like 4, and the session puts "Download Error. "
    // before the message.
    host.results["SendSetupBlock"] = {3};
    Tick();
    EXPECT_EQ(data.StatusText[2], "Download Error. No Response");
    // Left false as set above; only a completed download sets it, as the next test shows.
    EXPECT_FALSE(data.SetupValid);
    EXPECT_TRUE(data.Connected);
}

TEST_F(SequencerFixture, SuccessfulDownloadClearsTextAndAllowsRunning)
{
    Connected(data, host);
    data.SetupValid = false;
    data.StatusText[2] = "Downloading Setup Parameters...";
    data.SequencerState = Download;
    // The empty queue lets the download complete in this tick, which clears the progress text and
    // sets SetupValid.
    Tick();
    EXPECT_EQ(data.StatusText[2], "");
    EXPECT_TRUE(data.SetupValid);
}

TEST_F(SequencerFixture, StoreThatThrowsAfterADownloadNeverSendsTheSetupAgain)
{
    Connected(data, host);
    data.SequencerState = Download;
    data.RequestedAction = Download;
    // SetupStored runs after the block was sent, so the throw leaves the tick through Timer1Timer.
    host.onStore = [] { throw std::runtime_error("Unable to read 13.ini"); };
    EXPECT_THROW(Tick(), std::runtime_error);
    // State and request were already back at Idle when the store threw, so nothing is left to send
    // the block again.
    EXPECT_EQ(data.SequencerState, Idle);
    EXPECT_EQ(data.RequestedAction, Idle);
    // Fifty more ticks, with any polls answered from empty queues, still send the block only once.
    Tick(50);
    EXPECT_EQ(host.Count("SendSetupBlock"), 1);
    EXPECT_EQ(host.Count("SetupStored"), 1);
}

TEST_F(SequencerFixture, DemoSetSpeedSimulatesTheBoard)
{
    Connected(data, host);
    data.DemoMode = true;
    // The demo reads its speed from the speed box text; 1200 becomes the shown speed, next to the
    // fixed temperature and currents checked below.
    host.speedEdit = "1200";
    data.SequencerState = SetSpeed;
    Tick();
    EXPECT_EQ(host.shown.SpeedValue, 1200);
    EXPECT_EQ(host.shown.TemperatureValue, 50);
    EXPECT_EQ(host.shown.CurrentRValue, 30);
    EXPECT_EQ(host.shown.CurrentBValue, 30);
}

TEST_F(SequencerFixture, DemoRunFollowsTheSpeedBoxOnEveryCycle)
{
    Connected(data, host);
    data.DemoMode = true;
    data.RequestedAction = Action::Run;
    data.StatusRefreshRate = 1000; // keep polls out of the way
    host.speedEdit = "100";
    Tick(4); // Idle -> Run -> SetSpeed -> ShowStatus
    EXPECT_EQ(host.shown.SpeedValue, 100);
    // The request stays Run after each cycle, so the next cycle reads the speed box again and 200
    // replaces 100.
    host.speedEdit = "200";
    Tick(4);
    EXPECT_EQ(host.shown.SpeedValue, 200);
    EXPECT_EQ(data.RequestedAction, Action::Run);
}

TEST_F(SequencerFixture, DemoDirectionTogglesAtOnce)
{
    Connected(data, host);
    data.DemoMode = true;
    data.SequencerState = Direction;
    // One tick suffices: the shown direction is expected false right after it, with no link call
    // made, as the DirectionDemo row shows.
    Tick();
    EXPECT_FALSE(host.shown.ForwardDirection);
}

} // namespace
