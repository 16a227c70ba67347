// The vendor database file: portable, no Windows headers.
#include "Database.h"

#include "Files.h"
#include "ForeignJournal.h"
#include "LookupTable.h"
#include "Platform.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Tables.h"
#include "Threads.h"
#include "Time.h"
#include "VendorSchema.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

bool BindText(sqlite3_stmt *statement, int index, std::string_view text)
{
    // An empty cell is text, never NULL (which a null pointer would bind).
    return sqlite3_bind_text(statement, index, text.data() != nullptr ? text.data() : "",
                             (int)text.size(), SQLITE_STATIC) == SQLITE_OK;
}

} // namespace

// The timeout is set before anything is asked of the connection. A journal written for another
// file of this name is set aside first, before a read could play it back into this one.
int OpenConnection(const std::string &path, int flags, Connection *db)
{
    char aside[ORVELANTH_ASIDE_PATH_MAX];
    const char *why = "";
    if (path != ":memory:" &&
        orvelanth_set_aside_foreign_journal(path.c_str(), aside, sizeof aside, &why) == 1)
        std::fprintf(stderr,
                     "orvelanth-db: %s-journal is no journal of %s: %s; it was set aside as %s, "
                     "and the file is read as it is\n",
                     path.c_str(), path.c_str(), why, aside);
    int rc = sqlite3_open_v2(path.c_str(), db->Out(), flags, nullptr);
    if (*db)
        sqlite3_busy_timeout(db->get(), kBusyTimeoutMs);
    return rc;
}

std::string ConnectionError(sqlite3 *db, int rc)
{
    return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

std::string QuickCheck(sqlite3 *db)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, statement.Out(), nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return sqlite3_errmsg(db);
    const unsigned char *text = sqlite3_column_text(statement.get(), 0);
    return text != nullptr ? std::string((const char *)text) : std::string("no answer");
}

std::string InUseError(int waitedMs)
{
    int seconds = waitedMs / 1000;
    return "it stayed in use for over " +
           (seconds % 60 == 0 ? std::to_string(seconds / 60) + " min"
                              : std::to_string(seconds) + " s") +
           "; close the programs that use it and try again";
}

bool Exec(sqlite3 *db, const char *sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool InsertEach(sqlite3 *db, const char *sql, size_t count,
                const std::function<bool(sqlite3_stmt *, size_t)> &bind, std::string *error)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, sql, -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    for (size_t k = 0; ok && k < count; ++k) {
        ok = bind(statement.get(), k) && sqlite3_step(statement.get()) == SQLITE_DONE;
        sqlite3_reset(statement.get());
    }
    if (!ok)
        *error = sqlite3_errmsg(db);
    return ok;
}

VendorRowView ViewOf(const VendorRow &row)
{
    VendorRowView view;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c)
        view.cells[c] = row.*kVendorRowFields[c];
    return view;
}

namespace {

// A cell's length before its bytes: seven bits a byte, the high bit set on all but the last.
char *PutLength(char *at, size_t length)
{
    while (length >= 0x80) {
        *at++ = (char)(0x80 | (length & 0x7F));
        length >>= 7;
    }
    *at++ = (char)length;
    return at;
}

// The length before a cell is one more than its size; 0 stands for a UTF-8 column that holds
// what its 8-bit column holds (ASCII text, most of it), which is not stored twice.
const char *GetLength(const char *at, size_t *length)
{
    *length = 0;
    for (int shift = 0;; shift += 7) {
        unsigned char byte = (unsigned char)*at++;
        *length |= (size_t)(byte & 0x7F) << shift;
        if (byte < 0x80)
            return at;
    }
}

// For each column, the 8-bit column it holds the UTF-8 text of (before it in the table), else -1.
struct EightBitColumns {
    int of[VENDOR_TABLE_COLUMN_COUNT];
    constexpr EightBitColumns() : of()
    {
        for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
            of[c] = -1;
            for (int p = 0; p < c; ++p) {
                if (kVendorColumns[p].utf8 == c)
                    of[c] = p;
            }
        }
    }
};
constexpr EightBitColumns kEightBit;

const size_t kPackedBlockBytes = 1 << 20;

} // namespace

