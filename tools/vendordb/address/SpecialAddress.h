// Addresses that standards and vendors' documented schemes give a meaning of their own
// (broadcast, the IEEE 802.1 reserved groups, IP multicast, VRRP, HSRP, QEMU ...): a table kept
// by hand, each entry citing where the address is assigned. Portable.
#pragma once

#include "MacAddress.h"

#include <string>

struct SpecialAddress {
    std::string hex;      // the range as the table's hex column writes blocks: "01-00-5E-0/25"
    std::string standard; // where it is assigned: "IEEE 802.1Q", "RFC 5798", "Cisco" ...
    std::string name;     // what it is, with what the address itself says ("VRRP ... router 7")
};

// The most specific entry of the table that address falls in; false when there is none. Only
// entries of at most maxBits bits count: a prefix of that many bits may name those.
bool FindSpecialAddress(MacAddress address, SpecialAddress *special, unsigned maxBits = 48);

// False when no special address begins with the first 16 bits of address (as for nearly every
// address): told without a search, and without a SpecialAddress to fill.
bool MayBeSpecialAddress(MacAddress address);

// A block of bits leading bits starting at first, written as the hex column writes blocks:
// digit pairs joined by '-', a last odd digit alone, "/bits" unless bits is 24 or 48.
std::string BlockHex(MacAddress first, unsigned bits);
