// The MAC prefix rule, as a table of typed texts and the prefixes they give.
#include "MacPrefix.h"

#include <gtest/gtest.h>

namespace {

struct PrefixCase {
    const char *typed;
    const char *prefix;
};

const PrefixCase kPrefixCases[] = {
    {"00:1A:2B:3C:4D:5E", "001A2B"},
    {"00-1a-2b", "001a2b"},
    {"001A.2B", "001A2B"},
    {"00 1A 2", "001A2"},
    {"G1", "1"},
    {"0x12", "012"},
    {"", ""},
    {"xyz:-. /", ""},
    {"001A2B3C", "001A2B"},
    {"00/1A/2B", "001A2B"},
    {"aBcDeF12", "aBcDeF"},
    {"\xC3\xA9"
     "0\xFF"
     "1",
     "01"}, // bytes from 128 up are passed over, never digits
};

TEST(MacPrefix, TypedTextsGiveTheirPrefix)
{
    for (const PrefixCase &c : kPrefixCases) {
        char prefix[MAC_PREFIX_SIZE];
        NormalizeMacPrefix(c.typed, prefix);
        EXPECT_STREQ(c.prefix, prefix) << "typed: \"" << c.typed << "\"";
    }
}

TEST(MacPrefix, StopsAtTheSixthDigitWithoutReadingFurther)
{
    // Seven slots and a guard: the prefix never writes past its NUL.
    char prefix[MAC_PREFIX_SIZE + 1];
    prefix[MAC_PREFIX_SIZE] = '#';
    NormalizeMacPrefix("ABCDEF0123456789ABCDEF", prefix);
    EXPECT_STREQ("ABCDEF", prefix);
    EXPECT_EQ('#', prefix[MAC_PREFIX_SIZE]);
}

} // namespace
