// A port that went away during a connection: its clock, and the session that waits for it,
// opens it again and identifies the board, against a scripted link.
#include "SequencerBench.h"
#include "support/SessionInside.h"

#include "config/ConfigFile.h"
#include "session/PortReturn.h"

#include <algorithm>

namespace {

using namespace sequencer_test;
using enum Action;
using TStep = TPortReturn::TStep;

// Tests the clock alone, driven by explicit millisecond times: one Open for each whole second
// after Begin, then GiveUp once the limit has passed.
TEST(PortReturnClock, OpensOnceASecondUntilTheTimeIsUp)
{
    TPortReturn wait;
    EXPECT_FALSE(wait.Enabled());
    // Waiting is off until a limit is set.
    wait.SetLimitSeconds(3);
    ASSERT_TRUE(wait.Enabled());
    EXPECT_EQ(wait.Tick(5000), TStep::Wait) << "nothing to do before the port is lost";
    wait.Begin(10000);
    const struct {
        int64_t nowMs;
        TStep step;
    } ticks[] = {{10010, TStep::Wait}, {10999, TStep::Wait},   {11000, TStep::Open},
                 {11010, TStep::Wait}, {12000, TStep::Open},   {12990, TStep::Wait},
                 {13000, TStep::Open}, {13001, TStep::GiveUp}, {13011, TStep::GiveUp}};
    // From Begin at 10000 the opens fall at 11000, 12000 and 13000. The 3 s limit ends at 13000,
    // so each later tick gives GiveUp instead of Wait.
    for (const auto& tick : ticks)
        EXPECT_EQ(wait.Tick(tick.nowMs), tick.step) << "at " << tick.nowMs;
    // After End the clock is idle again, and its ticks give only Wait.
    wait.End();
    EXPECT_FALSE(wait.Waiting());
    EXPECT_EQ(wait.Tick(13021), TStep::Wait);
}

// Opens are timed from the last open, not from Begin. A tick 2.5 s late gives one Open at 4500,
// and the next Open falls at 5500.
TEST(PortReturnClock, LateTickBringsNoBurstOfOpens)
{
    TPortReturn wait;
    wait.SetLimitSeconds(60);
    wait.Begin(0);
    EXPECT_EQ(wait.Tick(1000), TStep::Open);
    EXPECT_EQ(wait.Tick(4500), TStep::Open) << "a box held the loop for three seconds";
    EXPECT_EQ(wait.Tick(4510), TStep::Wait);
    EXPECT_EQ(wait.Tick(5499), TStep::Wait);
    EXPECT_EQ(wait.Tick(5500), TStep::Open);
}

// Drives a whole session on a port named /dev/rotobench that is lost during a status poll.
// OpenPort counts every attempt and fails with a text until portBack is set.
class PortReturnSession : public SequencerFixture {
protected:
    void SetUp() override
    {
        data.ComPortName = "/dev/rotobench";
        data.SequencerState = PollStatus;
        Connected(data, host);
        // Waits up to a minute, longer than any test here runs, unless a test sets its own limit.
        host.PortReturn.SetLimitSeconds(60);
        host.OpenPort = [this](const std::string&, int) -> std::optional<std::string> {
            ++opens;
            if (portBack)
                return std::nullopt;
            return "not back yet";
        };
    }

    // Ticks of 10 ms on the session's clock.
    void Run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            // The session reads its time from nowMs. Each tick therefore moves the wait clock by
            // 10 ms, and 100 ticks make one second.
            host.nowMs += 10;
            Tick();
        }
    }

    void LosePortDuringAPoll()
    {
        host.port.lost = true;
        // The poll fails with a transmit error while the port is marked lost. That starts the wait
        // instead of counting a failed poll.
        host.results["PollStatus"] = {static_cast<uint8_t>(LinkResult::TransmitError)};
        Tick();
    }

    int opens = 0;
    bool portBack = false;
};

