/*
 * Turns a repeat line into its terms in one left-to-right pass with a single cursor. Parse reads
 * term after term separated by "+", and ParseTerm reads a count, a "*" and a profile name. Every
 * fault is built by FaultAt, either at the cursor or at the start of the bad part. The first fault
 * stops the pass, so a call returns either all terms or one error, never both.
 */
#include "pattern/core/RepeatLine.h"

#include "pattern/core/SpeedProfile.h"

#include <cctype>
#include <optional>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks the line once, left to right; the first fault ends the walk.
class TRepeatLineParser {
public:
    explicit TRepeatLineParser(const std::string& line) : m_line(line) {}

    // Leading and trailing blanks are skipped. A "+" with nothing after it reaches ParseTerm at
    // the end and fails there with an empty Part: "2*P1 +" gives column 7, at the end.
    std::variant<std::vector<TRepeatTerm>, TRepeatLineError> Parse()
    {
        SkipBlanks();
        if (AtEnd())
            return Fault("the repeat line is empty");
        std::vector<TRepeatTerm> terms;
        for (;;) {
            TRepeatTerm term;
            if (auto fault = ParseTerm(term))
                return *fault;
            terms.push_back(term);
            SkipBlanks();
            if (AtEnd())
                return terms;
            if (m_line[m_pos] != '+')
                return Fault("expected \"+\" or the end of the line");
            ++m_pos;
            SkipBlanks();
        }
    }

private:
    std::optional<TRepeatLineError> ParseTerm(TRepeatTerm& term)
    {
        term.Column = m_pos + 1;
        if (AtEnd() || !IsDigit(m_line[m_pos]))
            return Fault("expected a count such as \"2*P1\"");
        const std::size_t countBegin = m_pos;
        long long count = 0;
        while (!AtEnd() && IsDigit(m_line[m_pos])) {
            // Digits stop being added once the count passes the maximum, so a long number cannot
            // overflow yet still ends above it: "1234567" stops at 123456 and fails over its whole
            // word. Leading zeros are allowed, so "007" is 7, while "0" or "00" fail as below 1.
            if (count <= MaximumRepeatCount) // beyond the maximum the exact value no longer matters
                count = count * 10 + (m_line[m_pos] - '0');
            ++m_pos;
        }
        if (count < 1)
            return FaultAt(countBegin, "a count must be at least 1");
        if (count > MaximumRepeatCount)
            return FaultAt(countBegin, "a count may be at most " + std::to_string(MaximumRepeatCount));
        term.Count = static_cast<int>(count);
        SkipBlanks();
        if (AtEnd() || m_line[m_pos] != '*')
            return Fault("expected \"*\" after the count");
        ++m_pos;
        SkipBlanks();
        const std::size_t nameBegin = m_pos;
        // The name is P or p followed by one digit from 1 to ProfileCount, so "p3" gives Profile
        // 2. A blank, "+", "*" or the end of the line may follow it.
        const bool named = m_pos + 1 < m_line.size() && (m_line[m_pos] == 'P' || m_line[m_pos] == 'p') &&
                           m_line[m_pos + 1] >= '1' && m_line[m_pos + 1] < '1' + ProfileCount;
        // "P12" or "P1x" is not P1 followed by something: the whole word is a wrong name.
        if (!named || (m_pos + 2 < m_line.size() && std::isalnum(static_cast<unsigned char>(m_line[m_pos + 2]))))
            return FaultAt(nameBegin, "expected a profile P1 to P" + std::to_string(ProfileCount));
        term.Profile = m_line[m_pos + 1] - '1';
        m_pos += 2;
        return std::nullopt;
    }

    bool AtEnd() const { return m_pos >= m_line.size(); }

    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_line[m_pos]))
            ++m_pos;
    }

    TRepeatLineError Fault(const std::string& reason) const { return FaultAt(m_pos, reason); }

    // The offending part is the word at position: up to the next blank, "+" or "*", or that
    // one sign itself.
    TRepeatLineError FaultAt(std::size_t position, const std::string& reason) const
    {
        std::size_t end = position;
        while (end < m_line.size() && !IsBlank(m_line[end]) && m_line[end] != '+' && m_line[end] != '*')
            ++end;
        // A fault on a sign itself, such as the second "+" in "1*P1 ++", marks just that sign. A
        // fault at the end of the line leaves Part empty.
        if (end == position && end < m_line.size())
            ++end;
        return TRepeatLineError{position + 1, m_line.substr(position, end - position), reason};
    }

    // The parser holds a reference, so it must not outlive its line; ParseRepeatLine keeps to this
    // by using it within one expression.
    const std::string& m_line;
    std::size_t m_pos = 0;
};

} // namespace

std::string TRepeatLineError::Message() const
{
    const std::string where = Part.empty() ? "at the end" : "(\"" + Part + "\")";
    return "column " + std::to_string(Column) + " " + where + ": " + Reason;
}

std::variant<std::vector<TRepeatTerm>, TRepeatLineError> ParseRepeatLine(const std::string& line)
{
    return TRepeatLineParser(line).Parse();
}
