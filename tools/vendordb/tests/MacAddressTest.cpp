// The address parser: the forms people paste, and everything else refused with a reason.
#include "MacAddress.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
    const char *text;
    const char *digits; // the twelve digits, or the reason it is refused
};

const AddressCase kAccepted[] = {
    {"00:1A:2B:3C:4D:5E", "001A2B3C4D5E"},
    {"00-1a-2b-3c-4d-5e", "001A2B3C4D5E"},
    {"001a.2b3c.4d5e", "001A2B3C4D5E"},
    {"001A.2B3C.4D5E", "001A2B3C4D5E"},
    {"001a2B3c4D5e", "001A2B3C4D5E"},
    // BSD and macOS arp drop leading zeros of each group.
    {"0:c:29:12:34:56", "000C29123456"},
    {"8:0:30:0:0:1", "080030000001"},
    {"0-c-29-1-2-3", "000C29010203"},
    {"ff:ff:ff:ff:ff:ff", "FFFFFFFFFFFF"},
    {"0:0:0:0:0:0", "000000000000"},
};

const AddressCase kRefused[] = {
    {"", "empty"},
    {"00:1a:2b:3c:4d:5e:6f:70:81", "9 groups, expected 6"},
    {"00:1a:2b:3c:4d:5e:6f", "7 groups, expected 6"},
    {"00:1a:2b:3c:4d", "5 groups, expected 6"},
    {"00:1A:2B", "3 groups, expected 6"},
    {"00:1a-2b:3c:4d:5e", "mixed separators ':' and '-'"},
    {"001a.2b3c:4d5e", "mixed separators '.' and ':'"},
    {"001:a2:b3:c4:d5:e6", "a group of 3 digits, expected 1 or 2"},
    {"00:1a:2b:3c:4d:", "an empty group"},
    {"00::1a:2b:3c:4d", "an empty group"},
    {":00:1a:2b:3c:4d", "an empty group"},
    {"001a.2b3c.4d5", "a group of 3 digits, expected 4"},
    {"1a.2b3c.4d5e", "a group of 2 digits, expected 4"},
    {"001a.2b3c.4d5e.6f70", "4 groups, expected 3"},
    {"00.1a.2b.3c.4d.5e", "a group of 2 digits, expected 4"},
    {"001A2B3C4D5", "11 hex digits, expected 12"},
    {"001A2B3C4D5E6", "13 hex digits, expected 12"},
    {"001A2B3C4D5E6F708192A3B4C5D6", "28 hex digits, expected 12"},
    {"001A2B", "6 hex digits, expected 12"},
    {"00:1A:2G:3C:4D:5E", "unexpected character 'G'"},
    {"0x001A2B3C4D5E", "unexpected character 'x'"},
    {"00 1A 2B 3C 4D 5E", "unexpected character ' '"},
    {" 00:1A:2B:3C:4D:5E", "unexpected character ' '"},
    {"00:1A:2B:3C:4D:5E\n", "unexpected byte"},
    {"00:1A:2B:3C:4D:\xC3\xA9", "unexpected byte"},
};

TEST(MacAddress, ReadsTheFormsPeoplePaste)
{
    for (const AddressCase &c : kAccepted) {
        MacAddress address = 0;
        std::string why;
        EXPECT_TRUE(ParseMacAddress(c.text, &address, &why)) << c.text << ": " << why;
        EXPECT_EQ(c.digits, MacDigits(address)) << c.text;
    }
}

TEST(MacAddress, RefusesEverythingElseWithAReason)
{
    for (const AddressCase &c : kRefused) {
        MacAddress address = 0x123456789ABC;
        std::string why;
        EXPECT_FALSE(ParseMacAddress(c.text, &address, &why)) << c.text;
        EXPECT_EQ(c.digits, why) << c.text;
        EXPECT_EQ(0x123456789ABCu, address) << c.text << ": changed though refused";
        EXPECT_FALSE(ParseMacAddress(c.text, &address, nullptr)) << c.text;
    }
}

TEST(MacAddress, ANulByteIsNotTheEnd)
{
    MacAddress address = 0;
    std::string why;
    EXPECT_FALSE(ParseMacAddress(std::string_view("00:1A:2B:3C:4D:5E\0", 18), &address, &why));
    EXPECT_EQ("unexpected byte", why);
}

TEST(MacAddress, DigitsOfTheValue)
{
    EXPECT_EQ("0180C200000E", MacDigits(0x0180C200000E));
    EXPECT_EQ("000000000000", MacDigits(0));
    EXPECT_EQ("FFFFFFFFFFFF", MacDigits(0xFFFFFFFFFFFF));
}

} // namespace
