// The session's commands on a scripted link: each is taken or refused at once, and ends exactly
// once with the outcome of what the board did, whatever else happens meanwhile.
#include "SequencerBench.h"
#include "support/SessionInside.h"
#include "support/ToldOutcome.h"

namespace {

using namespace sequencer_test;
using enum Action;

// The session the commands are given to: the fake host seen as the session.
TBoardSession& SessionOf(FakeHost& host) { return host; }

void OpensEveryPort(FakeHost& host)
{
    host.OpenPort = [](const std::string&, int) -> std::optional<std::string> { return std::nullopt; };
}

class SessionCommand : public SequencerFixture {
protected:
    void SetUp() override { OpensEveryPort(host); }

    void ConnectedWithValidSetup() { Connected(data, host); }

    // The port goes away under a poll; the session awaits its return for up to a minute.
    void PortLostDuringAPoll()
    {
        host.PortReturn.SetLimitSeconds(60);
        host.port.lost = true;
        data.SequencerState = PollStatus;
        host.results["PollStatus"] = {static_cast<uint8_t>(LinkResult::TransmitError)};
        Tick();
    }

    // Ticks until the command has ended, at most limit ticks.
    void TickUntilTold(const TToldOutcome& told, int limit = 20)
    {
        for (int i = 0; i < limit && told.Ends == 0; ++i)
            Tick();
    }
};

struct OutcomeCase {
    const char* name;
    const char* operation; // the link operation the command runs
    uint8_t result;        // what that operation returns, as a protocol value
    CommandEnd end;
    CommandError error;
    const char* text;
    std::function<TCommandTaken(TBoardSession&, TCommandDone)> give;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class CommandOutcome : public SessionCommand, public ::testing::WithParamInterface<OutcomeCase> {};

// Every command that reaches the board ends once, with the link's reason when it failed, and
// the session stays ready for the next one.
TEST_P(CommandOutcome, EndsOnceWithTheLinksResult)
{
    const OutcomeCase& c = GetParam();
    if (std::string(c.operation) != "IdentifyBoard")
        ConnectedWithValidSetup();
    host.results[c.operation] = {1, c.result};
    TToldOutcome told;
    const TCommandTaken taken = c.give(SessionOf(host), told.Done());
    ASSERT_TRUE(taken.Accepted()) << taken.Text;
    EXPECT_TRUE(host.CommandUnderWay() || std::string(c.operation) == "SendStopCommand");
    TickUntilTold(told);
    Tick(30);
    EXPECT_EQ(told.Ends, 1);
    EXPECT_EQ(host.Count(c.operation), 2);
    EXPECT_EQ(told.Last.End, c.end);
    EXPECT_EQ(told.Last.Error, c.error);
    EXPECT_EQ(told.Last.Text, c.text);
    EXPECT_FALSE(host.CommandUnderWay());
}

const auto kRun = [](TBoardSession& s, TCommandDone d) { return s.Run(1500, std::move(d)); };
const auto kStop = [](TBoardSession& s, TCommandDone d) { return s.Stop(std::move(d)); };
const auto kDirection = [](TBoardSession& s, TCommandDone d) { return s.Direction(false, std::move(d)); };
const auto kDownload = [](TBoardSession& s, TCommandDone d) { return s.Download(std::move(d)); };
const auto kConnect = [](TBoardSession& s, TCommandDone d) { return s.Connect(std::move(d)); };
constexpr uint8_t kDone = 0;
constexpr auto kNoAnswer = static_cast<uint8_t>(LinkResult::NoAnswer);
constexpr auto kTransmitError = static_cast<uint8_t>(LinkResult::TransmitError);

INSTANTIATE_TEST_SUITE_P(
    Session, CommandOutcome,
    ::testing::Values(
        OutcomeCase{"RunDone", "SendSpeedCommand", kDone, CommandEnd::Done, CommandError::None, "", kRun},
        OutcomeCase{"RunUnanswered", "SendSpeedCommand", kNoAnswer, CommandEnd::Failed, CommandError::NoResponse,
                    "No Response", kRun},
        OutcomeCase{"StopDone", "SendStopCommand", kDone, CommandEnd::Done, CommandError::None, "", kStop},
        OutcomeCase{"StopUnanswered", "SendStopCommand", kNoAnswer, CommandEnd::Failed, CommandError::NoResponse,
                    "No Response", kStop},
        OutcomeCase{"DirectionDone", "SendDirectionCommand", kDone, CommandEnd::Done, CommandError::None, "",
                    kDirection},
        OutcomeCase{"DirectionNotWritten", "SendDirectionCommand", kTransmitError, CommandEnd::Failed,
                    CommandError::PortLost, "No Response", kDirection},
        OutcomeCase{"DownloadDone", "SendSetupBlock", kDone, CommandEnd::Done, CommandError::None, "", kDownload},
        OutcomeCase{"DownloadUnanswered", "SendSetupBlock", kNoAnswer, CommandEnd::Failed, CommandError::NoResponse,
                    "No Response", kDownload},
        OutcomeCase{"ConnectDone", "IdentifyBoard", kDone, CommandEnd::Done, CommandError::None, "", kConnect},
        OutcomeCase{"ConnectUnanswered", "IdentifyBoard", kNoAnswer, CommandEnd::Failed, CommandError::NoResponse,
                    "No Response", kConnect}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Refused at once, with nothing written to the request slot and nothing ever told.
TEST(SessionRefusal, IsGivenAtOnceAndNeverEnds)
{
    const auto connected = [](FakeHost& h) { Connected(Inside(h).Data, h); };
    struct Case {
        const char* name;
        std::function<void(FakeHost&)> before;
        std::function<TCommandTaken(TBoardSession&, TCommandDone)> give;
        CommandError refusal;
    } cases[] = {
        {"run while not connected", [](FakeHost&) {}, kRun, CommandError::NotConnected},
        {"stop while not connected", [](FakeHost&) {}, kStop, CommandError::NotConnected},
        {"run with a setup the board does not hold",
         [&](FakeHost& h) {
             connected(h);
             Inside(h).Data.SetupValid = false;
         },
         kRun, CommandError::Refused},
        {"a new speed while stopped", connected,
         [](TBoardSession& s, TCommandDone d) { return s.SetSpeed(900, std::move(d)); }, CommandError::Refused},
        {"direction while a run is under way",
         [&](FakeHost& h) {
             connected(h);
             SessionOf(h).Run(1500, {});
         },
         kDirection, CommandError::Busy},
        {"download while the motor runs",
         [&](FakeHost& h) {
             connected(h);
             SessionOf(h).Run(1500, {});
             for (int i = 0; i < 3; ++i)
                 Inside(h).Sequencer.Timer1Timer();
         },
         kDownload, CommandError::Refused},
        {"connect while connected", connected, kConnect, CommandError::Refused},
        {"connect to a port that does not open",
         [](FakeHost& h) { h.OpenPort = [](const std::string&, int) -> std::optional<std::string> { return "gone"; }; },
         kConnect, CommandError::PortUnavailable},
    };
    for (const Case& c : cases) {
        FakeHost host;
        OpensEveryPort(host);
        c.before(host);
        const Action slotBefore = Inside(host).Data.RequestedAction;
        TToldOutcome told;
        const TCommandTaken taken = c.give(host, told.Done());
        EXPECT_EQ(taken.Refusal, c.refusal) << c.name << ": " << taken.Text;
        EXPECT_FALSE(taken.Text.empty()) << c.name;
        // A port that did not open ends the connect's attempt as an abort does (its display refresh).
        if (c.refusal != CommandError::PortUnavailable) {
            EXPECT_EQ(Inside(host).Data.RequestedAction, slotBefore) << c.name;
        }
        for (int i = 0; i < 40; ++i)
            Inside(host).Sequencer.Timer1Timer();
        EXPECT_EQ(told.Ends, 0) << c.name;
    }
}

// The rules a command is held to before it goes out, whichever front end gives it.
TEST(SessionRules, EachCommandIsHeldToItsRulesBeforeItGoesOut)
{
    const std::string longest(TBoardSession::MaxPortNameLength, 'p');
    {
        SCOPED_TRACE("a port name of the longest length is opened, with one sync byte before the identify");
        FakeHost host;
        int closesBeforeOpen = -1;
        host.OpenPort = [&](const std::string&, int) -> std::optional<std::string> {
            closesBeforeOpen = host.portCloses;
            return std::nullopt;
        };
        host.SetPort("/dev/" + longest.substr(5), 9600);
        ASSERT_TRUE(host.Connect({}).Accepted());
        EXPECT_EQ(closesBeforeOpen, 1) << "a port left open is closed before it is opened again";
        EXPECT_EQ(host.port.written, std::vector<uint8_t>{0x55});
        EXPECT_EQ(Inside(host).Data.RequestedAction, Identify);
    }
    {
        SCOPED_TRACE("one character more is refused before any port is opened");
        FakeHost host;
        bool opened = false;
        host.OpenPort = [&](const std::string&, int) -> std::optional<std::string> {
            opened = true;
            return std::nullopt;
        };
        host.SetPort(longest + "p", 9600);
        EXPECT_EQ(host.Connect({}).Refusal, CommandError::OutOfRange);
        EXPECT_FALSE(opened);
        EXPECT_TRUE(host.port.written.empty());
    }
    for (const bool nameTooLong : {true, false}) {
        SCOPED_TRACE(nameTooLong ? "a refused name ends the attempt as an abort does"
                                 : "a port that does not open ends the attempt as an abort does");
        FakeHost host;
        host.OpenPort = [](const std::string&, int) -> std::optional<std::string> { return "gone"; };
        host.SetPort(nameTooLong ? longest + "p" : "/dev/ttyS0", 9600);
        Inside(host).Data.StatusText[0] = "Connecting";
        EXPECT_FALSE(host.Connect({}).Accepted());
        EXPECT_EQ(host.StatusText(0), "Not Connected");
        EXPECT_EQ(Inside(host).Data.RequestedAction, ShowStatus) << "the display shows the reset values";
    }
    {
        SCOPED_TRACE("the speed box shows the speed that goes out");
        FakeHost host;
        Connected(Inside(host).Data, host);
        ASSERT_TRUE(SessionOf(host).Run(1500, {}).Accepted());
        ASSERT_GT(host.SpeedSetpoint(), 0);
        EXPECT_EQ(host.speedEdit, std::to_string(host.SpeedSetpoint()));
    }
    {
        SCOPED_TRACE("a new speed needs a connection, then a motor that runs");
        FakeHost host;
        EXPECT_EQ(SessionOf(host).SetSpeed(900, {}).Refusal, CommandError::NotConnected);
        Connected(Inside(host).Data, host);
        EXPECT_EQ(SessionOf(host).SetSpeed(900, {}).Refusal, CommandError::Refused);
        Inside(host).Data.MotorMayBeRunning = true;
        Inside(host).Data.SetupEditable = false;
        EXPECT_TRUE(SessionOf(host).SetSpeed(900, {}).Accepted());
    }
    {
        SCOPED_TRACE("a download says so on the status bar as it is taken");
        FakeHost host;
        Connected(Inside(host).Data, host);
        ASSERT_TRUE(host.Download({}).Accepted());
        EXPECT_EQ(host.StatusText(2), "Downloading Setup Parameters...");
        EXPECT_TRUE(host.StatusText(1).empty());
    }
}

// A stop given while a run waits for its turn goes first; the run never reaches the board and
// is told it was cancelled.
TEST_F(SessionCommand, StopWhileARunIsPendingCancelsTheRun)
{
    ConnectedWithValidSetup();
    TToldOutcome run, stop;
    ASSERT_TRUE(SessionOf(host).Run(1500, run.Done()).Accepted());
    ASSERT_TRUE(host.Stop(stop.Done()).Accepted());
    Tick(30);
    EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
    EXPECT_EQ(host.Count("SendStopCommand"), 1);
    EXPECT_EQ(run.Ends, 1);
    EXPECT_EQ(run.Last.End, CommandEnd::Cancelled);
    EXPECT_EQ(run.Last.Error, CommandError::Cancelled);
    EXPECT_EQ(stop.Ends, 1);
    EXPECT_TRUE(stop.Last.Succeeded());
}

// A connection that ends while a stop waits for its turn tells the stop it failed, once.
TEST_F(SessionCommand, AStopWaitingWhenTheConnectionEndsIsToldItFailed)
{
    ConnectedWithValidSetup();
    host.results["SendStopCommand"] = {1, 1, 1};
    TToldOutcome stop;
    ASSERT_TRUE(host.Stop(stop.Done()).Accepted());
    Tick();
    host.AbortSequence();
    Tick(10);
    EXPECT_EQ(stop.Ends, 1);
    EXPECT_FALSE(stop.Last.Succeeded());
}

// A stop given while a set-speed waits for its acknowledge is kept, not dropped when the
// set-speed ends, and goes out next.
TEST_F(SessionCommand, StopDuringASetSpeedGoesOutWhenItEnds)
{
    ConnectedWithValidSetup();
    host.results["SendSpeedCommand"] = {1, 1, kDone};
    TToldOutcome run, stop;
    ASSERT_TRUE(SessionOf(host).Run(1500, run.Done()).Accepted());
    for (int i = 0; i < 20 && host.Count("SendSpeedCommand") == 0; ++i)
        Tick();
    ASSERT_EQ(host.Count("SendSpeedCommand"), 1);
    ASSERT_TRUE(host.Stop(stop.Done()).Accepted());
    Tick(30);
    EXPECT_EQ(run.Ends, 1);
    EXPECT_TRUE(run.Last.Succeeded());
    EXPECT_EQ(host.Count("SendStopCommand"), 1);
    EXPECT_EQ(stop.Ends, 1);
    EXPECT_TRUE(stop.Last.Succeeded());
    EXPECT_FALSE(host.MotorRunning());
}

// A disconnect while the lost port is awaited gives the wait up at once and is told so.
TEST_F(SessionCommand, DisconnectWhileTheLostPortIsAwaitedEndsTheWait)
{
    ConnectedWithValidSetup();
    PortLostDuringAPoll();
    ASSERT_TRUE(host.AwaitingPort());
    TToldOutcome disconnect;
    ASSERT_TRUE(host.Disconnect(disconnect.Done()).Accepted());
    EXPECT_FALSE(host.AwaitingPort());
    Tick(5);
    EXPECT_EQ(disconnect.Ends, 1);
    EXPECT_TRUE(disconnect.Last.Succeeded());
    EXPECT_FALSE(host.Connected());
}

// Disconnect stops the motor, then ends the connection whether or not the stop was answered;
// whatever else was asked ends with it.
TEST(SessionDisconnect, EndsTheConnectionAndEverythingAskedOfIt)
{
    for (const uint8_t stopResult : {kDone, kNoAnswer}) {
        FakeHost host;
        Connected(Inside(host).Data, host);
        host.results["SendStopCommand"] = {stopResult};
        TToldOutcome disconnect, stop;
        ASSERT_TRUE(host.Stop(stop.Done()).Accepted());
        ASSERT_TRUE(host.Disconnect(disconnect.Done()).Accepted());
        for (int i = 0; i < 30; ++i)
            Inside(host).Sequencer.Timer1Timer();
        EXPECT_EQ(host.Count("SendStopCommand"), 1);
        EXPECT_FALSE(host.Connected());
        EXPECT_EQ(disconnect.Ends, 1);
        EXPECT_TRUE(disconnect.Last.Succeeded());
        EXPECT_EQ(stop.Ends, 1);
        EXPECT_EQ(stop.Last.Succeeded(), stopResult == kDone);
    }
}

// The end of a session (a window closed, a signal, the end of input): it stops a motor that may
// run and follows the stop to its acknowledge, or says at once why there is nothing to stop.
TEST(SessionFinish, EndsWithWhatBecameOfTheMotor)
{
    const std::string mayRun = TBoardSession::MotorMayBeRunningText;
    struct Case {
        const char* name;
        bool connected;
        bool motorMayRun;
        bool runAsked;                   // a run waits for its turn: the stop goes first and the run never goes out
        std::deque<uint8_t> stopResults; // the stop's link operation, call by call
        int stopsSent;
        CommandEnd end;
        CommandError error;
        std::string text;
    } cases[] = {
        {"nothing runs", true, false, false, {}, 0, CommandEnd::Done, CommandError::None, ""},
        {"nothing connected", false, false, false, {}, 0, CommandEnd::Done, CommandError::None, ""},
        {"the board went away with the motor running",
         false,
         true,
         false,
         {},
         0,
         CommandEnd::Failed,
         CommandError::PortLost,
         "the connection to the board ended before a stop was acknowledged: " + mayRun},
        {"the stop is acknowledged",
         true,
         true,
         false,
         {1, kDone},
         1,
         CommandEnd::Done,
         CommandError::None,
         "the motor is stopped"},
        {"the stop is not answered",
         true,
         true,
         false,
         {1, kNoAnswer},
         1,
         CommandEnd::Failed,
         CommandError::NoResponse,
         "the board did not acknowledge a stop: " + mayRun},
        {"the stop is not written",
         true,
         true,
         false,
         {kTransmitError},
         1,
         CommandEnd::Failed,
         CommandError::PortLost,
         "the board did not acknowledge a stop: " + mayRun},
        // A failed stop is never told as a stopped motor, even when the run it overtook never went out.
        {"a run asked for and the stop not answered",
         true,
         false,
         true,
         {1, kNoAnswer},
         1,
         CommandEnd::Failed,
         CommandError::NoResponse,
         "the board did not acknowledge a stop: " + mayRun},
        {"a run asked for and the stop acknowledged",
         true,
         false,
         true,
         {1, kDone},
         1,
         CommandEnd::Done,
         CommandError::None,
         "the motor is stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        if (c.connected)
            Connected(Inside(host).Data, host);
        Inside(host).Data.MotorMayBeRunning = c.motorMayRun;
        if (c.runAsked) {
            ASSERT_TRUE(SessionOf(host).Run(1500, {}).Accepted());
        }
        host.results["SendStopCommand"] = c.stopResults;
        TToldOutcome told;
        ASSERT_TRUE(host.Finish(told.Done()).Accepted());
        EXPECT_EQ(told.Ends, c.stopsSent == 0 ? 1 : 0) << "told at once only when there is nothing to stop";
        for (int i = 0; i < 30; ++i)
            Inside(host).Sequencer.Timer1Timer();
        EXPECT_EQ(host.Count("SendStopCommand"), c.stopResults.empty() ? 0 : static_cast<int>(c.stopResults.size()));
        EXPECT_EQ(told.Ends, 1);
        EXPECT_EQ(told.Last.End, c.end);
        EXPECT_EQ(told.Last.Error, c.error);
        EXPECT_EQ(told.Last.Text, c.text);
        EXPECT_EQ(host.Count("SendSpeedCommand"), 0);
    }
}

// Ends asked for while one is under way share its one stop, and each is told once.
TEST_F(SessionCommand, EndsAskedTogetherShareOneStop)
{
    ConnectedWithValidSetup();
    data.MotorMayBeRunning = true;
    host.results["SendStopCommand"] = {1, 1, kDone};
    TToldOutcome first, second;
    ASSERT_TRUE(host.Finish(first.Done()).Accepted());
    Tick();
    ASSERT_TRUE(host.Finish(second.Done()).Accepted());
    EXPECT_EQ(second.Ends, 0) << "the second waits for the first one's stop";
    TickUntilTold(first);
    Tick(30);
    EXPECT_EQ(host.Count("SendStopCommand"), 3);
    for (const TToldOutcome* told : {&first, &second}) {
        EXPECT_EQ(told->Ends, 1);
        EXPECT_TRUE(told->Last.Succeeded());
        EXPECT_EQ(told->Last.Text, "the motor is stopped");
    }
}

// A stop that never ends (retried without an answer, owed to a port that stays away) does not
// hold the end of the session past its limit.
TEST_F(SessionCommand, AnEndWaitsNoLongerThanItsLimit)
{
    ConnectedWithValidSetup();
    data.MotorMayBeRunning = true;
    host.results["SendStopCommand"] = std::deque<uint8_t>(100000, 1);
    TToldOutcome end;
    ASSERT_TRUE(host.Finish(end.Done()).Accepted());
    host.nowMs += TBoardSession::StopLimitMs - 10;
    Tick(5);
    EXPECT_EQ(end.Ends, 0) << "within the limit the stop is still followed";
    // A later end shares the first one's limit: it does not put the end off.
    TToldOutcome later;
    ASSERT_TRUE(host.Finish(later.Done()).Accepted());
    host.nowMs += 10;
    Tick();
    EXPECT_EQ(end.Ends, 1);
    EXPECT_EQ(later.Ends, 1);
    EXPECT_EQ(end.Last.Error, CommandError::TimedOut);
    EXPECT_EQ(end.Last.Text,
              "the board did not acknowledge a stop: " + std::string(TBoardSession::MotorMayBeRunningText));
}

// Failed polls end the connection: the command still waiting for its turn fails with it.
TEST_F(SessionCommand, ALostConnectionFailsTheCommandWaitingForIt)
{
    ConnectedWithValidSetup();
    data.SequencerState = PollStatus;
    host.results["PollStatus"] = {4, 4, 4, 4, 4, 4};
    TToldOutcome direction;
    ASSERT_TRUE(host.Direction(true, direction.Done()).Accepted());
    Tick(10);
    EXPECT_FALSE(host.Connected());
    EXPECT_EQ(host.Count("SendDirectionCommand"), 0);
    EXPECT_EQ(direction.Ends, 1);
    EXPECT_EQ(direction.Last.Error, CommandError::NotConnected);
}

// With "Verify Download" the download ends only after the board was identified again: a board
// that kept its old setup fails it as a mismatch.
TEST_F(SessionCommand, AVerifiedDownloadEndsWithTheBoardsChecksum)
{
    ConnectedWithValidSetup();
    data.VerifyDownload = true;
    host.boardChecksum = 0x1111;
    TToldOutcome download;
    ASSERT_TRUE(host.Download(download.Done()).Accepted());
    TickUntilTold(download);
    EXPECT_EQ(host.Count("IdentifyBoard"), 1);
    EXPECT_EQ(download.Ends, 1);
    EXPECT_EQ(download.Last.Error, CommandError::Mismatch);
    EXPECT_FALSE(host.SetupValid());
}

// Only the session decides whether the setup may be edited: the views are told the mode.
TEST_F(SessionCommand, TheSessionDecidesWhetherTheSetupIsEditable)
{
    ConnectedWithValidSetup();
    TToldOutcome run, stop;
    SessionOf(host).Run(1500, run.Done());
    TickUntilTold(run);
    EXPECT_FALSE(host.SetupEditable());
    host.Stop(stop.Done());
    TickUntilTold(stop);
    EXPECT_TRUE(host.SetupEditable());
}

// A stop given while the lost port is awaited is owed to it and ends once the board is back
// and has acknowledged it.
TEST_F(SessionCommand, AStopIsOwedToALostPortAndEndsWhenItIsCarried)
{
    ConnectedWithValidSetup();
    data.MotorMayBeRunning = true;
    PortLostDuringAPoll();
    ASSERT_TRUE(host.AwaitingPort());
    TToldOutcome stop;
    ASSERT_TRUE(host.Stop(stop.Done()).Accepted());
    for (int i = 0; i < 300 && stop.Ends == 0; ++i) {
        host.nowMs += 10;
        Tick();
    }
    EXPECT_EQ(host.Count("SendStopCommand"), 1);
    EXPECT_EQ(stop.Ends, 1);
    EXPECT_TRUE(stop.Last.Succeeded());
}

} // namespace
