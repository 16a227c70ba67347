# SQLite for the sanitizer build: the amalgamation compiled with this build's AddressSanitizer and
# UBSan flags, as SQLite::SQLite3, so that a statement, connection or blob used after it is gone
# is reported where SQLite reads it (the system's libsqlite3 is not instrumented: there ASan sees
# nothing). The options are those of the release build's SQLite (SQLite3Bundled.cmake), so the
# tests see what it does.
include(${CMAKE_CURRENT_LIST_DIR}/SQLite3Amalgamation.cmake)

add_library(sqlite3 STATIC "${SQLITE_SOURCE_DIR}/sqlite3.c")
target_include_directories(sqlite3 SYSTEM INTERFACE "${SQLITE_SOURCE_DIR}")
target_compile_definitions(sqlite3 PRIVATE ${SQLITE_DEBIAN_DEFINITIONS}
    # Every object from malloc, so ASan watches each: no lookaside pool to hide a freed one in;
    # and SQLite's own checks of its API's use and of its invariants.
    SQLITE_OMIT_LOOKASIDE SQLITE_ENABLE_API_ARMOR SQLITE_DEBUG)
# -w: SQLite's warnings are not ours to fix.
target_compile_options(sqlite3 PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)

add_library(SQLite::SQLite3 ALIAS sqlite3)
