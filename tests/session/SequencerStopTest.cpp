// The sequencer over many ticks: status polling, the single request slot, the operator's
// Stop and a tick entered again from inside a tick.
#include "SequencerBench.h"
#include "support/SessionInside.h"

namespace {

using namespace sequencer_test;
using enum Action;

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

TEST_F(SequencerFixture, SuccessfulPollResetsTheFailureCount)
{
    Connected(data, host);
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = {4, 4, 4, 4, 4, 0};
    Tick(6);
    EXPECT_EQ(data.StatusRetryCount, 0);
}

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
    for (const auto& c : cases) {
        data = TSequencerData{};
        host.calls.clear();
        Connected(data, host);
        data.StatusRefreshRate = 1000; // keep polls out of the way
        data.SequencerState = data.RequestedAction = c.pending;
        host.results[OperationOf(c.pending)] = {1, c.result};
        Tick();
        data.RequestedAction = Stop; // what the Stop button writes
        data.StopRequested = true;
        Tick(); // the pending command ends
        EXPECT_EQ(data.RequestedAction, Stop) << c.name;
        Tick(2); // idle tick, then the stop
        EXPECT_EQ(host.Count("SendStopCommand"), 1) << c.name;
        EXPECT_FALSE(data.StopRequested) << c.name;
        EXPECT_EQ(data.RequestedAction, Idle) << c.name;
    }
}

// The operator disconnects with Abort (a stop, then the abort), connects again and presses
// Stop: that stop only stops the motor, the new connection stays.
TEST_F(SequencerFixture, StopAfterAnAbortAndAReconnectKeepsTheConnection)
{
    for (const bool demo : {false, true}) {
        data = TSequencerData{};
        Connected(data, host);
        data.DemoMode = demo;
        data.StatusRefreshRate = 1000; // keep polls out of the way
        data.AbortAfterStop = true;    // what the Abort button writes
        data.RequestedAction = Stop;
        data.StopRequested = true;
        Tick(4);
        ASSERT_FALSE(data.Connected) << "demo " << demo;

        data.RequestedAction = Identify;
        Tick(4);
        ASSERT_TRUE(data.Connected) << "demo " << demo;
        data.RequestedAction = Stop;
        data.StopRequested = true;
        Tick(4);
        EXPECT_TRUE(data.Connected) << "demo " << demo;
        EXPECT_FALSE(data.StopRequested) << "demo " << demo;
    }
}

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

TEST_F(SequencerFixture, SetSpeedWithoutAnAcknowledgeMayStillHaveStartedTheMotor)
{
    Connected(data, host);
    data.SequencerState = SetSpeed;
    host.results["SendSpeedCommand"] = {4};
    Tick();
    EXPECT_TRUE(data.MotorMayBeRunning);
}

TEST_F(SequencerFixture, FrameIsReceivedOnlyWhileTheSlotIsFree)
{
    host.framesArriving = 2;
    Tick();
    EXPECT_TRUE(host.frameReceived);
    EXPECT_EQ(host.framesArriving, 1);
    Tick();
    EXPECT_EQ(host.framesArriving, 1); // the waiting frame blocks further reception
}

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
    void AbortSequence() override
    {
        FakeHost::AbortSequence();
        sequencer->Timer1Timer();
    }
};

TEST(SequencerReentry, TickInsideATickIsHeldBack)
{
    ReentrantHost host;
    TSequencerData& data = Inside(host).Data;
    host.sequencer = &Inside(host).Sequencer;
    data.SequencerState = Identify;
    host.results["IdentifyBoard"] = {4, 4};
    Inside(host).Sequencer.Timer1Timer();
    EXPECT_EQ(host.Count("IdentifyBoard"), 1);
}

} // namespace
