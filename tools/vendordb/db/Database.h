// The vendor database file: the table the program reads, its index, and the tool's metadata.
#pragma once

#include "Encoding.h"
#include "VendorSchema.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
class Connection; // SqliteHandles.h

// One row of the table orvelanth, its text already in the database's encoding, and the text
// columns again in UTF-8: a field per column of kVendorColumns (kVendorRowFields says which).
struct VendorRow {
    std::string mac;
    std::string hex;
    std::string name;
    std::string organization;
    std::string office;
    std::string address;
    std::string post;
    std::string country;
    std::string registry;
    std::string nameUtf8;
    std::string organizationUtf8;
    std::string officeUtf8;
    std::string addressUtf8;
    std::string postUtf8;
};

// The field of VendorRow that holds each column, indexed by VendorColumnId.
inline constexpr std::string VendorRow::*kVendorRowFields[VENDOR_TABLE_COLUMN_COUNT] = {
    &VendorRow::mac,
    &VendorRow::hex,
    &VendorRow::name,
    &VendorRow::organization,
    &VendorRow::office,
    &VendorRow::address,
    &VendorRow::post,
    &VendorRow::country,
    &VendorRow::registry,
    &VendorRow::nameUtf8,
    &VendorRow::organizationUtf8,
    &VendorRow::officeUtf8,
    &VendorRow::addressUtf8,
    &VendorRow::postUtf8,
};

constexpr bool EveryFieldOnce()
{
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        for (int d = c + 1; d < VENDOR_TABLE_COLUMN_COUNT; ++d) {
            if (kVendorRowFields[c] == kVendorRowFields[d])
                return false;
        }
    }
    return sizeof(VendorRow) == VENDOR_TABLE_COLUMN_COUNT * sizeof(std::string);
}
static_assert(EveryFieldOnce(),
              "each field of VendorRow holds one column, and every column has one");

// A row's cells, indexed by VendorColumnId, in memory that another object owns.
struct VendorRowView {
    std::string_view cells[VENDOR_TABLE_COLUMN_COUNT];
    std::string_view mac() const { return cells[VENDOR_MAC]; }
    std::string_view registry() const { return cells[VENDOR_REGISTRY]; }
};
VendorRowView ViewOf(const VendorRow &row);

// Rows packed one after another, each cell's length before its bytes, in blocks that never move:
// some 200 bytes a row where a VendorRow takes 450 and more, for the tens of thousands of rows a
// build or an update holds. A view stays valid as long as the rows, whatever is appended.
class PackedRows {
public:
    size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    void Append(const VendorRowView &row);
    void Append(const VendorRow &row) { Append(ViewOf(row)); }
    // Room for rows that take bytes packed (Bytes), in one block of that size: rows packed a
    // few at a time leave no unused room.
    void Reserve(size_t bytes);
    static size_t Bytes(const VendorRowView &row);
    VendorRowView operator[](size_t k) const;
    std::string_view Mac(size_t k) const; // without decoding the rest of the row
    // Empties it and gives its memory back.
    void Clear();

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char *end_ = nullptr; // the first free byte of the last block
    size_t room_ = 0;     // and how many are free
    std::vector<const char *> starts_;
};

// Rows in the order they are written, read one at a time: count of them, at(k) for each, and
// mac(k) for its mac alone; key(k), where set, is MacOrderKey of that mac, known without reading
// the row.
struct RowSequence {
    size_t count = 0;
    std::function<VendorRowView(size_t)> at;
    std::function<std::string_view(size_t)> mac;
    std::function<unsigned long long(size_t)> key;
};
RowSequence SequenceOf(const std::vector<VendorRow> &rows);
RowSequence SequenceOf(const PackedRows &rows);

// A number that orders prefixes as their text does ("001A2B" before "001A2B0"): each digit as
// 1..16 in base 17, missing digits as 0. The table is in this order, and its rowids follow it.
unsigned long long MacOrderKey(std::string_view mac);

// Whether two rows hold the same values in every column.
bool SameRowValues(const VendorRow &a, const VendorRow &b);
bool SameRowValues(const VendorRowView &a, const VendorRowView &b);

typedef std::pair<std::string, std::string> MetaEntry; // key, value (always UTF-8)

