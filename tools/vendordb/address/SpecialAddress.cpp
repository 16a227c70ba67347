// The table of special addresses. Sources: IEEE Std 802.1Q-2022 table 8-1 (C-VLAN component
// reserved addresses) and 8.13.6 (CFM), IEEE Std 802.3 annex 31B and 57A (MAC Control, Slow
// Protocols), IEEE Std 802.1AB (LLDP), IEEE Std 1588 annex F (PTP), RFC 1112 and RFC 7042 (IANA's
// Ethernet numbers under 00-00-5E and 01-00-5E), IANA's IPv4 Multicast Address Space Registry
// (the groups named), RFC 2464 (IPv6 multicast), RFC 5332 (MPLS multicast), RFC 5798 (VRRP),
// RFC 2281 (HSRP), ISO/IEC 10589 clause 8.4.8 (IS-IS), ISO 9542 clause 8.1.2 (ES-IS),
// IEC 61850-8-1 annex B and IEC 61850-9-2 annex C (GOOSE, GSSE, Sampled Values), IEC 61158-6-10
// (PROFINET DCP), INCITS FC-BB-5 clause 7.8 (FCoE's FC-MAP and the FIP groups), Cisco's
// configuration guides (CDP/VTP/DTP, PVST+, CGMP, ISL, HSRP version 2, VLAN Bridge), QEMU's and
// Docker's documentation of the addresses they generate; the IEEE Registration Authority's list
// of standard group MAC addresses (802.1D's load server and loadable device, IEEE 1905.1, IEEE
// 802.1B's manager and agent stations, 802.11aa's groupcast with retries, the ES-IS multicast
// groups of ISO 9542 in 01-80-C2, 802.5's DTR concentrators), RFC 6325 section 1.4 (TRILL's 16
// groups from 01-80-C2-00-00-40), IEC 62439-2 table 19 (MRP), Foundry's, Nortel's and DEC's
// documentation (FDP, SONMP, MOP), Inside AppleTalk (its broadcast), Microsoft's Network Load
// Balancing technical overview (02-BF and 03-BF with the cluster's IPv4 address), DEC, Intel and
// Xerox's Ethernet Version 2.0 (the configuration testing protocol's loopback group) and IEEE 802.5
// (Token Ring functional addresses, C0-00 in Token Ring's bit order).
#include "SpecialAddress.h"

#include <cstdint>
#include <cstdio>

