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
    // The rest of the 01-80-C2-00-00 groups that have a name of their own.
    {"01:80:c2:00:00:11", "01-80-C2-00-00-11 | IEEE 802.1D | Load Server generic address"},
    {"01:80:c2:00:00:12", "01-80-C2-00-00-12 | IEEE 802.1D | Loadable Device generic address"},
    {"01:80:c2:00:00:13", "01-80-C2-00-00-13 | IEEE 1905.1 | IEEE 1905.1 control (CMDU)"},
    {"01:80:c2:00:00:18", "01-80-C2-00-00-18 | IEEE 802.1B | All Manager Stations"},
    {"01:80:c2:00:00:19", "01-80-C2-00-00-19 | IEEE 802.11aa | Groupcast with retries (GCR)"},
    {"01:80:c2:00:00:1a", "01-80-C2-00-00-1A | IEEE 802.1B | All Agent Stations"},
    {"01:80:c2:00:00:1b", "01-80-C2-00-00-1B | ISO 9542 | ES-IS all multicast capable End Systems"},
    {"01:80:c2:00:00:1c", "01-80-C2-00-00-1C | ISO 9542 | ES-IS all multicast announcements"},
    {"01:80:c2:00:00:1d",
     "01-80-C2-00-00-1D | ISO 9542 | ES-IS all multicast capable Intermediate Systems"},
    {"01:80:c2:00:00:1e", "01-80-C2-00-00-1E | IEEE 802.5 | Token Ring all DTR Concentrators"},
    {"01:80:c2:00:00:1f", ""},
    {"01:80:c2:00:00:40", "01-80-C2-00-00-40 | RFC 6325 | TRILL All-RBridges"},
    {"01:80:c2:00:00:41", "01-80-C2-00-00-41 | RFC 6325 | TRILL All-IS-IS-RBridges"},
    {"01:80:c2:00:00:4f", "01-80-C2-00-00-4/44 | RFC 6325 | TRILL group"},
    {"01:80:c2:00:00:50", ""},
    {"01:1b:19:00:00:00", "01-1B-19-00-00-00 | IEEE 1588 | PTP (Precision Time Protocol)"},
    {"01:80:c2:00:00:14",
     "01-80-C2-00-00-14 | ISO/IEC 10589 | IS-IS all Level 1 Intermediate Systems"},
    {"01:80:c2:00:00:15",
     "01-80-C2-00-00-15 | ISO/IEC 10589 | IS-IS all Level 2 Intermediate Systems"},
    {"01:80:c2:00:00:16", ""},
    // Vendors' and other standards' groups.
    {"01:00:0c:cd:cd:ce", "01-00-0C-CD-CD-CE | Cisco | Cisco VLAN Bridge"},
    {"01:15:4e:00:00:01", "01-15-4E-00-00-01 | IEC 62439-2 | MRP Test (Media Redundancy Protocol)"},
    {"01:15:4e:00:00:02",
     "01-15-4E-00-00-02 | IEC 62439-2 | MRP Control (Media Redundancy Protocol)"},
    {"01:15:4e:00:00:03", "01-15-4E-00-00-03 | IEC 62439-2 | MRP InTest (ring interconnection)"},
    {"01:15:4e:00:00:04", "01-15-4E-00-00-04 | IEC 62439-2 | MRP InControl (ring interconnection)"},
    {"01:15:4e:00:00:05", ""},
    {"01:e0:52:cc:cc:cc", "01-E0-52-CC-CC-CC | Foundry | Foundry Discovery Protocol (FDP)"},
    {"01:00:81:00:01:00", "01-00-81-00-01-00 | Nortel | Nortel Discovery Protocol (SONMP)"},
    {"01:00:81:00:01:01", "01-00-81-00-01-01 | Nortel | Nortel Discovery Protocol (SONMP)"},
    {"ab:00:00:01:00:00", "AB-00-00-01-00-00 | DEC | DEC MOP Dump/Load Assistance"},
    {"ab:00:00:02:00:00", "AB-00-00-02-00-00 | DEC | DEC MOP Remote Console"},
    {"ab:00:00:03:00:00", ""},
    {"09:00:07:ff:ff:ff", "09-00-07-FF-FF-FF | Apple | AppleTalk broadcast"},
    {"cf:00:00:00:00:00",
     "CF-00-00-00-00-00 | Ethernet 2.0 | Ethernet configuration testing (loopback)"},
    // Microsoft NLB: the cluster's IPv4 address in the low 32 bits.
    {"02:bf:c0:a8:01:0a",
     "02-BF/16 | Microsoft | Microsoft NLB cluster (unicast mode), IPv4 192.168.1.10"},
    {"03:bf:0a:00:00:01",
     "03-BF/16 | Microsoft | Microsoft NLB cluster (multicast mode), IPv4 10.0.0.1"},
    // Token Ring functional addresses, C0-00 and the indicator bit 0.
    {"c0:00:00:00:00:01", "C0-00-00-00-00-01 | IEEE 802.5 | Token Ring Active Monitor"},
    {"c0:00:00:00:00:02", "C0-00-00-00-00-02 | IEEE 802.5 | Token Ring Ring Parameter Server"},
    {"c0:00:00:00:00:08", "C0-00-00-00-00-08 | IEEE 802.5 | Token Ring Ring Error Monitor"},
    {"c0:00:00:00:00:10",
     "C0-00-00-00-00-10 | IEEE 802.5 | Token Ring Configuration Report Server"},
    {"c0:00:00:00:01:00", "C0-00-00-00-01-00 | IEEE 802.5 | Token Ring Source Route Bridge"},
    {"c0:00:00:04:00:00", "C0-00-0/17 | IEEE 802.5 | Token Ring functional address"},
    {"c0:00:80:00:00:00", ""},
    {"09:00:2b:00:00:04", "09-00-2B-00-00-04 | ISO 9542 | ES-IS all End Systems"},
    {"09:00:2b:00:00:05", "09-00-2B-00-00-05 | ISO 9542 | ES-IS all Intermediate Systems"},
    {"09:00:2b:00:00:06", ""},
    // IEC 61850's ranges are 512 addresses each; the next one is outside.
    {"01:0c:cd:01:00:00", "01-0C-CD-01-00/39 | IEC 61850-8-1 | IEC 61850 GOOSE"},
    {"01:0c:cd:01:01:ff", "01-0C-CD-01-00/39 | IEC 61850-8-1 | IEC 61850 GOOSE"},
    {"01:0c:cd:01:02:00", ""},
    {"01:0c:cd:02:00:10", "01-0C-CD-02-00/39 | IEC 61850-8-1 | IEC 61850 GSSE"},
    {"01:0c:cd:04:01:23", "01-0C-CD-04-00/39 | IEC 61850-9-2 | IEC 61850 Sampled Values"},
    {"01:0c:cd:03:00:00", ""},
    {"01:0e:cf:00:00:00", "01-0E-CF-00-00-00 | IEC 61158-6-10 | PROFINET DCP Identify"},
    {"01:0e:cf:00:00:01", "01-0E-CF-00-00-01 | IEC 61158-6-10 | PROFINET DCP Hello"},
    {"01:0e:cf:00:04:00", "01-0E-CF | IEC 61158-6-10 | PROFINET multicast"},
    {"00:0e:cf:00:00:00", ""}, // the unicast OUI is the registries'
    {"0e:fc:00:01:02:03",
     "0E-FC-00 | FC-BB-5 | FCoE fabric-provided address (FC-MAP 0E-FC-00), FC_ID 0x010203"},
    {"0e:fc:01:01:02:03", ""},
    {"01:10:18:01:00:00", "01-10-18-01-00-00 | FC-BB-5 | FCoE FIP All-FCoE-MACs"},
    {"01:10:18:01:00:01", "01-10-18-01-00-01 | FC-BB-5 | FCoE FIP All-ENode-MACs"},
    {"01:10:18:01:00:02", "01-10-18-01-00-02 | FC-BB-5 | FCoE FIP All-FCF-MACs"},
    // IPv4 multicast carries the group's low 23 bits: a well-known group among the 32 is named.
    {"01:00:5e:00:00:01",
     "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.0.0.1 (all systems; 1 of 32 groups)"},
    {"01:00:5e:7f:ff:fa",
     "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 239.255.255.250 (SSDP; 1 of 32 groups)"},
    {"01:00:5e:00:00:03", "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.0.0.3 (local network "
                          "control block; 1 of 32 groups)"},
    {"01:00:5e:01:02:03", "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.1.2.3 (1 of 32 groups)"},
    {"01:00:5e:00:01:05", "01-00-5E-0/25 | RFC 1112 | IPv4 multicast 224.0.1.5 (1 of 32 groups)"},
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
    {"01:00:0c:dd:dd:dd", "01-00-0C-DD-DD-DD | Cisco | Cisco CGMP (Group Management Protocol)"},
    {"01:00:0c:00:00:00", "01-00-0C-00-00/40 | Cisco | Cisco ISL (Inter-Switch Link) frame"},
    {"01:00:0c:00:00:13", "01-00-0C-00-00/40 | Cisco | Cisco ISL (Inter-Switch Link) frame"},
    {"01:00:0c:00:01:00", ""},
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

