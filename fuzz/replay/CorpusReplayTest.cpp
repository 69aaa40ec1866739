// Every input of a fuzz target's corpus, run once through the target in the ordinary test
// run (and so under the sanitizer build too): the seeds, and the input of every past finding
// that was added to the corpus, stay regression cases without libFuzzer or clang.
#include "FuzzCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(FuzzCorpus, EveryInputPassesTheTargetsChecks)
{
    const std::filesystem::path corpus = std::filesystem::path(ROTOBENCH_SOURCE_DIR) / "fuzz" / "corpus" / FUZZ_TARGET;
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << corpus;

    for (const std::filesystem::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::string name = input.filename().string();
        FuzzInputName = name.c_str();
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << name;
    }
    FuzzInputName = nullptr;
}

} // namespace
