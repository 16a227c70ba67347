// An update of the vendor database in place: portable, no Windows headers.
#include "Update.h"

#include "Files.h"
#include "LookupTable.h"
#include "Platform.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Tables.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

bool ReadDatabaseState(const std::string &path, DatabaseState *state, std::string *error)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    // Taken before the file is opened: the write checks that it is still the file at path.
    state->identity = FileIdentity(path);
    Connection db;
    bool damaged = false;
    if (!OpenVendorDatabase(path, &db, error, &damaged)) {
        // Made anew from the registries that come: nothing of it is to be trusted.
        state->exists = state->damaged = damaged;
        return damaged;
    }
    state->exists = true;
    Statement statement;
    long long tables = -1, vendorTables = 0;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT count(*), count(CASE WHEN name = 'orvelanth' THEN 1 END)"
                           " FROM sqlite_master WHERE type = 'table'",
                           -1, statement.Out(), nullptr) == SQLITE_OK &&
        sqlite3_step(statement.get()) == SQLITE_ROW) {
        tables = sqlite3_column_int64(statement.get(), 0);
        vendorTables = sqlite3_column_int64(statement.get(), 1);
    }
    std::string why = sqlite3_errmsg(db.get());
    statement.reset();
    if (tables < 0 || (tables > 0 && vendorTables == 0)) {
        *error =
            path + ": not a vendor database (" +
            (tables < 0 ? why : std::string("no table orvelanth: another program's database?")) +
            "); it is left as it is: give the vendor database, or a new file name to make one";
        return false;
    }
    state->hasTable = vendorTables > 0;
    // An update replaces a damaged file, however it came to be (a journal of another file
    // rolled into it by another program's SQLite): every update checks.
    std::string check = state->hasTable ? QuickCheck(db.get()) : "ok";
    if (check != "ok") {
        state->damaged = true;
        state->hasTable = false;
        return true;
    }
    if (state->hasTable) {
        state->utf8Columns = HasUtf8Columns(db.get());
        state->meta = ReadMeta(db.get());
        state->encoding = StoredEncoding(db.get());
    }
    db.reset();
    std::map<long long, std::vector<MetaEntry>> bySource;
    for (const MetaEntry &entry : state->meta) {
        if (entry.first.compare(0, 7, "source.") != 0)
            continue;
        size_t dot = entry.first.find('.', 7);
        if (dot == std::string::npos)
            continue;
        long long number = std::atoll(entry.first.substr(7, dot - 7).c_str());
        bySource[number].emplace_back(entry.first.substr(dot + 1), entry.second);
    }
    for (auto &source : bySource)
        state->sources.push_back(std::move(source.second));
    return true;
}

std::string MetaValue(const std::vector<MetaEntry> &meta, const std::string &key)
{
    for (const MetaEntry &entry : meta) {
        if (entry.first == key)
            return entry.second;
    }
    return "";
}

std::vector<const std::vector<MetaEntry> *> SourcesOf(const DatabaseState &state,
                                                      const char *registry, const char *format)
{
    std::vector<const std::vector<MetaEntry> *> found;
    for (const std::vector<MetaEntry> &source : state.sources) {
        if (MetaValue(source, "registry") == registry &&
            (format == nullptr || MetaValue(source, "format") == format))
            found.push_back(&source);
    }
    return found;
}

namespace {

// The table as the transaction found it, whose rows are read a pass at a time, never all held.
struct OldTable {
    bool exists = false; // the table orvelanth is there
    bool indexed = false, utf8 = false;
    TextEncoding encoding = TextEncoding::Windows1252;
    // Known after SurveyTable: with its index, the UTF-8 columns and the rowids RowIds gives.
    bool current = false;
    // Rows per registry, as CountRowsByRegistry orders them: the table's registries in its
    // order, an unknown one (a database made otherwise) after them.
    std::vector<std::pair<std::string, long long>> counts;
};

bool OpenTable(sqlite3 *db, OldTable *old)
{
    Statement statement;
    auto count = [&](const char *sql) {
        return sqlite3_prepare_v2(db, sql, -1, statement.Out(), nullptr) == SQLITE_OK &&
                       sqlite3_step(statement.get()) == SQLITE_ROW
                   ? sqlite3_column_int(statement.get(), 0)
                   : 0;
    };
    old->exists = count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND"
                        " name = 'orvelanth'") == 1;
    old->indexed = count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND"
                         " name = 'orvelanth_mac' AND tbl_name = 'orvelanth'") == 1;
    statement.reset();
    if (old->exists) {
        old->utf8 = HasUtf8Columns(db);
        old->encoding = StoredEncoding(db);
    }
    return true;
}