TEST_F(PortReturnSession, LostPortIsWaitedForThenIdentifiedAndPolledWithoutRestartingTheMotor)
{
    data.MotorMayBeRunning = true;
    data.SpeedSetpoint = 1500;
    LosePortDuringAPoll();
    EXPECT_EQ(host.Count("AbortSequence"), 0) << "a lost port suspends the connection";
    EXPECT_EQ(host.Count("ShowPortLost"), 1);
    EXPECT_TRUE(host.AwaitingPort());
    EXPECT_FALSE(data.Connected);
    EXPECT_FALSE(data.SetupValid) << "nothing runs until the board is identified again";
    EXPECT_EQ(data.StatusText[0], "Port lost: waiting for /dev/rotobench to return");
    EXPECT_EQ(data.StatusText[1], TBoardSession::MotorMayBeRunningText);
    EXPECT_EQ(data.StatusRetryCount, 0) << "a lost port is no failed poll";

    // 99 ticks are 990 ms, short of the first open. The 250 more ticks reach 3490 ms, past the
    // opens at 1, 2 and 3 s.
    Run(99);
    EXPECT_EQ(opens, 0) << "the first open a second after the loss";
    Run(250);
    EXPECT_EQ(opens, 3) << "one open a second";
    EXPECT_EQ(host.Count("IdentifyBoard"), 0);

    host.port.lost = false;
    portBack = true;
    // The board reports the checksum the session recorded, so the identify finds the setup still
    // valid.
    host.boardChecksum = data.DownloadedChecksum;
    const int pollsBefore = host.Count("PollStatus");
    // The fourth open, at 4 s, succeeds, and the rest of these ticks identify the board and resume
    // polling.
    Run(100);
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(host.port.written, std::vector<uint8_t>{0x55}) << "the returned port gets the connect's sync byte";
    EXPECT_EQ(host.Count("IdentifyBoard"), 1);
    EXPECT_TRUE(data.Connected);
    EXPECT_TRUE(data.SetupValid) << "the checksum is compared as on any connect";
    EXPECT_FALSE(host.AwaitingPort());
    EXPECT_GE(host.Count("PollStatus") - pollsBefore, 3) << "polls resume";
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0) << "the motor is never restarted";
    EXPECT_EQ(data.SpeedSetpoint, 1500);
    EXPECT_EQ(host.Count("SendStopCommand"), 0);
    EXPECT_EQ(host.Count("SetRunModeCtrls"), 1) << "the motor may run: the operator has Stop";
    EXPECT_EQ(opens, 4) << "no open once the board is back";
}

TEST_F(PortReturnSession, StopThatTheLostPortDidNotCarryIsSentFirstOnReturn)
{
    data.MotorMayBeRunning = true;
    data.SequencerState = Stop;
    data.StopRequested = true;
    host.port.lost = true;
    // The stop fails on the lost port, so the wait begins from the Stop state rather than from a
    // poll.
    host.results["SendStopCommand"] = {static_cast<uint8_t>(LinkResult::TransmitError)};
    Tick();
    ASSERT_TRUE(host.AwaitingPort());
    EXPECT_EQ(host.Count("AbortSequence"), 0);

    host.port.lost = false;
    portBack = true;
    Run(150);
    EXPECT_TRUE(data.Connected);
    // One send failed before the loss, and one went out after the return.
    EXPECT_EQ(host.Count("SendStopCommand"), 2) << "the Stop is never dropped";
    EXPECT_FALSE(data.MotorMayBeRunning);
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
}

// The board answers, but its description cannot be written (a full disk, a folder that cannot
// be written): the connect ends once and says so once, never retried on every tick. A board
// that came back with the motor that may run first gets the stop it is owed.
TEST_F(PortReturnSession, RefusedDescriptionEndsTheConnectOnceAfterTheStopItOwes)
{
    for (const bool motorRunning : {false, true}) {
        SCOPED_TRACE(motorRunning ? "a port that returned with the motor running" : "a connect");
        FakeHost& h = host;
        if (motorRunning) {
            Connected(data, h);
            data.SequencerState = PollStatus;
            data.MotorMayBeRunning = true;
            LosePortDuringAPoll();
            ASSERT_TRUE(h.AwaitingPort());
            h.port.lost = false;
            portBack = true;
        } else {
            data.Connected = false;
            data.SequencerState = Idle;
            data.RequestedAction = Identify;
        }
        // Both passes share the fixture's host, so the list is cleared each pass and the counts
        // below cover only this pass.
        h.calls.clear();
        // The identified board's keys are refused; the abort's own description is already there.
        const auto described = h.DescribeBoard;
        // Throws only on its first call, which is the identify's description. Later calls, such as
        // the abort's, go to the saved describer, so the refusal is seen once.
        h.DescribeBoard = [described, refused = false](uint8_t type, uint8_t device,
                                                       const TBoardDescription& previous) mutable {
            if (refused)
                return described(type, device, previous);
            refused = true;
            throw TConfigWriteError("Unable to write to Rotobench.ini");
        };
        Run(300);
        // The saved describer is put back so the next pass starts unchanged.
        h.DescribeBoard = described;
        EXPECT_FALSE(data.Connected);
        EXPECT_EQ(h.Count("IdentifyBoard"), 1);
        EXPECT_EQ(h.Count("ShowConnectRefused"), 1);
        // The refusal is the connect error prefix followed by the write error's message.
        EXPECT_EQ(h.refusal, "Connect Error. Unable to write to Rotobench.ini");
        EXPECT_EQ(data.StatusText[0], h.refusal);
        EXPECT_EQ(h.Count("SendStopCommand"), motorRunning ? 1 : 0);
        EXPECT_EQ(h.Count("PollStatus"), 0);
        EXPECT_EQ(h.Count("SendSpeedCommand"), 0);
        if (motorRunning) {
            // Finds the first stop, then the first abort after it, and requires the stop to come
            // first.
            const auto stop = std::find(h.calls.begin(), h.calls.end(), "SendStopCommand");
            EXPECT_LT(stop - h.calls.begin(), std::find(stop, h.calls.end(), "AbortSequence") - h.calls.begin())
                << "the stop goes out before the connection ends";
            EXPECT_FALSE(data.MotorMayBeRunning);
        }
        EXPECT_FALSE(h.AwaitingPort());
    }
}

