// export: portable, no Windows headers.
#include "Export.h"

#include "Database.h"
#include "Encoding.h"
#include "Manuf.h"
#include "Nmap.h"
#include "SqliteHandles.h"
#include "TableFile.h"

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Steps sql and hands each row's cells (UTF-8, "" for NULL) and the column names to onRow. The
// UTF-8 columns are taken as UTF-8 when the database has them (utf8Columns).
bool ForEachRow(sqlite3 *db, const std::string &sql, TextEncoding encoding, bool utf8Columns,
                const std::function<void(const std::vector<std::string> &names,
                                         const std::vector<std::string> &cells)> &onRow,
                std::string *error)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    std::vector<std::string> names;
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column)
        names.push_back(sqlite3_column_name(statement.get(), column));
    std::vector<std::string> cells(names.size());
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (size_t column = 0; column < names.size(); ++column) {
            // By its length: a NUL in a cell does not end it.
            const char *text = (const char *)sqlite3_column_text(statement.get(), (int)column);
            std::string_view stored(
                text != nullptr ? text : "",
                text != nullptr ? (size_t)sqlite3_column_bytes(statement.get(), (int)column) : 0);
            cells[column] = utf8Columns && IsUtf8Column(names[column])
                                ? ValidUtf8(stored)
                                : StoredToUtf8(stored, encoding);
        }
        onRow(names, cells);
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

// Every column, every row in table order; the UTF-8 columns of an earlier version's database
// are its 8-bit ones again.
bool ExportTable(sqlite3 *db, TextEncoding encoding, ExportFormat format, std::string *out,
                 std::string *error, const std::function<void(std::string *out)> &flush)
{
    bool utf8 = HasUtf8Columns(db);
    std::string sql;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        sql += sql.empty() ? "SELECT " : ", ";
        if (!utf8 && IsUtf8Column(c)) {
            for (int text = 0; text < VENDOR_TABLE_COLUMN_COUNT; ++text) {
                if (text != c && kVendorColumns[text].utf8 == c)
                    sql += std::string(kVendorColumns[text].name) + " AS ";
            }
        }
        sql += kVendorColumns[c].name;
    }
    sql += " FROM orvelanth ORDER BY rowid";
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    std::vector<std::string> names;
    std::vector<bool> utf8Cells; // the cells taken as UTF-8, not from the database's encoding
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column) {
        names.push_back(sqlite3_column_name(statement.get(), column));
        utf8Cells.push_back(utf8 && IsUtf8Column(names.back()));
    }
    std::unique_ptr<TableFileWriter> writer;
    if (format == ExportFormat::Json)
        writer.reset(new JsonLinesWriter(names, out));
    else
        writer.reset(new CsvWriter(names, out));
    // A cell is written from SQLite's own bytes where they are ASCII, as nearly all are, and
    // else from its UTF-8 in converted, whose strings keep their memory from row to row.
    std::vector<std::string> converted(names.size());
    std::vector<std::string_view> cells(names.size());
    // Unless it is written in pieces, the output's memory is had at once after the first rows,
    // for all rows at their size: it saves the copies of growing it, which cost as much as the
    // writing.
    const long long kSampleRows = 1024;
    long long rows = 0, allRows = 0;
    size_t start = out->size();
    Statement count;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM orvelanth", -1, count.Out(), nullptr) ==
            SQLITE_OK &&
        sqlite3_step(count.get()) == SQLITE_ROW)
        allRows = sqlite3_column_int64(count.get(), 0);
    count.reset();
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (flush && out->size() >= kExportPiece)
            flush(out);
        else if (!flush && ++rows == kSampleRows && allRows > rows)
            out->reserve(start + (size_t)((double)(out->size() - start) / rows * allRows * 1.25));
        for (size_t column = 0; column < names.size(); ++column) {
            // By its length: a NUL in a cell does not end it.
            const char *text = (const char *)sqlite3_column_text(statement.get(), (int)column);
            std::string_view stored(
                text != nullptr ? text : "",
                text != nullptr ? (size_t)sqlite3_column_bytes(statement.get(), (int)column) : 0);
            if (IsAscii(stored)) {
                cells[column] = stored;
                continue;
            }
            converted[column] =
                utf8Cells[column] ? ValidUtf8(stored) : StoredToUtf8(stored, encoding);
            cells[column] = converted[column];
        }
        writer->Row(cells);
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

// The assignments in prefix order, the text as registered where the database keeps it in UTF-8
// (the 8-bit columns have '?').
bool ExportPrefixes(sqlite3 *db, TextEncoding encoding, ExportFormat format, std::string *out,
                    long long *skipped, std::string *error)
{
    std::unique_ptr<PrefixFileWriter> writer;
    if (format == ExportFormat::Manuf)
        writer.reset(new ManufWriter(out));
    else
        writer.reset(new NmapWriter(out, format == ExportFormat::NmapLong));
    bool utf8 = HasUtf8Columns(db);
    std::string sql = std::string("SELECT mac, ") + TextColumn(VENDOR_NAME, utf8) + ", " +
                      TextColumn(VENDOR_ORGANIZATION, utf8) + " FROM orvelanth ORDER BY mac, rowid";
    bool ok = ForEachRow(
        db, sql, encoding, utf8,
        [&](const std::vector<std::string> &, const std::vector<std::string> &cells) {
            if (!writer->Add(cells[0], cells[1], cells[2]))
                ++*skipped;
        },
        error);
    writer->Finish();
    return ok;
}

} // namespace

bool ParseExportFormat(const std::string &name, ExportFormat *format)
{
    const struct {
        const char *name;
        ExportFormat format;
    } formats[] = {{"manuf", ExportFormat::Manuf},
                   {"nmap", ExportFormat::Nmap},
                   {"nmap-long", ExportFormat::NmapLong},
                   {"csv", ExportFormat::Csv},
                   {"json", ExportFormat::Json}};
    for (const auto &known : formats) {
        if (name == known.name) {
            *format = known.format;
            return true;
        }
    }
    return false;
}

bool ExportDatabase(sqlite3 *db, ExportFormat format, std::string *out, long long *skipped,
                    std::string *error, const std::function<void(std::string *out)> &flush)
{
    TextEncoding encoding = StoredEncoding(db);
    if (format == ExportFormat::Csv || format == ExportFormat::Json)
        return ExportTable(db, encoding, format, out, error, flush);
    return ExportPrefixes(db, encoding, format, out, skipped, error);
}
