# SQLite for the sanitizer build: the release build's SQLite (SQLite3Bundled.cmake) compiled with
# this build's AddressSanitizer and UBSan flags, so that a statement, connection or blob used
# after it is gone is reported where SQLite reads it (the system's libsqlite3 is not
# instrumented: there ASan sees nothing). Its options are the release build's, so the tests see
# what it does.
include(${CMAKE_CURRENT_LIST_DIR}/SQLite3Bundled.cmake)

# Every object from malloc, so ASan watches each: no lookaside pool to hide a freed one in; and
# SQLite's own checks of its API's use and of its invariants.
target_compile_definitions(sqlite3 PRIVATE SQLITE_OMIT_LOOKASIDE SQLITE_ENABLE_API_ARMOR SQLITE_DEBUG)
