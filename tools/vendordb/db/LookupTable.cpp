// The blocks lookup prints, their index and the counts info shows, kept beside the rows:
// portable.
#include "LookupTable.h"

#include "Database.h"
#include "Encoding.h"
#include "HexDigit.h"
#include "Registries.h"
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

// Whose rows the table holds: the build time of the metadata and the last rowid, which a write
// of the table by an earlier tool (that leaves this table as it was) changes.
const char kStampOfRows[] = "(SELECT value FROM orvelanth_meta WHERE key = 'built') || ' ' ||"
                            " (SELECT max(rowid) FROM orvelanth)";

const char *const kTriggers[] = {"INSERT", "UPDATE", "DELETE"};

// Backslash escapes for every byte lookup does not print as it is (tabs and line breaks, the
// other control characters and C1 in UTF-8, which it prints as spaces) and for the backslash:
// a line without a backslash prints as it is stored.
void AppendEscaped(std::string *out, std::string_view text)
{
    for (size_t k = 0; k < text.size(); ++k) {
        unsigned char c = (unsigned char)text[k];
        bool c1 = c == 0xC2 && k + 1 < text.size() && (unsigned char)text[k + 1] >= 0x80 &&
                  (unsigned char)text[k + 1] <= 0x9F;
        if (c == '\t') {
            *out += "\\t";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\\') {
            *out += "\\\\";
        } else if (c < 0x20 || c == 0x7F || c1) {
            char escaped[9];
            if (c1)
                std::snprintf(escaped, sizeof escaped, "\\x%02X\\x%02X", c,
                              (unsigned char)text[++k]);
            else
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            *out += escaped;
        } else {
            *out += (char)c;
        }
    }
}

