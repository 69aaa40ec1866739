// Link-health figures: round-trip times, the achieved against the fastest poll rate, and that
// fastest rate checked against the real sequencer polling a board that answers at once.
#include "history/LinkHealth.h"

#include "link/LinkTestSupport.h"
#include "session/Sequencer.h"

#include <gtest/gtest.h>

namespace {

// The first poll started at 0 is replaced by the one started at 100, so only the round trips 130 −
// 100 = 30 ms and 250 − 200 = 50 ms are timed, giving three started and two answered.
TEST(RoundTripMeter, TimesPollsAndTakesTheMedianOverTheLatestWindow)
{
    TRoundTripMeter meter;
    EXPECT_EQ(meter.LastMs(), -1);
    EXPECT_EQ(meter.MedianMs(), -1.0);

    meter.NotePollAnswered(5); // no poll under way: ignored
    meter.NotePollStarted(0);
    meter.NotePollStarted(100); // the first never came back
    meter.NotePollAnswered(130);
    meter.NotePollStarted(200);
    meter.NotePollAnswered(250);
    EXPECT_EQ(meter.PollsStarted(), 3u);
    EXPECT_EQ(meter.PollsAnswered(), 2u);
    EXPECT_EQ(meter.LastMs(), 50);
    EXPECT_DOUBLE_EQ(meter.MedianMs(), 40.0) << "mean of the middle two";

    // A long run of 20 ms answers pushes the early values out of the window.
    int64_t t = 1000;
    // Each poll here takes 20, 21 or 22 ms in turn, and Window answers are enough to push 30 and
    // 50 out, leaving a median expected at 21.
    for (std::size_t i = 0; i < TRoundTripMeter::Window; ++i, t += 100) {
        meter.NotePollStarted(t);
        meter.NotePollAnswered(t + 20 + static_cast<int64_t>(i % 3));
    }
    EXPECT_DOUBLE_EQ(meter.MedianMs(), 21.0);
}

// Eleven polls start 100 ms apart from 0 to 1000 and are answered 30 ms later, the last at 1030;
// with no answer after that, the rate read a second later is expected to halve from 10 to 5.
TEST(RoundTripMeter, AchievedRateFallsWhileTheLinkIsSilent)
{
    TRoundTripMeter meter;
    for (int64_t t = 0; t <= 1000; t += 100) {
        meter.NotePollStarted(t);
        meter.NotePollAnswered(t + 30);
    }
    EXPECT_DOUBLE_EQ(meter.AnsweredPerSecond(1030), 10.0);
    EXPECT_DOUBLE_EQ(meter.AnsweredPerSecond(2030), 5.0);
}

// The meter's two polls, not RequestsSent, give the poll counts, and the 150 ms between them gives
// 1000 / 150 ≈ 6.67 polls a second.
TEST(LinkHealthFigures, GathersTheCountersAndTheRates)
{
    TLinkHealth health;
    health.RequestsSent = 120;
    health.Resends = 3;
    health.TimeOuts = 2;
    health.WrongAnswers = 4;
    health.TransmitErrors = 1;
    health.InputOverflow = 4096;
    TFrameDrops drops;
    drops.BadChecksum = 5;
    drops.BadTrailer = 1;
    drops.TimedOut = 2;
    drops.TooLong = 1;
    TRoundTripMeter meter;
    meter.NotePollStarted(0);
    meter.NotePollAnswered(30);
    meter.NotePollStarted(150);
    meter.NotePollAnswered(180);

    // With a refresh rate of 10 the fastest rate is also 6.67, so the text shows the achieved rate
    // as 100 %.
    const TLinkHealthFigures figures = MakeLinkHealthFigures(health, drops, meter, 10, 180);
    EXPECT_EQ(figures.PollsSent, 2u);
    EXPECT_EQ(figures.PollsAnswered, 2u);
    EXPECT_NEAR(figures.AchievedPollsPerSecond, 6.67, 0.01);
    EXPECT_NEAR(figures.MaxPollsPerSecond, 6.67, 0.01);
    // The four drop kinds add up: 5 + 1 + 2 + 1 = 9.
    EXPECT_EQ(figures.FramesDropped, 9u);
    EXPECT_EQ(figures.LastRoundTripMs, 30);

    const std::string text = figures.Text();
    // Only these lines are looked for, each with its newline; the indented lines break down the
    // dropped frames.
    for (const char* line :
         {"Polls sent: 2\n", "Poll rate: 6.7/s (100 %)\n", "Fastest poll rate: 6.7/s\n", "Round trip, last: 30 ms\n",
          "Round trip, median: 30 ms\n", "Resends: 3\n", "Time-outs: 2\n", "Wrong answers: 4\n", "Transmit errors: 1\n",
          "Input overflow: 4096 bytes\n", "Frames dropped: 9\n", "  bad checksum: 5\n", "  too long: 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

// The sequencer on a real link whose board answers every request at once (acknowledge and
// data queued together), the fastest a poll can go.
class TInstantBoardHost : public TSequencerHost, public TSequencerView {
public:
    // The bench is held by reference, so it must outlive the host.
    explicit TInstantBoardHost(LinkTest::TLinkBench& bench) : m_bench(bench) {}

    bool FrameReceived() const override { return m_bench.Link.FrameReceived(); }
    void MarkFrameReceived() override { m_bench.Link.MarkFrameReceived(); }
    bool ReceiveFrame() override { return m_bench.Link.ReceiveFrame(); }
    // Only the status poll goes through the real link, so every request the bench sees is a poll;
    // the commands below report Done at once.
    LinkResult PollStatus(std::string& message) override { return m_bench.Link.PollStatus(message); }
    LinkResult IdentifyBoard(std::string&) override { return LinkResult::Done; }
    LinkResult SendSpeedCommand(std::string&) override { return LinkResult::Done; }
    LinkResult SendStopCommand(std::string&) override { return LinkResult::Done; }
    LinkResult SendDirectionCommand(std::string&) override { return LinkResult::Done; }
    LinkResult SendSetupBlock(std::string&) override { return LinkResult::Done; }
    void CloseSerialPort() override {}
    void SetDemoIdentity() override {}
    uint8_t FirmwareVersion() const override { return 0x10; }
    uint16_t BoardChecksum() const override { return 0; }
    // The sequencer's telemetry lands in m_shown and is never checked.
    TTelemetryValues& Displayed() override { return m_shown; }
    void SetRunModeCtrls() override {}
    void SetStopModeCtrls() override {}
    void AbortSequence() override {}
    void ShowStatusDisplay() override {}
    void UpdateStatusBarText() override {}
    void LoadBoardProfile() override {}
    void ClearStatusHistory() override {}
    void ShowSetupForm(bool) override {}
    void ShowConnectedControls() override {}
    void SetupStored(const std::string&) override {}
    std::string StoreDownloadedSetup() override { return {}; }
    std::string SpeedEditText() const override { return "0"; }
    void SetSpeedEditText(const std::string&) override {}
    std::string SetupMotorSpeedText() const override { return "0"; }

private:
    LinkTest::TLinkBench& m_bench;
    TTelemetryValues m_shown;
};

// Runs the same check for each refresh rate listed in INSTANTIATE_TEST_SUITE_P below.
class FastestPollRate : public ::testing::TestWithParam<int32_t> {};

TEST_P(FastestPollRate, MatchesTheSequencerPollingABoardThatAnswersAtOnce)
{
    const int32_t refreshRate = GetParam();
    LinkTest::TLinkBench bench;
    // The acknowledge and the status frame go back in one reply, so a poll never waits on the
    // board.
    bench.Answer = [](const TReply& request) {
        LinkTest::Bytes answer = LinkTest::Acknowledge(request.Command);
        const LinkTest::Bytes data = LinkTest::Encode(Protocol::Status, {1, 0, 0, 0, 100, 0, 0, 0});
        answer.insert(answer.end(), data.begin(), data.end());
        return answer;
    };
    TInstantBoardHost host(bench);
    TSequencerData data;
    data.Connected = true;
    data.StatusRefreshRate = refreshRate;
    TSequencer sequencer(data, host, host);

    std::vector<int> pollTicks;
    // A tick counts as a poll tick when the bench's request list grew during it.
    for (int tick = 0; tick < 400; ++tick) {
        const std::size_t before = bench.Requests().size();
        bench.Tick([&](std::string&) {
            sequencer.Timer1Timer();
            return LinkResult::Done;
        });
        if (bench.Requests().size() > before)
            pollTicks.push_back(tick);
    }
    // Three polls give the two gaps compared below.
    ASSERT_GE(pollTicks.size(), 3u);
    // No time-outs means no gap was stretched by waiting for an answer.
    EXPECT_EQ(bench.Link.Health().TimeOuts, 0u);
    const int period = pollTicks[2] - pollTicks[1];
    EXPECT_EQ(pollTicks[1] - pollTicks[0], period);
    // If polls land on ticks 0, 4 and 8, the period is 4 ticks and the fastest rate must equal
    // 1000 / (TickMs × 4).
    EXPECT_DOUBLE_EQ(LinkTiming::MaxPollsPerSecond(refreshRate), 1000.0 / (LinkTiming::TickMs * period));
}

INSTANTIATE_TEST_SUITE_P(RefreshRates, FastestPollRate, ::testing::Values(1, 10, 25));

TEST(LinkTiming, ARefreshRateBelowOnePollsAsFastAsOne)
{
    // A refresh rate of 0 is expected to poll no faster than a rate of 1.
    EXPECT_DOUBLE_EQ(LinkTiming::MaxPollsPerSecond(0), LinkTiming::MaxPollsPerSecond(1));
}

} // namespace
