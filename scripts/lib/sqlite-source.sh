# SQLite's amalgamation is made from Debian's source package once per build tree (apt-get source,
# configure, make: a minute). Sourced by the scripts that configure several trees, so that the
# later ones take what the first made. Sets sqlite_source to the cmake option naming the
# amalgamation of the first tree of those given (under build/) that has one; else to nothing.
sqlite_source_of() {
    sqlite_source=()
    if [ -n "${SQLITE_AMALGAMATION_DIR:-}" ]; then
        sqlite_source=(-DSQLITE_AMALGAMATION_DIR="$SQLITE_AMALGAMATION_DIR")
        return
    fi
    local tree
    for tree in "$@"; do
        if [ -f "$ROOT/build/$tree/sqlite-src/amalgamation/sqlite3.c" ]; then
            sqlite_source=(-DSQLITE_AMALGAMATION_DIR="$ROOT/build/$tree/sqlite-src/amalgamation")
            return
        fi
    done
}