bool Exec(sqlite3 *db, const std::string &sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool Put(sqlite3 *db, const char *key, const void *value, size_t size, std::string *error)
{
    Statement statement;
    bool ok = sqlite3_prepare_v2(db, "INSERT INTO orvelanth_lookup VALUES (?1, ?2)", -1,
                                 statement.Out(), nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_bind_blob64(statement.get(), 2, value, (sqlite3_uint64)size, SQLITE_STATIC) ==
                  SQLITE_OK &&
              sqlite3_step(statement.get()) == SQLITE_DONE;
    if (!ok)
        *error = sqlite3_errmsg(db);
    return ok;
}

bool Put(sqlite3 *db, const char *key, const std::string &value, std::string *error)
{
    return Put(db, key, value.data(), value.size(), error);
}

// The value of key (with rowid, its rowid instead), when the table's stamp is that of the rows.
bool Get(sqlite3 *db, const char *key, std::string *value, bool rowid = false)
{
    Statement statement;
    std::string sql = std::string("SELECT ") + (rowid ? "rowid" : "value") +
                      " FROM orvelanth_lookup WHERE key = ?1 AND"
                      " (SELECT value FROM orvelanth_lookup WHERE key = 'stamp') = " +
                      std::string(kStampOfRows);
    bool ok = sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_step(statement.get()) == SQLITE_ROW;
    if (ok && rowid) {
        *value = std::to_string(sqlite3_column_int64(statement.get(), 0));
    } else if (ok) {
        const char *bytes = (const char *)sqlite3_column_blob(statement.get(), 0);
        value->assign(bytes != nullptr ? bytes : "",
                      (size_t)sqlite3_column_bytes(statement.get(), 0));
    }
    return ok;
}

// Reads the value of key, when the table's stamp is that of the rows, straight into the memory
// place(size) gives for it, not copied from the row.
bool ReadValue(sqlite3 *db, const char *key, const std::function<void *(size_t)> &place)
{
    std::string rowid;
    if (!Get(db, key, &rowid, true))
        return false;
    sqlite3_blob *blob = nullptr;
    if (sqlite3_blob_open(db, "main", "orvelanth_lookup", "value", std::atoll(rowid.c_str()), 0,
                          &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return false;
    }
    // A small page cache for the read: the value's pages are read once, into place.
    sqlite3_exec(db, "PRAGMA cache_size=-64", nullptr, nullptr, nullptr);
    int size = sqlite3_blob_bytes(blob);
    bool ok = sqlite3_blob_read(blob, place((size_t)size), size, 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    sqlite3_exec(db, "PRAGMA cache_size=-2000", nullptr, nullptr, nullptr); // SQLite's default
    return ok;
}

} // namespace

namespace {

// What CountRowsByRegistry and CountInexactRows find in the table, counted of the rows just
// written instead of read back from the file: false where a registry is none of the table's
// (a database made otherwise), whose place among the counts SQLite's order decides. In the same
// pass, every row's name as CountLookupNamesLike reads them.
bool CountRowsInMemory(const RowSequence &rows,
                       std::vector<std::pair<std::string, long long>> *counts, long long *inexact,
                       std::string *names)
{
    long long perRegistry[kRegistryCount] = {};
    bool known = true;
    *inexact = 0;
    for (size_t k = 0; k < rows.count; ++k) {
        VendorRowView row = rows.at(k);
        std::string_view name = row.cells[VENDOR_NAME];
        names->append(name.substr(0, name.find('\0'))).push_back('\0');
        Registry registry;
        if (!known || !ParseRegistryName(row.registry(), &registry)) {
            known = false;
            continue;
        }
        ++perRegistry[(int)registry];
        for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
            int twin = kVendorColumns[c].utf8;
            if (twin == c)
                continue;
            // A character the code page lacks became '?' (the registered text has some too).
            std::string_view a = row.cells[c], b = row.cells[twin];
            if (std::count(a.begin(), a.end(), '?') > std::count(b.begin(), b.end(), '?')) {
                ++*inexact;
                break;
            }
        }
    }
    counts->clear();
    for (const RegistryInfo &info : kRegistryTable) {
        if (known && perRegistry[(int)info.registry] > 0)
            counts->emplace_back(info.name, perRegistry[(int)info.registry]);
    }
    return known;
}

// The counts as the table keeps them: a line per registry, its name and its rows.
std::string CountText(const std::vector<std::pair<std::string, long long>> &counts)
{
    std::string text;
    for (const auto &count : counts) {
        AppendEscaped(&text, count.first);
        text += "\t" + std::to_string(count.second) + "\n";
    }
    return text;
}

} // namespace

void MakeLookupData(const RowSequence &rows, TextEncoding encoding, LookupData *data)
{
    // A row's cells are made as its block is written: never all of them at once.
    data->lines =
        MakeLookupLines(rows.count, rows.mac, [&rows, encoding](size_t k, LookupRowCells *cells) {
            VendorRowView row = rows.at(k);
            cells->mac.assign(row.mac());
            cells->hex = StoredToUtf8(row.cells[VENDOR_HEX], encoding);
            cells->registry = StoredToUtf8(row.registry(), encoding);
            cells->organization = ValidUtf8(row.cells[VENDOR_ORGANIZATION_UTF8]);
        });
    data->indexed = MakeLookupIndex(data->lines, &data->index);
    std::vector<std::pair<std::string, long long>> counts;
    data->counted = CountRowsInMemory(rows, &counts, &data->inexact, &data->names);
    data->counts = CountText(counts);
}

bool WriteLookupTable(sqlite3 *db, const RowSequence &rows, std::string *error)
{
    LookupData data;
    MakeLookupData(rows, StoredEncoding(db), &data);
    return WriteLookupTable(db, data, error);
}

bool WriteLookupTable(sqlite3 *db, const LookupData &data, std::string *error)
{
    if (!data.indexed) {
        *error = "the blocks are too large to index";
        return false;
    }
    std::string countText = data.counts;
    long long inexact = data.inexact;
    if (!data.counted) {
        std::vector<std::pair<std::string, long long>> counts;
        if (!CountRowsByRegistry(db, &counts, error) || !CountInexactRows(db, &inexact, error))
            return false;
        countText = CountText(counts);
    }
    std::string sql = "CREATE TABLE orvelanth_lookup (key TEXT PRIMARY KEY, value BLOB);"
                      " INSERT INTO orvelanth_lookup VALUES ('stamp', " +
                      std::string(kStampOfRows) + ");";
    for (const char *change : kTriggers)
        sql += std::string(" CREATE TRIGGER orvelanth_lookup_") + change + " AFTER " + change +
               " ON orvelanth BEGIN DELETE FROM orvelanth_lookup; END;";
    return Exec(db, sql, error) && Put(db, "lines", data.lines, error) &&
           Put(db, "index", data.index.data(), data.index.size() * sizeof data.index[0], error) &&
           Put(db, "counts", countText, error) &&
           Put(db, "inexact", std::to_string(inexact), error) &&
           Put(db, "names", data.names, error);
}

bool DropLookupTable(sqlite3 *db, std::string *error)
{
    std::string sql = "DROP TABLE IF EXISTS orvelanth_lookup;";
    for (const char *change : kTriggers)
        sql += std::string(" DROP TRIGGER IF EXISTS orvelanth_lookup_") + change + ";";
    return Exec(db, sql, error);
}

bool ReadLookupBlocks(sqlite3 *db, std::string *blocks)
{
    return ReadValue(db, "lines", [blocks](size_t size) {
        blocks->resize(size);
        return (void *)blocks->data();
    });
}

bool ReadLookupIndex(sqlite3 *db, std::vector<std::uint64_t> *index)
{
    size_t bytes = 0;
    return ReadValue(db, "index",
                     [index, &bytes](size_t size) {
                         bytes = size;
                         index->resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
                         return (void *)index->data();
                     }) &&
           bytes == index->size() * sizeof(std::uint64_t);
}

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// The start of the first case-insensitive match of text in [from, end), or end: a memchr for
// each case of its first byte, then the rest byte by byte.
const char *FindFolded(const char *from, const char *end, std::string_view lower)
{
    char first = lower[0];
    char upper = first >= 'a' && first <= 'z' ? (char)(first - 'a' + 'A') : first;
    const char *nextLower = from, *nextUpper = upper != first ? from : end;
    for (;;) {
        if (nextLower != end && nextLower <= from)
            nextLower = (const char *)std::memchr(from, first, (size_t)(end - from));
        if (nextLower == nullptr)
            nextLower = end;
        if (nextUpper != end && nextUpper <= from)
            nextUpper = (const char *)std::memchr(from, upper, (size_t)(end - from));
        if (nextUpper == nullptr)
            nextUpper = end;
        const char *at = std::min(nextLower, nextUpper);
        if ((size_t)(end - at) < lower.size())
            return end;
        size_t k = 1;
        while (k < lower.size() && LowerAscii(at[k]) == lower[k])
            ++k;
        if (k == lower.size())
            return at;
        from = at + 1;
    }
}

} // namespace

bool CountLookupNamesLike(sqlite3 *db, std::string_view namePattern, long long *count)
{
    // SQLite reads a pattern's ASCII characters as bytes, finds the first anywhere in the name
    // and compares the rest with the name's characters one by one, a letter in either case: a
    // byte of 0x80 or more in the name never matches one. So it is this text found in the bytes.
    if (namePattern.size() < 3 || namePattern.front() != '%' || namePattern.back() != '%')
        return false;
    std::string lower(namePattern.substr(1, namePattern.size() - 2));
    for (char &c : lower) {
        if (c == '%' || c == '_' || c == '\0' || (unsigned char)c >= 0x80)
            return false;
        c = LowerAscii(c);
    }
    std::string names;
    if (!ReadValue(db, "names",
                   [&names](size_t size) {
                       names.resize(size);
                       return (void *)names.data();
                   }) ||
        (!names.empty() && names.back() != '\0'))
        return false;
    *count = 0;
    const char *end = names.data() + names.size();
    for (const char *at = names.data(); (at = FindFolded(at, end, lower)) != end;) {
        ++*count;
        at = (const char *)std::memchr(at, '\0', (size_t)(end - at)) + 1; // the next name
    }
    return true;
}

bool ReadLookupCounts(sqlite3 *db, std::vector<std::pair<std::string, long long>> *counts,
                      long long *inexact)
{
    std::string text, inexactText;
    if (!Get(db, "counts", &text) || !Get(db, "inexact", &inexactText))
        return false;
    counts->clear();
    for (std::string_view rest = text; !rest.empty();) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        size_t tab = line.rfind('\t');
        if (tab == std::string_view::npos)
            return false;
        std::string registry;
        for (size_t k = 0; k < tab; ++k) {
            if (line[k] == '\\' && k + 1 < tab) {
                char c = line[++k];
                registry += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
            } else {
                registry += line[k];
            }
        }
        counts->emplace_back(registry, std::atoll(std::string(line.substr(tab + 1)).c_str()));
    }
    *inexact = std::atoll(inexactText.c_str());
    return true;
}

