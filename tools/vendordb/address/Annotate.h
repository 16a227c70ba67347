// lookup --annotate: finds the MAC addresses in lines of any text (ip neigh, arp -a, tcpdump -e,
// DHCP logs) and copies the text with a label after each. Portable, no Windows headers.
#pragma once

#include "MacAddress.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// What a found address is to the text around it.
enum class AddressRole {
    Plain,
    Destination, // the first and the second address of the 14 bytes of an Ethernet header that
    Source,      // the kernel's packet log writes glued ("MAC=ff:...:55:08:00")
    Ipv6,        // the MAC an IPv6 address was made from (MacOfIpv6)
};

struct AddressInText {
    size_t begin, end; // the address is line[begin, end)
    MacAddress address;
    AddressRole role = AddressRole::Plain;
    // Twelve bare digits in small letters, as docker's container IDs and git's short hashes are
    // written too: an address only when its block is registered (AnnotateText's label says).
    bool weak = false;
};

// Every address in line, left to right: each run of hex digits and ':', '-', '.' (less
// separators at its ends) that stands apart from letters, digits and '_', or follows a label of
// letters and ':' ("mac:00:1a:..."), and that ParseMacAddress takes; the two addresses of the
// kernel's 14 glued header bytes; the MAC of an IPv6 address made from one (its zone and prefix
// length inside the span). A run with "::" is an IPv6 address or nothing. Twelve bare digits,
// or the dashed forms of four and six digits, count only when a letter is among them, since
// such a run of decimal digits is far more often a number, a time stamp or a telephone number;
// twelve bare digits in small letters only when unicast and universal, and then weak.
std::vector<AddressInText> FindMacAddresses(std::string_view line);

// What annotate writes after each address.
struct AddressLabeller {
    // Says what to write after an address (without the brackets), in *label, which must stay
    // valid until the next call: empty to leave a weak address alone, which is no address when
    // its block is not registered. False with error when the database fails, which ends the
    // copy.
    std::function<bool(const AddressInText &address, std::string_view *label, std::string *error)>
        label;
    // Asks for the memory the labels of count addresses will read, without waiting for it; may
    // be empty. Each batch of addresses is given here before the first of them is labelled.
    std::function<void(const AddressInText *addresses, size_t count)> prefetch;
};

// Appends text (any number of lines) to out with " [label]" after every address found; what
// lies between the addresses, every line's end (LF, CRLF, none at the end) among it, passes
// unchanged, copied in one piece. Nothing is allocated but out's growth. False with error when
// label fails.
bool AnnotateLines(std::string_view text, const AddressLabeller &label, std::string *out,
                   std::string *error);

// Copies in to write, line by line, with " [label]" after every address found; lines without an
// address, and every line's end (LF, CRLF, none at the end), pass unchanged. The labels of
// addresses that end together are one: "[dst Broadcast; src Label]"; an IPv6 address's says its
// MAC: "[MAC 00-1A-2B-3C-4D-5E: Label]". write is given a few lines at a time. False with error
// when label fails.
bool AnnotateText(std::istream &in, const AddressLabeller &label,
                  const std::function<void(const std::string &)> &write, std::string *error);