TEST_F(PortReturnSession, BoardThatDoesNotAnswerOnTheReturnedPortIsTriedAgainASecondLater)
{
    LosePortDuringAPoll();
    portBack = true;
    host.results["IdentifyBoard"] = {static_cast<uint8_t>(LinkResult::NoAnswer)};
    // 105 ticks are 1050 ms, enough for one open at 1 s, whose identify gets the scripted
    // NoAnswer. The next identify, after the open at 2 s, connects.
    Run(105);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(host.Count("IdentifyBoard"), 1);
    EXPECT_TRUE(host.AwaitingPort()) << "still waiting";
    EXPECT_EQ(host.Count("AbortSequence"), 0);
    Run(100);
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(data.Connected);
}

TEST_F(PortReturnSession, SpeedEnteredWhileThePortReturnsNeitherDisplacesTheIdentifyNorRunsTheMotor)
{
    LosePortDuringAPoll();
    portBack = true;
    Run(99);
    // Set by hand so that a poll and the open fall on the same tick. The identify must still keep
    // the request.
    data.SequencerState = PollStatus; // a poll falls due on the tick of the open
    Run(1);
    ASSERT_EQ(opens, 1);
    ASSERT_EQ(data.RequestedAction, Identify);
    data.RequestedAction = Action::Run; // the operator pressed Enter in the speed box
    Run(100);
    EXPECT_TRUE(data.Connected);
    EXPECT_FALSE(host.AwaitingPort());
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
}

TEST_F(PortReturnSession, PortThatDoesNotReturnInTimeEndsTheConnection)
{
    // With a 2 s limit and opens at 1 and 2 s, 210 ticks (2100 ms) pass the limit, give up and
    // abort once.
    host.PortReturn.SetLimitSeconds(2);
    data.MotorMayBeRunning = true;
    LosePortDuringAPoll();
    Run(210);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(host.Count("AbortSequence"), 1);
    EXPECT_FALSE(host.AwaitingPort());
    EXPECT_EQ(data.StatusText[0], "Not Connected");
    EXPECT_EQ(data.StatusText[1], TBoardSession::MotorMayBeRunningText);
    EXPECT_EQ(data.StatusText[2], "/dev/rotobench did not return.");
    Run(200);
    EXPECT_EQ(opens, 2) << "no open after giving up";
}

// A silent board keeps its abort rules; so does a lost port when waiting is switched off.
TEST_F(PortReturnSession, FailedPollsAbortAsBeforeWhenThePortIsThereOrWaitingIsOff)
{
    const struct {
        const char* name;
        bool lost;
        int reconnectSeconds;
    } cases[] = {{"silent board", false, 60}, {"lost port, waiting off", true, 0}};
    for (const auto& c : cases) {
        FakeHost fresh;
        Inside(fresh).Data.ComPortName = "/dev/rotobench";
        Connected(Inside(fresh).Data, fresh);
        Inside(fresh).Data.SequencerState = PollStatus;
        fresh.port.lost = c.lost;
        // A limit of 0 switches waiting off.
        fresh.PortReturn.SetLimitSeconds(c.reconnectSeconds);
        // Six scripted poll results, one for each poll. The loop ticks until the abort or for at
        // most 40 ticks, and in both cases the abort follows the sixth failed poll.
        fresh.results["PollStatus"] = {4, 4, 4, 4, 4, 4};
        for (int i = 0; i < 40 && fresh.Count("AbortSequence") == 0; ++i)
            Inside(fresh).Sequencer.Timer1Timer();
        EXPECT_EQ(fresh.Count("PollStatus"), 6) << c.name;
        EXPECT_EQ(fresh.Count("AbortSequence"), 1) << c.name;
        EXPECT_EQ(fresh.Count("ShowPortLost"), 0) << c.name;
        EXPECT_FALSE(fresh.AwaitingPort()) << c.name;
    }
}

TEST_F(PortReturnSession, OperatorsAbortEndsTheWait)
{
    LosePortDuringAPoll();
    // The operator's abort during the wait. After it, a returning port is never opened.
    host.AbortSequence();
    EXPECT_FALSE(host.AwaitingPort());
    portBack = true;
    Run(300);
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(data.Connected);
}

} // namespace