// Each well-known IPv4 group, reached from the lowest of its 32 groups' address and from its
// own: the name depends only on the 23 bits the address carries.
TEST(SpecialAddress, WellKnownIpv4GroupsAreNamed)
{
    const struct {
        unsigned group;
        const char *name;
    } groups[] = {
        {0xE0000001, "224.0.0.1 (all systems"},
        {0xE0000002, "224.0.0.2 (all routers"},
        {0xE0000004, "224.0.0.4 (DVMRP routers"},
        {0xE0000005, "224.0.0.5 (OSPF all routers"},
        {0xE0000006, "224.0.0.6 (OSPF designated routers"},
        {0xE0000009, "224.0.0.9 (RIPv2 routers"},
        {0xE000000A, "224.0.0.10 (EIGRP routers"},
        {0xE000000C, "224.0.0.12 (DHCP server / relay agent"},
        {0xE000000D, "224.0.0.13 (all PIM routers"},
        {0xE0000012, "224.0.0.18 (VRRP"},
        {0xE0000016, "224.0.0.22 (IGMPv3 reports"},
        {0xE000006A, "224.0.0.106 (all snoopers"},
        {0xE000006B, "224.0.0.107 (PTP peer delay"},
        {0xE00000FB, "224.0.0.251 (mDNS"},
        {0xE00000FC, "224.0.0.252 (LLMNR"},
        {0xE00000FD, "224.0.0.253 (Teredo"},
        {0xE0000101, "224.0.1.1 (NTP"},
        {0xE0000127, "224.0.1.39 (Cisco RP announce"},
        {0xE0000128, "224.0.1.40 (Cisco RP discovery"},
        {0xE0000181, "224.0.1.129 (PTP primary"},
        {0xE0000182, "224.0.1.130 (PTP alternate 1"},
        {0xE0000183, "224.0.1.131 (PTP alternate 2"},
        {0xE0000184, "224.0.1.132 (PTP alternate 3"},
        {0xEFFFFFFA, "239.255.255.250 (SSDP"},
        {0xEFFFFFFD, "239.255.255.253 (SLPv2"},
    };
    for (const auto &g : groups) {
        std::string expected = "IPv4 multicast " + std::string(g.name) + "; 1 of 32 groups)";
        for (unsigned group : {g.group, 0xE0000000 | (g.group & 0x7FFFFF), g.group | 0x800000}) {
            MacAddress address = 0x01005E000000 | (group & 0x7FFFFF);
            SpecialAddress special;
            ASSERT_TRUE(FindSpecialAddress(address, &special)) << std::hex << group;
            EXPECT_EQ(expected, special.name) << std::hex << group;
        }
    }
}

TEST(SpecialAddress, BlocksAreWrittenAsTheHexColumnWritesThem)
{
    EXPECT_EQ("00-1A-2B", BlockHex(0x001A2B000000, 24));
    EXPECT_EQ("00-1A-2B-3/28", BlockHex(0x001A2B300000, 28));
    EXPECT_EQ("70-B3-D5-12-3/36", BlockHex(0x70B3D5123000, 36));
    EXPECT_EQ("01-00-5E-0/25", BlockHex(0x01005E000000, 25));
    EXPECT_EQ("01-0C-CD-01-00/39", BlockHex(0x010CCD010000, 39));
    EXPECT_EQ("33-33/16", BlockHex(0x333300000000, 16));
    EXPECT_EQ("FF-FF-FF-FF-FF-FF", BlockHex(0xFFFFFFFFFFFF, 48));
}

} // namespace