std::uint64_t LookupBlockKey(std::string_view mac)
{
    if (mac.size() != 6 && mac.size() != 7 && mac.size() != 9)
        return 0;
    std::uint64_t value = 0;
    for (char c : mac) {
        int digit = HexValue(c);
        if (digit < 0)
            return 0;
        value = value * 16 + (std::uint64_t)digit;
    }
    return ((std::uint64_t)mac.size() << 48) | value;
}

std::string MakeLookupLines(const std::vector<LookupRowCells> &rows)
{
    return MakeLookupLines(
        rows.size(), [&rows](size_t k) { return std::string_view(rows[k].mac); },
        [&rows](size_t k, LookupRowCells *cells) { *cells = rows[k]; });
}

std::string MakeLookupLines(size_t count, const std::function<std::string_view(size_t)> &mac,
                            const std::function<void(size_t, LookupRowCells *)> &cells)
{
    struct Block {
        std::uint64_t key;
        size_t row;
    };
    std::vector<Block> order;
    order.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        std::uint64_t key = LookupBlockKey(mac(k));
        if (key != 0)
            order.push_back({key, k});
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Block &a, const Block &b) { return a.key < b.key; });
    // A line takes some 47 bytes: room for them at once, not a copy the size of all of them
    // held beside one twice as large while it grows.
    std::string lines;
    lines.reserve(order.size() * 48);
    LookupRowCells row;
    for (const Block &block : order) {
        cells(block.row, &row);
        for (char c : row.mac)
            lines += "0123456789ABCDEF"[HexValue(c)];
        for (const std::string *cell : {&row.hex, &row.registry, &row.organization}) {
            lines += '\t';
            AppendEscaped(&lines, *cell);
        }
        lines += '\n';
    }
    return lines;
}

