# SQLite for the native build: the amalgamation of Debian's source package compiled into the tool,
# as SQLite::SQLite3. A lookup of one address in a fresh process spent a quarter of its time
# loading and relocating the shared libsqlite3; built in, it starts nearly as a static C program
# does.
# The options are Debian's (SQLite3Amalgamation.cmake), so it behaves as the system's library;
# without the SQL math functions it needs no libm.
# A distribution that would rather have security updates of libsqlite3 reach the tool without a
# rebuild configures with -DORVELANTH_SYSTEM_SQLITE=ON.
include(${CMAKE_CURRENT_LIST_DIR}/SQLite3Amalgamation.cmake)

add_library(sqlite3 STATIC "${SQLITE_SOURCE_DIR}/sqlite3.c")
target_include_directories(sqlite3 SYSTEM INTERFACE "${SQLITE_SOURCE_DIR}")
target_compile_definitions(sqlite3 PRIVATE ${SQLITE_DEBIAN_DEFINITIONS})
# -w: SQLite's warnings are not ours to fix.
target_compile_options(sqlite3 PRIVATE -w)
find_package(Threads REQUIRED)
target_link_libraries(sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS})

add_library(SQLite::SQLite3 ALIAS sqlite3)
