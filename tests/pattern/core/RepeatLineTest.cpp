/*
 * Checks ParseRepeatLine, which turns a line such as "2*P1 + 3*P2" into a list of repeat terms or
 * into a single TRepeatLineError. As the cases trace, each expected term holds the count, the
 * zero-based profile (P1 is 0, P4 is 3) and the 1-based column where the count starts. An error
 * carries a column, the offending part and a reason, and Message joins the three into one line.
 */
#include "pattern/core/RepeatLine.h"

#include <gtest/gtest.h>

namespace {

using TTerms = std::vector<TRepeatTerm>;

} // namespace

TEST(RepeatLineTest, GoodLinesRunLeftToRightWithBlanksAnywhereBetweenParts)
{
    // In the long line the second count "10" starts at column 11, since "20 * P1 + " takes ten
    // characters before it. A lower-case "p4" and the leading zero of "099999" are both accepted.
    const struct {
        const char* line;
        TTerms terms;
    } cases[] = {
        {"2*P1", {{2, 0, 1}}},
        {"20 * P1 + 10* P2 + 10*P3 + 12*P2 + 10 * P3",
         {{20, 0, 1}, {10, 1, 11}, {10, 2, 20}, {12, 1, 28}, {10, 2, 36}}},
        {"  1*p4+3*P1  ", {{1, 3, 3}, {3, 0, 8}}},
        {"\t7 *\tP2", {{7, 1, 2}}},
        {"099999*P1", {{99999, 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = ParseRepeatLine(c.line);
        // When the line fails to parse, the error's Message is printed, so a broken case shows its
        // reason.
        ASSERT_TRUE(std::holds_alternative<TTerms>(parsed)) << std::get<TRepeatLineError>(parsed).Message();
        EXPECT_EQ(std::get<TTerms>(parsed), c.terms);
    }
}

TEST(RepeatLineTest, BadLinesPointAtTheOffendingPart)
{
    // Columns are 1-based. An empty part means the parse ran off the end, and the column is then
    // one past the last character: three blanks give column 4, and "2*P1 +" gives column 7. A
    // count too long for any integer, such as the twenty nines, is still reported as over 99999.
    const struct {
        const char* line;
        std::size_t column;
        const char* part;
        const char* reason;
    } cases[] = {
        {"", 1, "", "the repeat line is empty"},
        {"   ", 4, "", "the repeat line is empty"},
        {"P1", 1, "P1", "expected a count such as \"2*P1\""},
        {"0*P1", 1, "0", "a count must be at least 1"},
        {"2*P1 + 000*P2", 8, "000", "a count must be at least 1"},
        {"-2*P1", 1, "-2", "expected a count such as \"2*P1\""},
        {"100000*P1", 1, "100000", "a count may be at most 99999"},
        {"99999999999999999999*P1", 1, "99999999999999999999", "a count may be at most 99999"},
        {"2 P1", 3, "P1", "expected \"*\" after the count"},
        {"2*", 3, "", "expected a profile P1 to P4"},
        {"2*P5", 3, "P5", "expected a profile P1 to P4"},
        {"2*P0", 3, "P0", "expected a profile P1 to P4"},
        {"2*P12", 3, "P12", "expected a profile P1 to P4"},
        {"2*Q1", 3, "Q1", "expected a profile P1 to P4"},
        {"2*P 1", 3, "P", "expected a profile P1 to P4"},
        {"2*P1 +", 7, "", "expected a count such as \"2*P1\""},
        {"2*P1 + + 3*P2", 8, "+", "expected a count such as \"2*P1\""},
        {"2*P1 3*P2", 6, "3", "expected \"+\" or the end of the line"},
        {"2*P1*3", 5, "*", "expected \"+\" or the end of the line"},
        {"2*P1, 3*P2", 5, ",", "expected \"+\" or the end of the line"},
        {"2**P1", 3, "*", "expected a profile P1 to P4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        const auto parsed = ParseRepeatLine(c.line);
        ASSERT_TRUE(std::holds_alternative<TRepeatLineError>(parsed));
        const TRepeatLineError& error = std::get<TRepeatLineError>(parsed);
        EXPECT_EQ(error.Column, c.column);
        EXPECT_EQ(error.Part, c.part);
        EXPECT_EQ(error.Reason, c.reason);
    }
}

TEST(RepeatLineTest, MessageNamesColumnAndPart)
{
    // A non-empty part is quoted after the column. An empty part is written as "at the end"
    // instead.
    EXPECT_EQ(std::get<TRepeatLineError>(ParseRepeatLine("2*P1 + 3*P7")).Message(),
              "column 10 (\"P7\"): expected a profile P1 to P4");
    EXPECT_EQ(std::get<TRepeatLineError>(ParseRepeatLine("2*P1 +")).Message(),
              "column 7 at the end: expected a count such as \"2*P1\"");
}
