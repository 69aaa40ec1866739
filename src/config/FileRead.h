// Reading a settings, board profile, setup or pattern file whole, without ever waiting.
//
// These files are a few kilobytes. A file far larger than any of them, or something that is
// not a plain file (a FIFO would block the reader until some writer came), is refused before
// its contents are read, so that reading never holds up the 10 ms tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace FileRead {

// Far above any real file of these kinds (a few kilobytes), far below a size whose parse
// would hold up the tick noticeably.
inline constexpr std::uintmax_t MaximumBytes = 256 * 1024;

// The bytes of the file at path; nothing when it does not exist. Raises TConfigReadError,
// naming the path and why, for a file that exists but is not a regular file, is larger than
// MaximumBytes, or cannot be read.
std::optional<std::string> ReadWhole(const std::string& path);

} // namespace FileRead
