// The lookup command: which registered block an address falls in, the longest prefix winning.
#pragma once

#include "Encoding.h"

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

struct VendorMatch {
    std::string hex; // the matched block as people write it
    std::string registry;
    std::string organization; // UTF-8
};

struct LookupResult {
    std::vector<VendorMatch> matches; // every row of the winning prefix, in table order
    std::string reason;               // when there are none: why the address has no vendor
};

// Looks the digits up: the 36-bit prefix first, then 28, then 24 bits; the first that has rows
// wins. With no match, reason says what the address is. False with error if the query fails.
bool LookupVendor(sqlite3 *db, const std::string &digits, TextEncoding encoding,
                  LookupResult *result, std::string *error);

// Why an address without a registered block has no vendor: the multicast bit (0x01 of the first
// octet), else the locally administered bit (0x02), else it is simply not registered.
std::string NoVendorReason(const std::string &digits);

// Output lines (each ending in '\n') for one looked-up address: tab-separated address, prefix,
// registry, organization; with no match the prefix and registry are empty and the reason takes
// the organization's place. JSON: one object per line with the same fields.
std::string LookupText(const std::string &typed, const LookupResult &result);
std::string LookupJson(const std::string &typed, const LookupResult &result);

// text as a JSON string, quotes included. text is UTF-8.
std::string JsonString(std::string_view text);
