// The IEEE registry files: portable, no Windows headers.
#include "IeeeParse.h"

#include "Encoding.h"
#include "HexDigit.h"
#include "Threads.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Where the records of a file go as they are read: into the source's list, or to take.
struct RecordSink {
    RegistrySource *source;
    const std::function<void(RegistryRecord &)> *take;
    const RecordPieces *pieces;
    size_t count = 0;

    void Reserve(size_t records)
    {
        if (take == nullptr)
            source->records.reserve(records);
    }
    void Add(RegistryRecord &record)
    {
        ++count;
        if (take != nullptr)
            (*take)(record);
        else
            source->records.push_back(std::move(record));
    }
    // A piece of records whose make has been called.
    void Taken(size_t slot, size_t records)
    {
        count += records;
        pieces->take(slot);
    }
    // A piece read on this thread: made here too, then taken.
    void Hand(size_t slot, std::vector<RegistryRecord> &records)
    {
        size_t size = records.size();
        pieces->make(slot, records);
        Taken(slot, size);
        records.clear();
    }
};

const char kCsvHeader[] = "Registry,Assignment,Organization Name,Organization Address";

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool AllHex(std::string_view s)
{
    for (char c : s) {
        if (!IsHexDigit(c))
            return false;
    }
    return true;
}

std::string UpperHex(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = Upper(c);
    return out;
}

// Stored text: valid UTF-8, entities decoded, control characters (a CSV field's newlines) as
// spaces, runs of spaces as one when collapse is set, and no space at either end.
std::string CleanField(std::string_view raw, bool collapse)
{
    std::string decoded;
    bool plain = IsAscii(raw) && raw.find('&') == std::string_view::npos;
    // Most fields have nothing to change but spaces at their ends: no control character, and
    // no two spaces together where they are collapsed.
    bool simple = plain;
    for (size_t k = 0; simple && k < raw.size(); ++k) {
        unsigned char c = (unsigned char)raw[k];
        simple = c >= 0x20 && c != 0x7F &&
                 !(collapse && c == ' ' && k + 1 < raw.size() && raw[k + 1] == ' ');
    }
    if (simple) {
        size_t start = raw.find_first_not_of(' '), end = raw.find_last_not_of(' ');
        return start == std::string_view::npos ? std::string()
                                               : std::string(raw.substr(start, end - start + 1));
    }
    if (!plain)
        decoded = DecodeHtmlEntities(ValidUtf8(raw));
    std::string out;
    out.reserve(raw.size());
    for (char c : plain ? raw : std::string_view(decoded)) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
        if (collapse && c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(c);
    }
    size_t end = out.find_last_not_of(" \t");
    out.erase(end == std::string::npos ? 0 : end + 1);
    size_t start = out.find_first_not_of(" \t");
    out.erase(0, start == std::string::npos ? out.size() : start);
    return out;
}

std::string Message(const std::string &name, int line, const std::string &what)
{
    return name + ":" + std::to_string(line) + ": " + what;
}

// The lines of text without their CR, written from lines on (LineCount of them).
void SplitLinesInto(std::string_view text, std::string_view *lines)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        *lines++ = line;
        start = next;
    }
}

// How many lines SplitLinesInto makes of text.
size_t LineCount(std::string_view text)
{
    size_t count = (size_t)std::count(text.begin(), text.end(), '\n');
    return count + (!text.empty() && text.back() != '\n');
}

// The lines of content without their CR, numbered from 1; on the threads of pool where one is
// given and content is large: content in parts that end at line breaks, each part's lines
// counted, then made in their place.
std::vector<std::string_view> SplitLines(std::string_view content, WorkerPool *pool)
{
    size_t parts = pool != nullptr && content.size() >= (1 << 16) ? pool->Threads() : 1;
    parts = std::max<size_t>(parts, 1);
    std::vector<std::string_view> part(parts);
    for (size_t k = 0, start = 0; k < parts; ++k) {
        size_t end = k + 1 == parts ? content.size() : content.size() * (k + 1) / parts;
        end = std::max(end, start);
        end = end < content.size() ? content.find('\n', end) : end;
        end = end == std::string_view::npos ? content.size() : std::min(end + 1, content.size());
        part[k] = content.substr(start, end - start);
        start = end;
    }
    auto each = [&](const std::function<void(size_t)> &work) {
        if (parts == 1) {
            work(0);
        } else {
            pool->Start(parts, work);
            pool->Wait();
        }
    };
    std::vector<size_t> first(parts + 1, 0); // of each part's lines
    each([&](size_t k) { first[k + 1] = LineCount(part[k]); });
    for (size_t k = 0; k < parts; ++k)
        first[k + 1] += first[k];
    std::vector<std::string_view> lines(first[parts]);
    each([&](size_t k) { SplitLinesInto(part[k], lines.data() + first[k]); });
    return lines;
}

