// An update of the vendor database: what is read of it before the requests (its metadata), and
// the one write transaction that reads its rows, compares them with the registries that came,
// holds them to the guards and writes only what differs. The file is opened once for each.
#pragma once

#include "Build.h"
#include "Database.h"

#include <functional>
#include <string>
#include <vector>

// What the database at a path holds, as far as an update reads it before its requests.
struct DatabaseState {
    bool exists = false;
    std::string identity;  // FileIdentity of the file, taken before it was opened
    bool hasTable = false; // false for an empty file (the program makes one where it finds none)
    // Failed the check after a write cut short was put back into it: read no further, and
    // replaced by a new file.
    bool damaged = false;
    bool utf8Columns = false; // the current schema (HasUtf8Columns)
    TextEncoding encoding = TextEncoding::Windows1252;
    std::vector<MetaEntry> meta;
    // Each source's metadata (the keys after "source.N."), in the database's order.
    std::vector<std::vector<MetaEntry>> sources;
};

// Reads the metadata and the schema of the database at path, not its rows; a path without a file
// reads as none, opened not at all. A file that fails SQLite's check reads as damaged, and
// nothing more of it is read. False with error for a file that is no vendor database.
bool ReadDatabaseState(const std::string &path, DatabaseState *state, std::string *error);

// The value of key in meta; "" where it has none.
std::string MetaValue(const std::vector<MetaEntry> &meta, const std::string &key);
// The sources of the database that gave registry (a name, "MA-L") in format ("text", "csv"; any
// where null), in its order.
std::vector<const std::vector<MetaEntry> *>
SourcesOf(const DatabaseState &state, const char *registry, const char *format = nullptr);

// A file of a registry that came anew: parsed (its records are taken over), and what the
// metadata records of where it came from (url, etag, ..., modified).
struct ArrivedFile {
    RegistrySource *source = nullptr;
    std::vector<MetaEntry> meta;
    // Its rows, where they were made as it was read (RowMaker, in the update's encoding; source
    // then holds no records): taken over too. Else they are made of source's records.
    RegistryRows *rows = nullptr;
};

// One registry of an update: the files of it that came (its text file, its CSV file or both,
// merged as build merges them), or none, where what the database has of it stays, with the
// metadata of the files it came from.
struct RegistryUpdate {
    Registry registry = Registry::MaL;
    std::vector<ArrivedFile> files;
};

// Whose lock an update waits for: another writer's before it starts, the readers' (the
// program's searches in progress) at its commit.
enum class LockHolder { Writer, Readers };

struct UpdateSettings {
    TextEncoding encoding = TextEncoding::Windows1252; // of the database written
    bool allowSmall = false;                           // CheckRegistrySizes's
    bool allowShrink = false;
    // Called once, when a wait for a lock has lasted a second (it lasts up to
    // kUpdateWaitSeconds); may be empty.
    std::function<void(LockHolder)> waiting;
};

// How a registry's rows changed, assignment by assignment: a prefix's rows (a few prefixes are
// assigned twice) compared as a group, every column of them.
struct RegistryChanges {
    long long rows = 0; // now
    long long added = 0, removed = 0, changed = 0;
    bool absent = false; // none of it came and the database has none: it is left out
};

struct UpdateResult {
    bool written = false;                    // false: nothing differed, the rows are untouched
    bool validatorsWritten = false;          // only the answers the server gave were noted
    std::vector<RegistryChanges> registries; // one per RegistryUpdate, in their order
    std::vector<MetaEntry> meta;             // of the database as written
};

// Brings the database at path (as state was read from it) to the registries of updates, in
// table order, while programs may be reading it: one write transaction in which its rows are
// read, compared with the new ones and, where anything differs or the schema is not the current
// one (or the encoding changes), held to the guards (CheckRegistrySizes) and written: the rows of
// the prefixes that differ where the table is the current one, else the tables made anew. A
// reader sees the old contents or the new, never a mix; a failure leaves the old; the commit
// waits up to kUpdateWaitSeconds for readers to let go. A path without a file gets a new one, as
// WriteVendorDatabaseByRename makes it. When another file has taken the place of the one state
// was read from (a build renamed its own over it), nothing is written and that is the error.
// The files' records are taken over.
bool UpdateVendorDatabase(const std::string &path, const DatabaseState &state,
                          std::vector<RegistryUpdate> &updates, const UpdateSettings &settings,
                          UpdateResult *result, std::string *error);