// Calls each(rowid, row) for every row of the table in rowid order, row a buffer used again for
// each. A table of an earlier version without UTF-8 columns has them made from its 8-bit ones.
bool ForEachOldRow(sqlite3 *db, const OldTable &old,
                   const std::function<void(long long, const VendorRow &)> &each,
                   std::string *error)
{
    if (!old.exists)
        return true;
    std::vector<int> columns;
    std::string sql = "SELECT rowid";
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        if (old.utf8 || !IsUtf8Column(c)) {
            sql += std::string(", ") + kVendorColumns[c].name;
            columns.push_back(c);
        }
    }
    sql += " FROM orvelanth ORDER BY rowid";
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    VendorRow row;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (size_t k = 0; k < columns.size(); ++k) {
            const char *text = (const char *)sqlite3_column_text(statement.get(), (int)k + 1);
            std::string &cell = row.*kVendorRowFields[columns[k]];
            if (text != nullptr)
                cell.assign(text, (size_t)sqlite3_column_bytes(statement.get(), (int)k + 1));
            else
                cell.clear();
        }
        for (int c = 0; !old.utf8 && c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
            int twin = kVendorColumns[c].utf8;
            if (twin != c)
                row.*kVendorRowFields[twin] = StoredToUtf8(row.*kVendorRowFields[c], old.encoding);
        }
        each(sqlite3_column_int64(statement.get(), 0), row);
    }
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

// One pass over the old rows: how many each registry has, whether their rowids are those RowIds
// gives, and the rows of the registries none of whose files came (kept[k] for updates[k]), which
// stay.
bool SurveyTable(sqlite3 *db, const std::vector<RegistryUpdate> &updates, OldTable *old,
                 std::vector<PackedRows> *kept, std::string *error)
{
    kept->clear();
    kept->resize(updates.size());
    std::map<std::string, long long> counts;
    RowIdCounter ids;
    bool sameIds = true;
    bool ok = ForEachOldRow(
        db, *old,
        [&](long long id, const VendorRow &row) {
            ++counts[row.registry];
            long long expected = ids.Next(row.mac);
            sameIds = sameIds && expected >= 0 && expected == id;
            for (size_t k = 0; k < updates.size(); ++k) {
                if (updates[k].files.empty() && row.registry == RegistryName(updates[k].registry))
                    (*kept)[k].Append(row);
            }
        },
        error);
    if (!ok)
        return false;
    old->current = old->exists && old->indexed && old->utf8 && sameIds;
    old->counts.clear();
    for (const RegistryInfo &info : kRegistryTable) {
        auto found = counts.find(info.name);
        if (found != counts.end()) {
            old->counts.push_back(*found);
            counts.erase(found);
        }
    }
    old->counts.insert(old->counts.end(), counts.begin(), counts.end());
    return true;
}

// The registry's files that came, as build takes the files of one download: the text's rows
// with the CSV's names, the CSV's metadata after the text's. Their records are taken over.
bool ConvertArrived(RegistryUpdate &update, TextEncoding encoding,
                    std::vector<RegistryRows> *perFile, std::string *error)
{
    ArrivedFile *text = nullptr, *csv = nullptr;
    for (ArrivedFile &file : update.files)
        (file.source->format == SourceFormat::Text ? text : csv) = &file;
    for (ArrivedFile *file : {text, csv}) {
        if (file == nullptr)
            continue;
        perFile->emplace_back();
        if (file->rows != nullptr)
            perFile->back() = std::move(*file->rows);
        else
            ConvertSource(*file->source, encoding, &perFile->back());
        for (MetaEntry &entry : file->meta)
            perFile->back().sourceMeta.push_back(entry);
    }
    return text == nullptr || csv == nullptr || MergeRows(&(*perFile)[0], &(*perFile)[1], error);
}