size_t PackedRows::Bytes(const VendorRowView &row)
{
    size_t bytes = 0;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        const std::string_view &cell = row.cells[c];
        int twin = kEightBit.of[c];
        if (twin >= 0 && cell == row.cells[twin]) {
            ++bytes;
            continue;
        }
        for (size_t length = cell.size() + 1; length >= 0x80; length >>= 7)
            ++bytes;
        bytes += 1 + cell.size();
    }
    return bytes;
}

void PackedRows::Reserve(size_t bytes)
{
    if (bytes <= room_)
        return;
    room_ = bytes;
    blocks_.emplace_back(new char[room_]);
    end_ = blocks_.back().get();
}

void PackedRows::Append(const VendorRowView &row)
{
    size_t bytes = Bytes(row);
    if (bytes > room_)
        Reserve(std::max(bytes, kPackedBlockBytes));
    char *at = end_;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        const std::string_view &cell = row.cells[c];
        int twin = kEightBit.of[c];
        if (twin >= 0 && cell == row.cells[twin]) {
            *at++ = 0;
            continue;
        }
        at = PutLength(at, cell.size() + 1);
        std::copy(cell.begin(), cell.end(), at);
        at += cell.size();
    }
    starts_.push_back(end_);
    room_ -= (size_t)(at - end_);
    end_ = at;
}

VendorRowView PackedRows::operator[](size_t k) const
{
    VendorRowView view;
    const char *at = starts_[k];
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        size_t length;
        at = GetLength(at, &length);
        if (length == 0) {
            view.cells[c] = view.cells[kEightBit.of[c]];
        } else {
            view.cells[c] = std::string_view(at, length - 1);
            at += length - 1;
        }
    }
    return view;
}

std::string_view PackedRows::Mac(size_t k) const
{
    size_t length;
    const char *at = GetLength(starts_[k], &length);
    return std::string_view(at, length - 1);
}

void PackedRows::Clear()
{
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    std::vector<const char *>().swap(starts_);
    room_ = 0;
    end_ = nullptr;
}

RowSequence SequenceOf(const std::vector<VendorRow> &rows)
{
    return {rows.size(), [&rows](size_t k) { return ViewOf(rows[k]); },
            [&rows](size_t k) { return std::string_view(rows[k].mac); }, nullptr};
}

RowSequence SequenceOf(const PackedRows &rows)
{
    return {rows.size(), [&rows](size_t k) { return rows[k]; },
            [&rows](size_t k) { return rows.Mac(k); }, nullptr};
}

unsigned long long MacOrderKey(std::string_view mac)
{
    unsigned long long key = 0;
    for (size_t i = 0; i < 9; ++i) {
        int digit = 0;
        if (i < mac.size()) {
            char c = mac[i];
            digit = 1 + (c <= '9' ? c - '0' : c - 'A' + 10);
        }
        key = key * 17 + (unsigned long long)digit;
    }
    return key;
}

bool SameRowValues(const VendorRow &a, const VendorRow &b)
{
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (a.*kVendorRowFields[c] != b.*kVendorRowFields[c])
            return false;
    }
    return true;
}

bool SameRowValues(const VendorRowView &a, const VendorRowView &b)
{
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (a.cells[c] != b.cells[c])
            return false;
    }
    return true;
}

long long RowIdCounter::Next(std::string_view mac, unsigned long long key)
{
    if (broken_)
        return -1;
    long long first = (long long)key * kDuplicateSlots;
    long long id = previous_ >= 0 && mac == previousMac_ ? previous_ + 1 : first;
    if (id <= previous_ || id - first >= kDuplicateSlots) {
        broken_ = true;
        return -1;
    }
    previous_ = id;
    previousMac_.assign(mac.data(), mac.size());
    return id;
}

std::vector<long long> RowIds(const RowSequence &rows)
{
    std::vector<long long> ids(rows.count);
    RowIdCounter counter;
    for (size_t k = 0; k < rows.count; ++k) {
        std::string_view mac = rows.mac(k);
        ids[k] = counter.Next(mac, rows.key ? rows.key(k) : MacOrderKey(mac));
        if (ids[k] < 0)
            return {};
    }
    return ids;
}

