// The shown telemetry values: what a status reply writes into them, and what an abort leaves.
#include "SequencerBench.h"
#include "support/SessionInside.h"

#include "session/StatusReply.h"

#include <gtest/gtest.h>

#include <ostream>

// Found by the test framework beside the type it prints, so a failed comparison shows every field;
// the fault bits go through int so they print as a number rather than as a character.
void PrintTo(const TTelemetryValues& v, std::ostream* out)
{
    *out << "{speed " << v.SpeedValue << ", temp " << v.TemperatureValue << ", R/Y/B " << v.CurrentRValue << "/"
         << v.CurrentYValue << "/" << v.CurrentBValue << ", " << (v.ForwardDirection ? "forward" : "reverse")
         << ", faults " << static_cast<int>(v.FaultBits) << "}";
}

namespace sequencer_test {
namespace {

// Every field is non-zero and unlike what the reply or an abort writes, so a field left untouched
// or written wrongly shows in the comparison.
const TTelemetryValues kRunningForward{1500, 61, 35, 36, 37, true, 0x05};

TEST(ShownValues, AReplyShowsItsDirectionAtOnceAndTheRestOnceTheWindowIsFull)
{
    TTelemetry telemetry;
    // With a window of two the first reply cannot fill it, which separates the direction, shown at
    // once, from the rest.
    telemetry.SetHistoryLength(2);
    TTelemetryValues shown = kRunningForward;
    // Reverse, every current at full scale, raw temperature 0, speed 10000, fault bit 1.
    const uint8_t reply[8] = {0, 255, 255, 255, 0, 0x10, 0x27, 0x02};

    ApplyStatusReply(telemetry, shown, reply);
    TTelemetryValues directionOnly = kRunningForward;
    directionOnly.ForwardDirection = false;
    EXPECT_EQ(shown, directionOnly) << "the window is not full yet";

    ApplyStatusReply(telemetry, shown, reply);
    EXPECT_EQ(shown, (TTelemetryValues{10000, 140, 100, 100, 100, false, 0x02}));
}

TEST_F(SequencerFixture, AbortShowsAMotorAtRestAndKeepsTheLastDirection)
{
    // Running both directions shows that the abort keeps the direction rather than resetting it.
    for (const bool forward : {true, false}) {
        Inside(host).Shown = kRunningForward;
        Inside(host).Shown.ForwardDirection = forward;
        host.AbortSequence();
        EXPECT_EQ(Inside(host).Shown, (TTelemetryValues{0, 25, 0, 0, 0, forward, 0}));
    }
}

} // namespace
} // namespace sequencer_test
