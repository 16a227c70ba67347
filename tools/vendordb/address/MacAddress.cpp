// Addresses as people paste them. Portable.
#include "MacAddress.h"

#include "HexDigit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

bool Refuse(std::string *why, const char *reason)
{
    if (why != nullptr)
        *why = reason;
    return false;
}

// A reason made only when asked for: annotate tries every run of every line without one.
template <typename Make> bool Refuse(std::string *why, const Make &make)
{
    if (why != nullptr)
        *why = make();
    return false;
}

std::string Count(size_t n, const char *what)
{
    return std::to_string(n) + " " + what;
}

void SetPrefix(ParsedAddress *out, std::uint64_t value, unsigned bits)
{
    out->form = AddressForm::Prefix;
    out->bits = bits;
    out->mac = value << (48 - bits);
}

void SetEui64(ParsedAddress *out, std::uint64_t value)
{
    out->form = AddressForm::Eui64;
    out->eui64 = value;
    out->mac = value >> 16;
}

// Every form but IPv6's, without a prefix length: see ParseAddress.
bool ReadGroups(std::string_view text, ParsedAddress *out, std::string *why)
{
    if (text.empty())
        return Refuse(why, "empty");
    char separator = 0;
    size_t hexDigits = 0;
    for (char c : text) {
        if (IsHexDigit(c)) {
            ++hexDigits;
            continue;
        }
        if (c != ':' && c != '-' && c != '.' && c != ' ') {
            unsigned char u = (unsigned char)c;
            if (u < 0x20 || u >= 0x7F)
                return Refuse(why, "unexpected byte");
            return Refuse(why, [&] { return std::string("unexpected character '") + c + "'"; });
        }
        if (separator != 0 && c != separator)
            return Refuse(why, [&] {
                return std::string("mixed separators '") + separator + "' and '" + c + "'";
            });
        separator = c;
    }
    ParsedAddress p;
    if (separator == 0) {
        std::uint64_t value = 0;
        for (size_t k = 0; k < text.size() && hexDigits <= 16; ++k)
            value = value * 16 + (std::uint64_t)HexValue(text[k]);
        switch (hexDigits) {
        case 6:
        case 7:
        case 9:
            SetPrefix(&p, value, 4 * (unsigned)hexDigits);
            break;
        case 12:
            p.mac = value;
            break;
        case 16:
            SetEui64(&p, value);
            break;
        default:
            return Refuse(why, [&] { return Count(hexDigits, "hex digits, expected 12"); });
        }
        *out = p;
        return true;
    }

    const size_t kMaxGroups = 8;
    size_t widths[kMaxGroups];
    std::uint64_t values[kMaxGroups];
    size_t groups = 0, digits = 0;
    std::uint64_t group = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != separator) {
            if (digits < 8)
                group = group * 16 + (std::uint64_t)HexValue(text[i]);
            ++digits;
            continue;
        }
        if (digits == 0)
            return Refuse(why, "an empty group");
        if (groups == kMaxGroups) {
            size_t all = groups + 1;
            for (size_t k = i; k < text.size(); ++k)
                all += text[k] == separator;
            return Refuse(why, [&] { return Count(all, "groups, expected 6"); });
        }
        widths[groups] = digits;
        values[groups] = group;
        ++groups;
        group = 0;
        digits = 0;
    }
    // The width of every group: one or two digits (octets), four, or six; the first group
    // tells which.
    size_t width = widths[0] <= 2 ? 2 : widths[0];
    const char *expected = "1 or 2";
    if (separator == '.' || (separator == '-' && width == 4)) {
        width = 4;
        expected = "4";
    } else if (separator == '-' && width == 6) {
        expected = "6";
    } else if (separator == '-' && width != 2) {
        return Refuse(why, [&] {
            return "a group of " + std::to_string(widths[0]) + " digits, expected 1 or 2, 4 or 6";
        });
    } else {
        width = 2;
    }
    for (size_t k = 0; k < groups; ++k) {
        bool fits = width == 2 ? widths[k] <= 2 : widths[k] == width;
        if (!fits)
            return Refuse(why, [&] {
                return "a group of " + std::to_string(widths[k]) + " digits, expected " + expected;
            });
    }
    std::uint64_t value = 0;
    for (size_t k = 0; k < groups; ++k)
        value = (value << (4 * (width == 2 ? 2 : width))) | values[k];
    if (width == 6) {
        if (groups != 2)
            return Refuse(why, [&] { return Count(groups, "groups, expected 2"); });
        p.mac = value;
    } else if (width == 4) {
        if (groups == 3)
            p.mac = value;
        else if (groups == 4)
            SetEui64(&p, value);
        else
            return Refuse(why, [&] { return Count(groups, "groups, expected 3"); });
    } else if (groups == 6) {
        p.mac = value;
    } else {
        // Groups of two digits but where a prefix ends in an odd digit alone.
        size_t full = 0;
        while (full < groups && widths[full] == 2)
            ++full;
        if (groups == 8 && full == 8) {
            SetEui64(&p, value);
        } else if (groups == 3 && full == 3) {
            SetPrefix(&p, value, 24);
        } else if ((groups == 4 || groups == 5) && full == groups - 1 && widths[groups - 1] == 1) {
            SetPrefix(&p, values[groups - 1] | (value & ~(std::uint64_t)0xFF) >> 4,
                      (unsigned)(8 * full + 4));
        } else {
            return Refuse(why, [&] { return Count(groups, "groups, expected 6"); });
        }
    }
    *out = p;
    return true;
}

