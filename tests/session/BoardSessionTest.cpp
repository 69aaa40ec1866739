// The session's own half, without a window: whether there is a motor to stop, what an abort
// leaves behind, the demo board's identity and what a board description sets.
#include "SequencerBench.h"
#include "support/SessionInside.h"

namespace sequencer_test {
namespace {

// One row of the table: the session flags and the two actions set before HasMotorToStop is asked,
// and the answer expected.
struct MotorToStopCase {
    const char* name;
    bool connected;
    bool motorMayRun;
    Action state;
    Action requested;
    bool hasMotorToStop;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const MotorToStopCase& c, std::ostream* out) { *out << c.name; }

class MotorToStop : public SequencerFixture, public ::testing::WithParamInterface<MotorToStopCase> {};

// What closing the window and a signal ask before they end: is there a motor to stop?
TEST_P(MotorToStop, FollowsTheMotorAndTheRunUnderWay)
{
    const MotorToStopCase& c = GetParam();
    data.Connected = c.connected;
    data.MotorMayBeRunning = c.motorMayRun;
    data.SequencerState = c.state;
    data.RequestedAction = c.requested;
    EXPECT_EQ(host.HasMotorToStop(), c.hasMotorToStop);
}

// As the rows show, a connected board has a motor to stop when the motor may be running, when the
// sequencer is in Run or SetSpeed, or when Run is requested. Polling, showing status or a
// requested Direction do not count, and without a connection the answer is false whatever else is
// set.
INSTANTIATE_TEST_SUITE_P(Session, MotorToStop,
                         ::testing::Values(MotorToStopCase{"AtRest", true, false, Idle, Idle, false},
                                           MotorToStopCase{"Polling", true, false, PollStatus, ShowStatus, false},
                                           MotorToStopCase{"TookASpeed", true, true, Idle, Idle, true},
                                           MotorToStopCase{"RunStarting", true, false, Run, Idle, true},
                                           MotorToStopCase{"SpeedOnTheLine", true, false, SetSpeed, Idle, true},
                                           MotorToStopCase{"RunAskedFor", true, false, PollStatus, Run, true},
                                           MotorToStopCase{"DirectionAskedFor", true, false, Idle, Direction, false},
                                           MotorToStopCase{"NoBoardToTell", false, true, SetSpeed, Run, false}),
                         [](const ::testing::TestParamInfo<MotorToStopCase>& info) {
                             return std::string(info.param.name);
                         });

// Records what the window would show of an abort, in order.
class AbortWatchingHost : public FakeHost {
public:
    // Each override appends only its name, so the order of the view's calls can be compared
    // afterwards.
    void ShowDisconnected() override { calls.push_back("ShowDisconnected"); }
    void ReopenSetupForm() override { calls.push_back("ReopenSetupForm"); }
    void ConnectionEnded() override { calls.push_back("ConnectionEnded"); }
};

TEST(SessionAbort, EndsTheConnectionAndForgetsTheBoard)
{
    int closes = 0;
    AbortWatchingHost host;
    // The fake host is itself a TBoardSession, so both sessions can be set up and checked by the
    // same loops.
    TBoardSession& session = host;
    // The port's close is the caller's: the fixture's session is given none, so a second session
    // on the same view counts the closes.
    TBoardSession counting(
        host.port, [] { return int64_t{0}; }, [&closes] { ++closes; }, host);
    // The abort reloads the board description; this session has no files to read it from.
    counting.DescribeBoard = [](uint8_t, uint8_t, const TBoardDescription& previous) { return previous; };
    // Both sessions start from the same connected state: a valid setup, a motor that took a speed,
    // two status texts, a pending Run, shown telemetry and a known board identity.
    for (TBoardSession* s : {&session, &counting}) {
        Inside(*s).Data.Connected = true;
        Inside(*s).Data.SetupValid = true;
        Inside(*s).Data.MotorMayBeRunning = true;
        Inside(*s).Data.StatusText[0] = "Connected to HX7720MCU0";
        Inside(*s).Data.StatusText[2] = "Speed command failed";
        Inside(*s).Data.SpeedSetpoint = 1500;
        Inside(*s).Data.RequestedAction = Action::Run;
        Inside(*s).Shown = TTelemetryValues{.SpeedValue = 1480, .TemperatureValue = 61, .ForwardDirection = false};
        Inside(*s).Link.AssumeIdentity(19, 1, 0x10);
    }
    // Drops what the setup above recorded, so the list holds only the fixture session's abort.
    host.calls.clear();
    session.AbortSequence();
    // Copied before the second abort, because the counting session reports to the same host and
    // would append its own calls.
    const std::vector<std::string> shown = host.calls;
    counting.AbortSequence();

    EXPECT_EQ(closes, 1);
    for (const TBoardSession* s : {&session, &counting}) {
        EXPECT_FALSE(Inside(*s).Data.Connected);
        EXPECT_FALSE(Inside(*s).Data.SetupValid);
        EXPECT_EQ(Inside(*s).Data.StatusText[0], "Not Connected");
        EXPECT_EQ(Inside(*s).Data.StatusText[1], TBoardSession::MotorMayBeRunningText) << "the motor took a speed";
        EXPECT_EQ(Inside(*s).Data.StatusText[2], "") << "an old failure is not left beside the new state";
        EXPECT_EQ(Inside(*s).Data.SpeedSetpoint, 0);
        EXPECT_EQ(Inside(*s).Data.RequestedAction, ShowStatus) << "the pending run is dropped";
        EXPECT_EQ(Inside(*s).Link.ControlTypeCode(), 0) << "the next board is identified afresh";
        EXPECT_EQ(Inside(*s).Link.FirmwareVersion(), 0);
        EXPECT_EQ(Inside(*s).Shown, TTelemetryValues{.ForwardDirection = false})
            << "a board at rest, the direction kept";
    }
    // AbortSequence and LoadBoardProfile are recorded beside the view's calls. The abort therefore
    // reloads the board description after showing the disconnect and before reopening the setup
    // form.
    EXPECT_EQ(shown, (std::vector<std::string>{"AbortSequence", "ShowDisconnected", "LoadBoardProfile",
                                               "ReopenSetupForm", "ConnectionEnded"}));
}

TEST_F(SequencerFixture, DemoBoardIsTheFirstBrushlessBoard)
{
    uint8_t askedControl = 0, askedDevice = 0;
    // Captures the codes that LoadBoardProfile passes, and returns the previous description
    // unchanged so nothing else moves.
    host.DescribeBoard = [&](uint8_t control, uint8_t device, const TBoardDescription& previous) {
        askedControl = control;
        askedDevice = device;
        return previous;
    };
    // SetDemoIdentity must come first, because LoadBoardProfile asks DescribeBoard about the
    // identity the link holds.
    host.SetDemoIdentity();
    host.LoadBoardProfile();
    EXPECT_EQ(Inside(host).Link.ControlTypeCode(), 19);
    EXPECT_EQ(Inside(host).Link.DeviceTypeCode(), 1);
    EXPECT_EQ(Inside(host).Link.FirmwareVersion(), 0x10);
    EXPECT_EQ(askedControl, 19);
    EXPECT_EQ(askedDevice, 1);
}

// The status bar has three texts; an index beyond them changes nothing.
TEST_F(SequencerFixture, StatusTextsAreTheThreeOfTheStatusBar)
{
    data.StatusText[0] = "a";
    data.StatusText[1] = "b";
    data.StatusText[2] = "c";
    host.SetStatusText(0, "first");
    host.SetStatusText(2, "third");
    // Indexes -1 and 3 fall outside 0 to 2, so these two calls leave all three texts as they were.
    host.SetStatusText(-1, "before");
    host.SetStatusText(3, "after");
    EXPECT_EQ(data.StatusText[0], "first");
    EXPECT_EQ(data.StatusText[1], "b");
    EXPECT_EQ(data.StatusText[2], "third");
}

TEST_F(SequencerFixture, BoardDescriptionSetsTheDecoderAndTheTexts)
{
    TBoardDescription board;
    board.RpmFormulaType = 3;
    board.VelocityPulseDecimation = 4;
    board.Timer5PreScaler = 8;
    board.StatusRefreshRate = 25;
    board.DeviceName = "HX7720MCU0";
    board.DownloadedChecksum = 0x1234;
    board.SetupFormType = 1;
    board.BoardProfileName = "13.ini";
    board.FaultNames = {"Over Current", "Over Voltage", "Over Temperature", "", "", "", "", "Hall Sensor"};
    // A phase's first field decides whether its current is shown, and its third becomes the
    // decoder's maximum received current. Phases[1] gives ShowCurrent()[1] true and
    // CurrentYMaxReceived 120, while the untouched Phases[0] leaves ShowCurrent()[0] false.
    board.Phases[1] = {true, "Phase-Y Current", 120, 60, 80};
    host.DescribeBoard = [&](uint8_t, uint8_t, const TBoardDescription&) { return board; };
    // Set beforehand so the check below proves that LoadBoardProfile replaces this value with the
    // link's oscillator.
    Inside(host).Telemetry.OscillatorMHz = 99;
    host.LoadBoardProfile();

    EXPECT_EQ(Inside(host).Telemetry.RpmFormulaType, 3);
    EXPECT_EQ(Inside(host).Telemetry.VelocityPulseDecimation, 4);
    EXPECT_EQ(Inside(host).Telemetry.Timer5PreScaler, 8);
    EXPECT_EQ(Inside(host).Telemetry.OscillatorMHz, Inside(host).Link.OscillatorMHz())
        << "the oscillator is the board's own";
    EXPECT_EQ(Inside(host).Telemetry.CurrentYMaxReceived, 120);
    EXPECT_EQ(data.StatusRefreshRate, 25);
    EXPECT_EQ(data.DeviceName, "HX7720MCU0");
    EXPECT_EQ(data.DownloadedChecksum, 0x1234);
    EXPECT_EQ(host.FaultNames(), board.FaultNames);
    EXPECT_FALSE(host.ShowCurrent()[0]);
    EXPECT_TRUE(host.ShowCurrent()[1]);
    EXPECT_EQ(host.SetupFormType(), 1);
    EXPECT_EQ(host.BoardProfileName(), "13.ini");
}

} // namespace
} // namespace sequencer_test