bool InsertRows(sqlite3 *db, const RowSequence &rows, const std::vector<long long> &ids,
                std::string *error)
{
    std::string sql = "INSERT INTO orvelanth (rowid";
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c)
        sql += std::string(", ") + kVendorColumns[c].name;
    sql += ") VALUES (?1";
    for (int c = 1; c <= VENDOR_TABLE_COLUMN_COUNT; ++c)
        sql += ", ?" + std::to_string(c + 1);
    sql += ")";
    return InsertEach(
        db, sql.c_str(), rows.count,
        [&](sqlite3_stmt *statement, size_t k) {
            if (ids.empty() ? sqlite3_bind_null(statement, 1) != SQLITE_OK
                            : sqlite3_bind_int64(statement, 1, ids[k]) != SQLITE_OK)
                return false;
            VendorRowView row = rows.at(k);
            for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
                if (!BindText(statement, c + 2, row.cells[c]))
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

namespace {

// The signal that asked a write to stop, 0 while none did. The handler only sets it, on
// whichever thread the signal finds (the pools' threads too): an atomic, which is lock-free and
// so may be set in a handler, where a volatile variable would be shared without order.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set in a signal handler");

extern "C" void StopWriting(int signal)
{
    g_stopSignal = signal;
    std::signal(signal, SIG_DFL); // a second one ends the process at once
}

} // namespace

extern "C" int StopRequested(void *)
{
    return g_stopSignal != 0;
}

StopOnSignals::StopOnSignals()
{
    g_stopSignal = 0;
    for (size_t k = 0; k < kCount; ++k)
        saved_[k] = std::signal(kSignals[k], StopWriting);
}

StopOnSignals::~StopOnSignals()
{
    for (size_t k = 0; k < kCount; ++k)
        std::signal(kSignals[k], saved_[k]);
}

int StopOnSignals::Signal()
{
    return g_stopSignal;
}

bool FillTables(sqlite3 *db, const RowSequence &rows, const std::vector<MetaEntry> &meta,
                std::string *error)
{
    // What lookup reads is made of the rows on another thread while they are inserted.
    TextEncoding encoding = StoredEncoding(meta);
    LookupData lookup;
    TaskGroup making;
    making.Run([&rows, encoding, &lookup] { MakeLookupData(rows, encoding, &lookup); });
    bool ok = Exec(db, kVendorTableSchema, error) && Exec(db, kVendorMetaSchema, error) &&
              InsertRows(db, rows, RowIds(rows), error) && Exec(db, kVendorIndexSchema, error) &&
              InsertMeta(db, meta, error);
    making.Wait();
    return ok && WriteLookupTable(db, lookup, error);
}

namespace {

bool FillDatabase(const std::string &file, const RowSequence &rows,
                  const std::vector<MetaEntry> &meta, std::string *image, std::string *error)
{
    Connection db;
    // One thread writes it: SQLite need not lock around each call.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = OpenConnection(file, flags, &db);
    if (rc != SQLITE_OK) {
        *error = ConnectionError(db.get(), rc);
        return false;
    }
    sqlite3_progress_handler(db.get(), 1000, StopRequested, nullptr);
    // No journal: this file is new and reaches its place only after the commit. One sync at the
    // commit, so what is renamed into place is on the disk. Larger pages: fewer of them to fill.
    // The user version stamps each file with a number of its own, which a journal's copy of the
    // header carries too: a journal left by a write to another file of the name shows as such
    // (ForeignJournal.h).
    std::random_device random;
    std::uniform_int_distribution<long> stamp(1, 0x7fffffff);
    std::string setup = "PRAGMA page_size=16384; PRAGMA journal_mode=OFF;"
                        " PRAGMA synchronous=NORMAL; PRAGMA user_version=" +
                        std::to_string(stamp(random)) + "; BEGIN";
    bool ok = Exec(db.get(), setup.c_str(), error) && FillTables(db.get(), rows, meta, error) &&
              Exec(db.get(), "COMMIT", error);
    if (ok && image != nullptr) {
        sqlite3_int64 size = 0;
        unsigned char *bytes = sqlite3_serialize(db.get(), "main", &size, 0);
        if (bytes == nullptr) {
            *error = "not enough memory for the database";
            ok = false;
        } else {
            image->assign((const char *)bytes, (size_t)size);
            sqlite3_free(bytes);
        }
    }
    if (db.Close() != SQLITE_OK && ok) {
        *error = "cannot close the new database";
        ok = false;
    }
    return ok;
}

// Keeps other writers out of the database at path until *lock is closed, so that a new file can
// be renamed over it: a write that was cut short is rolled back first (BEGIN IMMEDIATE reads
// the file, and reading rolls back its journal), and no write is midway, whose journal would
// then stand beside the new file and be played back into it. *lock holds nothing where path is
// no file, or no database this process may write and no journal is beside it: there is no
// writer to wait for and nothing to leave behind.
bool LockForReplace(const std::string &path, Connection *lock, std::string *error)
{
    lock->reset();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return true;
    Connection db;
    int rc = OpenConnection(path, SQLITE_OPEN_READWRITE, &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        *lock = std::move(db);
        return true;
    }
    std::string why = ConnectionError(db.get(), rc);
    db.reset();
    if (rc == SQLITE_BUSY) {
        *error = InUseError();
        return false;
    }
    if (!std::filesystem::exists(path + "-journal", ec))
        return true;
    *error = "the journal of a write to it that was cut short (" + path +
             "-journal) cannot be rolled back: " + why +
             "; run the build as a user who may write the file";
    return false;
}

} // namespace

bool WriteVendorDatabaseByRename(const std::string &path, const RowSequence &rows,
                                 const std::vector<MetaEntry> &meta, std::string *error)
{
    OutputTarget output;
    if (!PrepareOutput(path, {}, &output, error))
        return false;
    std::string why;
    bool ok;
    int stopSignal;
    if (output.through) {
        // A device or a pipe takes the file's bytes: the database is made in memory.
        std::string image;
        {
            StopOnSignals stopOnSignals;
            ok = FillDatabase(":memory:", rows, meta, &image, &why) && g_stopSignal == 0;
            stopSignal = g_stopSignal;
        }
        if (stopSignal != 0)
            std::raise(stopSignal);
        if (!ok) {
            *error = path + ": " + why;
            return false;
        }
        return WriteOutput(output, image, error);
    }
    std::filesystem::path target(path);
    SweepStaleTemporaries(target);
    std::filesystem::path temporary = TemporaryBeside(target);
    {
        StopOnSignals stopOnSignals;
        ok = FillDatabase(temporary.string(), rows, meta, nullptr, &why) && g_stopSignal == 0;
        Connection lock;
        ok = ok && LockForReplace(path, &lock, &why);
        if (ok) {
            // Replaces an existing file on Windows too, unlike std::rename. Windows replaces no
            // file that is open, the lock's own connection's included: there the lock ends
            // first, and a writer that comes in between keeps the file open, so the rename
            // fails rather than leave that writer's journal beside the new file.
            std::error_code ec;
            std::filesystem::rename(temporary, target, ec);
            if (ec && lock) {
                lock.reset();
                std::filesystem::rename(temporary, target, ec);
            }
            if (ec) {
                why = "cannot put it in place: " + ec.message();
                ok = false;
            }
        }
        lock.reset(); // what it locked is gone from the path: it wrote nothing
        if (!ok) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            *error = path + ": " + why;
        }
        stopSignal = g_stopSignal;
    }
    if (stopSignal != 0)
        std::raise(stopSignal); // ends as the signal would have, its file gone
    return ok;
}

std::string DataDate(const std::vector<MetaEntry> &meta)
{
    // Per source the header's date wins over the file's time; the newest source dates the data.
    std::map<std::string, std::string> perSource;
    for (const MetaEntry &entry : meta) {
        if (entry.first.compare(0, 7, "source.") != 0 || entry.second.size() < 10)
            continue;
        size_t dot = entry.first.rfind('.');
        std::string source = entry.first.substr(0, dot);
        std::string field = entry.first.substr(dot + 1);
        std::string date = entry.second.substr(0, 10);
        if (DaysSince(date) < 0)
            continue;
        if (field == "header_date" || (field == "modified" && perSource[source].empty()))
            perSource[source] = date;
    }
    std::string newest;
    for (const auto &source : perSource)
        newest = std::max(newest, source.second);
    return newest;
}

namespace {

// Opens path read-only. SQLite reads the file only when asked something: ask now, so a file that
// is no database fails here and not only at the first query (which may never come).
int OpenReadOnly(const std::string &path, Connection *db)
{
    int rc = OpenConnection(path, SQLITE_OPEN_READONLY, db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db->get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                          nullptr);
    return rc;
}

// A writer killed during its commit leaves a hot journal: the old contents of the pages it had
// begun to overwrite. No one may read the file until they are put back, which a read-only
// connection cannot do and a read-write one does as it first reads. The file is checked after:
// a journal that passed for the file's own may still not have been (one of an earlier version of
// the tool, which stamped no file), and then *damaged says so.
bool RollBackCutWrite(const std::string &path, bool *damaged, std::string *error)
{
    Connection db;
    int rc = OpenConnection(path, SQLITE_OPEN_READWRITE, &db);
    if (rc == SQLITE_OK)
        rc =
            sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_CORRUPT) {
        *error = path + ": a write to it was cut short, and the old contents its journal (" + path +
                 "-journal) holds cannot be put back: " + ConnectionError(db.get(), rc) +
                 "; run the command once as a user who may write the file and its folder";
        return false;
    }
    std::string check = rc == SQLITE_OK ? QuickCheck(db.get()) : ConnectionError(db.get(), rc);
    if (check == "ok")
        return true;
    *damaged = true;
    *error = path + ": damaged: the write cut short that was put back into it left it " +
             "inconsistent (" + check + "); 'orvelanth-db update' makes it anew from the " +
             "registry files";
    return false;
}

} // namespace