bool IsZoneByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-' || c == '.';
}

// A dotted-quad IPv4 address in decimal, no leading zeros, as the last 32 bits of an IPv6 one.
bool ReadIpv4(std::string_view text, unsigned char out[4])
{
    size_t parts = 0, i = 0;
    while (parts < 4) {
        size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4)
            value = value * 10 + (unsigned)(text[i++] - '0');
        size_t length = i - start;
        if (length == 0 || length > 3 || value > 255 || (length > 1 && text[start] == '0'))
            return false;
        out[parts++] = (unsigned char)value;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
    }
    return i == text.size();
}

// Why text is an IPv4 address in one of the forms people paste it (dotted decimal, leading
// zeros or none, a port after it, or a prefix length when slashed), or null: refused as such,
// not by the group it breaks ("a group of 3 digits").
const char *Ipv4Form(std::string_view text, bool slashed)
{
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return nullptr;
            ++i;
        }
        size_t start = i;
        unsigned value = 0;
        while (i < text.size() && i - start < 4 && text[i] >= '0' && text[i] <= '9')
            value = value * 10 + (unsigned)(text[i++] - '0');
        if (i == start || i - start > 3 || value > 255)
            return nullptr;
    }
    if (i == text.size())
        return slashed ? "an IPv4 address with a prefix length" : "an IPv4 address";
    if (slashed || text[i] != ':' || i + 1 == text.size() || text.size() - i - 1 > 5)
        return nullptr;
    unsigned port = 0;
    for (++i; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return nullptr;
        port = port * 10 + (unsigned)(text[i] - '0');
    }
    return port <= 65535 ? "an IPv4 address with a port" : nullptr;
}

} // namespace

bool ParseMacAddress(std::string_view text, MacAddress *address, std::string *why)
{
    if (ReadFullWidthMac(text.data(), text.size(), address))
        return true;
    // Every form of a whole address is 11 to 17 bytes long: annotate asks of every run of hex
    // digits in a line, most of them short.
    if (why == nullptr && (text.size() < 11 || text.size() > 17))
        return false;
    ParsedAddress parsed;
    if (!ReadGroups(text, &parsed, why)) {
        const char *ipv4 = why != nullptr ? Ipv4Form(text, false) : nullptr;
        return ipv4 != nullptr ? Refuse(why, ipv4) : false;
    }
    if (parsed.form == AddressForm::Prefix)
        return Refuse(why, "a prefix, not a whole address");
    if (parsed.form == AddressForm::Eui64)
        return Refuse(why, "an EUI-64, not a MAC address");
    *address = parsed.mac;
    return true;
}

