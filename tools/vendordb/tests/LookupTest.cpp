// Looking addresses up: special addresses, the longest registered prefix, the owner of a group
// address's OUI; without any, why there is no vendor.
#include "Build.h"
#include "Database.h"
#include "Lookup.h"
#include "TestSupport.h"
#include "TextFormat.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

TEST(Lookup, SaysWhyAnAddressWithoutABlockHasNoVendor)
{
    const struct {
        MacAddress address;
        const char *reason;
    } cases[] = {
        // The SLAP quadrant of IEEE 802c by the Z and Y bits: x-2, x-6, x-A, x-E.
        {0x020000000000,
         "locally administered address (SLAP AAI, administratively assigned; randomised?)"},
        {0xF60000000000, "locally administered address (SLAP reserved quadrant; randomised?)"},
        {0xDA1234000000,
         "locally administered address (SLAP ELI, Company ID not registered; randomised?)"},
        {0x1E0000000001, "locally administered address (SLAP SAI, standard assigned; randomised?)"},
        {0x0B0000000000, "multicast address"}, // a group address of the ELI quadrant
        {0x01005E000001, "multicast address"},
        {0xF1FFFF000000, "multicast address"},
        // A randomised address is never multicast: with both bits it is multicast.
        {0x030000000001, "multicast address"},
        {0x000001000000, "not registered"},
        {0xFC0000000000, "not registered"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(c.reason, NoVendorReason(c.address)) << MacDigits(c.address);
}

class LookupInFixtures : public FixtureDatabaseTest {};

struct LookupCase {
    MacAddress address;
    std::vector<std::string> matches; // "hex registry organization"
    const char *reason;
};

const LookupCase kFixtureCases[] = {
    {0x001A2B3C4D5E, {"00-1A-2B MA-L Ayecom Technology Co., Ltd."}, ""},
    // MA-S and IAB blocks inside their MA-L parent "IEEE Registration Authority".
    {0x70B3D5F2F001, {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
    {0x70B3D5000001, {"70-B3-D5 MA-L IEEE Registration Authority"}, ""},
    {0x0050C27D5ABC, {"00-50-C2-7D-5/36 IAB DEUTA-WERKE GmbH"}, ""},
    {0x40D85512F000, {"40-D8-55-12-F/36 IAB Private"}, ""},
    // MA-M inside its parent.
    {0x208593B12345, {"20-85-93-B/28 MA-M IOG Products LLC"}, ""},
    {0x208593C12345, {"20-85-93 MA-L IEEE Registration Authority"}, ""},
    // Every assignment of the winning prefix.
    {0x080030AABBCC,
     {"08-00-30 MA-L NETWORK RESEARCH CORPORATION", "08-00-30 MA-L ROYAL MELBOURNE INST OF TECH",
      "08-00-30 MA-L CERN"},
     ""},
    // Registered blocks whose first octet has the local or the multicast bit.
    {0xAA0004010203, {"AA-00-04 MA-L DIGITAL EQUIPMENT CORPORATION"}, ""},
    {0x1100AA000000, {"11-00-AA MA-L Private"}, ""},
    // A group address is its OUI's owner's, and of the longest block there.
    {0x011A2B000001, {"00-1A-2B MA-L Ayecom Technology Co., Ltd."}, ""},
    {0x71B3D5F2F001, {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
    // Special addresses come before the registries (00-00-00 is Xerox's).
    {0xFFFFFFFFFFFF, {"FF-FF-FF-FF-FF-FF IEEE 802 Broadcast"}, ""},
    {0x000000000000, {"00-00-00-00-00-00 IEEE 802 Null address (all zero, no station)"}, ""},
    {0x01005E0000FB,
     {"01-00-5E-0/25 RFC 1112 IPv4 multicast 224.0.0.251 (mDNS; 1 of 32 groups)"},
     ""},
    // No block.
    {0x0212345678AB,
     {},
     "locally administered address (SLAP AAI, administratively assigned; randomised?)"},
    {0x0F0000000000, {}, "multicast address"},
    {0x000001000000, {}, "not registered"},
};

// "hex registry organization" of each match.
std::vector<std::string> MatchLines(const LookupResult &result)
{
    std::string text;
    AppendLookupText(&text, "typed", result);
    std::vector<std::string> lines;
    if (result.found) {
        for (std::string line : Lines(text)) {
            EXPECT_EQ(0u, line.find("typed\t")) << line;
            line = line.substr(6);
            for (char &c : line)
                c = c == '\t' ? ' ' : c;
            lines.push_back(line);
        }
    }
    return lines;
}

TEST_F(LookupInFixtures, TheLongestRegisteredPrefixWins)
{
    VendorIndex index(db.get(), TextEncoding::Windows1252);
    for (const LookupCase &c : kFixtureCases) {
        LookupResult result;
        std::string error;
        ASSERT_TRUE(index.Lookup(c.address, &result, &error)) << error;
        EXPECT_EQ(c.matches, MatchLines(result)) << MacDigits(c.address);
        EXPECT_EQ(c.reason, result.reason) << MacDigits(c.address);
    }
}

// Answers from the table read into memory are the same as from the database's index, also
// past the point where the index reads it by itself; and so is each output made alone (the
// lines and labels that print as the database keeps them are not made).
TEST_F(LookupInFixtures, TheTableInMemoryAnswersAsTheDatabase)
{
    std::string error;
    VendorIndex asked(db.get(), TextEncoding::Windows1252);
    for (unsigned outputs : {LOOKUP_ALL, LOOKUP_TEXT, LOOKUP_JSON, LOOKUP_LABEL}) {
        VendorIndex loaded(db.get(), TextEncoding::Windows1252, outputs);
        ASSERT_TRUE(loaded.LoadAll(&error)) << error;
        for (size_t done = 0; done < 2 * VendorIndex::kQueriesBeforeLoad;
             done += std::size(kFixtureCases)) {
            for (const LookupCase &c : kFixtureCases) {
                LookupResult fromMemory, fromDatabase;
                ASSERT_TRUE(loaded.Lookup(c.address, &fromMemory, &error)) << error;
                ASSERT_TRUE(asked.Lookup(c.address, &fromDatabase, &error)) << error;
                EXPECT_EQ(fromDatabase.reason, fromMemory.reason) << MacDigits(c.address);
                if (outputs & LOOKUP_TEXT) {
                    EXPECT_EQ(c.matches, MatchLines(fromMemory)) << MacDigits(c.address);
                    EXPECT_EQ(MatchLines(fromDatabase), MatchLines(fromMemory))
                        << MacDigits(c.address);
                }
                if (outputs & LOOKUP_JSON) {
                    std::string jsonFromMemory, jsonFromDatabase;
                    AppendLookupJson(&jsonFromMemory, "typed", fromMemory);
                    AppendLookupJson(&jsonFromDatabase, "typed", fromDatabase);
                    EXPECT_EQ(jsonFromDatabase, jsonFromMemory);
                }
                if (outputs & LOOKUP_LABEL) {
                    EXPECT_EQ(fromDatabase.label, fromMemory.label) << MacDigits(c.address);
                }
            }
        }
    }
}

// A prefix alone names blocks no longer than itself; the first 48 bits of an EUI-64 have no
// special meaning. The same from the database's index and from memory.
TEST_F(LookupInFixtures, APrefixOrAnEui64AsksOnlyWhatItNames)
{
    const struct {
        MacAddress address;
        unsigned bits;
        bool specials;
        std::vector<std::string> matches;
        const char *reason;
    } cases[] = {
        // The MA-L block, not the MA-M and MA-S blocks inside it.
        {0x208593000000, 24, true, {"20-85-93 MA-L IEEE Registration Authority"}, ""},
        {0x208593B00000, 28, true, {"20-85-93-B/28 MA-M IOG Products LLC"}, ""},
        {0x208593B00000, 36, true, {"20-85-93-B/28 MA-M IOG Products LLC"}, ""},
        {0x70B3D5F00000, 28, true, {"70-B3-D5 MA-L IEEE Registration Authority"}, ""},
        {0x70B3D5F2F000, 36, true, {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
        {0x70B3D5F2F000, 28, true, {"70-B3-D5 MA-L IEEE Registration Authority"}, ""},
        {0x001A2B000000, 24, true, {"00-1A-2B MA-L Ayecom Technology Co., Ltd."}, ""},
        // Special entries as long as the prefix or shorter: QEMU's 24 bits, Docker's 16; not
        // the 48 bits of broadcast, nor IPv4 multicast's 25.
        {0x525400000000, 24, true, {"52-54-00 QEMU QEMU/KVM virtual NIC"}, ""},
        {0x0242AC000000, 24, true, {"02-42/16 Docker Docker container"}, ""},
        {0xFFFFFF000000, 24, true, {}, "multicast address"},
        {0x01005E000000, 24, true, {}, "multicast address"},
        {0x0180C2000000, 36, true, {}, "multicast address"},
        {0x000001000000, 24, true, {}, "not registered"},
        // The first 48 bits of EUI-64s.
        {0xFFFFFFFFFFFF, 48, false, {}, "multicast address"},
        {0x01005E0000FB, 48, false, {}, "multicast address"},
        {0x525400123456,
         48,
         false,
         {},
         "locally administered address (SLAP AAI, administratively assigned; randomised?)"},
        {0x70B3D5F2F001, 48, false, {"70-B3-D5-F2-F/36 MA-S TELEPLATFORMS"}, ""},
        {0x011A2B000001, 48, false, {"00-1A-2B MA-L Ayecom Technology Co., Ltd."}, ""},
    };
    VendorIndex loaded(db.get(), TextEncoding::Windows1252);
    std::string error;
    ASSERT_TRUE(loaded.LoadAll(&error)) << error;
    VendorIndex asked(db.get(), TextEncoding::Windows1252);
    for (VendorIndex *index : {&asked, &loaded}) {
        for (const auto &c : cases) {
            LookupResult result;
            ASSERT_TRUE(index->Lookup(c.address, &result, &error, c.bits, c.specials)) << error;
            EXPECT_EQ(c.matches, MatchLines(result)) << MacDigits(c.address) << "/" << c.bits;
            EXPECT_EQ(c.reason, result.reason) << MacDigits(c.address) << "/" << c.bits;
        }
    }
}

TEST_F(LookupInFixtures, PrintsOrganizationsAsUtf8)
{
    LookupResult result;
    std::string error, out;
    VendorIndex index(db.get(), StoredEncoding(db.get()));
    ASSERT_TRUE(index.Lookup(0x00035F000000, &result, &error)) << error;
    AppendLookupText(&out, "00:03:5F:00:00:00", result);
    EXPECT_EQ("00:03:5F:00:00:00\t00-03-5F\tMA-L\tPr\xC3\xBC"
              "ftechnik Condition Monitoring GmbH & Co. KG\n",
              out);
}

TEST(Lookup, LinesAndJsonObjects)
{
    BlockOutput block = MakeBlockOutput(
        {{"00-1E-FC", "MA-L", "JSC \"MASSA-K\""}, {"00-1E-FC", "MA-L", "Back\\slash\ttab"}});
    LookupResult found;
    found.lines = block.lines;
    found.json = block.json;
    found.found = true;
    std::string text, json;
    AppendLookupText(&text, "00:1e:fc", found);
    AppendLookupJson(&json, "00:1e:fc", found);
    EXPECT_EQ(
        "00:1e:fc\t00-1E-FC\tMA-L\tJSC \"MASSA-K\"\n00:1e:fc\t00-1E-FC\tMA-L\tBack\\slash tab\n",
        text);
    EXPECT_EQ("{\"address\":\"00:1e:fc\",\"prefix\":\"00-1E-FC\",\"registry\":\"MA-L\","
              "\"organization\":\"JSC \\\"MASSA-K\\\"\"}\n"
              "{\"address\":\"00:1e:fc\",\"prefix\":\"00-1E-FC\",\"registry\":\"MA-L\","
              "\"organization\":\"Back\\\\slash\\ttab\"}\n",
              json);

    // A note on what was typed: a fifth column, a member of its own.
    text.clear();
    json.clear();
    AppendLookupText(&text, "00:1e:fc", found, "prefix 00-1E-FC");
    AppendLookupJson(&json, "00:1e:fc", found, "prefix\t00-1E-FC");
    EXPECT_EQ("00:1e:fc\t00-1E-FC\tMA-L\tJSC \"MASSA-K\"\tprefix 00-1E-FC\n"
              "00:1e:fc\t00-1E-FC\tMA-L\tBack\\slash tab\tprefix 00-1E-FC\n",
              text);
    EXPECT_EQ(0u, json.find("{\"address\":\"00:1e:fc\",\"note\":\"prefix\\t00-1E-FC\",\"prefix\":"))
        << json;
    EXPECT_EQ(2u, Lines(json).size()) << json;

    LookupResult none;
    none.reason = "multicast address";
    text.clear();
    json.clear();
    AppendLookupText(&text, "0f:00:5e:00:00:01", none);
    AppendLookupJson(&json, "0f:00:5e:00:00:01", none);
    EXPECT_EQ("0f:00:5e:00:00:01\t\t\tmulticast address\n", text);
    EXPECT_EQ("{\"address\":\"0f:00:5e:00:00:01\",\"prefix\":null,\"registry\":null,"
              "\"organization\":null,\"reason\":\"multicast address\"}\n",
              json);
    text.clear();
    AppendLookupText(&text, "0f:00:5e", none, "prefix 0F-00-5E");
    EXPECT_EQ("0f:00:5e\t\t\tmulticast address\tprefix 0F-00-5E\n", text);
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