namespace {

const size_t kHeaderWords = sizeof(LookupIndexHeader) / sizeof(std::uint64_t);
const size_t kFilterWords = ((size_t)1 << kLookupFilterBits) / 64;
static_assert(sizeof(LookupIndexHeader) % sizeof(std::uint64_t) == 0 &&
                  sizeof(LookupSlot) == 2 * sizeof(std::uint64_t),
              "the index is laid out in 64-bit words");

// The 24-bit prefix a block lies in.
std::uint64_t Prefix24(std::uint64_t key)
{
    unsigned digits = (unsigned)(key >> 48);
    return (key & 0xFFFFFFFFFFFF) >> (4 * (digits - 6));
}

} // namespace

std::uint64_t LookupIndexWords(unsigned slotBits, std::uint64_t subdivided)
{
    return kHeaderWords + 2 * ((std::uint64_t)1 << slotBits) + kFilterWords + subdivided;
}

bool MakeLookupIndex(std::string_view lines, std::vector<std::uint64_t> *index)
{
    if (lines.size() > UINT32_MAX)
        return false;
    // In key order, their offset and size (rows are longer than 32 bytes: room for all).
    std::vector<LookupSlot> blocks;
    blocks.reserve(lines.size() / 32);
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        if (end == std::string_view::npos)
            return false;
        std::string_view line = lines.substr(at, end - at);
        // Four cells: the prefix first, the organization last (the cells hold no tab).
        size_t first = line.find('\t'), last = line.rfind('\t');
        if (first == std::string_view::npos || first > 9 || last <= first ||
            line.find('\t', first + 1) >= last)
            return false;
        std::uint64_t key = LookupBlockKey(line.substr(0, first));
        if (key == 0 || (!blocks.empty() && key < blocks.back().key))
            return false;
        std::uint32_t escaped = line.find('\\') != std::string_view::npos ? kSlotEscaped : 0;
        if (blocks.empty() || blocks.back().key != key)
            blocks.push_back({key, (std::uint32_t)at, 0});
        else
            blocks.back().size |= kSlotRows;
        LookupSlot &block = blocks.back();
        std::uint32_t size = (std::uint32_t)(end + 1 - block.offset);
        if (size > kSlotSize)
            return false;
        block.size = (block.size & ~kSlotSize) | size | escaped;
        at = end + 1;
    }

    // The 24-bit prefixes of the longer blocks first: the index is made at its full size.
    std::vector<std::uint64_t> subdivided;
    for (const LookupSlot &block : blocks) {
        if ((block.key >> 48) > 6)
            subdivided.push_back(Prefix24(block.key));
    }
    std::sort(subdivided.begin(), subdivided.end());
    subdivided.erase(std::unique(subdivided.begin(), subdivided.end()), subdivided.end());

    unsigned slotBits = 4;
    while (3 * ((size_t)1 << slotBits) < 4 * blocks.size())
        ++slotBits;
    size_t slotCount = (size_t)1 << slotBits;
    index->assign((size_t)LookupIndexWords(slotBits, subdivided.size()), 0);
    LookupIndexHeader header{};
    header.magic = kLookupIndexMagic;
    header.slotBits = slotBits;
    header.subdivided = (std::uint32_t)subdivided.size();
    header.linesSize = lines.size();
    std::memcpy(index->data(), &header, sizeof header);
    LookupSlot *slots = reinterpret_cast<LookupSlot *>(index->data() + kHeaderWords);
    std::uint64_t *filter = index->data() + kHeaderWords + 2 * slotCount;
    std::copy(subdivided.begin(), subdivided.end(), filter + kFilterWords);
    // The blocks put in in the order of their home slots (a counting sort), so that the table is
    // written from start to end instead of at random.
    std::vector<std::uint32_t> starts(slotCount + 1, 0), order(blocks.size());
    for (const LookupSlot &block : blocks)
        ++starts[LookupHomeSlot(block.key, slotBits) + 1];
    for (size_t k = 1; k < starts.size(); ++k)
        starts[k] += starts[k - 1];
    for (size_t k = 0; k < blocks.size(); ++k)
        order[starts[LookupHomeSlot(blocks[k].key, slotBits)]++] = (std::uint32_t)k;
    for (std::uint32_t k : order) {
        const LookupSlot &block = blocks[k];
        size_t slot = LookupHomeSlot(block.key, slotBits);
        while (slots[slot].key != 0)
            slot = (slot + 1) & (slotCount - 1);
        slots[slot] = block;
        std::uint64_t bit = LookupFilterBit(Prefix24(block.key));
        filter[bit / 64] |= (std::uint64_t)1 << (bit % 64);
    }
    return true;
}

