// lookup --annotate's scanner: which runs of a line are addresses, and the copy around them.
#include "Annotate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

// Each address found: its text, and what it is when not a plain address ("<text> dst DIGITS",
// "<text> weak", "<text> IPv6 from DIGITS").
std::vector<std::string> Found(const std::string &line)
{
    std::vector<std::string> texts;
    for (const AddressInText &address : FindMacAddresses(line)) {
        std::string text = line.substr(address.begin, address.end - address.begin);
        if (address.role == AddressRole::Destination)
            text += " dst " + MacDigits(address.address);
        if (address.role == AddressRole::Source)
            text += " src " + MacDigits(address.address);
        if (address.role == AddressRole::Ipv6)
            text += " IPv6 from " + MacDigits(address.address);
        if (address.weak)
            text += " weak";
        texts.push_back(text);
    }
    return texts;
}

TEST(Annotate, FindsWholeAddressesAndNothingElse)
{
    const std::string header = "ff:ff:ff:ff:ff:ff:00:1a:2b:33:44:55:08:00";
    const struct {
        std::string line;
        std::vector<std::string> addresses;
    } cases[] = {
        {"lladdr 00:1a:2b:3c:4d:5e REACHABLE", {"00:1a:2b:3c:4d:5e"}},
        {"at 0:3:5f:a:b:c on en0", {"0:3:5f:a:b:c"}},
        {"00-1A-2B-3C-4D-5E dynamic", {"00-1A-2B-3C-4D-5E"}},
        {"Gi1/0/1 001a.2b3c.4d5e DYNAMIC", {"001a.2b3c.4d5e"}},
        {"001a-2b3c-4d5e 10/-/- GE0/0/1 dynamic", {"001a-2b3c-4d5e"}}, // Huawei
        {" 001a2b-3c4d5e 12 1", {"001a2b-3c4d5e"}},                    // HP, Aruba
        {"Assign,10.0.0.5,desk,001A2B3C4D5E,,0", {"001A2B3C4D5E"}},
        {"a > ff:ff:ff:ff:ff:ff, ethertype", {"ff:ff:ff:ff:ff:ff"}},
        {"(00:1a:2b:3c:4d:5e).", {"00:1a:2b:3c:4d:5e"}},
        {"from 00:1a:2b:3c:4d:5e: ok", {"00:1a:2b:3c:4d:5e"}},
        {"two 00:1a:2b:3c:4d:5e and 08:00:30:00:00:01", {"00:1a:2b:3c:4d:5e", "08:00:30:00:00:01"}},
        // Fields glued to their name: by '=' and by a label of letters and ':'.
        {"MAC=00-1A-2B-3C-4D-5E x", {"00-1A-2B-3C-4D-5E"}},
        {"MACSRC=00:1a:2b:33:44:55 MACDST=ff:ff:ff:ff:ff:ff MACPROTO=0800",
         {"00:1a:2b:33:44:55", "ff:ff:ff:ff:ff:ff"}},
        {"mac:00:1a:2b:3c:4d:5e hwaddr:00:1A:2B:3C:4D:5F",
         {"00:1a:2b:3c:4d:5e", "00:1A:2B:3C:4D:5F"}},
        {"Client-MAC:001a.2b3c.4d5e", {"001a.2b3c.4d5e"}},
        // The kernel's packet log: destination, source and type glued.
        {"IN=eth0 OUT= MAC=" + header + " SRC=192.168.1.23",
         {header + " dst FFFFFFFFFFFF", header + " src 001A2B334455"}},
        // IPv6 addresses made from a MAC, with a zone or a prefix length; other IPv6 addresses.
        {"fe80::21a:2bff:fe3c:4d5e dev eth0", {"fe80::21a:2bff:fe3c:4d5e IPv6 from 001A2B3C4D5E"}},
        {"inet6 2001:db8::21a:2bff:fe3c:4d5e/64 scope global",
         {"2001:db8::21a:2bff:fe3c:4d5e/64 IPv6 from 001A2B3C4D5E"}},
        {"ping fe80::21a:2bff:fe3c:4d5e%eth0.",
         {"fe80::21a:2bff:fe3c:4d5e%eth0 IPv6 from 001A2B3C4D5E"}},
        {"to fe80:0:0:0:42:acff:fe11:2: ok", {"fe80:0:0:0:42:acff:fe11:2 IPv6 from 0242AC110002"}},
        {"::1:2:3:4:5:6 1:2:3:4:5:6:: 2001:db8::1 ::ffff:10.0.0.1", {}},
        {"fe80::21a:2bff:fe3c:4d5e_x x_fe80::21a:2bff:fe3c:4d5e", {}},
        // Twelve bare digits in small letters: weak, and only when unicast and universal.
        {"001a2b3c4d5e 4c01db0b339c", {"001a2b3c4d5e weak", "4c01db0b339c weak"}},
        {"5f3ab2c9e1d7 e6b1a0c2d3f5 0242ac110002", {}}, // group, local, local
        {"021A2B3C4D5E", {"021A2B3C4D5E"}},             // capitals: as the DHCP server logs
        // Things that look a little like addresses.
        {"17:00:01.123456 12:34:56", {}},               // times
        {"192.168.1.1 10.0.0.255", {}},                 // IPv4 addresses
        {"id 0x001a2b3c4d5e", {}},                      // glued to a word
        {"x00:1a:2b:3c:4d:5e 00:1a:2b:3c:4d:5e_1", {}}, // glued on either side
        {"id7:00:1a:2b:3c:4d:5e", {}},                  // a label with a digit
        {"hash deadbeef00112233 at 202612181700", {}},  // 16 digits; 12 decimal digits
        {"tel 0800-1234-5678 at 201812-170001", {}},    // decimal digits in the dashed forms
        {"1:00:1a:2b:3c:4d:5e 00:1a:2b:3c:4d", {}},     // seven groups; five
        {"00:1a-2b:3c:4d:5e 00:1a:2b:3c:4d:5e0", {}},   // mixed separators; a group of 3
        {"00:12:4b:00:01:02:03:04 00:1A:2B", {}},       // an EUI-64, a prefix
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.addresses, Found(c.line)) << c.line;
}

