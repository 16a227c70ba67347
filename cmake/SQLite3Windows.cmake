# SQLite for the Windows build: sqlite3.dll made from the amalgamation, as SQLite::SQLite3.
include(${CMAKE_CURRENT_LIST_DIR}/SQLite3Amalgamation.cmake)

# With what every connection gets (src/sqlite/EveryConnection.c), and the journal check it
# shares with orvelanth-db.
add_library(sqlite3 SHARED "${SQLITE_SOURCE_DIR}/sqlite3.c"
    "${PROJECT_SOURCE_DIR}/src/sqlite/EveryConnection.c"
    "${PROJECT_SOURCE_DIR}/tools/vendordb/db/ForeignJournal.c")
set_target_properties(sqlite3 PROPERTIES PREFIX "" OUTPUT_NAME sqlite3)
target_include_directories(sqlite3 INTERFACE "${SQLITE_SOURCE_DIR}")
# Only what SQLITE_API marks is exported; consumers import it directly, not through auto-import.
target_compile_definitions(sqlite3
    PRIVATE "SQLITE_API=__declspec(dllexport)"
    INTERFACE "SQLITE_API=__declspec(dllimport)")
# One thread, no legacy behaviour, less bookkeeping: SQLite's recommended options for speed.
target_compile_definitions(sqlite3 PRIVATE
    SQLITE_THREADSAFE=0 SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED
    SQLITE_OMIT_SHARED_CACHE SQLITE_LIKE_DOESNT_MATCH_BLOBS)
# SQLite's normal locking: a search takes its shared lock and lets go at its end, so
# orvelanth-db can update db.db3 while the program is open (the lock costs a few Wine server round
# trips per search, not per row). A 16 MiB page cache holds the whole vendor database: a search
# reads no page again until another process has changed the file.
target_compile_definitions(sqlite3 PRIVATE SQLITE_DEFAULT_CACHE_SIZE=-16384)
# Every connection gets a busy timeout, so a search that meets an update's commit waits for it
# instead of coming back empty, and a journal of another file is set aside before it is read.
target_compile_definitions(sqlite3 PRIVATE SQLITE_EXTRA_INIT=orvelanth_sqlite_init)
target_include_directories(sqlite3 PRIVATE "${SQLITE_SOURCE_DIR}"
    "${PROJECT_SOURCE_DIR}/tools/vendordb/db")
# -O2 comes after the build type's flags, so it wins; -w: SQLite's warnings are not ours to fix.
target_compile_options(sqlite3 PRIVATE -O2 -w)
# Without it the DLL needs libgcc_s_dw2-1.dll, which is not next to it and Wine cannot load it.
target_link_options(sqlite3 PRIVATE -static-libgcc)

add_library(SQLite::SQLite3 ALIAS sqlite3)
