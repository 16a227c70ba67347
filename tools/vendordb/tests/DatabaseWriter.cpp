// Another process writing the vendor database, for the tests of what a write does to others:
//   vendordb_writer cut DB READY    begins a write, puts changed pages into DB itself (its
//                                   journal holding the old ones), makes the file READY and
//                                   waits to be killed: a writer cut off in its commit
//   vendordb_writer hold DB READY MS   takes DB's exclusive lock, makes READY, holds the lock
//                                   for MS milliseconds and lets go, changing nothing
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool Exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "vendordb_writer: %s: %s\n", sql, message ? message : "?");
    sqlite3_free(message);
    return false;
}

bool MakeReady(const char *path)
{
    std::FILE *file = std::fopen(path, "w");
    return file != nullptr && std::fclose(file) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "cut" && argc == 4) || (mode == "hold" && argc == 5))) {
        std::fprintf(stderr, "usage: vendordb_writer cut DB READY | hold DB READY MS\n");
        return 2;
    }
    Connection db;
    if (sqlite3_open_v2(argv[2], db.Out(), SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "vendordb_writer: %s: %s\n", argv[2], sqlite3_errmsg(db.get()));
        return 1;
    }
    sqlite3_busy_timeout(db.get(), 10000);
    if (mode == "cut") {
        // A cache of two pages spills the changed ones into the file long before a commit.
        if (!Exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN;"
                            " UPDATE orvelanth SET name = 'CUT OFF ' || name, hex = '000000';"
                            " INSERT INTO orvelanth SELECT * FROM orvelanth;"
                            " INSERT INTO orvelanth SELECT * FROM orvelanth;"
                            " INSERT INTO orvelanth SELECT * FROM orvelanth;"
                            " DELETE FROM orvelanth_meta;") ||
            !MakeReady(argv[3]))
            return 1;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!Exec(db.get(), "BEGIN EXCLUSIVE") || !MakeReady(argv[3]))
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
    if (!Exec(db.get(), "ROLLBACK"))
        return 1;
    return 0;
}
