// The vendor database file: portable, no Windows headers.
#include "Database.h"

#include "VendorSchema.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

namespace {

// Writes a vendor database to a temporary file beside its target and renames it into place, and
// opens finished databases, from a path or from bytes in memory, for reading. WriteVendorDatabase
// drives the writing: FillDatabase creates the tables, inserts the rows through InsertEach and
// commits, stopping at the first step that fails. The SQLite text of that failure travels back
// through the error pointers, and WriteVendorDatabase puts the path in front of it. The reading
// functions at the end take an open handle and leave it open; whoever opened it must close it.
bool Exec(sqlite3 *db, const char *sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message != nullptr ? message : sqlite3_errmsg(db);
    // The text in message is SQLite's allocation, so it is freed here, after *error has taken its
    // copy; freeing null does nothing.
    sqlite3_free(message);
    return false;
}

// SQLITE_STATIC makes SQLite keep the pointer instead of copying, so text must stay alive and
// unchanged until the statement has been stepped.
bool BindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    return sqlite3_bind_text(statement, index, text.data(), (int)text.size(), SQLITE_STATIC) ==
           SQLITE_OK;
}

// Prepares sql once and steps it for each of count rows, after bind(statement, k) has bound row k.
bool InsertEach(sqlite3 *db, const char *sql, size_t count,
                const std::function<bool(sqlite3_stmt *, size_t)> &bind, std::string *error)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    for (size_t k = 0; ok && k < count; ++k) {
        ok = bind(statement, k) && sqlite3_step(statement) == SQLITE_DONE;
        // A statement that has been stepped must be reset before it can be bound again; the reset
        // keeps the old bindings, which the next bind replaces.
        sqlite3_reset(statement);
    }
    if (!ok)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return ok;
}

// The INSERT names no columns, so the order of cells must be the column order of the table in
// kVendorTableSchema. A new column means changing the SQL, cells and the loop's 9 together.
bool InsertRows(sqlite3 *db, const std::vector<VendorRow> &rows, std::string *error)
{
    return InsertEach(
        db, "INSERT INTO orvelanth VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", rows.size(),
        [&](sqlite3_stmt *statement, size_t k) {
            const VendorRow &row = rows[k];
            // Pointers into rows, not copies: strings local to this lambda would be gone before
            // InsertEach steps the statement.
            const std::string *cells[] = {&row.mac,          &row.hex,     &row.name,
                                          &row.organization, &row.office,  &row.address,
                                          &row.post,         &row.country, &row.registry};
            for (int c = 0; c < 9; ++c) {
                if (!BindText(statement, c + 1, *cells[c]))
                    return false;
            }
            return true;
        },
        error);
}

bool InsertMeta(sqlite3 *db, const std::vector<MetaEntry> &meta, std::string *error)
{
    return InsertEach(
        db, "INSERT OR REPLACE INTO orvelanth_meta VALUES (?1, ?2)", meta.size(),
        [&](sqlite3_stmt *statement, size_t k) {
            return BindText(statement, 1, meta[k].first) && BindText(statement, 2, meta[k].second);
        },
        error);
}

// On failure the half-filled file stays behind, closed, for the caller to remove.
bool FillDatabase(const std::string &file, const std::vector<VendorRow> &rows,
                  const std::vector<MetaEntry> &meta, std::string *error)
{
    sqlite3 *db = nullptr;
    // One thread writes it: SQLite need not lock around each call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite can hand out a handle even when opening fails, and it must still be closed. The
        // message belongs to that handle, so it is copied first.
        sqlite3_close(db);
        return false;
    }
    // No journal: this file is new and reaches its place only after the commit. One sync at the
    // commit, so what is renamed into place is on the disk. Larger pages: fewer of them to fill.
    const char setup[] =
        "PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=NORMAL;"
        " BEGIN";
    // The order matters: the page size must be set before the first table exists, and the journal
    // and sync modes before BEGIN, as they cannot change inside a transaction. The index schema
    // runs after the rows, so that inserting them has no index to keep up to date.
    bool ok = Exec(db, setup, error) && Exec(db, kVendorTableSchema, error) &&
              Exec(db, kVendorMetaSchema, error) && InsertRows(db, rows, error) &&
              Exec(db, kVendorIndexSchema, error) && InsertMeta(db, meta, error) &&
              Exec(db, "COMMIT", error);
    // The database is closed on either outcome, since the file is renamed or removed next. An
    // earlier error is kept rather than replaced by the close's.
    if (sqlite3_close(db) != SQLITE_OK && ok) {
        *error = "cannot close the new database";
        ok = false;
    }
    return ok;
}

} // namespace

// The name is in the target's own folder so that the rename stays within one file system. For
// db.db3 and a clock count of 5000000042 the first candidate is db.db3.tmp-7-0, then
// db.db3.tmp-7-1 if that exists. Nothing is created here.
std::filesystem::path TemporaryBeside(const std::filesystem::path &target)
{
    auto stamp = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path dir = target.parent_path();
    for (int attempt = 0;; ++attempt) {
        std::filesystem::path candidate =
            dir / (target.filename().string() + ".tmp-" + std::to_string(stamp % 1000000007ULL) +
                   "-" + std::to_string(attempt));
        std::error_code ec;
        // When the check itself fails, exists returns false, so the loop ends and the trouble
        // shows when the file is opened.
        if (!std::filesystem::exists(candidate, ec))
            return candidate;
    }
}