TEST(Annotate, CopiesEveryLineAndItsEndWithALabelAfterEachAddress)
{
    std::istringstream in("a 00:1a:2b:3c:4d:5e b\r\nno address\n\r\n"
                          "MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:33:44:55:08:00 SRC=10.0.0.1\n"
                          "fe80::21a:2bff:fe3c:4d5e/64 4c01db0b339c 001a2b3c4d5e\n"
                          "00-1A-2B-3C-4D-5F");
    std::string out, error, name;
    std::vector<MacAddress> asked;
    ASSERT_TRUE(AnnotateText(
        in,
        {[&](const AddressInText &address, std::string_view *label, std::string *) {
             asked.push_back(address.address);
             // A weak address is left alone when it has no block: here when it is not 00-1A-2B's.
             bool registered = (address.address >> 24) == 0x001A2B;
             name = address.weak && !registered ? "" : "L" + std::to_string(asked.size());
             *label = name;
             return true;
         },
         nullptr},
        [&](const std::string &text) { out += text; }, &error));
    EXPECT_EQ("a 00:1a:2b:3c:4d:5e [L1] b\r\nno address\n\r\n"
              "MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:33:44:55:08:00 [dst L2; src L3] SRC=10.0.0.1\n"
              "fe80::21a:2bff:fe3c:4d5e/64 [MAC 00-1A-2B-3C-4D-5E: L4] 4c01db0b339c "
              "001a2b3c4d5e [L6]\n"
              "00-1A-2B-3C-4D-5F [L7]",
              out);
    EXPECT_EQ((std::vector<MacAddress>{0x001A2B3C4D5EULL, 0xFFFFFFFFFFFFULL, 0x001A2B334455ULL,
                                       0x001A2B3C4D5EULL, 0x4C01DB0B339CULL, 0x001A2B3C4D5EULL,
                                       0x001A2B3C4D5FULL}),
              asked);
}

TEST(Annotate, ManyLinesAtOnceReadAsEachAlone)
{
    // 31 addresses, then the glued header's two, which a batch of 32 takes whole. Each line's
    // end stops what is before it, and the addresses at either end of a line are found.
    std::string text, expected;
    for (int k = 0; k < 31; ++k) {
        char address[32];
        std::snprintf(address, sizeof address, "00:1a:2b:3c:4d:%02x", k);
        text += std::string(address) + (k % 3 == 2 ? "\n" : " ");
        expected += std::string(address) + " [L]" + (k % 3 == 2 ? "\n" : " ");
    }
    text += "MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:33:44:55:08:00\r\nfe80::21a:2bff:fe3c:4d5e/64\n"
            "0x001a2b3c4d5e\n00:1a:2b:3c:4d:5e";
    expected += "MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:33:44:55:08:00 [dst L; src L]\r\n"
                "fe80::21a:2bff:fe3c:4d5e/64 [MAC 00-1A-2B-3C-4D-5E: L]\n"
                "0x001a2b3c4d5e\n00:1a:2b:3c:4d:5e [L]";
    std::vector<MacAddress> prefetched, labelled;
    std::string out = "kept ", error;
    AddressLabeller labeller{
        [&](const AddressInText &address, std::string_view *label, std::string *) {
            labelled.push_back(address.address);
            // Asked for before it is labelled.
            EXPECT_GE(prefetched.size(), labelled.size());
            *label = "L";
            return true;
        },
        [&](const AddressInText *addresses, size_t count) {
            EXPECT_LE(count, 33u);
            for (size_t k = 0; k < count; ++k)
                prefetched.push_back(addresses[k].address);
        }};
    ASSERT_TRUE(AnnotateLines(text, labeller, &out, &error));
    EXPECT_EQ("kept " + expected, out);
    EXPECT_EQ(35u, labelled.size());
    EXPECT_EQ(labelled, prefetched);
}

TEST(Annotate, AFailedLookupEndsTheCopy)
{
    std::istringstream in("00:1a:2b:3c:4d:5e\n");
    std::string out, error;
    EXPECT_FALSE(AnnotateText(
        in,
        {[](const AddressInText &, std::string_view *, std::string *why) {
             *why = "database is locked";
             return false;
         },
         nullptr},
        [&](const std::string &text) { out += text; }, &error));
    EXPECT_EQ("database is locked", error);
    EXPECT_EQ("", out);
}

} // namespace
