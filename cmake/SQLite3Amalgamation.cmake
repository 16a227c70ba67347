# SQLite's amalgamation (sqlite3.c, sqlite3.h) for the builds that compile SQLite themselves: the
# Windows sqlite3.dll, the native tool's SQLite built in, and the sanitizer build's instrumented
# SQLite. It comes from
# SQLITE_AMALGAMATION_DIR, or else is made once per build tree from Debian's source package
# sqlite3 (with Debian's patches), so no SQLite code is in the project. Sets SQLITE_SOURCE_DIR.
set(SQLITE_AMALGAMATION_DIR "" CACHE PATH
    "Folder with sqlite3.c and sqlite3.h; empty: make them from Debian's source package sqlite3")

# Runs one configure-time step and stops with its output if it fails.
function(_sqlite_step what dir)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        string(REPLACE "\n" "\n  " out "  ${out}")  # indented, so message() keeps its lines
        message(FATAL_ERROR "SQLite: ${what} failed (${rc}) in ${dir}:\n${out}\n"
                            "Or set SQLITE_AMALGAMATION_DIR to a folder with sqlite3.c and sqlite3.h.")
    endif()
endfunction()

if(SQLITE_AMALGAMATION_DIR)
    set(_sqlite_dir "${SQLITE_AMALGAMATION_DIR}")
else()
    set(_sqlite_work "${CMAKE_BINARY_DIR}/sqlite-src")
    set(_sqlite_dir "${_sqlite_work}/amalgamation")
    # The files are copied there only at the end, so their presence means a finished run.
    if(NOT EXISTS "${_sqlite_dir}/sqlite3.c" OR NOT EXISTS "${_sqlite_dir}/sqlite3.h")
        find_program(SQLITE_TCLSH NAMES tclsh)
        if(NOT SQLITE_TCLSH)
            message(FATAL_ERROR "SQLite: making the amalgamation needs tclsh (Debian package tcl).")
        endif()
        file(REMOVE_RECURSE "${_sqlite_work}")
        file(MAKE_DIRECTORY "${_sqlite_work}/build")

        message(STATUS "SQLite: apt-get source sqlite3")
        # As root apt warns that its _apt sandbox cannot write here and downloads unsandboxed.
        _sqlite_step("apt-get source sqlite3" "${_sqlite_work}" apt-get source sqlite3)
        file(GLOB _sqlite_configure "${_sqlite_work}/sqlite3-*/configure")
        if(NOT _sqlite_configure)
            message(FATAL_ERROR "SQLite: no sqlite3-*/configure in ${_sqlite_work} after apt-get source.")
        endif()
        list(GET _sqlite_configure 0 _sqlite_configure)

        # SQLite's tools are built and run here, so use the host compiler and drop any cross
        # settings (and an outer make's jobserver, when cmake is re-run from make).
        set(_sqlite_env env -u CFLAGS -u CPPFLAGS -u LDFLAGS -u LIBS -u CONFIG_SITE
                           -u MAKEFLAGS -u MFLAGS -u MAKELEVEL CC=cc)
        message(STATUS "SQLite: configure (host cc)")
        # --disable-tcl: only tclsh is needed for sqlite3.c, not Tcl's development files.
        _sqlite_step("configure" "${_sqlite_work}/build"
                     ${_sqlite_env} sh "${_sqlite_configure}" --disable-tcl)
        message(STATUS "SQLite: make sqlite3.c")
        cmake_host_system_information(RESULT _sqlite_jobs QUERY NUMBER_OF_LOGICAL_CORES)
        _sqlite_step("make sqlite3.c" "${_sqlite_work}/build"
                     ${_sqlite_env} make -j${_sqlite_jobs} sqlite3.c)
        # Only the two files, so the include folder holds none of the build's other headers.
        file(COPY "${_sqlite_work}/build/sqlite3.c" "${_sqlite_work}/build/sqlite3.h"
             DESTINATION "${_sqlite_dir}")
    endif()
endif()

foreach(_f sqlite3.c sqlite3.h)
    if(NOT EXISTS "${_sqlite_dir}/${_f}")
        message(FATAL_ERROR "SQLite: ${_sqlite_dir}/${_f} not found.")
    endif()
endforeach()
file(STRINGS "${_sqlite_dir}/sqlite3.h" _sqlite_version REGEX "^#define SQLITE_VERSION ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" _sqlite_version "${_sqlite_version}")
message(STATUS "SQLite: ${_sqlite_version} from ${_sqlite_dir}")
set(SQLITE_SOURCE_DIR "${_sqlite_dir}")

# The options of Debian's libsqlite3 where they change behaviour, and the platform functions its
# configure finds on Linux (without HAVE_USLEEP a busy wait sleeps whole seconds, without
# HAVE_PREAD each page read is a seek and a read): for the native builds, so that SQLite built in
# behaves as the system's library does. But for the SQL math functions, which the tool never
# calls: they would load libm into every process, a tenth of a lookup's start.
set(SQLITE_DEBIAN_DEFINITIONS
    SQLITE_THREADSAFE=1 SQLITE_SECURE_DELETE SQLITE_DEFAULT_RECURSIVE_TRIGGERS=1
    SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_MAX_VARIABLE_NUMBER=250000 SQLITE_MAX_SCHEMA_RETRY=25
    SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_DBSTAT_VTAB
    SQLITE_ENABLE_UNLOCK_NOTIFY SQLITE_USE_URI=1 SQLITE_SOUNDEX
    HAVE_USLEEP=1 HAVE_FDATASYNC=1 HAVE_LOCALTIME_R=1 HAVE_GMTIME_R=1 HAVE_ISNAN=1
    HAVE_STRCHRNUL=1 HAVE_PREAD=1 HAVE_PWRITE=1 HAVE_PREAD64=1 HAVE_PWRITE64=1)
