// What the two ways of writing the vendor database share (a new file renamed into place,
// Database.cpp; an update in place, Update.cpp): connections, statements, the tables' rows and
// rowids, and the signals that stop a write. For db/ alone.
#pragma once

#include "Database.h"

#include <csignal>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct sqlite3_stmt;

// Opens path with flags; the connection waits up to kBusyTimeoutMs for another process's lock
// from its very first statement on. A journal beside path that another file of the name left
// is set aside first (ForeignJournal.h), with a line on standard error. An SQLite result code.
int OpenConnection(const std::string &path, int flags, Connection *db);
// What went wrong with db (or, where it could not be had, with rc), in SQLite's words.
std::string ConnectionError(sqlite3 *db, int rc);
// SQLite's quick_check of db: "ok", or its first finding.
std::string QuickCheck(sqlite3 *db);
// A lock that others held for longer than waitedMs.
std::string InUseError(int waitedMs = kBusyTimeoutMs);
// Runs sql (one statement or several); false with error.
bool Exec(sqlite3 *db, const char *sql, std::string *error);
// Prepares sql once and steps it for each of count rows, after bind(statement, k) has bound row k.
bool InsertEach(sqlite3 *db, const char *sql, size_t count,
                const std::function<bool(sqlite3_stmt *, size_t)> &bind, std::string *error);

// Room for the assignments of one prefix (a few prefixes are assigned two or three times).
constexpr long long kDuplicateSlots = 1 << 16;
// The rowids of rows in mac order: each prefix's place in that order (MacOrderKey) times
// kDuplicateSlots, plus its duplicate's number, so that an update puts a new or changed block's
// rows where a build puts them and the table stays in mac order (the order a search without a
// prefix meets them in). Empty when the rows are not in mac order: they then get rowids as they
// come.
std::vector<long long> RowIds(const RowSequence &rows);
// The same one row at a time: the rowid of each row in turn, -1 once they leave mac order.
class RowIdCounter {
public:
    long long Next(std::string_view mac) { return Next(mac, MacOrderKey(mac)); }
    // The same of a mac whose MacOrderKey is known.
    long long Next(std::string_view mac, unsigned long long key);

private:
    std::string previousMac_;
    long long previous_ = -1;
    bool broken_ = false;
};
// Inserts rows with the rowids given (none: as they come).
bool InsertRows(sqlite3 *db, const RowSequence &rows, const std::vector<long long> &ids,
                std::string *error);
bool InsertMeta(sqlite3 *db, const std::vector<MetaEntry> &meta, std::string *error);
// The tables, rows, index and metadata, in the transaction the caller has begun.
bool FillTables(sqlite3 *db, const RowSequence &rows, const std::vector<MetaEntry> &meta,
                std::string *error);

// SIGINT and SIGTERM (and SIGHUP where there is one) ask a write to stop for the object's life:
// SQLite's progress handler (StopRequested) then ends the statement under way, and the write
// cleans up the ordinary way (which works on Windows too, where an open file cannot be deleted).
// A second signal ends the process at once.
class StopOnSignals {
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals &) = delete;
    StopOnSignals &operator=(const StopOnSignals &) = delete;
    // The signal that asked the write to stop, 0 while none did.
    static int Signal();

private:
#ifdef SIGHUP
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
#else
    static constexpr int kSignals[] = {SIGINT, SIGTERM};
#endif
    static constexpr size_t kCount = sizeof kSignals / sizeof kSignals[0];
    void (*saved_[kCount])(int);
};
// For sqlite3_progress_handler: nonzero once a signal asked the write to stop.
extern "C" int StopRequested(void *);