namespace {

// What an entry adds from the address itself.
enum class Detail {
    None,
    Ipv4Group,  // the IPv4 group whose low 23 bits the address carries
    Ipv6Group,  // the low 32 bits of the IPv6 group
    LastOctet,  // a group or router number in the last octet (VRRP, HSRP)
    Last12Bits, // HSRP version 2's group number 0..4095
    FcId,       // FCoE: the Fibre Channel address in the low 24 bits
    Ipv4Low32,  // an IPv4 address in the low 32 bits (Microsoft NLB's cluster address)
};

struct Entry {
    MacAddress first;
    unsigned bits;
    const char *standard;
    const char *name;
    Detail detail;
};

constexpr Entry kEntries[] = {
    {0xFFFFFFFFFFFF, 48, "IEEE 802", "Broadcast", Detail::None},
    {0x000000000000, 48, "IEEE 802", "Null address (all zero, no station)", Detail::None},

    {0x0180C2000000, 48, "IEEE 802.1Q", "Spanning Tree (Bridge Group Address)", Detail::None},
    {0x0180C2000001, 48, "IEEE 802.3", "MAC Control (PAUSE frames)", Detail::None},
    {0x0180C2000002, 48, "IEEE 802.3", "Slow Protocols (LACP, Marker, OAM)", Detail::None},
    {0x0180C2000003, 48, "IEEE 802.1Q", "Nearest non-TPMR Bridge (802.1X PAE, LLDP)", Detail::None},
    {0x0180C2000004, 48, "IEEE 802.1Q", "IEEE MAC-specific Control Protocols", Detail::None},
    {0x0180C2000005, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C2000006, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C2000007, 48, "IEEE 802.1Q", "Metro Ethernet Forum E-LMI", Detail::None},
    {0x0180C2000008, 48, "IEEE 802.1Q", "Provider Bridge Group (Provider Spanning Tree)",
     Detail::None},
    {0x0180C2000009, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C200000A, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C200000B, 48, "IEEE 802.1Q", "EDE-SS PEP group", Detail::None},
    {0x0180C200000C, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C200000D, 48, "IEEE 802.1Q", "Provider Bridge MVRP", Detail::None},
    {0x0180C200000E, 48, "IEEE 802.1AB", "LLDP (Nearest Bridge), PTP peer delay", Detail::None},
    {0x0180C200000F, 48, "IEEE 802.1Q", "IEEE 802.1 reserved group", Detail::None},
    {0x0180C2000010, 48, "IEEE 802.1D", "All LANs Bridge Management Group", Detail::None},
    {0x0180C2000011, 48, "IEEE 802.1D", "Load Server generic address", Detail::None},
    {0x0180C2000012, 48, "IEEE 802.1D", "Loadable Device generic address", Detail::None},
    {0x0180C2000013, 48, "IEEE 1905.1", "IEEE 1905.1 control (CMDU)", Detail::None},
    {0x0180C2000014, 48, "ISO/IEC 10589", "IS-IS all Level 1 Intermediate Systems", Detail::None},
    {0x0180C2000015, 48, "ISO/IEC 10589", "IS-IS all Level 2 Intermediate Systems", Detail::None},
    {0x0180C2000018, 48, "IEEE 802.1B", "All Manager Stations", Detail::None},
    {0x0180C2000019, 48, "IEEE 802.11aa", "Groupcast with retries (GCR)", Detail::None},
    {0x0180C200001A, 48, "IEEE 802.1B", "All Agent Stations", Detail::None},
    {0x0180C200001B, 48, "ISO 9542", "ES-IS all multicast capable End Systems", Detail::None},
    {0x0180C200001C, 48, "ISO 9542", "ES-IS all multicast announcements", Detail::None},
    {0x0180C200001D, 48, "ISO 9542", "ES-IS all multicast capable Intermediate Systems",
     Detail::None},
    {0x0180C200001E, 48, "IEEE 802.5", "Token Ring all DTR Concentrators", Detail::None},
    {0x0180C2000040, 44, "RFC 6325", "TRILL group", Detail::None},
    {0x0180C2000040, 48, "RFC 6325", "TRILL All-RBridges", Detail::None},
    {0x0180C2000041, 48, "RFC 6325", "TRILL All-IS-IS-RBridges", Detail::None},
    {0x0180C2000020, 44, "IEEE 802.1Q", "MRP application (MMRP 20, MVRP 21)", Detail::None},
    {0x0180C2000030, 44, "IEEE 802.1Q", "Connectivity Fault Management (CFM)", Detail::None},
    {0x011B19000000, 48, "IEEE 1588", "PTP (Precision Time Protocol)", Detail::None},
    {0x09002B000004, 48, "ISO 9542", "ES-IS all End Systems", Detail::None},
    {0x09002B000005, 48, "ISO 9542", "ES-IS all Intermediate Systems", Detail::None},

    // 01-0C-CD-0x-00-00 to 01-0C-CD-0x-01-FF: 512 addresses, 39 bits.
    {0x010CCD010000, 39, "IEC 61850-8-1", "IEC 61850 GOOSE", Detail::None},
    {0x010CCD020000, 39, "IEC 61850-8-1", "IEC 61850 GSSE", Detail::None},
    {0x010CCD040000, 39, "IEC 61850-9-2", "IEC 61850 Sampled Values", Detail::None},
    {0x010ECF000000, 24, "IEC 61158-6-10", "PROFINET multicast", Detail::None},
    {0x010ECF000000, 48, "IEC 61158-6-10", "PROFINET DCP Identify", Detail::None},
    {0x010ECF000001, 48, "IEC 61158-6-10", "PROFINET DCP Hello", Detail::None},
    {0x0EFC00000000, 24, "FC-BB-5", "FCoE fabric-provided address (FC-MAP 0E-FC-00)", Detail::FcId},
    {0x011018010000, 48, "FC-BB-5", "FCoE FIP All-FCoE-MACs", Detail::None},
    {0x011018010001, 48, "FC-BB-5", "FCoE FIP All-ENode-MACs", Detail::None},
    {0x011018010002, 48, "FC-BB-5", "FCoE FIP All-FCF-MACs", Detail::None},

    {0x01005E000000, 25, "RFC 1112", "IPv4 multicast", Detail::Ipv4Group},
    {0x01005E800000, 28, "RFC 5332", "MPLS multicast", Detail::None},
    {0x01005E901000, 40, "RFC 7042", "Documentation (multicast)", Detail::None},
    {0x00005E005300, 40, "RFC 7042", "Documentation (unicast)", Detail::None},
    {0x00005E000100, 40, "RFC 5798", "VRRP (IPv4) virtual router", Detail::LastOctet},
    {0x00005E000200, 40, "RFC 5798", "VRRP (IPv6) virtual router", Detail::LastOctet},
    {0x333300000000, 16, "RFC 2464", "IPv6 multicast", Detail::Ipv6Group},

    {0x01000CCCCCCC, 48, "Cisco", "Cisco CDP, VTP, DTP, PAgP, UDLD", Detail::None},
    {0x01000CCCCCCD, 48, "Cisco", "Cisco PVST+ (Shared Spanning Tree)", Detail::None},
    {0x01000CCDCDCD, 48, "Cisco", "Cisco STP UplinkFast", Detail::None},
    {0x01000CCDCDCE, 48, "Cisco", "Cisco VLAN Bridge", Detail::None},
    {0x01000CDDDDDD, 48, "Cisco", "Cisco CGMP (Group Management Protocol)", Detail::None},
    // The 40-bit destination field of an ISL header; type and user bits follow it.
    {0x01000C000000, 40, "Cisco", "Cisco ISL (Inter-Switch Link) frame", Detail::None},
    {0x00000C07AC00, 40, "RFC 2281", "HSRP group", Detail::LastOctet},
    {0x00000C9FF000, 36, "Cisco", "HSRP version 2 group", Detail::Last12Bits},

    {0x01154E000001, 48, "IEC 62439-2", "MRP Test (Media Redundancy Protocol)", Detail::None},
    {0x01154E000002, 48, "IEC 62439-2", "MRP Control (Media Redundancy Protocol)", Detail::None},
    {0x01154E000003, 48, "IEC 62439-2", "MRP InTest (ring interconnection)", Detail::None},
    {0x01154E000004, 48, "IEC 62439-2", "MRP InControl (ring interconnection)", Detail::None},
    {0x01E052CCCCCC, 48, "Foundry", "Foundry Discovery Protocol (FDP)", Detail::None},
    {0x010081000100, 48, "Nortel", "Nortel Discovery Protocol (SONMP)", Detail::None},
    {0x010081000101, 48, "Nortel", "Nortel Discovery Protocol (SONMP)", Detail::None},
    {0xAB0000010000, 48, "DEC", "DEC MOP Dump/Load Assistance", Detail::None},
    {0xAB0000020000, 48, "DEC", "DEC MOP Remote Console", Detail::None},
    {0x090007FFFFFF, 48, "Apple", "AppleTalk broadcast", Detail::None},
    {0x02BF00000000, 16, "Microsoft", "Microsoft NLB cluster (unicast mode)", Detail::Ipv4Low32},
    {0x03BF00000000, 16, "Microsoft", "Microsoft NLB cluster (multicast mode)", Detail::Ipv4Low32},
    {0xCF0000000000, 48, "Ethernet 2.0", "Ethernet configuration testing (loopback)", Detail::None},
    // Token Ring's own bit order (on Ethernet they would be written 03-00-...); bit 17, the
    // functional address indicator, is 0.
    {0xC00000000000, 17, "IEEE 802.5", "Token Ring functional address", Detail::None},
    {0xC00000000001, 48, "IEEE 802.5", "Token Ring Active Monitor", Detail::None},
    {0xC00000000002, 48, "IEEE 802.5", "Token Ring Ring Parameter Server", Detail::None},
    {0xC00000000008, 48, "IEEE 802.5", "Token Ring Ring Error Monitor", Detail::None},
    {0xC00000000010, 48, "IEEE 802.5", "Token Ring Configuration Report Server", Detail::None},
    {0xC00000000100, 48, "IEEE 802.5", "Token Ring Source Route Bridge", Detail::None},

    {0x525400000000, 24, "QEMU", "QEMU/KVM virtual NIC", Detail::None},
    {0x024200000000, 16, "Docker", "Docker container", Detail::None},
};

// IPv4 groups from IANA's registry that are met on a LAN, with the protocol that uses them.
struct Ipv4Group {
    unsigned group; // the address, 224.0.0.1 as 0xE0000001
    const char *name;
};

const Ipv4Group kIpv4Groups[] = {
    {0xE0000001, "all systems"},               // RFC 1112
    {0xE0000002, "all routers"},               // RFC 1112
    {0xE0000004, "DVMRP routers"},             // RFC 1075
    {0xE0000005, "OSPF all routers"},          // RFC 2328
    {0xE0000006, "OSPF designated routers"},   // RFC 2328
    {0xE0000009, "RIPv2 routers"},             // RFC 2453
    {0xE000000A, "EIGRP routers"},             // RFC 7868
    {0xE000000C, "DHCP server / relay agent"}, // RFC 1884
    {0xE000000D, "all PIM routers"},           // RFC 7761
    {0xE0000012, "VRRP"},                      // RFC 5798
    {0xE0000016, "IGMPv3 reports"},            // RFC 3376
    {0xE000006A, "all snoopers"},              // RFC 4286
    {0xE000006B, "PTP peer delay"},            // IEEE 1588
    {0xE00000FB, "mDNS"},                      // RFC 6762
    {0xE00000FC, "LLMNR"},                     // RFC 4795
    {0xE00000FD, "Teredo"},                    // RFC 4380
    {0xE0000101, "NTP"},                       // RFC 5905
    {0xE0000127, "Cisco RP announce"},         // IANA: cisco-rp-announce
    {0xE0000128, "Cisco RP discovery"},        // IANA: cisco-rp-discovery
    {0xE0000181, "PTP primary"},               // IEEE 1588
    {0xE0000182, "PTP alternate 1"},           // IEEE 1588
    {0xE0000183, "PTP alternate 2"},           // IEEE 1588
    {0xE0000184, "PTP alternate 3"},           // IEEE 1588
    {0xEFFFFFFA, "SSDP"},                      // UPnP Device Architecture
    {0xEFFFFFFD, "SLPv2"},                     // RFC 2608
};

std::string Ipv4Text(unsigned group)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", group >> 24, (group >> 16) & 0xFF,
                  (group >> 8) & 0xFF, group & 0xFF);
    return text;
}

