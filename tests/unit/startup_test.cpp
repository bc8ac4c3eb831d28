// The command tail behind the program's name, and the byte routines.
#include <gtest/gtest.h>

#include <string>

#include "core/startup.h"

namespace {

struct TailCase {
    const char *line;
    const char *tail;
};

const TailCase TAIL_CASES[] = {
    {"\"C:\\x y\\p.exe\" -info", " -info"},         // blank after the quote stays
    {"\"C:\\p.exe\"-auto", "-auto"},                 // no blank after the quote
    {"p.exe  -auto", " -auto"},                      // one of two blanks stays
    {"p.exe -auto", "-auto"},
    {"p.exe\t-info", ""},                            // a tab does not end the name
    {"", ""},                                        // empty line, empty tail
    {"p.exe", ""},
    {"\"C:\\unclosed -info", ""},                    // no closing quote: all name
    {"\"", ""},                                      // the first character is the name's
    {" -info", ""},                                  // a leading blank starts the name
    {"\"\" x", " x"},                                // empty quoted name
};

TEST(CommandTail, FollowsTheNameRules)
{
    for (const TailCase &c : TAIL_CASES) {
        std::string line = c.line;
        EXPECT_STREQ(FindCommandTail(line.data()), c.tail) << "line: [" << c.line << "]";
    }
}

TEST(ByteRoutines, CopyCompareAndFill)
{
    char a[8] = "abcdefg";
    char b[8] = "xxxxxxx";
    EXPECT_EQ(CopyRange(b, a, 3), b);
    EXPECT_STREQ(b, "abcxxxx");
    EXPECT_EQ(CompareBytes(a, b, 3), 0);
    EXPECT_EQ(CompareBytes(a, b, 4), 1);
    EXPECT_EQ(CompareBytes(b, a, 4), 1); // no order, just unequal
    EXPECT_EQ(FillBytes(b, 0x17A, 2), b); // the low 8 bits only
    EXPECT_EQ(b[0], 'z');
    EXPECT_EQ(b[1], 'z');
    EXPECT_EQ(b[2], 'c');
}

// A copy gives the bytes of a forward byte loop wherever the ranges lie:
// apart, with the source ahead of the destination, or behind it by less
// than a word (the bytes just written repeat), by a word, or by more.
TEST(ByteRoutines, CopyMatchesAForwardByteLoop)
{
    const int SIZE_AREA = 160, FIRST = 40;
    for (int gap = -20; gap <= 20; gap++) {
        for (int count = 0; count <= 75; count++) {
            unsigned char expected[SIZE_AREA], actual[SIZE_AREA];
            for (int index = 0; index < SIZE_AREA; index++)
                expected[index] = actual[index] = (unsigned char)(index * 7 + 1);
            for (int index = 0; index < count; index++)
                expected[FIRST + gap + index] = expected[FIRST + index];
            CopyRange(actual + FIRST + gap, actual + FIRST, (DWORD)count);
            ASSERT_EQ(std::string(actual, actual + SIZE_AREA),
                      std::string(expected, expected + SIZE_AREA))
                << "gap " << gap << ", count " << count;
        }
    }
}

TEST(ByteRoutines, CountZeroTouchesNothing)
{
    char a[4] = "abc";
    char b[4] = "xyz";
    EXPECT_EQ(CompareBytes(a, b, 0), 0);
    EXPECT_EQ(CopyRange(b, a, 0), b);
    EXPECT_EQ(FillBytes(b, 0, 0), b);
    EXPECT_STREQ(b, "xyz");
}

} // namespace