// Writes rows (in the order given) and meta to path as every output is written (PrepareOutput
// of Files.h): into a new file beside path, renamed over path only when all of it succeeded,
// holding the write lock of the database there (after rolling back a write to it that was cut
// short), so no writer's journal of the old file is left beside the new one; to a device or a
// pipe the database is made in memory and its bytes written through. On failure path is
// untouched and the new file removed. SIGINT and SIGTERM during the write remove the new file
// too, and then end the process as the signal does. New files that killed builds left beside
// path (its own name pattern, untouched for 15 minutes) are removed first. An update changes an
// existing database in place instead (UpdateVendorDatabase of Update.h).
bool WriteVendorDatabaseByRename(const std::string &path, const RowSequence &rows,
                                 const std::vector<MetaEntry> &meta, std::string *error);
inline bool WriteVendorDatabaseByRename(const std::string &path, const std::vector<VendorRow> &rows,
                                        const std::vector<MetaEntry> &meta, std::string *error)
{
    return WriteVendorDatabaseByRename(path, SequenceOf(rows), meta, error);
}
// Its former name, for the callers that still use it.
inline bool WriteVendorDatabase(const std::string &path, const std::vector<VendorRow> &rows,
                                const std::vector<MetaEntry> &meta, std::string *error)
{
    return WriteVendorDatabaseByRename(path, rows, meta, error);
}

// How long a reader waits for a writer's lock, and a build for searches in progress to end.
enum { kBusyTimeoutMs = 15000 };
// How long an update waits for the programs that read the file to let go: the program holds its
// lock for its whole list fill, which takes up to half a minute under Wine.
enum { kUpdateWaitSeconds = 300 };

// What the file at path holds, for a command about to replace it.
enum class DatabaseFile {
    Empty,  // no file, no bytes, or an SQLite database without tables (the program makes one
            // where it finds none)
    Vendor, // the table orvelanth
    Other   // a text file, another program's database: why says what
};
DatabaseFile ExamineDatabaseFile(const std::string &path, std::string *why);

// Opens an existing database for reading; never creates one. A write to it that was cut short
// (its hot journal) is rolled back first, where the file may be written; else that is the error.
// A journal of another file of that name is set aside instead, with a line on standard error.
// After a rollback the file is checked: *damaged (where given) when it failed the check. Waits
// up to kBusyTimeoutMs for a writer's lock.
bool OpenVendorDatabase(const std::string &path, Connection *db, std::string *error,
                        bool *damaged = nullptr);

// Opens a database from the bytes of its file (as read from standard input), read-only; name
// stands for it in errors.
bool OpenVendorDatabaseImage(const std::string &bytes, const std::string &name, Connection *db,
                             std::string *error);

// The metadata the tool wrote, in key order; empty for a database made otherwise.
std::vector<MetaEntry> ReadMeta(sqlite3 *db);
// Whether the column (a VendorColumnId) holds another column's text in UTF-8 whatever the
// database's encoding ("organization_utf8" and the other further text columns).
bool IsUtf8Column(int column);
// The same by the column's name; false for a name that is no column of the table.
bool IsUtf8Column(const std::string &name);
// Whether the table has those columns (databases of earlier versions of the tool have not).
bool HasUtf8Columns(sqlite3 *db);
// Whether the database has the table orvelanth at all (another program's has not); false with
// error, in the tool's words, where not.
bool CheckVendorTable(sqlite3 *db, const std::string &name, std::string *error);
// The name of the column to read column's text from: its UTF-8 column when utf8 (the database
// has them), else the column itself.
const char *TextColumn(int column, bool utf8);
// The columns of the program's statement, joined by ", ", with the UTF-8 ones in place of the
// 8-bit text when utf8: "hex, name_utf8, organization_utf8, …, country".
std::string ShownColumnList(bool utf8);

// The rows whose text columns show '?' for characters of their UTF-8 columns that the code page
// lacks; false with error when the table cannot be read. Needs HasUtf8Columns.
bool CountInexactRows(sqlite3 *db, long long *count, std::string *error);

// The encoding the metadata records; Windows-1252, the program's, when none is recorded.
TextEncoding StoredEncoding(sqlite3 *db);
TextEncoding StoredEncoding(const std::vector<MetaEntry> &meta); // from metadata already read

// The date of the data, "YYYY-MM-DD": the newest source date the metadata records (a date in
// the file's header, else its modification or Last-Modified time); "" when none is recorded.
std::string DataDate(const std::vector<MetaEntry> &meta);
// Data older than this many days is worth an update: info and lookup say so.
enum { kStaleDataDays = 90 };

// Rows per registry; false with error when the table cannot be read.
bool CountRowsByRegistry(sqlite3 *db, std::vector<std::pair<std::string, long long>> *counts,
                         std::string *error);
