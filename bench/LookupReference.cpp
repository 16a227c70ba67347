// The yardstick of lookup's speed: one thread doing the work of orvelanth-db lookup (or
// lookup --annotate) as directly as it can be done, with the same output byte for byte on the
// benchmark's input (scripts/bench compares both before it times them). The blocks come from a
// file exported beforehand (mac, hex, registry and the UTF-8 organization, tab-separated, in
// rowid order, as sqlite3 -separator exports them), so that no SQLite is timed here. The whole
// input is read at once, the blocks are in one flat table, no line allocates, and the output
// goes out in large writes. What the benchmark never feeds it (prefixes, EUI-64s, IPv6, the
// glued Ethernet header) it refuses with exit status 3 rather than answer differently; the
// special addresses and the reasons for malformed lines come from the tool's own functions, so
// that both say the same.
// Usage: lookup_reference BLOCKS.tsv [--annotate] [--stale-note TEXT] < INPUT > OUTPUT
#include "Encoding.h"
#include "Lookup.h"
#include "MacAddress.h"
#include "SpecialAddress.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const MacAddress kGroupBit = (MacAddress)0x01 << 40;
const MacAddress kLocalBit = (MacAddress)0x02 << 40;

enum : unsigned char { kHex = 1, kSeparator = 2, kWord = 4, kLetter = 8 };

struct ByteTables {
    unsigned char value[256]; // of a hex digit; 0xFF for any other byte
    unsigned char kind[256];  // kHex | kSeparator | kWord | kLetter
    ByteTables()
    {
        for (int c = 0; c < 256; ++c) {
            bool digit = c >= '0' && c <= '9';
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            int lower = c | 0x20;
            value[c] = digit                          ? (unsigned char)(c - '0')
                       : lower >= 'a' && lower <= 'f' ? (unsigned char)(lower - 'a' + 10)
                                                      : 0xFF;
            kind[c] =
                (unsigned char)((value[c] != 0xFF ? kHex : 0) |
                                (c == ':' || c == '-' || c == '.' ? kSeparator : 0) |
                                (digit || letter || c == '_' ? kWord : 0) | (letter ? kLetter : 0));
        }
    }
};
const ByteTables kBytes;

inline unsigned Kind(char c)
{
    return kBytes.kind[(unsigned char)c];
}

inline unsigned Value(char c)
{
    return kBytes.value[(unsigned char)c];
}

[[noreturn]] void Fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "lookup_reference: %s%s\n", what, detail.c_str());
    std::exit(3);
}

// Bytes after the end of the input and of the table's texts that may be read (never a line
// end): a line is parsed looking up to 17 bytes ahead, and copies move 32 bytes at a time.
const size_t kSlack = 64;

