// Soak: the sequencer, the board link and the simulated board in one process for millions
// of 10 ms ticks (days of the program's time) with an operator who keeps using the controls.
// Nothing may grow: the line's queues stay within a frame or two, the texts keep their
// size, and the process's resident memory after the warm-up stays where it was.
#include "InProcessRig.h"

#include "link/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Under the sanitizers every tick costs several times more and freed memory is held back
// on purpose, so the run is shorter and resident memory says nothing.
constexpr int64_t Scaled(int64_t ticks) { return Sanitized ? ticks / 8 : ticks; }

int64_t ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %ld kB", &kib) == 1)
            return kib;
    }
    return -1;
}

// The largest sizes seen during one stretch of the run.
struct THighWater {
    size_t ToBoard = 0;
    size_t ToProgram = 0;
    size_t Texts = 0;

    void See(const TInProcessRig& bench)
    {
        ToBoard = std::max(ToBoard, bench.Line.ToBoard.size());
        ToProgram = std::max(ToProgram, bench.Line.ToProgram.size());
        size_t texts = bench.Rig.Data.CommandMessage.size();
        for (const std::string& text : bench.Rig.Data.StatusText)
            texts += text.size();
        Texts = std::max(Texts, texts);
    }
};

class Soak : public ::testing::Test {
protected:
    explicit Soak(const TBoardBehaviour& behaviour = {}) : bench(behaviour) {}

    // An operator who every few seconds changes speed or direction, stops, downloads now
    // and then, and disconnects and reconnects once in a long while. After an abort that
    // the operator did not ask for, the operator connects again a second later.
    void Operate()
    {
        TSequencerRig& rig = bench.Rig;
        if (!rig.Data.Connected) {
            // After an abort the slot holds ShowStatus until a new request replaces it.
            const bool identifying =
                rig.Data.SequencerState == Action::Identify || rig.Data.RequestedAction == Action::Identify;
            if (!identifying && ++idleDisconnectedTicks >= 100) {
                idleDisconnectedTicks = 0;
                rig.Connect();
            }
            return;
        }
        if (--ticksToNextAction > 0 || rig.Data.RequestedAction != Action::Idle)
            return;
        ticksToNextAction = std::uniform_int_distribution<int>(300, 3000)(random);
        const int choice = std::uniform_int_distribution<int>(0, 99)(random);
        if (choice < 45)
            rig.RequestRun(std::uniform_int_distribution<int>(100, 2000)(random));
        else if (choice < 65)
            rig.RequestDirection();
        else if (choice < 90)
            rig.RequestStop();
        else if (choice < 98)
            rig.RequestDownload(SoakSetup());
        else {
            ++operatorDisconnects;
            rig.Disconnect();
        }
    }

    // Runs ticks in stretches; returns the high-water marks of each stretch.
    std::vector<THighWater> Run(int64_t ticks, int stretches)
    {
        std::vector<THighWater> marks(stretches);
        for (int stretch = 0; stretch < stretches; ++stretch) {
            for (int64_t tick = 0; tick < ticks / stretches; ++tick) {
                Operate();
                bench.Tick();
                marks[stretch].See(bench);
                connectedTicks += bench.Rig.Data.Connected ? 1 : 0;
            }
        }
        return marks;
    }

    // slack: bytes of noise that the line may carry beyond the frames themselves.
    void ExpectNothingGrew(const std::vector<THighWater>& marks, size_t slack = 0)
    {
        // Two frames in flight at most: an acknowledge with its data reply, or a request.
        const size_t lineBound = 2 * Protocol::MaxEncodedFrameSize;
        for (size_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE("stretch " + std::to_string(i));
            EXPECT_LE(marks[i].ToBoard, lineBound);
            EXPECT_LE(marks[i].ToProgram, lineBound + slack);
            EXPECT_LE(marks[i].Texts, marks.front().Texts + 64);
        }
        EXPECT_LE(marks.back().ToProgram, marks.front().ToProgram + slack);
        EXPECT_LE(marks.back().ToBoard, marks.front().ToBoard);
    }

