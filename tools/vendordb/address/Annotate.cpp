// lookup --annotate: portable, no Windows headers.
#include "Annotate.h"

#include "HexDigit.h"

#include <algorithm>

namespace {

enum : unsigned char { kHex = 1, kSeparator = 2, kWord = 4, kLetter = 8 };

// What each byte is to the finder, one load for any question it asks of a byte.
struct ByteKinds {
    unsigned char kind[256] = {};
    constexpr ByteKinds()
    {
        for (int c = 0; c < 256; ++c) {
            bool digit = c >= '0' && c <= '9';
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            bool hex = digit || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
            kind[c] =
                (unsigned char)((hex ? kHex : 0) |
                                (c == ':' || c == '-' || c == '.' ? kSeparator : 0) |
                                (digit || letter || c == '_' ? kWord : 0) | (letter ? kLetter : 0));
        }
    }
};
constexpr ByteKinds kKinds;

unsigned KindOf(char c)
{
    return kKinds.kind[(unsigned char)c];
}

bool IsSeparator(char c)
{
    return (KindOf(c) & kSeparator) != 0;
}

bool IsLetter(char c)
{
    return (KindOf(c) & kLetter) != 0;
}

bool IsWordByte(char c)
{
    return (KindOf(c) & kWord) != 0;
}

bool InRun(char c) // a hex digit or a separator
{
    return (KindOf(c) & (kHex | kSeparator)) != 0;
}

// No address is written in fewer bytes: six groups of one digit ("0:c:29:1:2:3") and the
// shortest IPv6 address made from a MAC ("::ff:fe00:0") take 11. So a shorter run is passed
// unread, and the scan looks at one byte in this many while it meets no run.
const size_t kShortestRun = 11;

bool IsDecimal(std::string_view text)
{
    for (char c : text)
        if (!(c >= '0' && c <= '9') && !IsSeparator(c))
            return false;
    return true;
}

// Output goes out in pieces of about this size, not a write per line.
const size_t kWriteChunk = 1 << 16;

// Groups of two hex digits joined by ':', count of them ("00:1a:2b", 3).
bool IsOctetsWithColons(std::string_view text, size_t count)
{
    if (text.size() != 3 * count - 1)
        return false;
    for (size_t k = 0; k < text.size(); ++k)
        if (k % 3 == 2 ? text[k] != ':' : !IsHexDigit(text[k]))
            return false;
    return true;
}

MacAddress OctetsValue(std::string_view text) // of IsOctetsWithColons text, six octets
{
    MacAddress value = 0;
    for (size_t k = 0; k < 6; ++k)
        value = value << 8 | (MacAddress)(HexValue(text[3 * k]) * 16 + HexValue(text[3 * k + 1]));
    return value;
}

// An IPv6 address in line[begin, end), a run with ':' (less '.' or '-' around it): the MAC it
// was made from, the span taking in a zone ("%eth0") and a prefix length ("/64") after it.
bool FindIpv6(std::string_view line, size_t begin, size_t end, AddressInText *found)
{
    while (begin < end && (line[begin] == '.' || line[begin] == '-'))
        ++begin;
    while (end > begin && (line[end - 1] == '.' || line[end - 1] == '-'))
        --end;
    unsigned char bytes[16];
    std::string_view text = line.substr(begin, end - begin);
    // Eight octets with colons are an EUI-64, and "from fe80::1: ..." ends in a colon.
    if (IsOctetsWithColons(text, 8))
        return false;
    if (!ParseIpv6(text, bytes, nullptr)) {
        if (text.size() < 2 || text.back() != ':' || text[text.size() - 2] == ':' ||
            !ParseIpv6(text.substr(0, text.size() - 1), bytes, nullptr))
            return false;
        --end;
    }
    MacAddress mac = 0;
    if (!MacOfIpv6(bytes, &mac))
        return false;
    if (end < line.size() && line[end] == '%') {
        size_t zone = end + 1;
        while (zone < line.size() && (IsWordByte(line[zone]) || line[zone] == '-'))
            ++zone;
        if (zone > end + 1)
            end = zone;
    }
    if (end + 1 < line.size() && line[end] == '/') {
        size_t length = end + 1;
        unsigned bits = 0;
        while (length < line.size() && length < end + 4 && line[length] >= '0' &&
               line[length] <= '9')
            bits = bits * 10 + (unsigned)(line[length++] - '0');
        if (length > end + 1 && bits <= 128 && (length == line.size() || !IsWordByte(line[length])))
            end = length;
    }
    *found = {begin, end, mac, AddressRole::Ipv6, false};
    return true;
}

// The addresses of a run of hex digits and separators, line[begin, end), into found: how many
// (two for the glued header, else one or none).
size_t FindInRun(std::string_view line, size_t begin, size_t end, AddressInText found[2])
{
    // Most runs in a log are an address in full and nothing more ("00:1a:2b:3c:4d:5e",
    // "001a.2b3c.4d5e"): those are read at once. Twelve bare digits may be part of a hash, which
    // the reading below tells.
    MacAddress address = 0;
    if (end - begin != 12 && ReadFullWidthMac(line.data() + begin, end - begin, &address)) {
        found[0] = {begin, end, address, AddressRole::Plain, false};
        return 1;
    }
    size_t first = begin, last = end;
    while (first < last && IsSeparator(line[first]))
        ++first;
    while (last > first && IsSeparator(line[last - 1]))
        --last;
    // The separators of the run, then of the text inside it ([first, last)): those of the
    // run less those trimmed off its ends, which are nothing else.
    size_t colons = 0, dashes = 0, dots = 0;
    bool doubleColon = false, colonBefore = false;
    for (size_t k = begin; k < end; ++k) {
        char c = line[k];
        bool colon = c == ':';
        doubleColon |= colon & colonBefore;
        colons += colon;
        dashes += c == '-';
        dots += c == '.';
        colonBefore = colon;
    }
    size_t inColons = colons, inDashes = dashes, inDots = dots;
    auto trimmed = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            inColons -= line[k] == ':';
            inDashes -= line[k] == '-';
            inDots -= line[k] == '.';
        }
    };
    trimmed(begin, first);
    trimmed(last, end);
    if (doubleColon) // "::1:2:3:4:5:6" is no MAC
        return FindIpv6(line, begin, end, found) ? 1 : 0;
    std::string_view text = line.substr(first, last - first);
    if (IsOctetsWithColons(text, 14)) { // destination, source, type
        found[0] = {first, last, OctetsValue(text), AddressRole::Destination, false};
        found[1] = {first, last, OctetsValue(text.substr(18)), AddressRole::Source, false};
        return 2;
    }
    // A whole address is 11 to 17 bytes with one kind of separator: none, five ':' or '-', two
    // '.' or '-', or one '-'. Times and IPv4 addresses are refused here, unparsed.
    size_t separators = inColons + inDashes + inDots;
    bool maybe = text.size() >= 11 && text.size() <= 17 &&
                 (separators == 0 || (inColons == separators && separators == 5) ||
                  (inDots == separators && separators == 2) ||
                  (inDashes == separators && (separators == 5 || separators <= 2)));
    if (!maybe || !ParseMacAddress(text, &address, nullptr)) {
        // eight groups, or six and an IPv4 address; fewer need "::"
        return colons >= 6 && FindIpv6(line, begin, end, found) ? 1 : 0;
    }
    bool bare = text.size() == 12 && text.find_first_of(":-.") == std::string_view::npos;
    bool dashed = (text.size() == 13 && text[6] == '-') || (text.size() == 14 && text[4] == '-');
    if ((bare || dashed) && IsDecimal(text))
        return 0;
    bool weak = false;
    if (bare) {
        for (char c : text)
            weak = weak || (c >= 'a' && c <= 'f');
        // Group and local addresses would make every other hash one.
        if (weak && (address >> 40 & 0x03) != 0)
            return 0;
    }
    found[0] = {first, last, address, AddressRole::Plain, weak};
    return 1;
}

