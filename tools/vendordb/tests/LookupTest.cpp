// Looking addresses up: the longest registered prefix wins; without one, why there is no vendor.
#include "Build.h"
#include "Database.h"
#include "Lookup.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(Lookup, SaysWhyAnAddressWithoutABlockHasNoVendor)
{
    EXPECT_EQ("locally administered address (randomised?)", NoVendorReason("0200000000"));
    EXPECT_EQ("locally administered address (randomised?)", NoVendorReason("DA1234"));
    EXPECT_EQ("multicast address", NoVendorReason("01005E000001"));
    EXPECT_EQ("multicast address", NoVendorReason("F1FFFF"));
    // A randomised address is never multicast: with both bits it is multicast (IPv6's 33-33).
    EXPECT_EQ("multicast address", NoVendorReason("333300000001"));
    EXPECT_EQ("multicast address", NoVendorReason("FFFFFFFFFFFF"));
    EXPECT_EQ("not registered", NoVendorReason("000001"));
    EXPECT_EQ("not registered", NoVendorReason("FC0000"));
}

class LookupInFixtures : public FixtureDatabaseTest {};

struct LookupCase {
    const char *digits;
    std::vector<std::string> matches; // "hex registry organization"
    const char *reason;
};

TEST_F(LookupInFixtures, TheLongestRegisteredPrefixWins)
{
    const LookupCase cases[] = {
        {"001A2B3C4D5E", {"00-1A-2B MA-L Ayecom Technology Co., Ltd."}, ""},
        // MA-S and IAB blocks inside their MA-L parent "IEEE Registration Authority".
        {"70B3D5F2F001", {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
        {"70B3D5000001", {"70-B3-D5 MA-L IEEE Registration Authority"}, ""},
        {"0050C27D5ABC", {"00-50-C2-7D-5/36 IAB DEUTA-WERKE GmbH"}, ""},
        {"40D85512F000", {"40-D8-55-12-F/36 IAB Private"}, ""},
        // MA-M inside its parent.
        {"208593B12345", {"20-85-93-B/28 MA-M IOG Products LLC"}, ""},
        {"208593C12345", {"20-85-93 MA-L IEEE Registration Authority"}, ""},
        // Too few digits for the smaller blocks: only the MA-L prefix counts.
        {"70B3D5F2", {"70-B3-D5 MA-L IEEE Registration Authority"}, ""},
        {"70B3D5F2F", {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
        // Every assignment of the winning prefix.
        {"080030AABBCC",
         {"08-00-30 MA-L NETWORK RESEARCH CORPORATION",
          "08-00-30 MA-L ROYAL MELBOURNE INST OF TECH", "08-00-30 MA-L CERN"},
         ""},
        // Registered blocks whose first octet has the local or the multicast bit.
        {"AA0004010203", {"AA-00-04 MA-L DIGITAL EQUIPMENT CORPORATION"}, ""},
        {"1100AA000000", {"11-00-AA MA-L Private"}, ""},
        // No block.
        {"0212345678AB", {}, "locally administered address (randomised?)"},
        {"01005E000001", {}, "multicast address"},
        {"000001000000", {}, "not registered"},
    };
    for (const LookupCase &c : cases) {
        LookupResult result;
        std::string error;
        ASSERT_TRUE(LookupVendor(db, c.digits, TextEncoding::Windows1252, &result, &error))
            << error;
        std::vector<std::string> matches;
        for (const VendorMatch &m : result.matches)
            matches.push_back(m.hex + " " + m.registry + " " + m.organization);
        EXPECT_EQ(c.matches, matches) << c.digits;
        EXPECT_EQ(c.reason, result.reason) << c.digits;
    }
}

TEST_F(LookupInFixtures, PrintsOrganizationsAsUtf8)
{
    LookupResult result;
    std::string error;
    ASSERT_TRUE(LookupVendor(db, "00035F000000", StoredEncoding(db), &result, &error)) << error;
    EXPECT_EQ("00:03:5F:00:00:00\t00-03-5F\tMA-L\tPr\xC3\xBC"
              "ftechnik Condition Monitoring GmbH & Co. KG\n",
              LookupText("00:03:5F:00:00:00", result));
}

TEST(Lookup, LinesAndJsonObjects)
{
    LookupResult found;
    found.matches = {{"00-1E-FC", "MA-L", "JSC \"MASSA-K\""},
                     {"00-1E-FC", "MA-L", "Back\\slash\ttab"}};
    EXPECT_EQ(
        "00:1e:fc\t00-1E-FC\tMA-L\tJSC \"MASSA-K\"\n00:1e:fc\t00-1E-FC\tMA-L\tBack\\slash tab\n",
        LookupText("00:1e:fc", found));
    EXPECT_EQ("{\"address\":\"00:1e:fc\",\"prefix\":\"00-1E-FC\",\"registry\":\"MA-L\","
              "\"organization\":\"JSC \\\"MASSA-K\\\"\"}\n"
              "{\"address\":\"00:1e:fc\",\"prefix\":\"00-1E-FC\",\"registry\":\"MA-L\","
              "\"organization\":\"Back\\\\slash\\ttab\"}\n",
              LookupJson("00:1e:fc", found));

    LookupResult none;
    none.reason = "multicast address";
    EXPECT_EQ("01:00:5e:00:00:01\t\t\tmulticast address\n", LookupText("01:00:5e:00:00:01", none));
    EXPECT_EQ("{\"address\":\"01:00:5e:00:00:01\",\"prefix\":null,\"registry\":null,"
              "\"organization\":null,"
              "\"reason\":\"multicast address\"}\n",
              LookupJson("01:00:5e:00:00:01", none));
}

TEST(Lookup, JsonStringsAreEscaped)
{
    const struct {
        const char *text, *json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\""},
        {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
        {"Pr\xC3\xBC"
         "f \xE2\x82\xAC",
         "\"Pr\xC3\xBC"
         "f \xE2\x82\xAC\""},
        {"bad\xFF", "\"bad?\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.json, JsonString(c.text)) << c.text;
}

} // namespace