    TInProcessRig bench;
    std::mt19937 random{20240611};
    int ticksToNextAction = 500;
    int idleDisconnectedTicks = 0;
    uint64_t operatorDisconnects = 0;
    int64_t connectedTicks = 0;
};

TEST_F(Soak, CleanLineForDaysKeepsQueuesTextsAndMemoryFlat)
{
    ASSERT_TRUE(bench.ConnectAndSettle());
    bench.Rig.RequestDownload(SoakSetup());
    Run(Scaled(100'000), 1); // warm-up: every path has run and the allocator has its pools
    const int64_t residentBefore = ResidentKiB();
    const TRigCounters before = bench.Rig.Counters;
    const uint64_t repliesBefore = bench.Rig.Session.StatusReplies();

    const int64_t ticks = Scaled(20'000'000); // over two days of the program's time
    const std::vector<THighWater> marks = Run(ticks, 8);
    ExpectNothingGrew(marks);

    const TSequencerRig& rig = bench.Rig;
    // A clean line: every abort was the operator's, nothing timed out or came wrong.
    EXPECT_EQ(rig.Counters.Aborts, operatorDisconnects);
    EXPECT_EQ(rig.Link.Health().TimeOuts, 0u);
    EXPECT_EQ(rig.Link.Health().WrongAnswers, 0u);
    EXPECT_EQ(rig.Link.Health().Resends, 0u);
    EXPECT_EQ(rig.Link.Receiver().Drops().BadChecksum + rig.Link.Receiver().Drops().BadTrailer +
                  rig.Link.Receiver().Drops().TimedOut + rig.Link.Receiver().Drops().TooLong,
              0u);
    EXPECT_GT(rig.Counters.Downloads, before.Downloads);
    // The operator's few commands and reconnects take a little of the polls' time.
    const double ideal = static_cast<double>(ticks) / PollCycleTicks(rig.Data.StatusRefreshRate);
    EXPECT_GT(static_cast<double>(rig.Session.StatusReplies() - repliesBefore), 0.95 * ideal);

    if (!Sanitized) {
        const int64_t residentAfter = ResidentKiB();
        ASSERT_GT(residentBefore, 0);
        EXPECT_LE(residentAfter - residentBefore, 512)
            << "resident KiB before " << residentBefore << ", after " << residentAfter;
    }
}

TEST_F(Soak, DisplayFollowsTheMotorAfterHoursOfUse)
{
    ASSERT_TRUE(bench.ConnectAndSettle());
    Run(Scaled(400'000), 1);
    TSequencerRig& rig = bench.Rig;
    if (!rig.Data.Connected) {
        ASSERT_TRUE(bench.ConnectAndSettle());
    }
    // The motor runs only with a setup the board confirmed.
    rig.RequestDownload(SoakSetup());
    for (int tick = 0; tick < 100; ++tick)
        bench.Tick();
    ASSERT_TRUE(rig.Data.SetupValid);
    rig.RequestRun(1200);
    for (int tick = 0; tick < 2000; ++tick)
        bench.Tick();
    EXPECT_TRUE(rig.Data.Connected);
    EXPECT_NEAR(rig.Shown.SpeedValue, 1200, 12);
    EXPECT_EQ(rig.Shown.FaultBits, 0);
}

TBoardBehaviour FaultyLine()
{
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = 1;
    behaviour.CorruptBytePercent = 0.05;
    behaviour.Seed = 99;
    return behaviour;
}

class SoakOnFaultyLine : public Soak {
protected:
    static constexpr int MaxNoiseBurst = 40;

    SoakOnFaultyLine() : Soak(FaultyLine())
    {
        // Now and then a burst of noise on the line besides the board's own corruption.
        bench.OnBoardBytes = [this](std::deque<uint8_t>& toProgram) {
            if (std::uniform_int_distribution<int>(0, 999)(noise) != 0)
                return;
            const int count = std::uniform_int_distribution<int>(1, MaxNoiseBurst)(noise);
            for (int i = 0; i < count; ++i)
                toProgram.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(noise)));
        };
    }

    std::mt19937 noise{5};
};

TEST_F(SoakOnFaultyLine, RecoversFromEveryFaultAndStillDoesNotGrow)
{
    ASSERT_TRUE(bench.ConnectAndSettle());
    Run(Scaled(100'000), 1);
    const int64_t residentBefore = ResidentKiB();
    const TRigCounters before = bench.Rig.Counters;
    const uint64_t repliesBefore = bench.Rig.Session.StatusReplies();

    const int64_t ticks = Scaled(10'000'000);
    connectedTicks = 0;
    const std::vector<THighWater> marks = Run(ticks, 8);
    ExpectNothingGrew(marks, MaxNoiseBurst);

    const TSequencerRig& rig = bench.Rig;
    EXPECT_GT(rig.Link.Health().TimeOuts, 0u);
    EXPECT_GT(rig.Link.Health().Resends, 0u);
    EXPECT_GT(rig.Link.Receiver().Drops().BadChecksum + rig.Link.Receiver().Drops().BadTrailer, 0u);
    // Every abort was followed by a new connection, and the link spent most of the time up.
    EXPECT_GE(rig.Counters.Connects - before.Connects + 1, rig.Counters.Aborts - before.Aborts);
    EXPECT_GT(static_cast<double>(connectedTicks), 0.9 * static_cast<double>(ticks));
    EXPECT_GT(rig.Session.StatusReplies() - repliesBefore, 0u);

    if (!Sanitized) {
        const int64_t residentAfter = ResidentKiB();
        EXPECT_LE(residentAfter - residentBefore, 512)
            << "resident KiB before " << residentBefore << ", after " << residentAfter;
    }
}

// Not a soak, but the same rig: a Download clicked while Run's set-speed waits for its
// acknowledge. The set-speed that goes out again after a wrong answer must still carry the
// operator's speed, all the way from the sequencer through the link to the board.
bool Settled(const TSequencerRig& rig)
{
    return rig.Data.SequencerState == Action::Idle && rig.Data.RequestedAction == Action::Idle;
}

TEST(DownloadDuringSetSpeed, SetSpeedResentAfterADownloadClickCarriesTheOperatorsSpeed)
{
    TInProcessRig bench;
    ASSERT_TRUE(bench.ConnectAndSettle());
    bench.Rig.RequestDownload(SoakSetup());
    for (int tick = 0; tick < 1000 && !Settled(bench.Rig); ++tick)
        bench.Tick();
    ASSERT_TRUE(bench.Rig.Data.SetupValid);

    // The board's first acknowledge of the set-speed arrives as a different frame.
    bool answeredWrongly = false;
    bench.OnBoardBytes = [&](std::deque<uint8_t>& toProgram) {
        if (answeredWrongly || bench.Rig.Data.SequencerState != Action::SetSpeed || toProgram.empty())
            return;
        answeredWrongly = true;
        toProgram.clear();
        const TEncodedFrame wrong = EncodeFrame(Protocol::Acknowledge, &Protocol::Direction, 1);
        toProgram.insert(toProgram.end(), wrong.Bytes, wrong.Bytes + wrong.Size);
    };
    bench.Rig.RequestRun(1200);
    // Until the set-speed has gone out and waits for its acknowledge.
    for (int tick = 0; tick < 1000 && bench.Rig.Link.SpeedStep().Step == StepState::Idle; ++tick)
        bench.Tick();
    ASSERT_EQ(bench.Rig.Data.SequencerState, Action::SetSpeed);
    ASSERT_FALSE(answeredWrongly);
    TSetupEntries other = SoakSetup();
    other.front() = {"Motor Voltage", "100"};
    bench.Rig.RequestDownload(other);
    for (int tick = 0; tick < 1000 && !(answeredWrongly && Settled(bench.Rig)); ++tick)
        bench.Tick();

    EXPECT_TRUE(answeredWrongly);
    EXPECT_EQ(bench.Rig.Link.Health().Resends, 1u);
    EXPECT_EQ(bench.Board.Motor().SetpointRpm(), 1200);
}

} // namespace