bool ParseIpv6(std::string_view text, unsigned char address[16], std::string *why)
{
    unsigned char bytes[16] = {};
    size_t count = 0; // bytes read
    long gap = -1;    // where "::" stands, in bytes
    size_t i = 0;
    if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
        gap = 0;
        i = 2;
    } else if (!text.empty() && text[0] == ':') {
        return Refuse(why, "a single ':' at the start");
    }
    while (i < text.size()) {
        size_t start = i;
        unsigned value = 0;
        while (i < text.size() && IsHexDigit(text[i]) && i - start < 5)
            value = value * 16 + (unsigned)HexValue(text[i++]);
        if (i < text.size() && text[i] == '.') {
            if (count > 12)
                return Refuse(why, "too many groups");
            if (!ReadIpv4(text.substr(start), bytes + count))
                return Refuse(why, "a malformed IPv4 part");
            count += 4;
            i = text.size();
            break;
        }
        if (i == start) {
            if (i < text.size() && text[i] != ':') {
                unsigned char u = (unsigned char)text[i];
                if (u < 0x20 || u >= 0x7F)
                    return Refuse(why, "unexpected byte");
                return Refuse(
                    why, [&] { return std::string("unexpected character '") + text[i] + "'"; });
            }
            return Refuse(why, "an empty group");
        }
        if (i - start > 4)
            return Refuse(why, "a group of more than 4 digits");
        if (count == 16)
            return Refuse(why, "more than 8 groups");
        bytes[count++] = (unsigned char)(value >> 8);
        bytes[count++] = (unsigned char)value;
        if (i == text.size())
            break;
        if (text[i] != ':') {
            unsigned char u = (unsigned char)text[i];
            if (u < 0x20 || u >= 0x7F)
                return Refuse(why, "unexpected byte");
            return Refuse(why,
                          [&] { return std::string("unexpected character '") + text[i] + "'"; });
        }
        ++i;
        if (i < text.size() && text[i] == ':') {
            if (gap >= 0)
                return Refuse(why, "'::' twice");
            gap = (long)count;
            ++i;
        } else if (i == text.size()) {
            return Refuse(why, "a single ':' at the end");
        }
    }
    if (gap < 0 && count != 16)
        return Refuse(why, [&] { return Count(count / 2, "groups, expected 8"); });
    if (gap >= 0) {
        if (count == 16)
            return Refuse(why, "'::' in an address of 8 groups");
        size_t tail = count - (size_t)gap;
        std::memmove(bytes + 16 - tail, bytes + gap, tail);
        std::memset(bytes + gap, 0, 16 - (size_t)gap - tail);
    }
    std::memcpy(address, bytes, 16);
    return true;
}

bool MacOfIpv6(const unsigned char a[16], MacAddress *mac)
{
    if (a[11] != 0xFF || a[12] != 0xFE)
        return false;
    // ::ffff:a.b.c.d holds ff at byte 11 and the IPv4 address after it.
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(a, kMapped, 12) == 0)
        return false;
    *mac = (MacAddress)(a[8] ^ 0x02) << 40 | (MacAddress)a[9] << 32 | (MacAddress)a[10] << 24 |
           (MacAddress)a[13] << 16 | (MacAddress)a[14] << 8 | (MacAddress)a[15];
    return true;
}

std::string_view TrimmedAddressText(std::string_view text)
{
    const char *space = " \t\r\n\v\f";
    size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos)
        return std::string_view();
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}