// What stays of a registry none of whose files came: the database's rows of it, with the
// metadata of the files they came from; none where it has no rows.
std::vector<RegistryRows> KeptRows(const DatabaseState &state, const std::string &path,
                                   Registry registry, PackedRows rows)
{
    const char *name = RegistryName(registry);
    std::vector<RegistryRows> perFile;
    if (rows.empty())
        return perFile;
    auto sources = SourcesOf(state, name);
    for (size_t k = 0; k < std::max<size_t>(sources.size(), 1); ++k) {
        perFile.emplace_back();
        perFile.back().registry = registry;
        perFile.back().name = std::string(name) + " of " + ValidUtf8(path);
        if (k < sources.size())
            perFile.back().sourceMeta = *sources[k];
    }
    perFile[0].given = (long long)rows.size();
    perFile[0].rows = std::move(rows);
    return perFile;
}

// What differs between the old rows (in rowid order) and the new (in mac order): per registry
// (by name) as the summary counts it, and for the write the old rowids to delete and the new
// rows to insert, a prefix's rows whole.
struct Comparison {
    std::map<std::string, RegistryChanges> byRegistry;
    std::vector<long long> removedIds;
    std::vector<size_t> addedRows;
};

// One prefix's rows, old and new, counted per registry.
void CountGroup(const std::vector<VendorRowView> &old, const std::vector<VendorRowView> &now,
                Comparison *comparison)
{
    std::vector<std::string_view> names;
    for (const std::vector<VendorRowView> *rows : {&old, &now}) {
        for (const VendorRowView &row : *rows) {
            if (std::find(names.begin(), names.end(), row.registry()) == names.end())
                names.push_back(row.registry());
        }
    }
    for (std::string_view name : names) {
        std::vector<const VendorRowView *> before, after;
        for (const VendorRowView &row : old) {
            if (row.registry() == name)
                before.push_back(&row);
        }
        for (const VendorRowView &row : now) {
            if (row.registry() == name)
                after.push_back(&row);
        }
        bool same = before.size() == after.size();
        for (size_t k = 0; same && k < before.size(); ++k)
            same = SameRowValues(*before[k], *after[k]);
        long long a = (long long)before.size(), b = (long long)after.size();
        RegistryChanges &changes = comparison->byRegistry[std::string(name)];
        if (a > 0 && b > 0 && !same)
            changes.changed += std::min(a, b);
        changes.added += std::max(0LL, b - a);
        changes.removed += std::max(0LL, a - b);
    }
}

// The old rows (none where db is null) against the new, a prefix at a time, as the old are read:
// one pass over each, holding of the old only the rows of one prefix.
bool Compare(sqlite3 *db, const OldTable &old, const RowSequence &rows, Comparison *comparison,
             std::string *error)
{
    std::vector<VendorRow> group; // the old rows of one prefix
    std::vector<long long> groupIds;
    size_t had = 0; // of group, in use
    size_t j = 0;
    std::vector<VendorRowView> before, after;
    // The old rows of group against the new rows from j of the same prefix, as one prefix.
    auto compareRun = [&](size_t oldRows, size_t newRows) {
        before.clear();
        after.clear();
        for (size_t k = 0; k < oldRows; ++k)
            before.push_back(ViewOf(group[k]));
        for (size_t k = 0; k < newRows; ++k)
            after.push_back(rows.at(j + k));
        bool same = oldRows == newRows;
        for (size_t k = 0; same && k < oldRows; ++k)
            same = SameRowValues(before[k], after[k]);
        if (!same) {
            CountGroup(before, after, comparison);
            comparison->removedIds.insert(comparison->removedIds.end(), groupIds.begin(),
                                          groupIds.begin() + (long)oldRows);
            for (size_t k = j; k < j + newRows; ++k)
                comparison->addedRows.push_back(k);
        }
        j += newRows;
    };
    auto runAt = [&](size_t from) {
        std::string_view mac = rows.mac(from);
        size_t to = from + 1;
        while (to < rows.count && rows.mac(to) == mac)
            ++to;
        return to - from;
    };
    // The old prefix in group is whole: the new prefixes before it, then it against its own.
    auto flush = [&] {
        if (had == 0)
            return;
        const std::string &mac = group[0].mac;
        while (j < rows.count && rows.mac(j) < mac)
            compareRun(0, runAt(j));
        compareRun(had, j < rows.count && rows.mac(j) == mac ? runAt(j) : 0);
        had = 0;
    };
    if (db != nullptr) {
        bool ok = ForEachOldRow(
            db, old,
            [&](long long id, const VendorRow &row) {
                if (had > 0 && row.mac != group[0].mac)
                    flush();
                if (group.size() <= had) {
                    group.emplace_back();
                    groupIds.emplace_back();
                }
                group[had] = row;
                groupIds[had] = id;
                ++had;
            },
            error);
        if (!ok)
            return false;
    }
    flush();
    while (j < rows.count)
        compareRun(0, runAt(j));
    return true;
}