bool OpenVendorDatabase(const std::string &path, Connection *db, std::string *error, bool *damaged)
{
    db->reset();
    bool rolledBackBadly = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *error = path + ": no such database file";
        return false;
    }
    int rc = OpenReadOnly(path, db);
    if (rc != SQLITE_OK && *db && sqlite3_extended_errcode(db->get()) == SQLITE_READONLY_ROLLBACK) {
        db->reset();
        if (!RollBackCutWrite(path, &rolledBackBadly, error)) {
            if (damaged != nullptr)
                *damaged = rolledBackBadly;
            return false;
        }
        rc = OpenReadOnly(path, db);
    }
    if (rc != SQLITE_OK) {
        int code = *db ? sqlite3_errcode(db->get()) : rc;
        if (code == SQLITE_NOTADB)
            *error = path + ": not a database (neither the vendor database nor any SQLite "
                            "file); give the file orvelanth-db build or update made";
        else if (code == SQLITE_CANTOPEN)
            *error = path + ": cannot be opened (may this user read it, and its folder?)";
        else
            *error = path + ": " + ConnectionError(db->get(), rc);
        db->reset();
        return false;
    }
    return true;
}

DatabaseFile ExamineDatabaseFile(const std::string &path, std::string *why)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
        return DatabaseFile::Empty;
    Connection db;
    std::string error;
    if (!OpenVendorDatabase(path, &db, &error)) {
        *why = error.compare(0, path.size() + 2, path + ": ") == 0 ? error.substr(path.size() + 2)
                                                                   : error;
        return DatabaseFile::Other;
    }
    DatabaseFile kind = DatabaseFile::Vendor;
    Statement statement;
    if (sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM sqlite_master", -1, statement.Out(),
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement.get()) == SQLITE_ROW &&
        sqlite3_column_int64(statement.get(), 0) == 0) {
        kind = DatabaseFile::Empty;
    } else if (sqlite3_exec(db.get(), "SELECT mac, name FROM orvelanth LIMIT 0", nullptr, nullptr,
                            nullptr) != SQLITE_OK) {
        *why = sqlite3_errmsg(db.get());
        kind = DatabaseFile::Other;
    }
    return kind;
}

