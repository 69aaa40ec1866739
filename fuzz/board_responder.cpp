// The simulated board on any bytes from the program, in any chunks and at any pace, with
// any stored setup and any timed faults. Its answers are always whole, valid frames (on a
// line without injected corruption): acknowledges echoing a request, identify replies of
// six bytes and status replies of eight, nothing else. A download it took is what it
// reports back as its checksum.
#include "FuzzCheck.h"
#include "board/SimulatedBoard.h"
#include "link/Protocol.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TBoardBehaviour behaviour;
    behaviour.DropAcknowledgePercent = input.ConsumeIntegralInRange<int>(0, 100);
    behaviour.ReplyDelayMs = input.ConsumeIntegralInRange<int32_t>(0, 1000);
    if (input.ConsumeBool())
        behaviour.TripCelsius = input.ConsumeIntegralInRange<int>(-50, 300);
    for (int i = input.ConsumeIntegralInRange<int>(0, 3); i > 0; --i)
        behaviour.TimedFaults.push_back(
            {input.ConsumeIntegralInRange<int32_t>(0, 100000), input.ConsumeIntegral<uint8_t>()});
    behaviour.Seed = input.ConsumeIntegral<uint32_t>();
    TStoredSetup setup;
    if (input.ConsumeBool()) {
        for (uint8_t& byte : setup.Block)
            byte = input.ConsumeIntegral<uint8_t>();
        setup.Checksum = static_cast<uint16_t>(setup.Block[0] | setup.Block[1] << 8);
        setup.Present = true;
    }
    TSimulatedBoard board(behaviour, setup);
    uint16_t downloaded = setup.Checksum;
    board.OnSetupDownloaded = [&downloaded](const TStoredSetup& stored) { downloaded = stored.Checksum; };

    int32_t now = 0;
    std::vector<uint8_t> answers;
    while (input.remaining_bytes() > 0) {
        now += input.ConsumeIntegralInRange<int32_t>(0, 500);
        std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 80));
        // Often a well-formed request, so that the answers are reached, not only the receiver.
        if (!bytes.empty() && bytes[0] < 0x40) {
            const uint8_t commands[] = {Protocol::Stop,   Protocol::SetSpeed, Protocol::Direction,
                                        Protocol::Status, Protocol::Download, Protocol::Identify};
            const uint8_t command = commands[bytes[0] % std::size(commands)];
            std::vector<uint8_t> body(bytes.begin() + 1, bytes.end());
            if (command == Protocol::Identify && (bytes[0] & 0x20))
                body.assign(Protocol::IdentificationText,
                            Protocol::IdentificationText + Protocol::IdentificationTextLength);
            if (command == Protocol::Download && (bytes[0] & 0x20))
                body.resize(Protocol::SetupBlockLength);
            bytes = Encoded(command, body);
        }
        board.Receive(bytes.data(), static_cast<int>(bytes.size()), now);
        board.Advance(now);
        const std::vector<uint8_t> output = board.TakeOutput(now);
        answers.insert(answers.end(), output.begin(), output.end());
        FUZZ_CHECK(!board.NextOutputDueMs() || *board.NextOutputDueMs() > now);
    }
    board.Advance(now + 1000);
    const std::vector<uint8_t> rest = board.TakeOutput(now + 1000);
    answers.insert(answers.end(), rest.begin(), rest.end());

    TFrameDrops drops;
    const std::vector<TDecodedFrame> frames = DecodeFrames(answers, &drops);
    FUZZ_CHECK(drops.BadChecksum == 0 && drops.BadTrailer == 0 && drops.TooLong == 0);
    size_t frameBytes = 0;
    for (const TDecodedFrame& frame : frames) {
        frameBytes += Encoded(frame.Command, frame.Data).size();
        if (frame.Command == Protocol::Acknowledge)
            FUZZ_CHECK(frame.Data.size() == 1);
        else if (frame.Command == Protocol::Identify)
            FUZZ_CHECK(frame.Data.size() == Protocol::IdentifyReplyLength);
        else
            FUZZ_CHECK(frame.Command == Protocol::Status && frame.Data.size() == Protocol::StatusReplyLength);
    }
    FUZZ_CHECK(frameBytes == answers.size());
    FUZZ_CHECK(board.Setup().Checksum == downloaded);
    return 0;
}
