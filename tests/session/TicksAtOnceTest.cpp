// The ticks of a status poll's exchange that may run as the board's answer arrives, against
// the simulated board in the same process: they send nothing, take the answer in, show it and
// go back to counting, so the polls stay where they were; a wrong answer leaves its resend to
// the next beat.
#include "InProcessRig.h"
#include "link/Frame.h"
#include "link/Protocol.h"
#include "support/SessionInside.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>

namespace {

using enum Action;

class TicksAtOnce : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.ConnectAndSettle()); }

    // Ticks on the beat up to and with the one that sends the next status request.
    void TickUntilTheRequestIsOut()
    {
        for (int i = 0; i < 100 && session().IdleTicksAhead() == 0; ++i)
            rig.Tick();
        for (int i = session().IdleTicksAhead(); i > 0; --i) {
            EXPECT_FALSE(session().NextTickMayRunNow()) << "a tick before the request";
            rig.Tick();
        }
        const uint64_t requests = rig.Rig.Link.Health().RequestsSent;
        rig.Tick();
        ASSERT_EQ(rig.Rig.Link.Health().RequestsSent, requests + 1);
        ASSERT_EQ(data().SequencerState, PollStatus);
    }

    // Runs the ticks that may run at once, as the ticker does when the answer came; their count.
    int RunTicksAtOnce()
    {
        int ran = 0;
        for (; ran < 10 && session().NextTickMayRunNow(); ++ran)
            rig.RunTimer1();
        return ran;
    }

    TBoardSession& session() { return rig.Rig.Session; }
    TSequencerData& data() { return Inside(session()).Data; }

    TInProcessRig rig;
};

TEST_F(TicksAtOnce, TakeInAndShowAnAnswerThatHasArrivedAndSendNothing)
{
    for (int poll = 0; poll < 3; ++poll) {
        TickUntilTheRequestIsOut();
        EXPECT_FALSE(session().NextTickMayRunNow()) << "nothing has come yet";
        rig.RunBoard(); // the acknowledge and the data reply are on the line
        const uint64_t replies = session().StatusReplies();
        EXPECT_EQ(RunTicksAtOnce(), 3) << "the acknowledge, the data reply and the display";
        EXPECT_EQ(session().StatusReplies(), replies + 1);
        EXPECT_EQ(data().SequencerState, Idle);
        EXPECT_GT(session().IdleTicksAhead(), 0);
        EXPECT_TRUE(rig.Line.ToBoard.empty()) << "a tick run at once sent something";
    }
}

TEST_F(TicksAtOnce, NotWhileSomethingElseWaits)
{
    TickUntilTheRequestIsOut();
    rig.RunBoard();
    rig.Rig.RequestStop();
    ASSERT_TRUE(data().StopRequested);
    EXPECT_FALSE(session().NextTickMayRunNow());
}

TEST_F(TicksAtOnce, AWrongAnswerLeavesItsResendToTheNextBeat)
{
    TickUntilTheRequestIsOut();
    // An acknowledge of another command in place of the board's answer.
    rig.OnBoardBytes = [](std::deque<uint8_t>& toProgram) {
        const uint8_t other = Protocol::SetSpeed;
        const TEncodedFrame frame = EncodeFrame(Protocol::Acknowledge, &other, 1);
        toProgram.assign(frame.Bytes, frame.Bytes + frame.Size);
    };
    rig.RunBoard();
    rig.OnBoardBytes = nullptr;
    EXPECT_EQ(RunTicksAtOnce(), 1);
    EXPECT_TRUE(rig.Line.ToBoard.empty()) << "the resend went out at once";
    EXPECT_EQ(rig.Rig.Link.Health().WrongAnswers, 1u);
    const uint64_t resends = rig.Rig.Link.Health().Resends;
    rig.Tick();
    EXPECT_EQ(rig.Rig.Link.Health().Resends, resends + 1) << "the resend on its beat";
}

} // namespace