// A download cut off partway ends in the middle of a line, often of a character: every
// registry file ends with a line break. Sets error, naming the last line, when content does not.
bool EndsWhole(std::string_view content, const std::string &name, std::string *error)
{
    if (content.empty() || content.back() == '\n')
        return true;
    int lastLine = 1;
    for (char c : content)
        lastLine += c == '\n';
    // Back over at most three continuation bytes to the byte that starts the last character.
    size_t start = content.size() - 1;
    while (start > 0 && content.size() - start < 4 &&
           ((unsigned char)content[start] & 0xC0) == 0x80)
        --start;
    unsigned char lead = (unsigned char)content[start];
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    bool cutCharacter = lead >= 0xC0 && content.size() - start < length;
    *error = Message(name, lastLine,
                     cutCharacter ? "the file ends inside a character: it is cut off"
                                  : "the last line has no line break: the file is cut off");
    return false;
}

// The screen column at which line's text starts, tabs stopping every 8 columns; *offset gets
// the index of that first character.
int LeadingColumn(std::string_view line, size_t from, size_t *offset)
{
    int column = 0;
    for (size_t i = 0; i < from; ++i)
        column = line[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    size_t i = from;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        column = line[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
        ++i;
    }
    *offset = i;
    return column;
}

// ---- text files ----

// The digits of a record's "XX-XX-XX   (hex)" line, which every prefix starts with.
constexpr int kHexLineDigits = 6;

// How many prefix digits the "(base 16)" key gives, one of the registries' prefix lengths: the
// six digits of the '(hex)' line for an MA-L block ("001A2B"), and for a longer prefix a range
// over the rest of the address's six digits: "B00000-BFFFFF" extends it by one, "F2F000-F2FFFF"
// by three. 0 for anything else. *low gets the digits that extend the prefix (MA-L: the six).
int KeyShape(std::string_view key, std::string *low)
{
    const size_t six = kHexLineDigits;
    if (key.size() == six && AllHex(key)) {
        low->assign(UpperHex(key));
        return kHexLineDigits;
    }
    if (key.size() != 2 * six + 1 || key[six] != '-' || !AllHex(key.substr(0, six)) ||
        !AllHex(key.substr(six + 1)))
        return 0;
    std::string from = UpperHex(key.substr(0, six));
    std::string to = UpperHex(key.substr(six + 1));
    for (int k = 0; k < kPrefixLengths.count; ++k) {
        int digits = kPrefixLengths.digits[k];
        if (digits <= kHexLineDigits || digits > 2 * kHexLineDigits)
            continue; // MA-L's, and none longer than the address's six digits can extend
        size_t extra = (size_t)(digits - kHexLineDigits), rest = six - extra;
        if (from.compare(0, extra, to, 0, extra) == 0 &&
            from.compare(extra, rest, std::string(rest, '0')) == 0 &&
            to.compare(extra, rest, std::string(rest, 'F')) == 0) {
            low->assign(from, 0, extra);
            return digits;
        }
    }
    return 0;
}

// The registry of a text file without a header that names it, told by its first record: the
// registry with a text file whose prefixes have that many digits; of the two 36-bit ones the
// layout tells the IAB file (spaces) from the MA-S file (tabs).
Registry RegistryOfShape(int digits, bool tabs)
{
    Registry found = Registry::MaL;
    int candidates = 0;
    for (const RegistryInfo &info : kRegistryTable) {
        if (info.textFile != nullptr && info.digits == digits) {
            found = info.registry;
            ++candidates;
        }
    }
    if (candidates > 1)
        return tabs ? Registry::MaS : Registry::Iab;
    return found;
}

const char *ShapeText(Registry registry)
{
    switch (registry) {
    case Registry::MaL:
        return "six hex digits";
    case Registry::MaM:
        return "a range like B00000-BFFFFF";
    default:
        return "a range like F2F000-F2FFFF";
    }
}

// The registry the header lines name ("OUI/MA-L", "OUI-28/MA-M Range", "OUI-36/MA-S Range",
// "IAB Range"), if exactly one is named.
bool RegistryFromHeader(const std::vector<std::string_view> &header, Registry *registry)
{
    int found = 0;
    for (const RegistryInfo &info : kRegistryTable) {
        if (info.textFile == nullptr)
            continue; // published as CSV only
        for (std::string_view line : header) {
            if (line.find(info.name) != std::string_view::npos) {
                *registry = info.registry;
                ++found;
                break;
            }
        }
    }
    return found == 1;
}

struct TextRecordStart {
    std::string_view hexDigits; // "00-1A-2B"
    std::string organization;
    int nameColumn = 0; // where the name stands: the address lines start there too
    bool tabs = false;  // laid out with tabs (all but iab.txt) or with spaces
};

// Reads the "XX-XX-XX   (hex)<TAB><TAB>Organization" line.
bool ParseHexLine(std::string_view line, TextRecordStart *start)
{
    size_t marker = line.find("(hex)");
    if (marker == std::string_view::npos)
        return false;
    std::string_view key = Trim(line.substr(0, marker));
    if (key.size() != 8 || key[2] != '-' || key[5] != '-' || !IsHexDigit(key[0]) ||
        !IsHexDigit(key[1]) || !IsHexDigit(key[3]) || !IsHexDigit(key[4]) || !IsHexDigit(key[6]) ||
        !IsHexDigit(key[7]))
        return false;
    start->hexDigits = key;
    size_t nameOffset = 0;
    start->nameColumn = LeadingColumn(line, marker + 5, &nameOffset);
    start->organization = CleanField(line.substr(nameOffset), false);
    start->tabs = line.find('\t') != std::string_view::npos;
    return true;
}

std::string DigitsOf(std::string_view dashed)
{
    std::string out;
    for (char c : dashed) {
        if (IsHexDigit(c))
            out.push_back(Upper(c));
    }
    return out;
}

// Fills office, address, post and country from the record's address lines: street,
// "city  region  postcode", country.
void TextAddress(const std::vector<std::string_view> &lines, int nameColumn, RegistryRecord *record)
{
    if (lines.size() > 0)
        record->address = CleanField(lines[0], true);
    if (lines.size() > 1) {
        std::string_view line = lines[1];
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1); // iab.txt pads every line: trailing spaces mean nothing
        size_t offset = 0;
        int column = LeadingColumn(line, 0, &offset);
        int extra = column > nameColumn ? column - nameColumn : 0;
        std::string fields(offset < line.size() ? (size_t)extra : 0, ' ');
        fields.append(line.substr(offset));
        SplitCityLine(fields, &record->office, &record->post);
    }
    if (lines.size() > 2)
        record->country = CleanField(lines[2], true);
}