// The addresses of the next run at or after *at in text that holds any (the two of the glued
// header, else one) into found, and how many; 0 when no more are left. *at moves past them. A
// line end is no run byte and no word byte: text may hold many lines, each read as alone.
size_t NextAddresses(std::string_view text, size_t *at, AddressInText found[2])
{
    const char *s = text.data();
    size_t n = text.size(), i = *at;
    while (i < n) {
        size_t runBegin = i, runEnd = i + 1;
        if (!InRun(s[i])) {
            // A run of kShortestRun bytes after s[i] holds the byte that many on from s[i].
            ++i;
            while (n - i >= kShortestRun && !InRun(s[i + kShortestRun - 1]))
                i += kShortestRun;
            if (n - i < kShortestRun)
                break;
            runEnd = i + kShortestRun;
            runBegin = runEnd - 1;
            while (runBegin > i && InRun(s[runBegin - 1]))
                --runBegin;
        }
        while (runEnd < n && InRun(s[runEnd]))
            ++runEnd;
        i = runEnd;
        if (runEnd - runBegin < kShortestRun)
            continue;
        // Glued to a word ("0x001a2b3c4d5e", "id_00:1a:...") it is part of something else; but
        // a label of letters may come before it with a colon ("mac:00:1a:...", "hwaddr:...").
        if (runEnd < n && IsWordByte(s[runEnd]))
            continue;
        if (runBegin > 0 && IsWordByte(s[runBegin - 1])) {
            size_t word = runBegin;
            while (word > 0 && IsWordByte(s[word - 1]))
                --word;
            size_t colon = word;
            while (colon < runEnd && IsLetter(s[colon]))
                ++colon;
            if (colon + 1 >= runEnd || s[colon] != ':' || s[colon + 1] == ':')
                continue;
            runBegin = colon + 1;
        }
        size_t count = FindInRun(text, runBegin, runEnd, found);
        if (count > 0) {
            *at = std::max(i, found[count - 1].end); // a zone or a prefix length after IPv6
            return count;
        }
    }
    *at = n;
    return 0;
}