bool ParseAddress(std::string_view text, ParsedAddress *parsed, std::string *why)
{
    text = TrimmedAddressText(text);
    ParsedAddress p;
    if (ReadFullWidthMac(text.data(), text.size(), &p.mac)) {
        *parsed = p;
        return true;
    }
    std::string_view body = text, length;
    size_t slash = text.rfind('/');
    if (slash != std::string_view::npos) {
        body = text.substr(0, slash);
        length = text.substr(slash + 1);
        if (length.empty() || length.size() > 3 ||
            length.find_first_not_of("0123456789") != std::string_view::npos)
            return Refuse(why, "a prefix length that is no number");
    }
    unsigned lengthBits = 0;
    for (char c : length)
        lengthBits = lengthBits * 10 + (unsigned)(c - '0');

    bool colons = body.find(':') != std::string_view::npos;
    bool ipv6Like = body.find("::") != std::string_view::npos ||
                    body.find('%') != std::string_view::npos ||
                    (colons && body.find('.') != std::string_view::npos);
    // Kept from call to call, as lookup's malformed lines are many: no allocation for each.
    thread_local std::string macWhy, ipv6Why;
    macWhy.clear();
    ipv6Why.clear();
    bool ok = !ipv6Like && ReadGroups(body, &p, why != nullptr ? &macWhy : nullptr);
    if (!ok && colons) {
        std::string_view address = body;
        size_t percent = body.find('%');
        bool zoneOk = true;
        if (percent != std::string_view::npos) {
            address = body.substr(0, percent);
            std::string_view zone = body.substr(percent + 1);
            zoneOk = !zone.empty();
            for (char c : zone)
                zoneOk = zoneOk && IsZoneByte(c);
        }
        if (!zoneOk) {
            ipv6Why = "a malformed zone after '%'";
        } else if (ParseIpv6(address, p.ipv6, why != nullptr ? &ipv6Why : nullptr)) {
            p.form = AddressForm::Ipv6;
            p.fromMac = MacOfIpv6(p.ipv6, &p.mac);
            ok = true;
        }
    }
    if (!ok) {
        if (const char *ipv4 = Ipv4Form(body, slash != std::string_view::npos))
            return Refuse(why, ipv4);
        // Seven or eight groups, one of three or four digits, were meant as IPv6 too.
        bool wide = false;
        for (size_t k = 0, run = 0; !wide && k < body.size(); ++k) {
            run = IsHexDigit(body[k]) ? run + 1 : 0;
            wide = run == 3;
        }
        wide = wide && std::count(body.begin(), body.end(), ':') >= 6;
        if (why != nullptr && (ipv6Like || wide))
            why->assign("as an IPv6 address, ").append(ipv6Why);
        else if (why != nullptr)
            why->assign(macWhy); // into the caller's string, whose room is used again
        return false;
    }

    if (slash != std::string_view::npos) {
        switch (p.form) {
        case AddressForm::Ipv6:
            if (lengthBits > 128)
                return Refuse(why, "a prefix length over 128");
            break;
        case AddressForm::Eui64:
            return Refuse(why, "a prefix length after an EUI-64");
        case AddressForm::Prefix:
            if (lengthBits != p.bits)
                return Refuse(why, [&] {
                    return "a prefix of " + std::to_string(p.bits) + " bits written /" +
                           std::to_string(lengthBits);
                });
            break;
        case AddressForm::Mac:
            if (lengthBits != 24 && lengthBits != 28 && lengthBits != 36)
                return Refuse(why, [&] {
                    return "a prefix length of " + std::to_string(lengthBits) +
                           ", expected 24, 28 or 36";
                });
            if ((p.mac & (((MacAddress)1 << (48 - lengthBits)) - 1)) != 0)
                return Refuse(why, [&] { return "bits set past /" + std::to_string(lengthBits); });
            p.form = AddressForm::Prefix;
            p.bits = lengthBits;
            break;
        }
    }
    *parsed = p;
    return true;
}

std::string MacDigits(MacAddress address)
{
    std::string digits(12, '0');
    for (int i = 11; i >= 0; --i) {
        digits[(size_t)i] = "0123456789ABCDEF"[address & 0xF];
        address >>= 4;
    }
    return digits;
}