// The record's prefix from its "(base 16)" line (line, number lineNumber, its key before
// marker): the '(hex)' line's digits and those the key's range adds. The first record of a file
// whose header names no registry names it by its shape.
bool ReadPrefix(std::string_view line, size_t marker, int lineNumber, const TextRecordStart &start,
                const std::string &name, bool *registryKnown, RegistrySource *source,
                std::string *mac, std::string *error)
{
    std::string_view key = Trim(line.substr(0, marker));
    std::string low;
    int digits = KeyShape(key, &low);
    if (!*registryKnown && digits != 0) {
        source->registry = RegistryOfShape(digits, start.tabs);
        *registryKnown = true;
    }
    *mac = DigitsOf(start.hexDigits);
    std::string expected;
    if (!*registryKnown)
        expected = "six hex digits or a range like B00000-BFFFFF or F2F000-F2FFFF";
    else if (digits != RegistryDigits(source->registry))
        expected = std::string(ShapeText(source->registry)) + ", as the " +
                   RegistryName(source->registry) + " file has";
    else if (digits == kHexLineDigits && low != *mac)
        expected = "the digits of the '(hex)' line";
    if (!expected.empty()) {
        *error =
            Message(name, lineNumber,
                    "the '(base 16)' line has '" + EscapedText(key) + "', expected " + expected);
        return false;
    }
    if (digits != kHexLineDigits)
        *mac += low;
    return true;
}

// The record's address lines from lines[*i] up to the next record or blank line, at most three
// (a fourth is an error unless blank), *i moved past them. A record has its three address lines,
// or none (a Private entry); the last one with fewer is where a download was cut off (end: past
// the last line that is not blank; first: the record's first line).
bool ReadAddress(const std::vector<std::string_view> &lines, size_t *i, size_t end, int first,
                 const TextRecordStart &start, const std::string &name,
                 std::vector<std::string_view> *address, std::string *error)
{
    while (*i < lines.size() && !lines[*i].empty() &&
           lines[*i].find("(hex)") == std::string_view::npos) {
        if (address->size() == 3) {
            if (!Trim(lines[*i]).empty()) {
                *error =
                    Message(name, (int)*i + 1, "a fourth address line; a record has at most three");
                return false;
            }
        } else {
            address->push_back(lines[*i]);
        }
        ++*i;
    }
    size_t given = address->size();
    while (given > 0 && Trim((*address)[given - 1]).empty())
        --given;
    if (*i >= end &&
        (given == 1 || given == 2 || (given == 0 && start.organization != "Private"))) {
        *error =
            Message(name, (int)end,
                    "the record begun on line " + std::to_string(first) + " has " +
                        std::to_string(given) + " of its 3 address lines: the file is cut off");
        return false;
    }
    return true;
}

