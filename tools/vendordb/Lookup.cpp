// The lookup command: portable, no Windows headers.
#include "Lookup.h"

#include "Encoding.h"
#include "HexDigit.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdio>

namespace {

// The rows whose mac is exactly prefix, in table order.
bool MatchPrefix(sqlite3 *db, const std::string &prefix, TextEncoding encoding,
                 std::vector<VendorMatch> *matches, std::string *error)
{
    sqlite3_stmt *statement = nullptr;
    const char sql[] =
        "SELECT hex, registry, organization FROM orvelanth WHERE mac = ?1 ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    // SQLITE_STATIC suffices because prefix outlives the statement.
    sqlite3_bind_text(statement, 1, prefix.data(), (int)prefix.size(), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        VendorMatch match;
        for (int column = 0; column < 3; ++column) {
            const unsigned char *text = sqlite3_column_text(statement, column);
            std::string value = StoredToUtf8(text != nullptr ? (const char *)text : "", encoding);
            (column == 0 ? match.hex : column == 1 ? match.registry : match.organization) = value;
        }
        matches->push_back(match);
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    // A failing step also ends the loop, perhaps after some rows were added, so only SQLITE_DONE
    // counts as success.
    return rc == SQLITE_DONE;
}

// Tabs or line breaks in a cell would break the line's columns.
std::string OneLine(std::string text)
{
    // In UTF-8 text the bytes of a longer character are all 0x80 or above, so replacing single
    // bytes cannot damage one.
    for (char &c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

// The digits are compared as they come, so they must already have the form of the mac column,
// without separators. 001A2B3C4D5E is tried as 001A2B3C4, then 001A2B3, then 001A2B.
bool LookupVendor(sqlite3 *db, const std::string &digits, TextEncoding encoding,
                  LookupResult *result, std::string *error)
{
    result->matches.clear();
    result->reason.clear();
    const size_t lengths[] = {9, 7, 6}; // MA-S and IAB, MA-M, MA-L
    for (size_t length : lengths) {
        // Without this, substr would return fewer digits than asked for and a short input would be
        // looked up under the wrong length.
        if (digits.size() < length)
            continue;
        if (!MatchPrefix(db, digits.substr(0, length), encoding, &result->matches, error))
            return false;
        if (!result->matches.empty())
            return true;
    }
    result->reason = NoVendorReason(digits);
    return true;
}

std::string NoVendorReason(const std::string &digits)
{
    // 33 gives 0x33, which has both bits set and is told as multicast; DA gives 0xDA, where only
    // 0x02 of the two is set, so it is locally administered. Fewer than two digits count as 0 and
    // end as not registered.
    int first = digits.size() >= 2 ? HexValue(digits[0]) * 16 + HexValue(digits[1]) : 0;
    // Randomised addresses are unicast, so the group bit is told first: 33-33-... is IPv6
    // multicast though its local bit is set too.
    if (first & 0x01)
        return "multicast address";
    if (first & 0x02)
        return "locally administered address (randomised?)";
    return "not registered";
}

// Without a match the three tabs keep the four columns: the address, two empty cells and the
// reason. A block with two assignments gives two lines with the same address.
std::string LookupText(const std::string &typed, const LookupResult &result)
{
    std::string out;
    if (result.matches.empty())
        return OneLine(typed) + "\t\t\t" + result.reason + "\n";
    for (const VendorMatch &match : result.matches) {
        out += OneLine(typed) + "\t" + OneLine(match.hex) + "\t" + OneLine(match.registry) + "\t" +
               OneLine(match.organization) + "\n";
    }
    return out;
}

// The key "reason" appears only in an object without a match, where the other three are null
// rather than empty strings.
std::string LookupJson(const std::string &typed, const LookupResult &result)
{
    std::string out;
    if (result.matches.empty()) {
        return "{\"address\":" + JsonString(typed) +
               ",\"prefix\":null,\"registry\":null,\"organization\":null,\"reason\":" +
               JsonString(result.reason) + "}\n";
    }
    for (const VendorMatch &match : result.matches) {
        out += "{\"address\":" + JsonString(typed) + ",\"prefix\":" + JsonString(match.hex) +
               ",\"registry\":" + JsonString(match.registry) +
               ",\"organization\":" + JsonString(match.organization) + "}\n";
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    for (char c : ValidUtf8(text)) {
        // Where char is signed, a byte such as 0xC3 would be negative and fall below 0x20; as
        // unsigned it is 195 and is copied through as part of its character.
        unsigned char u = (unsigned char)c;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    return out + "\"";
}
