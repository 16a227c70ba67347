// Addresses as people paste them: the one parser for every command that reads them (whole MAC
// addresses, prefixes, EUI-64s, IPv6 addresses). Portable, no Windows headers.
#pragma once

#include "HexDigit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The 48 bits of an address, the first octet in bits 47..40 (so 01-80-C2-00-00-0E is
// 0x0180C200000E).
typedef std::uint64_t MacAddress;

// The common forms at full width ("00:1a:2b:3c:4d:5e", "00-1A-2B-3C-4D-5E", "001a.2b3c.4d5e",
// "001A2B3C4D5E") in n bytes from p, read in one pass without a branch a digit: lookup reads
// millions of them. False for anything else, which ParseMacAddress then judges.
inline bool ReadFullWidthMac(const char *p, std::size_t n, MacAddress *address)
{
    MacAddress value = 0;
    int bad = 0; // the digits' values or-ed: negative when one was no digit
    if (n == 17) {
        char separator = p[2];
        if ((separator != ':' && separator != '-') || p[5] != separator || p[8] != separator ||
            p[11] != separator || p[14] != separator)
            return false;
        for (std::size_t k = 0; k < 17; k += 3) {
            int high = HexValue(p[k]), low = HexValue(p[k + 1]);
            bad |= high | low;
            value = value << 8 | (MacAddress)(((unsigned)high << 4 | (unsigned)low) & 0xFF);
        }
    } else if (n == 14) {
        if (p[4] != '.' || p[9] != '.')
            return false;
        for (std::size_t k = 0; k < 14; k += 5) {
            for (std::size_t d = k; d < k + 4; ++d) {
                bad |= HexValue(p[d]);
                value = value << 4 | (MacAddress)(HexValue(p[d]) & 0xF);
            }
        }
    } else if (n == 12) {
        for (std::size_t k = 0; k < 12; ++k) {
            bad |= HexValue(p[k]);
            value = value << 4 | (MacAddress)(HexValue(p[k]) & 0xF);
        }
    } else {
        return false;
    }
    if (bad < 0)
        return false;
    *address = value;
    return true;
}

// Parses text, which must be one whole address and nothing else (no surrounding spaces), in one
// of the forms people and tools print, in any case:
//   six groups of one or two hex digits joined by ':', by '-' or by ' ' (one kind throughout),
//   so "0:c:29:12:34:56" as BSD and macOS arp print it is 00-0C-29-12-34-56;
//   three groups of four hex digits joined by '.' ("001a.2b3c.4d5e", as Cisco prints them) or
//   by '-' ("001a-2b3c-4d5e", Huawei and H3C); two groups of six joined by '-'
//   ("001a2b-3c4d5e", HP and Aruba);
//   twelve bare hex digits.
// Anything else is refused: returns false and sets why to a short reason, without the text
// (e.g. "7 groups, expected 6"); *address is then unchanged. why may be null.
bool ParseMacAddress(std::string_view text, MacAddress *address, std::string *why);

// What an argument of lookup names.
enum class AddressForm {
    Mac,    // a whole address
    Prefix, // an MA-L, MA-M or MA-S prefix alone
    Eui64,  // a 64-bit identifier (EUI-64: Zigbee, Thread, IEEE 1394)
    Ipv6,   // an IPv6 address
};

struct ParsedAddress {
    AddressForm form = AddressForm::Mac;
    // Mac: the address. Prefix: its bits first, the rest 0. Eui64: its first 48 bits. Ipv6: the
    // MAC its interface identifier was made from, when fromMac.
    MacAddress mac = 0;
    unsigned bits = 48;      // Prefix: 24, 28 or 36
    std::uint64_t eui64 = 0; // Eui64: all of it
    bool fromMac = false;    // Ipv6: ff:fe in the middle of the interface identifier
    unsigned char ipv6[16] = {};
};

// Parses text as lookup reads its arguments: spaces, tabs and line ends around it are dropped;
// then a whole address in the forms of ParseMacAddress, or
//   a prefix: 6, 7 or 9 bare hex digits ("001A2B", "001A2B3", "70B3D5F2F"), two-digit groups
//   joined by ':' or '-' with a last odd digit alone ("00:1A:2B", "00-1A-2B-3",
//   "70-B3-D5-F2-F"), either of those or a whole address followed by "/24", "/28" or "/36"
//   ("00-1A-2B-3/28" as lookup prints blocks, "70:B3:D5:F2:F0:00/36" as Wireshark's manuf
//   file writes them; the bits past the length must be 0);
//   an EUI-64: eight two-digit groups joined by ':', '-' or ' ', four groups of four joined by
//   '.' or '-', or sixteen bare digits;
//   an IPv6 address in any spelling of RFC 4291 ("::" for zero groups, an IPv4 address as the
//   last 32 bits), perhaps with a zone ("%eth0") and a prefix length ("/64"). The MAC is
//   recovered from an interface identifier with ff:fe in its middle (modified EUI-64, RFC 4291
//   appendix A: the universal/local bit flipped back), except in IPv4-mapped addresses.
// Eight groups of two digits joined by ':' are an EUI-64, not an IPv6 address. On a refusal
// returns false with why set (may be null) and leaves *parsed unchanged.
bool ParseAddress(std::string_view text, ParsedAddress *parsed, std::string *why);

// Reads text as an IPv6 address in the spellings ParseAddress takes, without zone or prefix
// length, into the 16 bytes of address. False (why set, may be null) for anything else.
bool ParseIpv6(std::string_view text, unsigned char address[16], std::string *why);

// The MAC an IPv6 interface identifier was made from (see ParseAddress); false when it was not.
bool MacOfIpv6(const unsigned char address[16], MacAddress *mac);

// text without the spaces, tabs and line ends around it, as ParseAddress reads it.
std::string_view TrimmedAddressText(std::string_view text);

// The twelve hex digits of address, upper case, no separators ("0180C200000E").
std::string MacDigits(MacAddress address);