bool OpenVendorDatabaseImage(const std::string &bytes, const std::string &name, Connection *db,
                             std::string *error)
{
    int rc = OpenConnection(":memory:", SQLITE_OPEN_READWRITE, db);
    unsigned char *image = nullptr;
    if (rc == SQLITE_OK) {
        image = (unsigned char *)sqlite3_malloc64(bytes.size() + 1);
        rc = image != nullptr ? SQLITE_OK : SQLITE_NOMEM;
    }
    if (rc == SQLITE_OK) {
        std::copy(bytes.begin(), bytes.end(), image);
        // SQLite owns the image from here on, also when this fails.
        rc = sqlite3_deserialize(db->get(), "main", image, (sqlite3_int64)bytes.size(),
                                 (sqlite3_int64)bytes.size() + 1,
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    }
    if (rc != SQLITE_OK) {
        *error = name + ": " + (*db ? sqlite3_errmsg(db->get()) : sqlite3_errstr(rc));
        db->reset();
        return false;
    }
    return true;
}

std::vector<MetaEntry> ReadMeta(sqlite3 *db)
{
    std::vector<MetaEntry> meta;
    Statement statement;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM orvelanth_meta ORDER BY key", -1,
                           statement.Out(), nullptr) != SQLITE_OK)
        return meta;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const unsigned char *key = sqlite3_column_text(statement.get(), 0);
        const unsigned char *value = sqlite3_column_text(statement.get(), 1);
        meta.emplace_back(key != nullptr ? (const char *)key : "",
                          value != nullptr ? (const char *)value : "");
    }
    return meta;
}

