// The address parsers: the forms people paste (whole addresses, prefixes, EUI-64s, IPv6
// addresses), and everything else refused with a reason.
#include "MacAddress.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    // HP and Aruba; Huawei and H3C; groups with spaces, as a hex dump or Wireshark copies them.
    {"001a2b-3c4d5e", "001A2B3C4D5E"},
    {"001A2B-3C4D5E", "001A2B3C4D5E"},
    {"001a-2b3c-4d5e", "001A2B3C4D5E"},
    {"00 1a 2b 33 44 55", "001A2B334455"},
    {"0 1a 2b 3 44 5", "001A2B034405"},
};

const AddressCase kRefused[] = {
    {"", "empty"},
    {"00:1a:2b:3c:4d:5e:6f:70:81", "9 groups, expected 6"},
    {"00:1a:2b:3c:4d:5e:6f", "7 groups, expected 6"},
    {"00:1a:2b:3c:4d", "5 groups, expected 6"},
    {"00:1A:2B", "a prefix, not a whole address"},
    {"001A2B", "a prefix, not a whole address"},
    {"00:12:4b:00:01:02:03:04", "an EUI-64, not a MAC address"},
    {"0012.4b00.0102.0304", "an EUI-64, not a MAC address"},
    {"00:1A:2B:3C", "4 groups, expected 6"},
    {"00:1a-2b:3c:4d:5e", "mixed separators ':' and '-'"},
    {"001a.2b3c:4d5e", "mixed separators '.' and ':'"},
    {"001:a2:b3:c4:d5:e6", "a group of 3 digits, expected 1 or 2"},
    {"00:1a:2b:3c:4d:", "an empty group"},
    {"00::1a:2b:3c:4d", "an empty group"},
    {":00:1a:2b:3c:4d", "an empty group"},
    {"001a.2b3c.4d5", "a group of 3 digits, expected 4"},
    {"1a.2b3c.4d5e", "a group of 2 digits, expected 4"},
    {"001a.2b3c.4d5e.6f70.8192", "5 groups, expected 3"},
    {"001a-2b3c-4d5e-6f70-8192", "5 groups, expected 3"},
    {"001a2b-3c4d5e-6f7081", "3 groups, expected 2"},
    {"001a2b-3c4d", "a group of 4 digits, expected 6"},
    {"001a-2b3c4d-5e", "a group of 6 digits, expected 4"},
    {"001-a2b-3c4-d5e", "a group of 3 digits, expected 1 or 2, 4 or 6"},
    {"001a2b:3c4d5e", "a group of 6 digits, expected 1 or 2"},
    {"00  1a 2b 33 44 55", "an empty group"},
    {"00 1a:2b 33 44 55", "mixed separators ' ' and ':'"},
    {"00.1a.2b.3c.4d.5e", "a group of 2 digits, expected 4"},
    {"001A2B3C4D5", "11 hex digits, expected 12"},
    {"001A2B3C4D5E6", "13 hex digits, expected 12"},
    {"001A2B3C4D5E6F708192A3B4C5D6", "28 hex digits, expected 12"},
    {"001A2B3C", "8 hex digits, expected 12"},
    {"00:1A:2G:3C:4D:5E", "unexpected character 'G'"},
    {"0x001A2B3C4D5E", "unexpected character 'x'"},
    {" 00:1A:2B:3C:4D:5E", "mixed separators ' ' and ':'"},
    {"00:1A:2B:3C:4D:5E\t", "unexpected byte"},
    {"00:1A:2B:3C:4D:5E\n", "unexpected byte"},
    {"00:1A:2B:3C:4D:\xC3\xA9", "unexpected byte"},
    {"192.168.100.1", "an IPv4 address"},
    {"192.168.100.1:443", "an IPv4 address with a port"},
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

// What ParseAddress read, in a few words.
std::string Described(const ParsedAddress &a)
{
    char text[80];
    switch (a.form) {
    case AddressForm::Mac:
        return "MAC " + MacDigits(a.mac);
    case AddressForm::Prefix:
        return "prefix/" + std::to_string(a.bits) + " " + MacDigits(a.mac).substr(0, a.bits / 4) +
               (MacDigits(a.mac).find_first_not_of('0', a.bits / 4) == std::string::npos
                    ? ""
                    : " (bits past the prefix!)");
    case AddressForm::Eui64:
        std::snprintf(text, sizeof text, "EUI-64 %016llX", (unsigned long long)a.eui64);
        return text + (MacDigits(a.mac) == std::string(text + 7, 12) ? "" : std::string(" (mac!)"));
    case AddressForm::Ipv6:
        break;
    }
    std::string out = "IPv6 ";
    for (unsigned char byte : a.ipv6) {
        std::snprintf(text, sizeof text, "%02x", byte);
        out += text;
    }
    return out + (a.fromMac ? " from " + MacDigits(a.mac) : " no MAC");
}

TEST(ParseAddress, ReadsEveryFormOfAnAddressPrefixEui64OrIpv6)
{
    const struct {
        const char *text, *read;
    } cases[] = {
        // Whole addresses, also with the spaces and line ends around them.
        {"00:1a:2b:3c:4d:5e", "MAC 001A2B3C4D5E"},
        {"001a2b-3c4d5e", "MAC 001A2B3C4D5E"},
        {"001a-2b3c-4d5e", "MAC 001A2B3C4D5E"},
        {"001a.2b3c.4d5e", "MAC 001A2B3C4D5E"},
        {"00 1a 2b 33 44 55", "MAC 001A2B334455"},
        {"  00:1A:2B:3C:4D:5E \t\r\n", "MAC 001A2B3C4D5E"},
        {"\t001a2b-3c4d5e ", "MAC 001A2B3C4D5E"},
        {"0:c:29:1:2:3", "MAC 000C29010203"},
        // Prefixes: an OUI, MA-M and MA-S as people write them, as lookup prints its blocks and
        // as Wireshark's manuf file writes them.
        {"00:1A:2B", "prefix/24 001A2B"},
        {"00-1a-2b", "prefix/24 001A2B"},
        {"001A2B", "prefix/24 001A2B"},
        {"00 1a 2b", "prefix/24 001A2B"},
        {"00-1A-2B/24", "prefix/24 001A2B"},
        {"00:1A:2B:00:00:00/24", "prefix/24 001A2B"},
        {"00-55-DA-1", "prefix/28 0055DA1"},
        {"00:55:DA:1", "prefix/28 0055DA1"},
        {"0055DA1", "prefix/28 0055DA1"},
        {"00-55-DA-1/28", "prefix/28 0055DA1"},
        {"00:55:DA:10:00:00/28", "prefix/28 0055DA1"},
        {"70-B3-D5-F2-F", "prefix/36 70B3D5F2F"},
        {"00:1A:2B:3C:4", "prefix/36 001A2B3C4"},
        {"70:b3:d5:f2:f", "prefix/36 70B3D5F2F"},
        {"70B3D5F2F", "prefix/36 70B3D5F2F"},
        {"70-B3-D5-F2-F/36", "prefix/36 70B3D5F2F"},
        {"70:B3:D5:F2:F0:00/36", "prefix/36 70B3D5F2F"},
        {" 70b3d5f2f\n", "prefix/36 70B3D5F2F"},
        // EUI-64: Zigbee and Thread, IEEE 1394.
        {"00:12:4b:00:01:02:03:04", "EUI-64 00124B0001020304"},
        {"00-12-4B-00-01-02-03-04", "EUI-64 00124B0001020304"},
        {"00 12 4b 00 01 02 03 04", "EUI-64 00124B0001020304"},
        {"0012.4b00.0102.0304", "EUI-64 00124B0001020304"},
        {"0012-4b00-0102-0304", "EUI-64 00124B0001020304"},
        {"00124B0001020304", "EUI-64 00124B0001020304"},
        {"FF:FF:FF:FF:FF:FF:FF:FF", "EUI-64 FFFFFFFFFFFFFFFF"},
        // IPv6 made from a MAC: the universal/local bit flipped back (02 -> 00, 00 -> 02).
        {"fe80::21a:2bff:fe33:4455", "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"FE80::021A:2BFF:FE33:4455", "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"fe80:0:0:0:21a:2bff:fe33:4455",
         "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"fe80:0000:0000:0000:021a:2bff:fe33:4455",
         "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"fe80::21a:2bff:fe33:4455%eth0",
         "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"fe80::21a:2bff:fe33:4455%br-lan.10",
         "IPv6 fe80000000000000021a2bfffe334455 from 001A2B334455"},
        {"2001:db8:1:2:21a:2bff:fe33:4455/64",
         "IPv6 20010db800010002021a2bfffe334455 from 001A2B334455"},
        {"2001:db8::42:acff:fe11:2", "IPv6 20010db8000000000042acfffe110002 from 0242AC110002"},
        {"::21a:2bff:fe33:4455", "IPv6 0000000000000000021a2bfffe334455 from 001A2B334455"},
        {"fe80::1a:2bff:fe33:4455", "IPv6 fe80000000000000001a2bfffe334455 from 021A2B334455"},
        // Other IPv6 addresses: the interface identifier was not made from a MAC.
        {"2001:db8::1", "IPv6 20010db8000000000000000000000001 no MAC"},
        {"::1", "IPv6 00000000000000000000000000000001 no MAC"},
        {"::", "IPv6 00000000000000000000000000000000 no MAC"},
        {"fe80::", "IPv6 fe800000000000000000000000000000 no MAC"},
        {"::1:2:3:4:5:6", "IPv6 00000000000100020003000400050006 no MAC"},
        {"1:2:3:4:5:6:7:8", "IPv6 00010002000300040005000600070008 no MAC"},
        {"1:2:3:4:5:6::", "IPv6 00010002000300040005000600000000 no MAC"},
        {"::ffff:192.0.2.1", "IPv6 00000000000000000000ffffc0000201 no MAC"},
        {"::ffff:254.1.2.3", "IPv6 00000000000000000000fffffe010203 no MAC"},
        {"64:ff9b::192.0.2.33", "IPv6 0064ff9b0000000000000000c0000221 no MAC"},
        {"2001:db8::a:b:c:1.2.3.4", "IPv6 20010db80000000a000b000c01020304 no MAC"},
        {"2001:db8::1/128", "IPv6 20010db8000000000000000000000001 no MAC"},
        // Eight groups of two digits are an EUI-64, even where they also spell an IPv6 address
        // (as inet_ntop prints this one); a group of other width makes them IPv6.
        {"ff:ff:ff:ff:ff:ff:ff:1a", "EUI-64 FFFFFFFFFFFFFF1A"},
        {"ff:ff:ff:ff:0ff:ff:ff:1a", "IPv6 00ff00ff00ff00ff00ff00ff00ff001a no MAC"},
        {"ff:ff:ff:ff:ff:ff:ff:1a%eth0", "IPv6 00ff00ff00ff00ff00ff00ff00ff001a no MAC"},
    };
    for (const auto &c : cases) {
        ParsedAddress parsed;
        std::string why;
        EXPECT_TRUE(ParseAddress(c.text, &parsed, &why)) << c.text << ": " << why;
        EXPECT_EQ(c.read, Described(parsed)) << c.text;
    }
}

TEST(ParseAddress, RefusesTheRestWithAReason)
{
    const struct {
        const char *text, *why;
    } cases[] = {
        {"", "empty"},
        {" \t\r\n", "empty"},
        {"00:1A:2B:3C", "4 groups, expected 6"},
        {"00:1A:2B:3C:4D", "5 groups, expected 6"},
        {"0:1A:2B", "3 groups, expected 6"}, // a prefix's groups have two digits
        {"00:1A:2B:3:4", "5 groups, expected 6"},
        {"00:1A:2B/28", "a prefix of 24 bits written /28"},
        {"00-1A-2B-3/24", "a prefix of 28 bits written /24"},
        {"00:1A:2B:3C:4D:5E/28", "bits set past /28"},
        {"00:1A:2B:3C:4D:5E/48", "a prefix length of 48, expected 24, 28 or 36"},
        {"00:1A:2B:3C:4D:5E/", "a prefix length that is no number"},
        {"00:1A:2B:3C:4D:5E/x", "a prefix length that is no number"},
        {"00:12:4b:00:01:02:03:04/36", "a prefix length after an EUI-64"},
        {"00-12-4B-0-1-2-3-4", "8 groups, expected 6"},
        {"00124B000102030", "15 hex digits, expected 12"},
        {"00124B00010203040", "17 hex digits, expected 12"},
        {"00 1a 2b 33 44 55 66", "7 groups, expected 6"},
        {"00:1a:2b:3c:4d:5e:6f:70:81", "9 groups, expected 6"},
        {"fe80::1::2", "as an IPv6 address, '::' twice"},
        {"fe80:::1", "as an IPv6 address, an empty group"},
        {":fe80::1", "as an IPv6 address, a single ':' at the start"},
        {"fe80::1:", "as an IPv6 address, a single ':' at the end"},
        {"fe80::12345", "as an IPv6 address, a group of more than 4 digits"},
        {"fe80:0:0:0:21a:2bff:fe33", "as an IPv6 address, 7 groups, expected 8"},
        {"1:2:3:4:5:6:7:8:9", "9 groups, expected 6"},
        {"1:2:3:4::5:6:7:8", "as an IPv6 address, '::' in an address of 8 groups"},
        {"::ffff:192.0.2.256", "as an IPv6 address, a malformed IPv4 part"},
        {"::ffff:192.0.02.1", "as an IPv6 address, a malformed IPv4 part"},
        {"::ffff:192.0.2", "as an IPv6 address, a malformed IPv4 part"},
        {"::1.2.3.4:5", "as an IPv6 address, a malformed IPv4 part"},
        {"1:2:3:4:5:6:7:1.2.3.4", "as an IPv6 address, too many groups"},
        {"fe80::1%", "as an IPv6 address, a malformed zone after '%'"},
        {"fe80::1%eth 0", "as an IPv6 address, a malformed zone after '%'"},
        {"fe80::g", "as an IPv6 address, unexpected character 'g'"},
        {"fe80::1/129", "a prefix length over 128"},
        // IPv4 addresses as people paste them: said as such, not by the group they break.
        {"192.168.1.1", "an IPv4 address"},
        {"10.0.0.1", "an IPv4 address"},
        {"192.168.001.010", "an IPv4 address"},
        {"192.168.1.1:8080", "an IPv4 address with a port"},
        {"10.0.0.1:0", "an IPv4 address with a port"},
        {"192.168.1.0/24", "an IPv4 address with a prefix length"},
        {"255.255.255.255", "an IPv4 address"},
        // Near misses are judged as addresses of hex groups.
        {"192.168.1.256", "a group of 3 digits, expected 4"},
        {"192.168.1", "a group of 3 digits, expected 4"},
        {"192.168.1.1.1", "a group of 3 digits, expected 4"},
        {"192.168.1.1:65536", "as an IPv6 address, a malformed IPv4 part"},
        {"00:1A:2B:3C:4D:5E:", "an empty group"},
        {"0x001A2B3C4D5E", "unexpected character 'x'"},
    };
    for (const auto &c : cases) {
        ParsedAddress parsed;
        parsed.mac = 0x123456789ABC;
        std::string why;
        EXPECT_FALSE(ParseAddress(c.text, &parsed, &why)) << c.text;
        EXPECT_EQ(c.why, why) << c.text;
        EXPECT_EQ(0x123456789ABCu, parsed.mac) << c.text << ": changed though refused";
        EXPECT_FALSE(ParseAddress(c.text, &parsed, nullptr)) << c.text;
    }
}

} // namespace
