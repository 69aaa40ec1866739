/*
 * Keeps the board's stored setup in a text file of key=value lines. LoadBoardState marks the setup
 * Present only when it finds both a decimal checksum line and a block line that ParseBlock
 * accepts. SaveBoardState writes the same lines to path plus ".tmp" and renames that over path, so
 * a reader finds either the whole old file or the whole new one.
 */
#include "board/BoardStateFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Needs exactly one hex token per block byte, each at most FF, and nothing after the last one:
// "1FF" or one token too many makes it false.
bool ParseBlock(const std::string& text, TStoredSetup& setup)
{
    std::istringstream bytes(text);
    for (uint8_t& byte : setup.Block) {
        unsigned value = 0;
        if (!(bytes >> std::hex >> value) || value > 0xFF)
            return false;
        byte = static_cast<uint8_t>(value);
    }
    std::string rest;
    return !(bytes >> rest);
}

}

TStoredSetup LoadBoardState(const std::string& path, std::string& error)
{
    error.clear();
    std::error_code exists;
    if (!std::filesystem::exists(path, exists))
        return {};
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return {};
    }
    TStoredSetup setup;
    bool haveChecksum = false;
    bool haveBlock = false;
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        // Comment lines, lines without '=' and keys other than the two exact ones are skipped; a
        // repeated key keeps its last value.
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "checksum") {
            try {
                const unsigned long checksum = std::stoul(value);
                // The checksum is taken as stored and is not checked against the block; a value
                // above 16 bits counts as absent.
                haveChecksum = checksum <= 0xFFFF;
                setup.Checksum = static_cast<uint16_t>(checksum);
            } catch (const std::exception&) {
                haveChecksum = false;
            }
        } else if (key == "block") {
            haveBlock = ParseBlock(value, setup);
        }
    }
    if (!haveChecksum || !haveBlock) {
        error = "malformed state file " + path;
        return {};
    }
    setup.Present = true;
    return setup;
}

bool SaveBoardState(const std::string& path, const TStoredSetup& setup, std::string& error)
{
    error.clear();
    const std::string temporary = path + ".tmp";
    {
        // The stream closes at the end of this block, before the rename moves the file into place.
        std::ofstream file(temporary, std::ios::trunc);
        file << "# rotobench-board: the last downloaded setup block\n";
        file << "checksum=" << setup.Checksum << "\n";
        file << "block=";
        char hex[4];
        for (size_t i = 0; i < setup.Block.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%02X", setup.Block[i]);
            file << (i == 0 ? "" : " ") << hex;
        }
        file << "\n";
        file.flush();
        if (!file) {
            error = "cannot write " + temporary;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        error = "cannot replace " + path + ": " + renamed.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