// What an IPv6 address's label begins with, "MAC 00-1A-2B-3C-4D-5E: " (as BlockHex writes it).
void AppendMacOf(MacAddress address, std::string *out)
{
    char text[4 + 17 + 2] = "MAC ";
    for (int k = 0; k < 6; ++k) {
        unsigned octet = (unsigned)(address >> (40 - 8 * k)) & 0xFF;
        text[4 + 3 * k] = "0123456789ABCDEF"[octet >> 4];
        text[5 + 3 * k] = "0123456789ABCDEF"[octet & 0xF];
        text[6 + 3 * k] = k < 5 ? '-' : ':';
    }
    text[sizeof text - 1] = ' ';
    out->append(text, sizeof text);
}

} // namespace

std::vector<AddressInText> FindMacAddresses(std::string_view line)
{
    std::vector<AddressInText> all;
    AddressInText found[2];
    size_t at = 0;
    while (size_t count = NextAddresses(line, &at, found))
        all.insert(all.end(), found, found + count);
    return all;
}

bool AnnotateLines(std::string_view text, const AddressLabeller &label, std::string *out,
                   std::string *error)
{
    // The whole text is scanned as one: what lies between the addresses, line ends and all,
    // is copied in one append. The addresses are found a batch at a time, so that the memory
    // each label reads is asked for before the first is written.
    const size_t kBatch = 32;
    AddressInText batch[kBatch + 1]; // the last run may be the glued header's two
    size_t copied = 0, at = 0;
    bool open = false; // a label is written up to its ']'
    std::string_view name;
    for (;;) {
        size_t count = 0;
        while (count < kBatch) {
            size_t got = NextAddresses(text, &at, batch + count);
            if (got == 0)
                break;
            count += got;
        }
        if (count == 0)
            break;
        if (label.prefetch)
            label.prefetch(batch, count);
        for (size_t k = 0; k < count; ++k) {
            const AddressInText &address = batch[k];
            if (!label.label(address, &name, error))
                return false;
            if (name.empty())
                continue;
            if (open && address.end == copied) {
                out->append("; ", 2);
            } else {
                if (open)
                    *out += ']';
                out->append(text.data() + copied, address.end - copied);
                out->append(" [", 2);
                open = true;
                copied = address.end;
            }
            if (address.role == AddressRole::Destination)
                out->append("dst ", 4);
            else if (address.role == AddressRole::Source)
                out->append("src ", 4);
            else if (address.role == AddressRole::Ipv6)
                AppendMacOf(address.address, out);
            out->append(name.data(), name.size());
        }
    }
    if (open)
        *out += ']';
    out->append(text.data() + copied, text.size() - copied);
    return true;
}

bool AnnotateText(std::istream &in, const AddressLabeller &label,
                  const std::function<void(const std::string &)> &write, std::string *error)
{
    std::string out, line;
    while (std::getline(in, line)) {
        if (!in.eof())
            line += '\n';
        if (!AnnotateLines(line, label, &out, error))
            return false;
        if (out.size() >= kWriteChunk) {
            write(out);
            out.clear();
        }
    }
    if (!out.empty())
        write(out);
    return true;
}