bool ViewLookupIndex(std::vector<std::uint64_t> *index, std::size_t linesSize,
                     LookupIndexView *view)
{
    LookupIndexHeader header;
    if (index->size() < kHeaderWords)
        return false;
    std::memcpy(&header, index->data(), sizeof header);
    if (header.magic != kLookupIndexMagic || header.slotBits < 4 || header.slotBits > 30 ||
        header.linesSize != linesSize)
        return false;
    if ((std::uint64_t)index->size() != LookupIndexWords(header.slotBits, header.subdivided))
        return false;
    size_t slotCount = (size_t)1 << header.slotBits;
    LookupSlot *slots = reinterpret_cast<LookupSlot *>(index->data() + kHeaderWords);
    // Every block within the lines, and a free slot, so that a probe ends.
    size_t used = 0;
    for (size_t k = 0; k < slotCount; ++k) {
        const LookupSlot &slot = slots[k];
        if (slot.key == 0)
            continue;
        unsigned digits = (unsigned)(slot.key >> 48);
        if ((digits != 6 && digits != 7 && digits != 9) || (slot.size & kSlotReader) != 0 ||
            (slot.size & kSlotSize) == 0 || slot.offset > linesSize ||
            (slot.size & kSlotSize) > linesSize - slot.offset)
            return false;
        ++used;
    }
    if (used >= slotCount)
        return false;
    view->slots = slots;
    view->slotBits = header.slotBits;
    view->filter = index->data() + kHeaderWords + 2 * slotCount;
    view->subdivided = view->filter + kFilterWords;
    view->subdividedCount = header.subdivided;
    return true;
}
