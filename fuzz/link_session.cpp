// The program's whole side of the link (sequencer, transactions, command operations,
// telemetry) against the simulated board, with the operator, the board's faults, the
// noise on the line and the board profile's telemetry settings all chosen by the input.
// Besides the sanitizers it checks that the state machines stay in their tables, that the
// line never piles up bytes and that every failure text is one the program knows.
#include "FuzzCheck.h"
#include "InProcessRig.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

namespace {

// Long enough for every time-out (120 ticks) to run out many times over.
constexpr int MaxTicks = 5000;

TBoardBehaviour BoardBehaviour(FuzzedDataProvider& input)
{
    TBoardBehaviour behaviour;
    behaviour.Identity.ControlType = input.ConsumeIntegral<uint8_t>();
    behaviour.Identity.DeviceType = input.ConsumeIntegral<uint8_t>();
    behaviour.Identity.Firmware = input.ConsumeIntegral<uint8_t>();
    behaviour.Identity.OscillatorMHz = input.ConsumeIntegral<uint8_t>();
    behaviour.DropAcknowledgePercent = input.ConsumeIntegralInRange<int>(0, 100);
    behaviour.CorruptBytePercent = input.ConsumeIntegralInRange<int>(0, 20);
    behaviour.ReplyDelayMs = input.ConsumeIntegralInRange<int32_t>(0, 2000);
    behaviour.Silent = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    if (input.ConsumeBool())
        behaviour.TripCelsius = input.ConsumeIntegralInRange<int>(20, 200);
    for (int i = input.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
        behaviour.TimedFaults.push_back(
            {input.ConsumeIntegralInRange<int32_t>(0, MaxTicks * 10), input.ConsumeIntegral<uint8_t>()});
    behaviour.Seed = input.ConsumeIntegral<uint32_t>();
    return behaviour;
}

// The board profile's values that the telemetry uses; any INI file may hold them.
void ProfileSettings(FuzzedDataProvider& input, TTelemetry& telemetry)
{
    telemetry.CurrentRMaxReceived = input.ConsumeIntegral<int32_t>();
    telemetry.CurrentYMaxReceived = input.ConsumeIntegral<int32_t>();
    telemetry.CurrentBMaxReceived = input.ConsumeIntegral<int32_t>();
    telemetry.TemperatureMaxValue = input.ConsumeIntegral<int32_t>();
    telemetry.TemperatureMinValue = input.ConsumeIntegral<int32_t>();
    telemetry.TemperatureMaxReceived = input.ConsumeIntegral<int32_t>();
    telemetry.TemperatureMinReceived = input.ConsumeIntegral<int32_t>();
    telemetry.VelocityPulseDecimation = input.ConsumeIntegral<uint8_t>();
    telemetry.Timer5PreScaler = input.ConsumeIntegral<uint8_t>();
    telemetry.RpmFormulaType = input.ConsumeIntegralInRange<uint8_t>(0, 4);
    telemetry.EncoderPPR = input.ConsumeIntegral<int32_t>();
    telemetry.VelocityMode = input.ConsumeIntegral<int32_t>();
    telemetry.MotorPoles = input.ConsumeIntegral<int32_t>();
    telemetry.SetHistoryLength(input.ConsumeIntegral<int>());
}

bool KnownFailureText(const std::string& text)
{
    static const char* const texts[] = {"", "No Response", "Invalid Response", "Transmit error."};
    if (std::find(std::begin(texts), std::end(texts), text) != std::end(texts))
        return true;
    int code = -1;
    char tail = 0;
    return std::sscanf(text.c_str(), "Invalid response (%d) received%c", &code, &tail) == 2 && tail == '.' &&
           code >= 0 && code <= 255 && text == "Invalid response (" + std::to_string(code) + ") received.";
}

void Operate(FuzzedDataProvider& input, TSequencerRig& rig)
{
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: rig.Connect(); break;
    case 1: rig.Disconnect(); break;
    case 2: rig.RequestRun(input.ConsumeIntegralInRange<int32_t>(-100, 70000)); break;
    case 3: rig.RequestStop(); break;
    case 4: rig.RequestDirection(); break;
    case 5: rig.RequestDownload(SoakSetup()); break;
    case 6: rig.Data.StatusRefreshRate = input.ConsumeIntegralInRange<int32_t>(0, 300); break;
    default: rig.Data.MaxStatusRetries = input.ConsumeIntegral<uint8_t>(); break;
    }
}

// What the line does to the board's bytes this tick.
void Meddle(FuzzedDataProvider& input, std::deque<uint8_t>& toProgram)
{
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        if (!toProgram.empty())
            toProgram[input.ConsumeIntegralInRange<size_t>(0, toProgram.size() - 1)] ^=
                input.ConsumeIntegral<uint8_t>();
        break;
    case 1: {
        const std::vector<uint8_t> noise = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(1, 32));
        toProgram.insert(toProgram.end(), noise.begin(), noise.end());
        break;
    }
    case 2: toProgram.clear(); break;
    default: break; // most ticks the line is clean
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TInProcessRig bench(BoardBehaviour(input));
    TSequencerRig& rig = bench.Rig;
    ProfileSettings(input, rig.Telemetry);
    rig.Link.SetMaxCommandRetries(input.ConsumeIntegralInRange<int>(-1, 10));
    const bool meddling = input.ConsumeBool();
    if (meddling)
        bench.OnBoardBytes = [&input](std::deque<uint8_t>& toProgram) { Meddle(input, toProgram); };

    rig.Connect();
    int ticks = 0;
    while (input.remaining_bytes() > 0 && ticks < MaxTicks) {
        Operate(input, rig);
        for (int n = input.ConsumeIntegralInRange<int>(1, 130); n > 0 && ticks < MaxTicks; --n, ++ticks) {
            bench.Tick();
            FUZZ_CHECK(rig.Data.SequencerState <= Action::PollStatus);
            FUZZ_CHECK(rig.Link.Transaction().State <= TransactionState::AwaitAcknowledge);
            FUZZ_CHECK(!rig.Data.SetupValid || rig.Data.Connected);
            FUZZ_CHECK(KnownFailureText(rig.Data.CommandMessage));
            // At most a request in flight, and what the board and the noise put on the line
            // within one tick beyond what the program has not read yet.
            FUZZ_CHECK(bench.Line.ToBoard.size() <= static_cast<size_t>(Protocol::MaxEncodedFrameSize) + 1);
        }
    }
    return 0;
}
