// The hand-kept table of special addresses: each kind against the name and standard it gets.
#include "SpecialAddress.h"

#include <gtest/gtest.h>

namespace {

struct SpecialCase {
    const char *address;
    const char *expected; // "hex | standard | name", or "" for no entry
};

const SpecialCase kSpecials[] = {
    {"ff:ff:ff:ff:ff:ff", "FF-FF-FF-FF-FF-FF | IEEE 802 | Broadcast"},
    {"00:00:00:00:00:00", "00-00-00-00-00-00 | IEEE 802 | Null address (all zero, no station)"},
    {"01:80:c2:00:00:00", "01-80-C2-00-00-00 | IEEE 802.1Q | Spanning Tree (Bridge Group Address)"},
    {"01:80:c2:00:00:01", "01-80-C2-00-00-01 | IEEE 802.3 | MAC Control (PAUSE frames)"},
    {"01:80:c2:00:00:02", "01-80-C2-00-00-02 | IEEE 802.3 | Slow Protocols (LACP, Marker, OAM)"},
    {"01:80:c2:00:00:03",
     "01-80-C2-00-00-03 | IEEE 802.1Q | Nearest non-TPMR Bridge (802.1X PAE, LLDP)"},
    {"01:80:c2:00:00:08",
     "01-80-C2-00-00-08 | IEEE 802.1Q | Provider Bridge Group (Provider Spanning Tree)"},
    {"01:80:c2:00:00:0e",
     "01-80-C2-00-00-0E | IEEE 802.1AB | LLDP (Nearest Bridge), PTP peer delay"},
    {"01:80:c2:00:00:0f", "01-80-C2-00-00-0F | IEEE 802.1Q | IEEE 802.1 reserved group"},
    {"01:80:c2:00:00:21", "01-80-C2-00-00-2/44 | IEEE 802.1Q | MRP application (MMRP 20, MVRP 21)"},
    {"01:80:c2:00:00:37",
     "01-80-C2-00-00-3/44 | IEEE 802.1Q | Connectivity Fault Management (CFM)"},
    {"01:80:c2:00:00:40", ""},
    {"01:1b:19:00:00:00", "01-1B-19-00-00-00 | IEEE 1588 | PTP (Precision Time Protocol)"},
    // IPv4 multicast carries the group's low 23 bits.
    {"01:00:5e:00:00:01", "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.0.0.1 (1 of 32 groups)"},
    {"01:00:5e:7f:ff:fa",
     "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.127.255.250 (1 of 32 groups)"},
    {"01:00:5e:80:00:01", "01-00-5E-8/28 | RFC 5332 | MPLS multicast"},
    {"01:00:5e:90:10:42", "01-00-5E-90-10/40 | RFC 7042 | Documentation (multicast)"},
    {"01:00:5e:a0:00:00", ""},
    {"33:33:00:00:00:01", "33-33/16 | RFC 2464 | IPv6 multicast ff02::1 (all nodes)"},
    {"33:33:00:00:00:fb", "33-33/16 | RFC 2464 | IPv6 multicast ff02::fb (mDNS)"},
    {"33:33:00:01:00:02",
     "33-33/16 | RFC 2464 | IPv6 multicast ff02::1:2 (DHCPv6 servers and relays)"},
    {"33:33:ff:12:34:56",
     "33-33/16 | RFC 2464 | IPv6 multicast ff02::1:ff12:3456 (solicited-node)"},
    {"33:33:00:00:01:0c", "33-33/16 | RFC 2464 | IPv6 multicast, group ID ::10c"},
    {"33:33:80:00:00:05", "33-33/16 | RFC 2464 | IPv6 multicast, group ID ::8000:5"},
    {"01:00:0c:cc:cc:cc", "01-00-0C-CC-CC-CC | Cisco | Cisco CDP, VTP, DTP, PAgP, UDLD"},
    {"01:00:0c:cc:cc:cd", "01-00-0C-CC-CC-CD | Cisco | Cisco PVST+ (Shared Spanning Tree)"},
    {"01:00:0c:cc:cc:ce", ""},
    {"00:00:5e:00:01:07", "00-00-5E-00-01/40 | RFC 5798 | VRRP (IPv4) virtual router 7"},
    {"00:00:5e:00:02:ff", "00-00-5E-00-02/40 | RFC 5798 | VRRP (IPv6) virtual router 255"},
    {"00:00:5e:00:53:01", "00-00-5E-00-53/40 | RFC 7042 | Documentation (unicast)"},
    {"00:00:5e:00:03:01", ""},
    {"00:00:0c:07:ac:0a", "00-00-0C-07-AC/40 | RFC 2281 | HSRP group 10"},
    {"00:00:0c:9f:f1:00", "00-00-0C-9F-F/36 | Cisco | HSRP version 2 group 256"},
    {"52:54:00:12:34:56", "52-54-00 | QEMU | QEMU/KVM virtual NIC"},
    {"02:42:ac:11:00:02", "02-42/16 | Docker | Docker container"},
    {"00:1a:2b:3c:4d:5e", ""},
    {"01:50:56:00:00:01", ""}, // not special: the registries name it
};

TEST(SpecialAddress, EachKindHasItsNameAndStandard)
{
    for (const SpecialCase &c : kSpecials) {
        MacAddress address = 0;
        ASSERT_TRUE(ParseMacAddress(c.address, &address, nullptr)) << c.address;
        SpecialAddress special;
        std::string got;
        if (FindSpecialAddress(address, &special))
            got = special.hex + " | " + special.standard + " | " + special.name;
        EXPECT_EQ(c.expected, got) << c.address;
    }
}

TEST(SpecialAddress, BlocksAreWrittenAsTheHexColumnWritesThem)
{
    EXPECT_EQ("00-1A-2B", BlockHex(0x001A2B000000, 24));
    EXPECT_EQ("00-1A-2B-3/28", BlockHex(0x001A2B300000, 28));
    EXPECT_EQ("70-B3-D5-12-3/36", BlockHex(0x70B3D5123000, 36));
    EXPECT_EQ("01-00-5E-0/25", BlockHex(0x01005E000000, 25));
    EXPECT_EQ("33-33/16", BlockHex(0x333300000000, 16));
    EXPECT_EQ("FF-FF-FF-FF-FF-FF", BlockHex(0xFFFFFFFFFFFF, 48));
}

} // namespace
