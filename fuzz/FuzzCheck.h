// What the fuzz targets share: a failed property ends the run like a sanitizer report, so
// libFuzzer keeps the input as a finding.
#pragma once

#include "link/Frame.h"
#include "link/FrameReceiver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The input under test when the corpus is replayed outside libFuzzer, named in a failure.
inline const char* FuzzInputName = nullptr;

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s%s%s\n", __FILE__, __LINE__, #condition,                   \
                         FuzzInputName ? " on input " : "", FuzzInputName ? FuzzInputName : "");                       \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// The path of a scratch file named name, in a folder that holds only this process's files: a
// write into a shared folder (/dev/shm) would list other programs' files there and change
// what an input covers. The fixed pass of the test command names the folder
// (ROTOBENCH_FUZZ_SCRATCH), so that every run sees the same paths; else a fresh folder of its
// own, removed at the end.
inline std::string FuzzScratchPath(const std::string& name)
{
    namespace fs = std::filesystem;
    struct TFolder {
        fs::path Path;
        bool Own = false;
        TFolder()
        {
            if (const char* named = std::getenv("ROTOBENCH_FUZZ_SCRATCH"); named && *named) {
                Path = named;
                fs::create_directories(Path);
                return;
            }
            const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
            std::string pattern = (base / "rotobench-fuzz-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) {
                std::perror("rotobench fuzz scratch folder");
                std::abort();
            }
            Path = pattern;
            Own = true;
        }
        ~TFolder()
        {
            std::error_code ignored; // a scratch folder left behind is harmless
            if (Own)
                fs::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return (folder.Path / name).string();
}

// A frame as it came off the line.
struct TDecodedFrame {
    uint8_t Command = 0;
    std::vector<uint8_t> Data;

    bool operator==(const TDecodedFrame&) const = default;
};

// Every frame in bytes, with a receiver whose clock stands still.
inline std::vector<TDecodedFrame> DecodeFrames(const std::vector<uint8_t>& bytes, TFrameDrops* drops = nullptr)
{
    TFrameReceiver receiver([] { return 0; });
    TReply reply{};
    std::vector<TDecodedFrame> frames;
    for (uint8_t byte : bytes) {
        if (receiver.AcceptByte(byte, reply))
            frames.push_back({reply.Command, std::vector<uint8_t>(reply.Data, reply.Data + reply.Length)});
    }
    if (drops)
        *drops = receiver.Drops();
    return frames;
}

inline std::vector<uint8_t> Encoded(uint8_t command, const std::vector<uint8_t>& data)
{
    const TEncodedFrame frame = EncodeFrame(command, data.data(), static_cast<int>(data.size()));
    return std::vector<uint8_t>(frame.Bytes, frame.Bytes + frame.Size);
}
