// The repeat line: "n*Pk + m*Pj + ...", run left to right. Blanks may stand anywhere
// between the parts; every count is at least 1 and every profile one of P1 to P4.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

struct TRepeatTerm {
    int Count = 0;          // how often the profile runs in a row
    int Profile = 0;        // 0 for P1 .. 3 for P4
    std::size_t Column = 0; // where the term begins in the line, from 1

    bool operator==(const TRepeatTerm&) const = default;
};

// What is wrong and where: Column counts from 1; Part is the offending text (empty at the
// end of the line).
struct TRepeatLineError {
    std::size_t Column = 0;
    std::string Part;
    std::string Reason;

    // "column 4 ("Q1"): expected a profile P1 to P4"
    std::string Message() const;
};

// The largest count of one term: enough for days of short cycles, far from any overflow.
constexpr int MaximumRepeatCount = 99999;

std::variant<std::vector<TRepeatTerm>, TRepeatLineError> ParseRepeatLine(const std::string& line);