// What the update's busy handler knows. Each wait for a lock (SQLite counts from 0 for every
// statement) lasts up to kUpdateWaitSeconds; the first to pass a second is told, once.
struct LockWait {
    std::chrono::steady_clock::time_point start;
    LockHolder holder = LockHolder::Writer; // of the lock the statement under way may meet
    bool told = false;
    const std::function<void(LockHolder)> *waiting = nullptr;
};

// Waits in steps of a millisecond: at the commit the writer holds the lock that keeps new
// readers out while it waits, so it takes the file the moment the last search ends.
extern "C" int WaitForLock(void *context, int count)
{
    LockWait *wait = static_cast<LockWait *>(context);
    auto now = std::chrono::steady_clock::now();
    if (count == 0)
        wait->start = now;
    if (now - wait->start >= std::chrono::seconds(kUpdateWaitSeconds))
        return 0;
    if (!wait->told && now - wait->start >= std::chrono::seconds(1) && *wait->waiting) {
        wait->told = true;
        (*wait->waiting)(wait->holder);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

// The write transaction on the file at path: opened for writing (never created: a vanished
// target is an error), BEGIN IMMEDIATE, and held to be the file the update read, now that the
// write lock is held and before anything is written: a build may have renamed a new file over
// it, and a write to the old one would be lost, its journal left beside the new file. A file
// this process may not write is read in a read transaction instead: *readOnly says so and why.
bool Begin(const std::string &path, const std::string &readFrom, Connection *db, LockWait *wait,
           std::string *readOnly, std::string *error)
{
    std::string identity = FileIdentity(path);
    int rc = OpenConnection(path, SQLITE_OPEN_READWRITE, db);
    if (rc != SQLITE_OK) {
        *error = ConnectionError(db->get(), rc);
        return false;
    }
    wait->holder = LockHolder::Writer;
    sqlite3_busy_handler(db->get(), WaitForLock, wait);
    sqlite3_progress_handler(db->get(), 1000, StopRequested, nullptr);
    // Nothing changed is written before the commit while the cache holds every changed page:
    // 8 MiB holds those of a day's changes (the lookup blocks, rewritten each time, are some
    // 4 MB). A larger update spills its pages into the file before the commit, and keeps readers
    // out from then on instead of from the commit; they still see the old rows or the new.
    if (!Exec(db->get(), "PRAGMA cache_size=-8192; BEGIN IMMEDIATE", error)) {
        if (sqlite3_errcode(db->get()) == SQLITE_BUSY)
            *error = InUseError(kUpdateWaitSeconds * 1000);
        if (sqlite3_errcode(db->get()) != SQLITE_READONLY)
            return false;
        *readOnly = *error;
        if (!Exec(db->get(), "BEGIN", error))
            return false;
    }
    if (!identity.empty() && FileIdentity(path) == identity &&
        (readFrom.empty() || readFrom == identity))
        return true;
    *error = "another program (a build?) replaced it while this update ran; nothing was "
             "written: run the update again";
    return false;
}

// Brings the tables to rows and meta: where the table is the current one, the prefixes
// whose rows differ lose their old rows and get the new ones and the rest is not touched; else
// the tables are made anew. Then commits.
bool WriteAndCommit(sqlite3 *db, const std::string &path, bool current,
                    const Comparison &comparison, const RowSequence &rows,
                    const std::vector<MetaEntry> &meta, std::string *error)
{
    std::vector<long long> ids = RowIds(rows);
    bool ok;
    if (current && !ids.empty()) {
        const std::vector<size_t> &added = comparison.addedRows;
        RowSequence addedRows = {added.size(), [&](size_t k) { return rows.at(added[k]); },
                                 [&](size_t k) { return rows.mac(added[k]); }, nullptr};
        std::vector<long long> addedIds;
        for (size_t k : added)
            addedIds.push_back(ids[k]);
        const std::vector<long long> &removed = comparison.removedIds;
        // What lookup and info read instead of the rows goes first, its triggers with it: they
        // would fire for every row changed.
        ok = DropLookupTable(db, error) &&
             InsertEach(
                 db, "DELETE FROM orvelanth WHERE rowid = ?1", removed.size(),
                 [&](sqlite3_stmt *statement, size_t k) {
                     return sqlite3_bind_int64(statement, 1, removed[k]) == SQLITE_OK;
                 },
                 error) &&
             InsertRows(db, addedRows, addedIds, error) &&
             Exec(db, "DROP TABLE IF EXISTS orvelanth_meta", error) &&
             Exec(db, kVendorMetaSchema, error) && InsertMeta(db, meta, error) &&
             WriteLookupTable(db, rows, error);
    } else {
        ok = DropLookupTable(db, error) &&
             Exec(db, "DROP TABLE IF EXISTS orvelanth; DROP TABLE IF EXISTS orvelanth_meta",
                  error) &&
             FillTables(db, rows, meta, error);
    }
    // The commit syncs the journal once it holds the lock that keeps readers out; synced now,
    // while they still read, that sync finds little left to write.
    if (ok)
        SyncFile(path + "-journal");
    ok = ok && Exec(db, "COMMIT", error);
    if (!ok) {
        int code = sqlite3_errcode(db);
        if (code == SQLITE_BUSY)
            *error = InUseError(kUpdateWaitSeconds * 1000);
        else if (code == SQLITE_FULL || code == SQLITE_IOERR)
            *error += " (is the disk full?); the database stays as it was";
    }
    return ok;
}

// The registries as the database is to hold them, in the order of updates: the rows of those
// that came (made before the transaction, so that no lock is held meanwhile), and what stays of
// the others (kept, from SurveyTable); and their rows in *result.
std::vector<RegistryRows> Gather(const std::string &path, const DatabaseState &state,
                                 const std::vector<RegistryUpdate> &updates,
                                 std::vector<std::vector<RegistryRows>> &arrived,
                                 std::vector<PackedRows> &kept, UpdateResult *result)
{
    std::vector<RegistryRows> registries;
    result->registries.assign(updates.size(), RegistryChanges());
    for (size_t k = 0; k < updates.size(); ++k) {
        std::vector<RegistryRows> perFile =
            updates[k].files.empty() ? KeptRows(state, path, updates[k].registry,
                                                k < kept.size() ? std::move(kept[k]) : PackedRows())
                                     : std::move(arrived[k]);
        result->registries[k].absent = perFile.empty();
        result->registries[k].rows = perFile.empty() ? 0 : perFile[0].given;
        for (RegistryRows &file : perFile)
            registries.push_back(std::move(file));
    }
    return registries;
}

// Whether a registry of updates gained, lost or changed rows.
bool AnyChanged(const std::vector<RegistryUpdate> &updates, Comparison *comparison,
                UpdateResult *result)
{
    bool any = false;
    for (size_t k = 0; k < updates.size(); ++k) {
        const RegistryChanges &found = comparison->byRegistry[RegistryName(updates[k].registry)];
        RegistryChanges &changes = result->registries[k];
        changes.added = found.added;
        changes.removed = found.removed;
        changes.changed = found.changed;
        any = any || changes.added != 0 || changes.removed != 0 || changes.changed != 0;
    }
    return any;
}

// The database an update makes of the old table (none where db is null) and the registries: its
// rows (in mac order) and metadata, how they differ from the old, and the sizes the guards hold
// the registries to. Stays where it is made: the database reads the registries' rows.
struct Plan {
    std::vector<RegistryRows> registries;
    std::vector<RegistrySize> sizes;
    std::unique_ptr<AssembledDatabase> database;
    Comparison comparison;
    bool anyChanged = false;
};

bool MakePlan(const std::string &path, const DatabaseState &state,
              const std::vector<RegistryUpdate> &updates,
              std::vector<std::vector<RegistryRows>> &arrived, std::vector<PackedRows> &kept,
              sqlite3 *db, const OldTable &old, TextEncoding encoding, UpdateResult *result,
              Plan *plan, std::string *error)
{
    plan->registries = Gather(path, state, updates, arrived, kept, result);
    plan->sizes = SizesOf(plan->registries);
    plan->database = std::make_unique<AssembledDatabase>(plan->registries, encoding);
    result->meta = plan->database->Meta();
    if (!Compare(db, old, plan->database->Rows(), &plan->comparison, error))
        return false;
    plan->anyChanged = AnyChanged(updates, &plan->comparison, result);
    return true;
}

// The metadata of a database whose rows stay as they are: its own, with the answers the server
// gave for each file that came (url, etag, last_modified) in place of those noted of that file
// before, so that the next update asks with them. Its dates (modified, header_date) stay: the
// data is no newer for having been fetched again.
std::vector<MetaEntry> WithNewValidators(const DatabaseState &state,
                                         const std::vector<RegistryUpdate> &updates)
{
    static const char *const kFields[] = {"url", "etag", "last_modified"};
    // Source N of the database ("source.N.") and the values it is to take.
    std::map<std::string, std::map<std::string, std::string>> taken;
    for (const MetaEntry &entry : state.meta) {
        const std::string &key = entry.first;
        if (key.compare(0, 7, "source.") != 0 || key.size() < 9 ||
            key.compare(key.size() - 9, 9, ".registry") != 0)
            continue;
        std::string prefix = entry.first.substr(0, entry.first.size() - 8);
        std::string format = MetaValue(state.meta, prefix + "format");
        for (const RegistryUpdate &update : updates) {
            if (RegistryName(update.registry) != entry.second)
                continue;
            for (const ArrivedFile &file : update.files) {
                // A folder's file has no answers to note: those of the last download stay.
                if (SourceFormatName(file.source->format) != format ||
                    MetaValue(file.meta, "url").empty())
                    continue;
                for (const char *field : kFields) {
                    std::string value = MetaValue(file.meta, field);
                    if (!value.empty() || !MetaValue(state.meta, prefix + field).empty())
                        taken[prefix][field] = value;
                }
            }
        }
    }
    std::vector<MetaEntry> meta;
    for (size_t k = 0; k < state.meta.size(); ++k) {
        const std::string &key = state.meta[k].first;
        size_t dot = key.rfind('.');
        std::string prefix = key.compare(0, 7, "source.") == 0 && dot != std::string::npos
                                 ? key.substr(0, dot + 1)
                                 : std::string();
        auto values = taken.find(prefix);
        if (values == taken.end()) {
            meta.push_back(state.meta[k]);
            continue;
        }
        auto value = values->second.find(key.substr(dot + 1));
        if (value == values->second.end()) {
            meta.push_back(state.meta[k]);
        } else {
            meta.emplace_back(key, value->second);
            values->second.erase(value);
        }
        // After the source's last entry, what it did not have yet.
        bool last = k + 1 == state.meta.size() ||
                    state.meta[k + 1].first.compare(0, prefix.size(), prefix) != 0;
        if (last) {
            for (const char *field : kFields) {
                auto rest = values->second.find(field);
                if (rest != values->second.end())
                    meta.emplace_back(prefix + field, rest->second);
            }
            values->second.clear();
        }
    }
    return meta;
}

// Writes meta in place of the database's metadata, its rows untouched, and commits.
bool WriteMetaAndCommit(sqlite3 *db, const std::vector<MetaEntry> &meta, std::string *error)
{
    bool ok = Exec(db, "DELETE FROM orvelanth_meta", error) && InsertMeta(db, meta, error) &&
              Exec(db, "COMMIT", error);
    if (!ok && sqlite3_errcode(db) == SQLITE_BUSY)
        *error = InUseError(kUpdateWaitSeconds * 1000);
    return ok;
}

// The update of an existing file, in its write transaction; *written stays false where nothing
// differs. Errors name the file, but the guards' and the merge's, which name their source.
bool UpdateInPlace(const std::string &path, const DatabaseState &state,
                   const std::vector<RegistryUpdate> &updates,
                   std::vector<std::vector<RegistryRows>> &arrived, const UpdateSettings &settings,
                   UpdateResult *result, std::string *error)
{
    LockWait wait; // the busy handler's, as long as db is open
    wait.waiting = &settings.waiting;
    Connection db;
    // Interrupted, the transaction is rolled back: the old contents stay.
    StopOnSignals stopOnSignals;
    std::string why, readOnly;
    OldTable old;
    std::vector<PackedRows> kept;
    Plan plan;
    // A failed transaction ends with its connection: closing it rolls back what it wrote.
    if (!Begin(path, state.identity, &db, &wait, &readOnly, &why) || !OpenTable(db.get(), &old) ||
        !SurveyTable(db.get(), updates, &old, &kept, &why) ||
        !MakePlan(path, state, updates, arrived, kept, db.get(), old, settings.encoding, result,
                  &plan, &why)) {
        *error = path + ": " + why;
        return false;
    }
    // The write lock is held: from here on, only the searches in progress keep it waiting.
    wait.holder = LockHolder::Readers;
    // Written where anything differs, or the file is to take the current schema or encoding.
    bool sameEncoding = !state.hasTable || settings.encoding == state.encoding;
    if (!plan.anyChanged && state.hasTable && state.utf8Columns && sameEncoding) {
        // The rows stay; what the server answered is noted all the same, so that the next
        // update costs a short request a file. A file this process may not write keeps its own.
        std::vector<MetaEntry> meta = WithNewValidators(state, updates);
        if (meta == state.meta || !readOnly.empty())
            return true;
        if (!WriteMetaAndCommit(db.get(), meta, &why)) {
            *error = path + ": " + why;
            return false;
        }
        if (db.Close() != SQLITE_OK) {
            *error = path + ": cannot close it";
            return false;
        }
        result->meta = std::move(meta);
        result->validatorsWritten = true;
        return true;
    }
    if (!CheckRegistrySizes(plan.sizes, old.counts, settings.allowSmall, settings.allowShrink,
                            error))
        return false;
    if (!readOnly.empty()) {
        *error = path + ": cannot be written (a read-only file, or a folder this user may not " +
                 "write, where SQLite keeps its journal); nothing was written";
        return false;
    }
    if (!WriteAndCommit(db.get(), path, old.current, plan.comparison, plan.database->Rows(),
                        result->meta, &why)) {
        *error = path + ": " + why;
        return false;
    }
    if (db.Close() != SQLITE_OK) {
        *error = path + ": cannot close it";
        return false;
    }
    result->written = true;
    return true;
}

} // namespace

bool UpdateVendorDatabase(const std::string &path, const DatabaseState &state,
                          std::vector<RegistryUpdate> &updates, const UpdateSettings &settings,
                          UpdateResult *result, std::string *error)
{
    *result = UpdateResult();
    std::vector<std::vector<RegistryRows>> arrived(updates.size());
    for (size_t k = 0; k < updates.size(); ++k) {
        if (!updates[k].files.empty() &&
            !ConvertArrived(updates[k], settings.encoding, &arrived[k], error))
            return false;
    }
    ReturnFreedMemory(); // what the files' records and the merged CSV files' rows took
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!std::filesystem::is_regular_file(path, ec)) {
            *error = path + ": not a database file";
            return false;
        }
        if (!state.damaged)
            return UpdateInPlace(path, state, updates, arrived, settings, result, error);
    }
    // No file (yet), or a damaged one: a new one, compared with nothing.
    std::vector<PackedRows> kept;
    Plan plan;
    if (!MakePlan(path, state, updates, arrived, kept, nullptr, OldTable(), settings.encoding,
                  result, &plan, error) ||
        !CheckRegistrySizes(plan.sizes, {}, settings.allowSmall, settings.allowShrink, error) ||
        !WriteVendorDatabaseByRename(path, plan.database->Rows(), result->meta, error))
        return false;
    result->written = true;
    return true;
}