// 23 bits of the group reach the address, so the 32 groups 224-239.x.y.z with and without
// x's top bit share it. A well-known one among them is the likely one and is named; else the
// local network control block (224.0.0.0/24, never forwarded, the most met), else the one in
// 224/8.
std::string Ipv4GroupName(const char *prefix, MacAddress address)
{
    unsigned low23 = (unsigned)(address & 0x7FFFFF);
    unsigned shown = 0xE0000000 | low23;
    std::string what;
    for (const Ipv4Group &known : kIpv4Groups) {
        if ((known.group & 0x7FFFFF) == low23) {
            shown = known.group;
            what = known.name;
            break;
        }
    }
    if (what.empty() && (shown >> 8) == 0xE00000)
        what = "local network control block";
    return std::string(prefix) + " " + Ipv4Text(shown) + " (" + (what.empty() ? "" : what + "; ") +
           "1 of 32 groups)";
}

std::string Ipv6GroupName(MacAddress address)
{
    unsigned low = (unsigned)(address & 0xFFFFFFFF);
    char text[64];
    switch (low) {
    case 0x1:
        return "IPv6 multicast ff02::1 (all nodes)";
    case 0x2:
        return "IPv6 multicast ff02::2 (all routers)";
    case 0x16:
        return "IPv6 multicast ff02::16 (MLDv2 reports)";
    case 0xFB:
        return "IPv6 multicast ff02::fb (mDNS)";
    case 0x10002:
        return "IPv6 multicast ff02::1:2 (DHCPv6 servers and relays)";
    default:
        break;
    }
    if ((low >> 24) == 0xFF) {
        std::snprintf(text, sizeof text, "IPv6 multicast ff02::1:ff%02x:%x (solicited-node)",
                      (low >> 16) & 0xFF, low & 0xFFFF);
    } else if ((low >> 16) == 0) {
        std::snprintf(text, sizeof text, "IPv6 multicast, group ID ::%x", low & 0xFFFF);
    } else {
        std::snprintf(text, sizeof text, "IPv6 multicast, group ID ::%x:%x", low >> 16,
                      low & 0xFFFF);
    }
    return text;
}