// The target is touched only by the final rename, so a failure before it leaves an existing
// database as it was.
bool WriteVendorDatabase(const std::string &path, const std::vector<VendorRow> &rows,
                         const std::vector<MetaEntry> &meta, std::string *error)
{
    std::filesystem::path target(path);
    std::error_code ec;
    if (std::filesystem::is_directory(target, ec)) {
        *error = path + ": is a folder";
        return false;
    }
    std::filesystem::path temporary = TemporaryBeside(target);
    std::string why;
    bool ok = FillDatabase(temporary.string(), rows, meta, &why);
    if (ok) {
        // Replaces an existing file on Windows too, unlike std::rename.
        std::filesystem::rename(temporary, target, ec);
        if (ec) {
            why = "cannot put it in place: " + ec.message();
            ok = false;
        }
    }
    if (!ok) {
        // The result of the removal is ignored: why already holds the error worth reporting.
        std::filesystem::remove(temporary, ec);
        *error = path + ": " + why;
    }
    return ok;
}

bool OpenVendorDatabase(const std::string &path, sqlite3 **db, std::string *error)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = path + ": no such database file";
        *db = nullptr;
        return false;
    }
    // SQLite does not read the file's contents yet, so a file that is no database passes here and
    // fails at its first query.
    int rc = sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        *error = path + ": " + (*db != nullptr ? sqlite3_errmsg(*db) : sqlite3_errstr(rc));
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    return true;
}

// The bytes are copied, so the caller may drop them after the call; name serves only for messages.
bool OpenVendorDatabaseImage(const std::string &bytes, const std::string &name, sqlite3 **db,
                             std::string *error)
{
    int rc = sqlite3_open_v2(":memory:", db, SQLITE_OPEN_READWRITE, nullptr);
    unsigned char *image = nullptr;
    if (rc == SQLITE_OK) {
        // The buffer must come from SQLite's allocator because FREEONCLOSE releases it with
        // sqlite3_free. The extra byte keeps the request above zero: for empty input
        // sqlite3_malloc64(0) would return null and look like a lack of memory.
        image = (unsigned char *)sqlite3_malloc64(bytes.size() + 1);
        rc = image != nullptr ? SQLITE_OK : SQLITE_NOMEM;
    }
    if (rc == SQLITE_OK) {
        std::copy(bytes.begin(), bytes.end(), image);
        // SQLite owns the image from here on, also when this fails.
        rc = sqlite3_deserialize(*db, "main", image, (sqlite3_int64)bytes.size(),
                                 (sqlite3_int64)bytes.size() + 1,
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    }
    if (rc != SQLITE_OK) {
        *error = name + ": " + (*db != nullptr ? sqlite3_errmsg(*db) : sqlite3_errstr(rc));
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    return true;
}

// A database without the table gives an empty list, just as an empty table does, and a failing
// step ends the list early; neither is reported.
std::vector<MetaEntry> ReadMeta(sqlite3 *db)
{
    std::vector<MetaEntry> meta;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM orvelanth_meta ORDER BY key", -1, &statement,
                           nullptr) != SQLITE_OK)
        return meta;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // These pointers last only until the next step, so the entry is built from them at once.
        const unsigned char *key = sqlite3_column_text(statement, 0);
        const unsigned char *value = sqlite3_column_text(statement, 1);
        meta.emplace_back(key != nullptr ? (const char *)key : "",
                          value != nullptr ? (const char *)value : "");
    }
    sqlite3_finalize(statement);
    return meta;
}

TextEncoding StoredEncoding(sqlite3 *db)
{
    // Stands when the database has no "encoding" entry.
    TextEncoding encoding = TextEncoding::Windows1252;
    for (const MetaEntry &entry : ReadMeta(db)) {
        if (entry.first == "encoding")
            ParseEncodingName(entry.second, &encoding);
    }
    return encoding;
}

bool CountRowsByRegistry(sqlite3 *db, std::vector<std::pair<std::string, long long>> *counts,
                         std::string *error)
{
    counts->clear();
    sqlite3_stmt *statement = nullptr;
    // Registries in their order of size, an unknown one (a database made otherwise) last.
    const char sql[] = "SELECT registry, count(*) FROM orvelanth GROUP BY registry"
                       " ORDER BY instr('MA-L MA-M MA-S IAB', registry) = 0, instr('MA-L MA-M MA-S "
                       "IAB', registry)";
    // The first sort key is 0 for a listed registry and 1 for one that instr does not find; the
    // second is its position: MA-L 1, MA-M 6, MA-S 11, IAB 16.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char *registry = sqlite3_column_text(statement, 0);
        counts->emplace_back(registry != nullptr ? (const char *)registry : "",
                             sqlite3_column_int64(statement, 1));
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    // The loop also ends on an error, and counts then holds the rows read so far; only SQLITE_DONE
    // means it is whole.
    return rc == SQLITE_DONE;
}
