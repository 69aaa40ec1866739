// The simulated board's state file, whatever it holds. A file that loads without an error
// gives a setup that saves and loads back unchanged; a malformed one gives the board's
// factory setup, as a board with an empty memory would have.
#include "FuzzCheck.h"
#include "board/BoardStateFile.h"

#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = FuzzScratchPath("state");
    static const std::string copy = FuzzScratchPath("state-copy");
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string error;
    const TStoredSetup setup = LoadBoardState(path, error);
    if (!error.empty()) {
        FUZZ_CHECK(!setup.Present && setup.Checksum == TStoredSetup::FactoryChecksum);
        return 0;
    }
    FUZZ_CHECK(SaveBoardState(copy, setup, error));
    const TStoredSetup again = LoadBoardState(copy, error);
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(again.Present == setup.Present && again.Checksum == setup.Checksum && again.Block == setup.Block);
    return 0;
}
