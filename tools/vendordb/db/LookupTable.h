// What lookup and info read of a database instead of its every row: the blocks lookup prints,
// their index and the counts info shows, written with the rows and emptied by SQLite when a row
// changes. Portable, no Windows headers.
#pragma once

#include <cstddef>
#include "Encoding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct RowSequence;

// The key lookup files a block under: the prefix's digit count in bits 48 and up, its value
// below; 0 for a mac no address can have (not 6, 7 or 9 hex digits).
std::uint64_t LookupBlockKey(std::string_view mac);

// A row's cells as the packed blocks hold them, in UTF-8.
struct LookupRowCells {
    std::string mac, hex, registry, organization;
};

// The packed blocks (see ReadLookupBlocks) of rows given in the order of their rowids.
std::string MakeLookupLines(const std::vector<LookupRowCells> &rows);
// The same of count rows whose macs and cells are read one at a time: mac(k), cells(k, *into).
std::string MakeLookupLines(size_t count, const std::function<std::string_view(size_t)> &mac,
                            const std::function<void(size_t, LookupRowCells *)> &cells);

// The index of the packed blocks, made when they are written and kept beside them, so that
// lookup uses it as it is read instead of making it anew in every process: a header; an
// open-addressing table of the blocks (a power of two in size, at most three quarters full,
// which costs no measurable lookup time against half full and halves what every update writes,
// key 0 for a free slot, each block in the first free slot from its home slot on, 16 bytes a
// slot since the table is read at random); a filter with a bit set for each 24-bit prefix that
// has a block of any length (128 KiB, which stays in the cache), so that most unregistered
// addresses are told by one look; and the sorted 24-bit prefixes that have longer blocks, so
// that most registered ones need one probe. In the byte order of the machine that made it: one
// of another order is made anew.
struct LookupIndexHeader {
    std::uint32_t magic; // kLookupIndexMagic, for the layout and the byte order
    std::uint32_t slotBits;
    std::uint32_t subdivided; // how many 24-bit prefixes have longer blocks
    std::uint32_t reserved;
    std::uint64_t linesSize; // of the packed blocks it indexes
};
struct LookupSlot {
    std::uint64_t key;
    std::uint32_t offset; // of the block's lines in the packed blocks
    std::uint32_t size;   // their size (kSlotSize) and what they are (kSlotEscaped, kSlotRows)
};
const std::uint32_t kLookupIndexMagic = 0x314C564F; // "OVL1" on a little-endian machine
const std::uint32_t kSlotEscaped = 1u << 31;        // a line of the block holds an escape
const std::uint32_t kSlotRows = 1u << 30;           // the block has more than one row
const std::uint32_t kSlotReader = 1u << 29;         // left to the reader's use
const std::uint32_t kSlotSize = kSlotReader - 1;
const unsigned kLookupFilterBits = 20;

// Where a key's probe starts in a table of 2^slotBits slots (Fibonacci hashing).
inline std::size_t LookupHomeSlot(std::uint64_t key, unsigned slotBits)
{
    return (std::size_t)((key * 0x9E3779B97F4A7C15u) >> (64 - slotBits));
}

// The filter's bit for a 24-bit prefix: a hash of it, so that some unregistered prefixes share
// a registered one's bit and are told by the table.
inline std::uint64_t LookupFilterBit(std::uint64_t prefix24)
{
    return (prefix24 * 0x9E3779B97F4A7C15u) >> (64 - kLookupFilterBits);
}

// The 64-bit words of an index of 2^slotBits slots and subdivided longer prefixes, the header
// and the filter included. In 64 bits: on a 32-bit machine the sum for a header read from a
// file could wrap.
std::uint64_t LookupIndexWords(unsigned slotBits, std::uint64_t subdivided);

// The index of lines as MakeLookupLines makes them; false when they are not so (a block out of
// order, a line without its four cells) or too large for it.
bool MakeLookupIndex(std::string_view lines, std::vector<std::uint64_t> *index);

// The parts of an index, for lookup.
struct LookupIndexView {
    LookupSlot *slots = nullptr;
    unsigned slotBits = 0;
    const std::uint64_t *filter = nullptr;
    const std::uint64_t *subdivided = nullptr;
    std::size_t subdividedCount = 0;
};
// Where the parts of index are; false unless it is one of this layout and byte order whose
// every block lies within packed blocks of linesSize bytes and whose table has a free slot.
bool ViewLookupIndex(std::vector<std::uint64_t> *index, std::size_t linesSize,
                     LookupIndexView *view);

// What the table orvelanth_lookup holds of rows whose text is in encoding: made of the rows
// alone, so that it can be made while they are inserted. The counts are left to the table where
// a registry is none the tool knows (counted false).
struct LookupData {
    std::string lines;
    std::vector<std::uint64_t> index;
    bool indexed = false; // false: the blocks are too large to index
    bool counted = false;
    std::string counts; // as ReadLookupCounts reads them
    long long inexact = -1;
    std::string names; // as CountLookupNamesLike reads them
};
void MakeLookupData(const RowSequence &rows, TextEncoding encoding, LookupData *data);

// Writes the table orvelanth_lookup for rows, which the open transaction has just inserted with
// the metadata, and the triggers that empty it when a row of orvelanth is inserted, changed or
// deleted.
bool WriteLookupTable(sqlite3 *db, const RowSequence &rows, std::string *error);
// The same of what MakeLookupData made of them.
bool WriteLookupTable(sqlite3 *db, const LookupData &data, std::string *error);

// Drops the table and its triggers, where there are any (in the open transaction).
bool DropLookupTable(sqlite3 *db, std::string *error);

// The blocks of the rows: "MAC\tHEX\tREGISTRY\tORGANIZATION\n" for each row with a prefix an
// address can have (6, 7 or 9 hex digits), in the order of its prefix and then of the rows; the
// cells as lookup prints them, in UTF-8, but for backslash escapes (\t \r \n \\ and \xHH for
// the other control characters and each byte of C1) of what it does not print as it is. False
// when the database holds none that belong to its rows (one of an earlier tool, or rows changed
// since they were written).
bool ReadLookupBlocks(sqlite3 *db, std::string *blocks);

// The index of those blocks that the database keeps beside them (see MakeLookupIndex); false
// when it keeps none that belong to its rows.
bool ReadLookupIndex(sqlite3 *db, std::vector<std::uint64_t> *index);

// How many rows have a name LIKE namePattern in SQLite's sense, counted in what the table keeps
// of the rows' names (the column name in the database's encoding, each up to a NUL and ended by
// one) instead of in the table: for a pattern that is '%', text of ASCII characters other than
// '%' and '_', and '%', which SQLite matches as that text anywhere in the name, the letters in
// either case. False for a pattern of another shape, or when the database keeps no names that
// belong to its rows.
bool CountLookupNamesLike(sqlite3 *db, std::string_view namePattern, long long *count);

// The rows per registry (as CountRowsByRegistry gives them) and the rows CountInexactRows
// counts; false when the database holds none that belong to its rows.
bool ReadLookupCounts(sqlite3 *db, std::vector<std::pair<std::string, long long>> *counts,
                      long long *inexact);