// A bit for the first 16 bits of each entry (none is shorter), made at compile time: most
// addresses are told by one look.
struct First16 {
    std::uint64_t words[(1 << 16) / 64];
};
constexpr First16 MakeFirst16()
{
    First16 first16{};
    for (const Entry &entry : kEntries) {
        unsigned bits16 = (unsigned)(entry.first >> 32);
        first16.words[bits16 / 64] |= (std::uint64_t)1 << (bits16 % 64);
    }
    return first16;
}
constexpr First16 kFirst16 = MakeFirst16();

} // namespace

std::string BlockHex(MacAddress first, unsigned bits)
{
    const char digits[] = "0123456789ABCDEF";
    unsigned count = (bits + 3) / 4;
    std::string hex;
    for (unsigned k = 0; k < count; ++k) {
        if (k > 0 && k % 2 == 0)
            hex += '-';
        hex += digits[(first >> (44 - 4 * k)) & 0xF];
    }
    if (bits != 24 && bits != 48)
        hex += "/" + std::to_string(bits);
    return hex;
}

bool MayBeSpecialAddress(MacAddress address)
{
    unsigned bits16 = (unsigned)(address >> 32) & 0xFFFF;
    return (kFirst16.words[bits16 / 64] & ((std::uint64_t)1 << (bits16 % 64))) != 0;
}