// The record whose '(hex)' line is lines[*i], a line that is not blank, *i moved past it (end
// and address as ReadAddress takes them). Once *registryKnown, source is only read.
bool ReadTextRecord(const std::vector<std::string_view> &lines, size_t *i, size_t end,
                    const std::string &name, bool *registryKnown, RegistrySource *source,
                    std::vector<std::string_view> *address, RegistryRecord *record,
                    std::string *error)
{
    int lineNumber = (int)*i + 1;
    TextRecordStart start;
    if (!ParseHexLine(lines[*i], &start)) {
        *error = Message(name, lineNumber,
                         lines[*i].find("(hex)") == std::string_view::npos
                             ? "expected a record's 'XX-XX-XX   (hex)' line"
                             : "the '(hex)' line does not start with XX-XX-XX");
        return false;
    }
    ++*i;
    size_t marker = *i < lines.size() ? lines[*i].find("(base 16)") : std::string_view::npos;
    if (marker == std::string_view::npos) {
        *error = Message(name, (int)*i + 1,
                         "expected the '(base 16)' line of the record begun on line " +
                             std::to_string(lineNumber));
        return false;
    }
    if (!ReadPrefix(lines[*i], marker, (int)*i + 1, start, name, registryKnown, source,
                    &record->mac, error))
        return false;
    ++*i;
    address->clear(); // its room kept from record to record
    if (!ReadAddress(lines, i, end, lineNumber, start, name, address, error))
        return false;
    record->organization = std::move(start.organization);
    record->line = lineNumber;
    TextAddress(*address, start.nameColumn, record);
    return true;
}

// The records from lines[*i] up to line to, each handed to add; false at the first bad one,
// *i then on it. The last record may reach past to: *i ends past it.
template <typename Add>
bool ReadTextRecords(const std::vector<std::string_view> &lines, size_t *i, size_t to, size_t end,
                     const std::string &name, bool *registryKnown, RegistrySource *source, Add add,
                     std::string *error)
{
    std::vector<std::string_view> address; // a record's address lines
    while (*i < to) {
        if (Trim(lines[*i]).empty()) {
            ++*i;
            continue;
        }
        RegistryRecord record;
        if (!ReadTextRecord(lines, i, end, name, registryKnown, source, &address, &record, error))
            return false;
        add(record);
    }
    return true;
}

// A large file's records are read in pieces of some this many lines (some 80 records), a round
// of them side by side while this thread takes the round before.
constexpr size_t kPieceLines = 512;

// The pieces of a round: a few for each thread, so that one that ends early takes another while
// a slow one is still read; and on few threads no fewer than 32, since each round's start wakes
// them, which takes its time.
size_t RoundPieces(const WorkerPool &pool)
{
    return std::max<size_t>(32, 4 * pool.Threads());
}

struct TextPiece {
    size_t from = 0, to = 0; // its lines: to is the '(hex)' line the next piece starts with
    size_t reached = 0;      // past its last record: to, unless that record ran on
    bool read = false;
    size_t made = 0;   // records handed to make
    std::string error; // not told: the piece is read again on one thread, which tells it
    std::vector<RegistryRecord> records;
};