bool IsUtf8Column(int column)
{
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (c != column && kVendorColumns[c].utf8 == column)
            return true;
    }
    return false;
}

bool IsUtf8Column(const std::string &name)
{
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (name == kVendorColumns[c].name)
            return IsUtf8Column(c);
    }
    return false;
}

bool HasUtf8Columns(sqlite3 *db)
{
    std::string sql;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (IsUtf8Column(c))
            sql += std::string(sql.empty() ? "SELECT " : ", ") + kVendorColumns[c].name;
    }
    sql += " FROM orvelanth LIMIT 0";
    Statement statement;
    return sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) == SQLITE_OK;
}

bool CheckVendorTable(sqlite3 *db, const std::string &name, std::string *error)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM orvelanth LIMIT 0", -1, statement.Out(), nullptr) ==
        SQLITE_OK)
        return true;
    *error = name + ": not a vendor database (an SQLite database without the table orvelanth: " +
             "another program's, or an empty one); give the file orvelanth-db build or update " +
             "made";
    return false;
}

const char *TextColumn(int column, bool utf8)
{
    return kVendorColumns[utf8 ? kVendorColumns[column].utf8 : column].name;
}

std::string ShownColumnList(bool utf8)
{
    std::string list;
    for (int column : kVendorShownColumns)
        list += std::string(list.empty() ? "" : ", ") + TextColumn(column, utf8);
    return list;
}

bool CountInexactRows(sqlite3 *db, long long *count, std::string *error)
{
    // Each text column beside its UTF-8 column.
    std::string sql;
    int pairs = 0;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (kVendorColumns[c].utf8 == c)
            continue;
        sql += std::string(sql.empty() ? "SELECT " : ", ") + kVendorColumns[c].name + ", " +
               kVendorColumns[kVendorColumns[c].utf8].name;
        ++pairs;
    }
    sql += " FROM orvelanth";
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    *count = 0;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (int pair = 0; pair < pairs; ++pair) {
            const unsigned char *stored = sqlite3_column_text(statement.get(), 2 * pair);
            const unsigned char *utf8 = sqlite3_column_text(statement.get(), 2 * pair + 1);
            std::string_view a = stored != nullptr ? (const char *)stored : "";
            std::string_view b = utf8 != nullptr ? (const char *)utf8 : "";
            // A character the code page lacks became '?' (the registered text has some too).
            if (std::count(a.begin(), a.end(), '?') > std::count(b.begin(), b.end(), '?')) {
                ++*count;
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

TextEncoding StoredEncoding(sqlite3 *db)
{
    return StoredEncoding(ReadMeta(db));
}

TextEncoding StoredEncoding(const std::vector<MetaEntry> &meta)
{
    TextEncoding encoding = TextEncoding::Windows1252;
    for (const MetaEntry &entry : meta) {
        if (entry.first == "encoding")
            ParseEncodingName(entry.second, &encoding);
    }
    return encoding;
}

bool CountRowsByRegistry(sqlite3 *db, std::vector<std::pair<std::string, long long>> *counts,
                         std::string *error)
{
    counts->clear();
    Statement statement;
    // Registries in the table's order, an unknown one (a database made otherwise) last.
    std::string order = "'";
    for (const RegistryInfo &info : kRegistryTable)
        order += std::string(" ") + info.name + " ";
    order += "'";
    std::string sql = "SELECT registry, count(*) FROM orvelanth GROUP BY registry ORDER BY instr(" +
                      order + ", ' ' || registry || ' ') = 0, instr(" + order +
                      ", ' ' || registry || ' ')";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const unsigned char *registry = sqlite3_column_text(statement.get(), 0);
        counts->emplace_back(registry != nullptr ? (const char *)registry : "",
                             sqlite3_column_int64(statement.get(), 1));
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}