bool FindSpecialAddress(MacAddress address, SpecialAddress *special, unsigned maxBits)
{
    if (!MayBeSpecialAddress(address))
        return false;
    const Entry *best = nullptr;
    for (const Entry &entry : kEntries) {
        // Every entry spans at most 16 bits' worth.
        if ((address >> 32) != (entry.first >> 32) || entry.bits > maxBits)
            continue;
        MacAddress mask = ~(((MacAddress)1 << (48 - entry.bits)) - 1) & 0xFFFFFFFFFFFF;
        if ((address & mask) == entry.first && (best == nullptr || entry.bits > best->bits))
            best = &entry;
    }
    if (best == nullptr)
        return false;
    special->hex = BlockHex(best->first, best->bits);
    special->standard = best->standard;
    char text[96];
    switch (best->detail) {
    case Detail::None:
        special->name = best->name;
        break;
    case Detail::Ipv4Group:
        special->name = Ipv4GroupName(best->name, address);
        break;
    case Detail::Ipv6Group:
        special->name = Ipv6GroupName(address);
        break;
    case Detail::LastOctet:
        special->name = std::string(best->name) + " " + std::to_string(address & 0xFF);
        break;
    case Detail::Last12Bits:
        special->name = std::string(best->name) + " " + std::to_string(address & 0xFFF);
        break;
    case Detail::Ipv4Low32:
        special->name =
            std::string(best->name) + ", IPv4 " + Ipv4Text((unsigned)(address & 0xFFFFFFFF));
        break;
    case Detail::FcId:
        std::snprintf(text, sizeof text, "%s, FC_ID 0x%06X", best->name,
                      (unsigned)(address & 0xFFFFFF));
        special->name = text;
        break;
    }
    return true;
}