// The records from lines[i] on, once the registry is known, the record before them (read) first:
// in pieces. A piece starts at a '(hex)' line, which is where a record starts unless the file is
// broken there: a piece that failed, or whose last record ran into the next, is read again from
// its start on this thread with the rest of the file, as a file is read on one thread.
bool ReadTextPieces(const std::vector<std::string_view> &lines, size_t i, size_t end,
                    const std::string &name, RegistrySource *source, RegistryRecord &read,
                    RecordSink *sink, std::string *error)
{
    const RecordPieces *pieces = sink->pieces;
    WorkerPool &pool = *pieces->pool;
    size_t round = RoundPieces(pool);
    std::vector<TextPiece> slots(PieceSlots(pool));
    // Its tasks read slots: waited for however this ends.
    struct WaitAtEnd {
        WorkerPool &pool;
        ~WaitAtEnd()
        {
            try {
                pool.Wait();
            } catch (...) {
                // an exception of this thread's is on its way
            }
        }
    } waitAtEnd{pool};
    slots[0].records.push_back(std::move(read));
    sink->Hand(0, slots[0].records);
    // The rest of the file from line from, read here and handed on in pieces of slot 0.
    auto readHere = [&](size_t from) {
        std::vector<RegistryRecord> &records = slots[0].records;
        records.clear();
        bool known = true;
        bool whole = ReadTextRecords(
            lines, &from, lines.size(), end, name, &known, source,
            [&](RegistryRecord &record) {
                records.push_back(std::move(record));
                if (records.size() * 6 >= kPieceLines) // a record has some six lines
                    sink->Hand(0, records);
            },
            error);
        if (!records.empty())
            sink->Hand(0, records);
        return whole;
    };
    // Cuts a round of pieces from line i into the slots from base on, and starts reading them;
    // how many there are.
    auto cut = [&](size_t base) {
        size_t count = 0;
        for (; count < round && i < lines.size(); ++count) {
            TextPiece &piece = slots[base + count];
            piece.from = i;
            i = std::min(i + kPieceLines, lines.size());
            while (i < lines.size() && lines[i].find("(hex)") == std::string_view::npos)
                ++i;
            piece.to = i;
        }
        if (count > 0) {
            pool.Start(count, [&slots, &lines, end, &name, source, base, pieces](size_t k) {
                TextPiece &piece = slots[base + k];
                piece.records.clear();
                piece.reached = piece.from;
                bool known = true;
                piece.read = ReadTextRecords(
                    lines, &piece.reached, piece.to, end, name, &known, source,
                    [&piece](RegistryRecord &record) {
                        piece.records.push_back(std::move(record));
                    },
                    &piece.error);
                if (piece.read && piece.reached == piece.to) {
                    piece.made = piece.records.size();
                    pieces->make(base + k, piece.records);
                }
            });
        }
        return count;
    };
    size_t half = 0; // of slots, whose pieces are read
    size_t count = cut(0);
    while (count > 0) {
        pool.Wait();
        size_t base = half * round;
        half = 1 - half;
        size_t next = cut(half * round);
        for (size_t k = base; k < base + count; ++k) {
            TextPiece &piece = slots[k];
            if (!piece.read || piece.reached != piece.to) {
                pool.Wait();
                return readHere(piece.from);
            }
            sink->Taken(k, piece.made);
        }
        count = next;
    }
    return true;
}

bool ParseText(std::string_view content, const std::string &name, RegistrySource *source,
               RecordSink *sink, std::string *error)
{
    // Before the lines are split: a large file of anything else costs no line table.
    if (content.find("(hex)") == std::string_view::npos) {
        *error = name + ": not an IEEE registry file: neither the CSV header nor a '(hex)' line";
        return false;
    }
    if (!EndsWhole(content, name, error))
        return false;
    WorkerPool *pool = sink->pieces != nullptr ? sink->pieces->pool : nullptr;
    std::vector<std::string_view> lines = SplitLines(content, pool);
    source->format = SourceFormat::Text;
    size_t i = 0;
    std::vector<std::string_view> header;
    while (lines[i].find("(hex)") == std::string_view::npos) // a line has it
        header.push_back(lines[i++]);
    for (std::string_view line : header) {
        std::string_view text = Trim(line);
        if (text.substr(0, 10) == "Generated:")
            source->headerDate = CleanField(text.substr(10), true);
    }
    bool registryKnown = RegistryFromHeader(header, &source->registry);
    // A record with its address has six lines, and some 190 bytes: by the bytes, so a file of
    // little but line breaks does not reserve millions of records.
    sink->Reserve(std::min(lines.size() / 5, content.size() / 160) + 1);
    size_t end = lines.size(); // past the last line that is not blank
    while (end > i && Trim(lines[end - 1]).empty())
        --end;
    // The first record, which names the registry where the header does not, then the rest.
    RegistryRecord first;
    std::vector<std::string_view> address;
    if (!ReadTextRecord(lines, &i, end, name, &registryKnown, source, &address, &first, error))
        return false;
    if (sink->pieces != nullptr && sink->pieces->pool->Threads() >= 2 &&
        lines.size() - i >= 2 * kPieceLines)
        return ReadTextPieces(lines, i, end, name, source, first, sink, error);
    sink->Add(first);
    return ReadTextRecords(
        lines, &i, lines.size(), end, name, &registryKnown, source,
        [sink](RegistryRecord &record) { sink->Add(record); }, error);
}

