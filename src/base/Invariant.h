// RB_INVARIANT(expression): a check of what a caller must never do (use a file before opening
// it, read past a buffer's count). No input reaches one. When it fails, it prints the expression,
// the source file's name without folder and extension, and the line, and ends the program, in
// every kind of build. State machines on the board's link do not use it: see "Impossible
// states" in docs/architecture.md.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Invariant {
// "src/config/ConfigFile.cpp" -> "ConfigFile".
constexpr std::string_view SourceName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return path.substr(0, path.find('.'));
}

[[noreturn]] inline void Fail(const char* expression, std::string_view file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %.*s, line %d\n", expression, static_cast<int>(file.size()),
                 file.data(), line);
    std::abort();
}
} // namespace Invariant

#define RB_INVARIANT(expression)                                                                                       \
    do {                                                                                                               \
        if (!(expression))                                                                                             \
            Invariant::Fail(#expression, Invariant::SourceName(__FILE__), __LINE__);                                   \
    } while (0)