// All of a descriptor at once: a file mapped (no copy: the page cache's pages are mapped),
// anything else read in large pieces.
class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input()
    {
        if (mapped_ != nullptr)
            munmap(mapped_, mappedSize_);
    }

    bool Read(int fd)
    {
        struct stat st;
        bool file = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (file && st.st_size > 0 && Map(fd, st))
            return true;
        size_t capacity = file ? (size_t)st.st_size + 1 : (size_t)1 << 24;
        owned_.reset(new char[capacity + kSlack]);
        for (;;) {
            if (size_ == capacity) {
                capacity *= 2;
                std::unique_ptr<char[]> grown(new char[capacity + kSlack]);
                std::memcpy(grown.get(), owned_.get(), size_);
                owned_ = std::move(grown);
            }
            ssize_t got = read(fd, owned_.get() + size_, capacity - size_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false;
            if (got == 0)
                break;
            size_ += (size_t)got;
        }
        std::memset(owned_.get() + size_, 0, kSlack);
        data_ = owned_.get();
        return true;
    }

    const char *data() const { return data_; }
    size_t size() const { return size_; }

private:
    // The file over a zeroed area a page longer, which gives the slack.
    bool Map(int fd, const struct stat &st)
    {
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        size_t size = (size_t)st.st_size;
        mappedSize_ = (size + kSlack + 2 * page - 1) / page * page;
        void *area = mmap(nullptr, mappedSize_, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
            return false;
        mapped_ = area;
        if (mmap(area, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0) ==
            MAP_FAILED)
            return false;
        data_ = (const char *)area;
        size_ = size;
        return true;
    }

    const char *data_ = nullptr;
    size_t size_ = 0;
    std::unique_ptr<char[]> owned_;
    void *mapped_ = nullptr;
    size_t mappedSize_ = 0;
};

// Output gathered in one buffer and written when it is full: a few large writes. The buffer is
// small enough to stay in the cache between them.
class Output {
public:
    Output(int fd, size_t capacity)
        : fd_(fd), capacity_(capacity), buffer_(new char[capacity]), end_(buffer_.get())
    {}

    // Room for n more bytes at the end, which Advance then takes.
    char *Room(size_t n)
    {
        if ((size_t)(buffer_.get() + capacity_ - end_) < n) {
            Flush();
            if (n > capacity_) {
                capacity_ = n;
                buffer_.reset(new char[capacity_]);
                end_ = buffer_.get();
            }
        }
        return end_;
    }
    void Advance(char *to) { end_ = to; }

    void Append(const char *text, size_t n)
    {
        if ((size_t)(buffer_.get() + capacity_ - end_) < n) {
            Flush();
            if (n > capacity_) {
                Write(text, n);
                return;
            }
        }
        std::memcpy(end_, text, n);
        end_ += n;
    }
    void Append(std::string_view text) { Append(text.data(), text.size()); }

    void Flush()
    {
        Write(buffer_.get(), (size_t)(end_ - buffer_.get()));
        end_ = buffer_.get();
    }

    bool failed() const { return failed_; }

private:
    void Write(const char *text, size_t n)
    {
        while (n > 0 && !failed_) {
            ssize_t put = write(fd_, text, n);
            if (put < 0 && errno == EINTR)
                continue;
            failed_ = put <= 0;
            if (put > 0) {
                text += put;
                n -= (size_t)put;
            }
        }
    }

    int fd_;
    size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    char *end_;
    bool failed_ = false;
};

const size_t kOutputChunk = 1 << 20;

// Whether text prints as it is: no control character (C0 but for up to tabs tabs, DEL, C1).
bool Printable(std::string_view text, size_t tabs)
{
    for (char c : text) {
        unsigned char u = (unsigned char)c;
        if (u == '\t' && tabs > 0)
            --tabs;
        else if (u < 0x20 || u == 0x7F || u == 0xC2)
            return false;
    }
    return true;
}

// A cell as the tool prints it: control characters (C0, DEL and C1) as spaces.
void AppendPrintable(std::string *out, std::string_view text)
{
    if (Printable(text, 0)) {
        out->append(text);
        return;
    }
    for (size_t k = 0; k < text.size(); ++k) {
        unsigned char c = (unsigned char)text[k];
        if (c < 0x20 || c == 0x7F) {
            *out += ' ';
        } else if (c == 0xC2 && k + 1 < text.size() && (unsigned char)text[k + 1] >= 0x80 &&
                   (unsigned char)text[k + 1] <= 0x9F) {
            *out += ' ';
            ++k;
        } else {
            *out += (char)c;
        }
    }
}

// One slot of the table: a block (a prefix of 6, 7 or 9 digits) and what lookup prints of it
// (its lines, "\tHEX\tREGISTRY\tORGANIZATION\n" each, or for annotate its label). An MA-L
// prefix under which longer blocks lie has a slot of its own that says so, block or not: most
// addresses are then answered by one look at the table.
struct Slot {
    std::uint64_t key; // digits << 48 | prefix; 0 is free
    std::uint32_t offset, size;
};
const std::uint32_t kLonger = 1u << 31;   // in size: longer blocks lie under this MA-L prefix
const std::uint32_t kHasBlock = 1u << 30; // in size: the prefix is a block itself
const std::uint32_t kSeveral = 1u << 29;  // in size: the block has more than one line
const std::uint32_t kSizeBits = kSeveral - 1;

inline std::uint64_t KeyOf(MacAddress address, unsigned digits)
{
    return (std::uint64_t)digits << 48 | address >> (48 - 4 * digits);
}

class Blocks {
public:
    // Reads the exported blocks; for annotate their labels, else their lines.
    bool Load(const char *path, bool labels)
    {
        int fd = open(path, O_RDONLY);
        Input file;
        bool read = fd >= 0 && file.Read(fd);
        if (fd >= 0)
            close(fd);
        if (!read)
            return false;
        std::string_view all(file.data(), file.size());
        size_t lines = (size_t)std::count(all.begin(), all.end(), '\n') + 1;
        // At most two slots a row (its block and its MA-L prefix's): half full at most.
        bits_ = 4;
        while (((size_t)1 << bits_) < 4 * lines)
            ++bits_;
        slots_.assign((size_t)1 << bits_, Slot{0, 0, 0});
        // Each row's text in rowid order; a block's slot points at its first row's, and the
        // blocks of several rows are put together after.
        struct RowText {
            std::uint32_t slot, offset, size;
        };
        std::vector<RowText> rows;
        rows.reserve(lines);
        text_.reserve(all.size() + all.size() / 8 + kSlack);
        bool several = false;
        while (!all.empty()) {
            size_t end = all.find('\n');
            std::string_view line = all.substr(0, end);
            all.remove_prefix(end == std::string_view::npos ? all.size() : end + 1);
            std::string_view cells[4];
            size_t count = 0;
            std::string_view rest = line;
            for (; count < 3; ++count) {
                size_t tab = rest.find('\t');
                if (tab == std::string_view::npos)
                    break;
                cells[count] = rest.substr(0, tab);
                rest.remove_prefix(tab + 1);
            }
            if (count < 3)
                continue;
            cells[3] = rest;
            std::string_view mac = cells[0];
            if (mac.size() != 6 && mac.size() != 7 && mac.size() != 9)
                continue; // no prefix an address can have, as the tool skips it
            std::uint64_t value = 0;
            unsigned bad = 0;
            for (char c : mac) {
                bad |= Value(c);
                value = value << 4 | (Value(c) & 0xF);
            }
            if (bad & 0xF0)
                continue;
            std::uint64_t key = (std::uint64_t)mac.size() << 48 | value;

            size_t start = text_.size();
            if (labels) {
                AppendPrintable(&text_, cells[3]);
            } else if (Printable(line.substr(mac.size() + 1), 2)) { // as it is, but the mac
                text_.append(line.substr(mac.size()));
                text_ += '\n';
            } else {
                for (int k = 1; k < 4; ++k) {
                    text_ += '\t';
                    AppendPrintable(&text_, cells[k]);
                }
                text_ += '\n';
            }
            Slot *slot = Probe(key);
            if (slot->size & kHasBlock) {
                slot->size |= kSeveral;
                several = true;
            } else {
                slot->key = key;
                slot->offset = (std::uint32_t)start;
                slot->size |= kHasBlock | (std::uint32_t)(text_.size() - start);
            }
            rows.push_back({(std::uint32_t)(slot - slots_.data()), (std::uint32_t)start,
                            (std::uint32_t)(text_.size() - start)});
            unsigned digits = (unsigned)mac.size();
            if (digits > 6) {
                std::uint64_t oui = 6ull << 48 | value >> (4 * (digits - 6));
                Slot *above = Probe(oui);
                above->key = oui;
                above->size |= kLonger;
            }
        }
        if (several) {
            std::vector<RowText> grouped;
            for (const RowText &row : rows)
                if (slots_[row.slot].size & kSeveral)
                    grouped.push_back(row);
            std::stable_sort(grouped.begin(), grouped.end(),
                             [](const RowText &a, const RowText &b) { return a.slot < b.slot; });
            for (size_t k = 0; k < grouped.size();) {
                Slot &slot = slots_[grouped[k].slot];
                size_t start = text_.size();
                for (size_t first = k; k < grouped.size() && &slots_[grouped[k].slot] == &slot;
                     ++k) {
                    if (labels && k > first)
                        text_ += " / ";
                    text_.append(text_, grouped[k].offset, grouped[k].size);
                }
                slot.offset = (std::uint32_t)start;
                slot.size = (slot.size & ~kSizeBits) | (std::uint32_t)(text_.size() - start);
            }
        }
        text_.append(kSlack, ' '); // CopyWide reads past a block's end
        return text_.size() <= kSizeBits;
    }

    // The longest registered block address lies in (36, 28, then 24 bits), or null.
    const Slot *Find(MacAddress address) const
    {
        const Slot *oui = At(KeyOf(address, 6));
        if (oui == nullptr)
            return nullptr;
        if (oui->size & kLonger) {
            for (unsigned digits : {9u, 7u}) {
                const Slot *slot = At(KeyOf(address, digits));
                if (slot != nullptr)
                    return slot;
            }
        }
        return (oui->size & kHasBlock) ? oui : nullptr;
    }

    // Asks for the slot a lookup of address reads first, without waiting for it.
    void Prefetch(MacAddress address) const
    {
        __builtin_prefetch(&slots_[Home(KeyOf(address, 6))]);
        if (address & kGroupBit)
            __builtin_prefetch(&slots_[Home(KeyOf(address & ~kGroupBit, 6))]);
    }

    std::string_view Text(const Slot &slot) const
    {
        return std::string_view(text_.data() + slot.offset, slot.size & kSizeBits);
    }

private:
    size_t Home(std::uint64_t key) const
    {
        return (size_t)((key * 0x9E3779B97F4A7C15u) >> (64 - bits_)); // Fibonacci hashing
    }
    // key's slot, or the free one it would take.
    Slot *Probe(std::uint64_t key)
    {
        size_t mask = slots_.size() - 1;
        size_t k = Home(key);
        while (slots_[k].key != 0 && slots_[k].key != key)
            k = (k + 1) & mask;
        return &slots_[k];
    }
    const Slot *At(std::uint64_t key) const
    {
        size_t mask = slots_.size() - 1;
        for (size_t k = Home(key);; k = (k + 1) & mask) {
            const Slot &slot = slots_[k];
            if (slot.key == key)
                return &slot;
            if (slot.key == 0)
                return nullptr;
        }
    }

    std::vector<Slot> slots_;
    unsigned bits_ = 0;
    std::string text_;
};

// The forms the benchmark writes, at full width and in any case: "00:1a:2b:3c:4d:5e",
// "00-1A-2B-3C-4D-5E", "001a.2b3c.4d5e", "001A2B3C4D5E". n bytes from p.
inline bool ParseFullWidth(const char *p, size_t n, MacAddress *address)
{
    MacAddress value = 0;
    unsigned bad = 0;
    if (n == 17) {
        char separator = p[2];
        if ((separator != ':' && separator != '-') || p[5] != separator || p[8] != separator ||
            p[11] != separator || p[14] != separator)
            return false;
        for (size_t k = 0; k < 17; k += 3) {
            unsigned high = Value(p[k]), low = Value(p[k + 1]);
            bad |= high | low;
            value = value << 8 | (MacAddress)(high << 4 | low);
        }
    } else if (n == 14) {
        if (p[4] != '.' || p[9] != '.')
            return false;
        for (size_t k = 0; k < 14; ++k) {
            if (k == 4 || k == 9)
                continue;
            bad |= Value(p[k]);
            value = value << 4 | Value(p[k]);
        }
    } else if (n == 12) {
        for (size_t k = 0; k < 12; ++k) {
            bad |= Value(p[k]);
            value = value << 4 | Value(p[k]);
        }
    } else {
        return false;
    }
    *address = value;
    return (bad & 0xF0) == 0;
}

// Every other form of a whole address the tool reads: six groups of one or two digits joined by
// ':', '-' or ' ', three of four joined by '.' or '-', two of six joined by '-'.
bool ParseGroups(const char *p, size_t n, MacAddress *address)
{
    char separator = 0;
    for (size_t k = 0; k < n && separator == 0; ++k)
        separator = Value(p[k]) == 0xFF ? p[k] : 0;
    if (separator != ':' && separator != '-' && separator != '.' && separator != ' ')
        return false;
    size_t widths[6], groups = 0, width = 0;
    unsigned values[6], group = 0;
    for (size_t k = 0; k <= n; ++k) {
        if (k < n && p[k] != separator) {
            if (Value(p[k]) == 0xFF || ++width > 6)
                return false;
            group = group << 4 | Value(p[k]);
            continue;
        }
        if (width == 0 || groups == 6)
            return false;
        widths[groups] = width;
        values[groups++] = group;
        width = 0;
        group = 0;
    }
    // The first group tells the width of all, but for '.', which joins groups of four only.
    size_t each = separator == '.' ? 4 : widths[0] <= 2 ? 2 : widths[0];
    bool ok = each == 2   ? groups == 6
              : each == 4 ? groups == 3 && (separator == '.' || separator == '-')
              : each == 6 ? groups == 2 && separator == '-'
                          : false;
    for (size_t g = 0; ok && g < groups; ++g)
        ok = each == 2 ? widths[g] <= 2 : widths[g] == each;
    if (!ok)
        return false;
    MacAddress value = 0;
    for (size_t g = 0; g < groups; ++g)
        value = value << (4 * each) | values[g];
    *address = value;
    return true;
}

// What the tool answers for an address: its block's text, a special address's, or why there
// is none.
struct Answer {
    // The block's text, a special address's, or when nothing matched what is printed instead.
    std::string_view text;
    const char *reason; // why nothing matched
    bool several;       // text has more than one line
};

class Answers {
public:
    // For labels (annotate) or lines (lookup, a line that says "not registered" followed by
    // staleNote).
    Answers(const Blocks &blocks, bool labels, const std::string &staleNote)
        : blocks_(blocks), labels_(labels)
    {
        // In the order the tool tells them: the group bit first, then the local bit with the
        // SLAP quadrant its next two bits choose.
        reasons_[0] = NoVendorReason(0);
        reasons_[1] = NoVendorReason(kGroupBit);
        for (int q = 0; q < 4; ++q)
            reasons_[2 + q] = NoVendorReason(kLocalBit | (MacAddress)q << 42);
        for (int k = 0; k < kReasons; ++k) {
            nothing_[k] = labels ? std::string(reasons_[k])
                                 : std::string("\t\t\t") + reasons_[k] +
                                       (k == 0 ? staleNote : std::string()) + "\n";
            nothing_[k].append(kSlack, ' '); // CopyWide reads past its end
        }
    }

    // A special address's text is valid until the next call.
    Answer Of(MacAddress address)
    {
        if (FindSpecialAddress(address, &special_)) {
            own_.clear();
            if (!labels_) {
                for (const std::string *cell :
                     {&special_.hex, &special_.standard, &special_.name}) {
                    own_ += '\t';
                    AppendPrintable(&own_, *cell);
                }
                own_ += '\n';
            } else {
                AppendPrintable(&own_, special_.name);
            }
            size_t size = own_.size();
            own_.append(kSlack, ' '); // CopyWide reads past its end
            return {std::string_view(own_).substr(0, size), nullptr, false};
        }
        const Slot *slot = blocks_.Find(address);
        // A group address of a registered OUI is its owner's.
        if (slot == nullptr && (address & kGroupBit))
            slot = blocks_.Find(address & ~kGroupBit);
        if (slot != nullptr)
            return {blocks_.Text(*slot), nullptr, (slot->size & kSeveral) != 0};
        int reason = (address & kGroupBit)   ? 1
                     : (address & kLocalBit) ? 2 + (int)(address >> 42 & 3)
                                             : 0;
        return {std::string_view(nothing_[reason]).substr(0, nothing_[reason].size() - kSlack),
                reasons_[reason], false};
    }

private:
    const Blocks &blocks_;
    bool labels_;
    static const int kReasons = 6;
    const char *reasons_[kReasons];
    std::string nothing_[kReasons];
    SpecialAddress special_;
    std::string own_;
};

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Copies n bytes 32 at a time, so that most copies are one or two moves: up to 31 bytes past
// either end may be touched (kSlack after the input and the table's text, Room's extra before
// the output buffer's end).
inline char *CopyWide(char *to, const char *from, size_t n)
{
    for (size_t k = 0; k < n; k += 32)
        std::memcpy(to + k, from + k, 32);
    return to + n;
}
const size_t kWide = 32;

// The tool's reason for the malformed lines the benchmark writes (seven groups, 13 digits, a
// host name, a group of 12 digits), in why; false for any other line, whose reason the tool's
// parser then gives.
bool MalformedWhy(const char *p, size_t n, std::string *why)
{
    size_t hex = 0, colons = 0, other = 0;
    for (size_t k = 0; k < n; ++k) {
        if (Value(p[k]) != 0xFF)
            ++hex;
        else if (p[k] == ':')
            ++colons;
        else
            ++other;
    }
    char text[64];
    char *end = text;
    auto add = [&](std::string_view part) {
        std::memcpy(end, part.data(), part.size());
        end += part.size();
    };
    auto number = [&](size_t value) { end = std::to_chars(end, text + sizeof text, value).ptr; };
    if (n > 0 && other == 0 && colons == 0) {
        if (hex == 6 || hex == 7 || hex == 9 || hex == 12 || hex == 16)
            return false;
        number(hex);
        add(" hex digits, expected 12");
    } else if (other == 0 && colons < 8) {
        // Groups of two digits (no "::"), or a group of more with fewer than six colons.
        size_t width = 0, groups = 0, wide = 0, pairs = 0;
        for (size_t k = 0; k <= n; ++k) {
            if (k < n && p[k] != ':') {
                ++width;
                continue;
            }
            if (width == 0)
                return false;
            pairs += width == 2;
            if (wide == 0 && width > 2)
                wide = width;
            ++groups;
            width = 0;
        }
        if (pairs == 7 && groups == 7) {
            add("7 groups, expected 6");
        } else if (wide != 0 && colons < 6) {
            add("a group of ");
            number(wide);
            add(" digits, expected 1 or 2");
        } else {
            return false;
        }
    } else if (n > 0 && (Kind(p[0]) & kLetter) && Value(p[0]) == 0xFF &&
               std::memchr(p, '/', n) == nullptr && std::memchr(p, '%', n) == nullptr &&
               colons == 0) {
        add("unexpected character '");
        add(std::string_view(p, 1));
        add("'");
    } else {
        return false;
    }
    why->assign(text, (size_t)(end - text));
    return true;
}

// Plain ASCII but the backslash is quoted as it is.
inline bool Plain(std::string_view text)
{
    for (char c : text)
        if (c < 0x20 || c >= 0x7F || c == '\\')
            return false;
    return true;
}

int LookUpLines(const Blocks &blocks, const Input &input, const std::string &staleNote)
{
    Output out(1, kOutputChunk), errors(2, kOutputChunk);
    Answers answers(blocks, false, staleNote);
    const char *p = input.data(), *end = p + input.size();
    long long number = 0;
    bool malformed = false;
    std::string why, message;
    auto answer = [&](const char *typed, size_t size, MacAddress address) { // size: at most 17
        Answer found = answers.Of(address);
        if (!found.several) {
            char *to = out.Room(kWide + found.text.size() + kWide);
            to = CopyWide(to, typed, size);
            out.Advance(CopyWide(to, found.text.data(), found.text.size()));
        } else {
            for (std::string_view text = found.text; !text.empty();) {
                size_t line = text.find('\n') + 1;
                out.Append(typed, size);
                out.Append(text.data(), line);
                text.remove_prefix(line);
            }
        }
    };
    while (p < end) {
        ++number;
        // The benchmark's lines first: a form that reads whole ends right at its line end.
        const char *begin = p, *last;
        MacAddress address;
        size_t whole = p[17] == '\n' && ParseFullWidth(p, 17, &address)   ? 17
                       : p[14] == '\n' && ParseFullWidth(p, 14, &address) ? 14
                       : p[12] == '\n' && ParseFullWidth(p, 12, &address) ? 12
                                                                          : 0;
        if (whole != 0) {
            last = p + whole;
            p = last + 1;
        } else {
            const char *lineEnd = (const char *)std::memchr(p, '\n', (size_t)(end - p));
            if (lineEnd == nullptr)
                lineEnd = end; // the last line, without its line end
            p = lineEnd + 1;
            last = lineEnd;
            while (begin < last && IsBlank(*begin))
                ++begin;
            while (last > begin && IsBlank(last[-1]))
                --last;
            if (begin == last)
                continue;
            std::string_view typed =
                TrimmedAddressText(std::string_view(begin, (size_t)(last - begin)));
            begin = typed.data();
            last = typed.data() + typed.size();
            if (!ParseFullWidth(begin, typed.size(), &address) &&
                !ParseGroups(begin, typed.size(), &address)) {
                ParsedAddress parsed;
                if (!MalformedWhy(begin, typed.size(), &why) && ParseAddress(typed, &parsed, &why))
                    Fail("a form the benchmark does not use: ", EscapedText(typed));
                message.assign("orvelanth-db: lookup: line ");
                char digits[24];
                message.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
                message += ": '";
                if (Plain(typed))
                    message += typed;
                else
                    AppendEscapedText(&message, typed);
                message += "': not a MAC address: ";
                if (Plain(why))
                    message += why;
                else
                    AppendEscapedText(&message, why);
                message += '\n';
                errors.Append(message);
                malformed = true;
                continue;
            }
        }
        answer(begin, (size_t)(last - begin), address);
    }
    out.Flush();
    errors.Flush();
    if (out.failed() || errors.failed())
        Fail("cannot write the output", "");
    return malformed ? 1 : 0;
}

// The runs of hex digits and separators annotate reads are at least this long (no whole
// address is shorter), so the scan looks at one byte in that many while it meets none.
const size_t kShortestRun = 11;

inline bool InRun(char c)
{
    return (Kind(c) & (kHex | kSeparator)) != 0;
}

// An address annotate labels: where it ends in the text.
struct Found {
    const char *end;
    MacAddress address;
    bool weak; // twelve bare digits in small letters: labelled only when registered
};

// The next address at or after *p (the byte before which is no run byte) in text[..end), as
// the tool finds them; false when there is none. Refuses what the benchmark never writes.
bool NextAddress(const char **p, const char *text, const char *end, Found *found)
{
    while ((size_t)(end - *p) >= kShortestRun) {
        if (!InRun((*p)[kShortestRun - 1])) {
            *p += kShortestRun;
            continue;
        }
        const char *run = *p + kShortestRun - 1, *runEnd = run + 1;
        while (run > *p && InRun(run[-1]))
            --run;
        while (runEnd < end && InRun(*runEnd))
            ++runEnd;
        *p = runEnd < end ? runEnd + 1 : end;
        if ((size_t)(runEnd - run) < kShortestRun)
            continue;
        // Glued to a word it belongs to something else, but for a label of letters and a colon
        // before it ("mac:00:1a:...").
        if (runEnd < end && (Kind(*runEnd) & kWord))
            continue;
        if (run > text && (Kind(run[-1]) & kWord)) {
            const char *word = run;
            while (word > text && (Kind(word[-1]) & kWord))
                --word;
            const char *colon = word;
            while (colon < runEnd && (Kind(*colon) & kLetter))
                ++colon;
            if (colon + 1 >= runEnd || *colon != ':' || colon[1] == ':')
                continue;
            run = colon + 1;
        }
        size_t colons = 0, dashes = 0, dots = 0;
        for (const char *c = run; c < runEnd; ++c) {
            if (*c == ':') {
                if (c > run && c[-1] == ':')
                    Fail("an IPv6 address, which the benchmark does not use: ",
                         std::string(run, runEnd));
                ++colons;
            }
            dashes += *c == '-';
            dots += *c == '.';
        }
        const char *first = run, *last = runEnd;
        while (first < last && Kind(*first) == kSeparator)
            ++first;
        while (last > first && Kind(last[-1]) == kSeparator)
            --last;
        size_t size = (size_t)(last - first);
        // A whole address has one kind of separator: five colons, two dots, or five, two or one
        // dashes (those at the run's ends are no part of it).
        size_t inColons = colons, inDashes = dashes, inDots = dots;
        const char *const trimmed[2][2] = {{run, first}, {last, runEnd}};
        for (const auto &span : trimmed) {
            for (const char *c = span[0]; c < span[1]; ++c) {
                inColons -= *c == ':';
                inDashes -= *c == '-';
                inDots -= *c == '.';
            }
        }
        size_t separators = inColons + inDashes + inDots;
        bool maybe = separators == 0 || (inColons == separators && separators == 5) ||
                     (inDots == separators && separators == 2) ||
                     (inDashes == separators && (separators == 5 || separators <= 2));
        MacAddress address;
        if (!maybe ||
            (!ParseFullWidth(first, size, &address) && !ParseGroups(first, size, &address))) {
            if (colons >= 6) // an IPv6 address, or the glued header's 14 bytes
                Fail("an IPv6 address or a glued header, which the benchmark does not use: ",
                     std::string(run, runEnd));
            continue;
        }
        // Twelve bare digits, or the dashed forms of four and six, are a number unless a
        // letter is among them; twelve bare ones in small letters are weak.
        bool bare = size == 12 && separators == 0;
        bool dashed = (size == 13 && first[6] == '-') || (size == 14 && first[4] == '-');
        bool letters = false, small = false;
        if (bare || dashed) {
            for (const char *c = first; c < last; ++c) {
                letters = letters || (Kind(*c) & kLetter);
                small = small || (*c >= 'a' && *c <= 'f');
            }
            if (!letters)
                continue;
        }
        bool weak = bare && small;
        if (weak && (address >> 40 & 0x03) != 0)
            continue;
        *found = {last, address, weak};
        return true;
    }
    return false;
}

int AnnotateText(const Blocks &blocks, const Input &input)
{
    Output out(1, kOutputChunk);
    Answers answers(blocks, true, std::string());
    const char *text = input.data(), *end = text + input.size();
    const char *copied = text, *p = text;
    // Found a batch at a time, so that the memory each lookup reads is asked for first.
    const size_t kBatch = 32;
    Found batch[kBatch];
    size_t count;
    do {
        for (count = 0; count < kBatch && NextAddress(&p, text, end, &batch[count]); ++count)
            blocks.Prefetch(batch[count].address);
        for (size_t k = 0; k < count; ++k) {
            const Found &found = batch[k];
            Answer answer = answers.Of(found.address);
            if ((answer.reason != nullptr && found.weak) || answer.text.empty())
                continue; // a weak one is a hash, most likely
            size_t span = (size_t)(found.end - copied);
            if (span <= 256) {
                char *to = out.Room(kWide + span + answer.text.size() + 3 + kWide);
                to = CopyWide(to, copied, span);
                *to++ = ' ';
                *to++ = '[';
                to = CopyWide(to, answer.text.data(), answer.text.size());
                *to++ = ']';
                out.Advance(to);
            } else {
                out.Append(copied, span);
                char *to = out.Room(answer.text.size() + 3 + kWide);
                *to++ = ' ';
                *to++ = '[';
                to = CopyWide(to, answer.text.data(), answer.text.size());
                *to++ = ']';
                out.Advance(to);
            }
            copied = found.end;
        }
    } while (count == kBatch);
    out.Append(copied, (size_t)(end - copied));
    out.Flush();
    if (out.failed())
        Fail("cannot write the output", "");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lookup_reference BLOCKS.tsv [--annotate] [--stale-note T]\n");
        return 2;
    }
    bool annotate = false;
    std::string staleNote;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--annotate") == 0) {
            annotate = true;
        } else if (std::strcmp(argv[k], "--stale-note") == 0 && k + 1 < argc) {
            staleNote = argv[++k];
        } else {
            std::fprintf(stderr, "lookup_reference: unknown argument %s\n", argv[k]);
            return 2;
        }
    }
    // Through pipes, 1 MiB at a time (Linux lets any process ask that much) instead of 64 KiB:
    // one wakeup of the other end for each write, not sixteen. Nothing to do for anything else.
    fcntl(0, F_SETPIPE_SZ, 1 << 20);
    fcntl(1, F_SETPIPE_SZ, 1 << 20);
    Blocks blocks;
    if (!blocks.Load(argv[1], annotate))
        Fail("cannot read the blocks in ", argv[1]);
    Input input;
    if (!input.Read(0))
        Fail("cannot read standard input", "");
    return annotate ? AnnotateText(blocks, input) : LookUpLines(blocks, input, staleNote);
}