// ---- CSV files ----

// Reads one CSV record from content at *pos (RFC 4180: quoted fields may hold commas, doubled
// quotes and line breaks; a quote inside an unquoted field is an ordinary character; text after
// a closing quote is kept). *line counts line breaks. False only for an unclosed quote.
bool ReadCsvRecord(std::string_view content, size_t *pos, int *line,
                   std::vector<std::string> *fields)
{
    fields->clear();
    std::string field;
    size_t i = *pos;
    for (;;) {
        if (i < content.size() && content[i] == '"') {
            ++i;
            for (;;) {
                if (i >= content.size())
                    return false;
                char c = content[i++];
                if (c == '"') {
                    if (i < content.size() && content[i] == '"') {
                        field.push_back('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                if (c == '\n')
                    ++*line;
                field.push_back(c);
            }
        }
        while (i < content.size() && content[i] != ',' && content[i] != '\n')
            field.push_back(content[i++]);
        if (!field.empty() && field.back() == '\r' && (i >= content.size() || content[i] == '\n'))
            field.pop_back();
        fields->push_back(field);
        field.clear();
        if (i < content.size() && content[i] == ',') {
            ++i;
            continue;
        }
        if (i < content.size()) {
            ++i; // the line break that ends the record
            ++*line;
        }
        *pos = i;
        return true;
    }
}

bool ParseCsv(std::string_view content, const std::string &name, RegistrySource *source,
              RecordSink *sink, std::string *error)
{
    source->format = SourceFormat::Csv;
    if (!EndsWhole(content, name, error))
        return false;
    size_t pos = content.find('\n');
    pos = pos == std::string_view::npos ? content.size() : pos + 1;
    int line = 2;
    bool registryKnown = false;
    sink->Reserve(content.size() / 80 + 1); // a row takes some 105 bytes
    std::vector<std::string> fields;
    while (pos < content.size()) {
        int start = line;
        if (!ReadCsvRecord(content, &pos, &line, &fields)) {
            *error =
                Message(name, start, "a quoted field is not closed before the end of the file");
            return false;
        }
        if (fields.size() == 1 && Trim(fields[0]).empty())
            continue; // an empty line
        if (fields.size() != 4) {
            *error = Message(name, start,
                             "expected 4 fields (Registry,Assignment,Organization Name,"
                             "Organization Address), found " +
                                 std::to_string(fields.size()));
            return false;
        }
        Registry registry;
        if (!ParseRegistryName(fields[0], &registry)) {
            *error = Message(name, start,
                             "unknown registry '" + CleanField(fields[0], true) + "' (expected " +
                                 RegistryNameList("or") + ")");
            return false;
        }
        if (!registryKnown) {
            source->registry = registry;
            registryKnown = true;
        } else if (registry != source->registry) {
            *error = Message(name, start,
                             std::string("a ") + RegistryName(registry) + " row in a file of " +
                                 RegistryName(source->registry) + " rows");
            return false;
        }
        const std::string &assignment = fields[1];
        if ((int)assignment.size() != RegistryDigits(registry) || !AllHex(assignment)) {
            *error = Message(name, start,
                             "the assignment '" + CleanField(assignment, true) + "' is not " +
                                 std::to_string(RegistryDigits(registry)) + " hex digits");
            return false;
        }
        RegistryRecord record;
        record.mac = UpperHex(assignment);
        record.organization = CleanField(fields[2], false);
        record.line = start;
        std::string address = CleanField(fields[3], true);
        SplitCsvAddress(address, &record.address, &record.country, &record.post);
        sink->Add(record);
    }
    if (!registryKnown) {
        *error = name + ": the CSV file holds no records";
        return false;
    }
    return true;
}

bool IsCountryCode(std::string_view word)
{
    return word.size() == 2 && word[0] >= 'A' && word[0] <= 'Z' && word[1] >= 'A' && word[1] <= 'Z';
}

bool HasDigit(std::string_view word)
{
    for (char c : word) {
        if (c >= '0' && c <= '9')
            return true;
    }
    return false;
}

// The codes of ISO 3166-1 alpha-2, and YU, which the registries still use for old addresses.
bool IsIsoCountryCode(std::string_view word)
{
    static const char kCodes[] =
        "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO "
        "BQ BR BS BT BV BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ "
        "DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP "
        "GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG "
        "KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML "
        "MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE "
        "PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL "
        "SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM "
        "US UY UZ VA VC VE VG VI VN VU WF WS YE YT YU ZA ZM ZW";
    if (!IsCountryCode(word))
        return false;
    for (size_t i = 0; i + 1 < sizeof kCodes; i += 3) {
        if (kCodes[i] == word[0] && kCodes[i + 1] == word[1])
            return true;
    }
    return false;
}

// "1101" or "NL-2153": what a Dutch postcode starts with, before its two letters.
bool IsDutchPostcodeStart(std::string_view word)
{
    if (word.substr(0, 3) == "NL-")
        word.remove_prefix(3);
    if (word.size() != 4)
        return false;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A US ZIP code ("02451", "92618-1234") in the range the US Postal Service gives the state of
// that code; for the states whose codes are country codes too ("MA 02451" is Waltham, not
// Morocco; "DE 51465" is in Germany, Delaware's being 197xx to 199xx).
bool IsZipOfState(std::string_view state, std::string_view zip)
{
    static const struct {
        char code[3];
        int first, last; // the ZIP codes' first three digits
    } kStates[] = {
        {"AL", 350, 369}, {"AR", 716, 729}, {"AZ", 850, 865}, {"CA", 900, 961}, {"CO", 800, 816},
        {"DE", 197, 199}, {"GA", 300, 319}, {"ID", 832, 838}, {"IL", 600, 629}, {"IN", 460, 479},
        {"KY", 400, 427}, {"LA", 700, 714}, {"MA", 10, 27},   {"MD", 206, 219}, {"ME", 39, 49},
        {"MN", 550, 567}, {"MO", 630, 658}, {"MS", 386, 397}, {"MT", 590, 599}, {"NC", 270, 289},
        {"NE", 680, 693}, {"PA", 150, 196}, {"SC", 290, 299}, {"SD", 570, 577}, {"TN", 370, 385},
        {"VA", 220, 246},
    };
    if (zip.size() != 5 && !(zip.size() == 10 && zip[5] == '-'))
        return false;
    int first = 0;
    for (size_t k = 0; k < zip.size(); ++k) {
        if (k == 5)
            continue;
        if (zip[k] < '0' || zip[k] > '9')
            return false;
        if (k < 3)
            first = first * 10 + (zip[k] - '0');
    }
    for (const auto &entry : kStates) {
        if (state == entry.code)
            return first >= entry.first && first <= entry.last;
    }
    return false;
}

bool AllDigits(std::string_view word, size_t count)
{
    if (word.size() != count)
        return false;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Whether region and the words after it are a postcode of country that starts with a region's
// letters, so that the country stands before them: a US state and its ZIP code ("US CA 92122"),
// an Australian state and its postcode ("AU SA 5000"), a UK postcode's area, district and
// inward code ("GB SO 30 4DA"). Elsewhere a region's code comes before the country ("CA US
// 95134", "TO IT 10121").
bool IsRegionalPostcode(std::string_view country, std::string_view region,
                        const std::vector<std::string_view> &rest)
{
    if (country == "US")
        return rest.size() == 1 && IsZipOfState(region, rest[0]);
    if (country == "AU") // of its states' codes only South Australia's is a country's
        return region == "SA" && rest.size() == 1 && AllDigits(rest[0], 4);
    if (country == "GB" && rest.size() == 2) {
        std::string_view district = rest[0], inward = rest[1];
        bool districtOk =
            !district.empty() && district.size() <= 3 && district[0] >= '0' && district[0] <= '9';
        for (size_t k = 1; k < district.size(); ++k) {
            char c = district[k];
            districtOk = districtOk && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'));
        }
        bool inwardOk = inward.size() == 3 && inward[0] >= '0' && inward[0] <= '9' &&
                        inward[1] >= 'A' && inward[1] <= 'Z' && inward[2] >= 'A' &&
                        inward[2] <= 'Z';
        return districtOk && inwardOk;
    }
    return false;
}

// What may follow the country: nothing, or words that each hold a digit or are short codes
// in capitals ("KT20 7TD", "9206 AD", "SG").
bool IsPostcodeLike(const std::vector<std::string_view> &words)
{
    for (std::string_view word : words) {
        bool short_ = word.size() <= 3;
        for (char c : word)
            short_ = short_ && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        if (!HasDigit(word) && !short_)
            return false;
    }
    return true;
}

std::string CollapseSpaces(std::string_view text)
{
    std::string out;
    for (char c : Trim(text)) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out.push_back(c);
    }
    return out;
}

} // namespace

const char *SourceFormatName(SourceFormat format)
{
    return format == SourceFormat::Csv ? "csv" : "text";
}

size_t PieceSlots(const WorkerPool &pool)
{
    return 2 * RoundPieces(pool);
}

std::string HexForm(std::string_view mac)
{
    std::string out;
    for (size_t i = 0; i < mac.size(); ++i) {
        if (i > 0 && i % 2 == 0)
            out.push_back('-');
        out.push_back(Upper(mac[i]));
    }
    if (mac.size() > 6)
        out += "/" + std::to_string(mac.size() * 4);
    return out;
}

bool ParseRegistry(std::string_view content, const std::string &name, RegistrySource *source,
                   std::string *error)
{
    return ParseRegistry(content, name, source, error, nullptr, nullptr);
}

bool ParseRegistry(std::string_view content, const std::string &name, RegistrySource *source,
                   std::string *error, const std::function<void(RegistryRecord &)> *take,
                   size_t *records, const RecordPieces *pieces)
{
    source->name = name;
    source->records.clear();
    source->headerDate.clear();
    RecordSink sink{source, take, pieces};
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    std::string_view first = content.substr(0, content.find('\n'));
    bool parsed = Trim(first) == kCsvHeader ? ParseCsv(content, name, source, &sink, error)
                                            : ParseText(content, name, source, &sink, error);
    if (records != nullptr)
        *records = sink.count;
    if (parsed && sink.count == 0) {
        *error = name + ": holds no records";
        return false;
    }
    return parsed;
}

void SplitCsvAddress(std::string_view text, std::string *address, std::string *country,
                     std::string *post)
{
    std::vector<std::string_view> words;
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(i, end - i));
        starts.push_back(i);
        i = end;
    }
    auto whole = [&] {
        *address = CollapseSpaces(text);
        country->clear();
        post->clear();
    };
    for (size_t k = words.size(); k-- > 0;) {
        if (!IsCountryCode(words[k]))
            continue;
        // "NL 1101 AA", "NL NL-2153 LR": the last word is the Dutch postcode's tail.
        if (k >= 2 && IsDutchPostcodeStart(words[k - 1]) &&
            (words[k - 2] == "NL" || words[k - 1].substr(0, 3) == "NL-"))
            continue;
        // A region's or a state's code ("TX", "ON") is no country: the address has none.
        if (!IsIsoCountryCode(words[k]))
            continue;
        std::vector<std::string_view> tail(words.begin() + (std::ptrdiff_t)k + 1, words.end());
        // "HK NA", "US MA": which of the two is the country only the text file can say.
        bool twoCodes = tail.empty() && k >= 1 && IsIsoCountryCode(words[k - 1]);
        if (twoCodes || !IsPostcodeLike(tail)) {
            whole();
            return;
        }
        // The country before a region's code that is part of the postcode: "US CA 92122",
        // "AU SA 5000", "GB SO 30 4DA"; or before Italy's postcode and province: "IT 10077 TO".
        size_t at = k;
        if (k >= 1 && IsRegionalPostcode(words[k - 1], words[k], tail))
            at = k - 1;
        else if (tail.empty() && k >= 2 && words[k - 2] == "IT" && AllDigits(words[k - 1], 5))
            at = k - 2; // Italy's postcode, then its province; elsewhere the last code is the
                        // country ("Goodwood SA 5034 AU", "MS 312 CA" for a mail stop)
        // "Irvine CA 92618": a state and its ZIP code, the country left out.
        if (at == k && tail.size() == 1 && IsZipOfState(words[k], tail[0])) {
            whole();
            return;
        }
        *address = CollapseSpaces(text.substr(0, starts[at]));
        *country = std::string(words[at]);
        *post = CollapseSpaces(text.substr(starts[at] + 2));
        return;
    }
    whole();
}

void SplitCityLine(std::string_view fields, std::string *office, std::string *post)
{
    std::vector<std::string> parts;
    parts.reserve(4); // city, region and post code, most often
    size_t start = 0;
    for (;;) {
        size_t separator = fields.find("  ", start);
        std::string_view part =
            fields.substr(start, separator == std::string_view::npos ? std::string_view::npos
                                                                     : separator - start);
        parts.push_back(CleanField(part, true));
        if (separator == std::string_view::npos)
            break;
        start = separator + 2;
    }
    std::string city = parts[0];
    std::string region;
    post->clear();
    if (parts.size() == 2) {
        region = parts[1];
    } else if (parts.size() >= 3) {
        // More separators than fields: the middle ones all belong to the region.
        for (size_t k = 1; k + 1 < parts.size(); ++k) {
            if (parts[k].empty())
                continue;
            if (!region.empty())
                region += " ";
            region += parts[k];
        }
        *post = parts.back();
    }
    *office = city;
    if (!city.empty() && !region.empty())
        *office += ", ";
    *office += region;
}
