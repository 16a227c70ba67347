// The vendor database's contract: the table the program reads, its index, the tool's metadata
// table, the program's one statement and its row limit. Portable, no Windows headers; the
// program, orvelanth-db and every test database take them from here.
#pragma once

// The most rows one search shows; the statement below says it to SQLite.
#define VENDOR_ROW_LIMIT 1000

#define VENDOR_STRINGIFY_(x) #x
#define VENDOR_STRINGIFY(x)  VENDOR_STRINGIFY_(x)

// mac is declared COLLATE NOCASE and indexed, so "mac LIKE 'prefix%'" (LIKE ignores ASCII case)
// searches the index instead of reading every row. The program reads the first eight columns;
// the others are the tool's: the registry, and the text columns as registered, in UTF-8
// whatever the database's encoding (the program's 8-bit columns lose what their code page
// lacks).
inline constexpr char kVendorTableSchema[] =
    "CREATE TABLE orvelanth (mac TEXT COLLATE NOCASE, hex TEXT, name TEXT, organization TEXT,"
    " office TEXT, address TEXT, post TEXT, country TEXT, registry TEXT, name_utf8 TEXT,"
    " organization_utf8 TEXT, office_utf8 TEXT, address_utf8 TEXT, post_utf8 TEXT)";

// The columns of the program's statement (below) with the UTF-8 ones in place of the 8-bit text,
// in the same order, for the tool's output.
inline constexpr char kVendorUtf8Columns[] =
    "hex, name_utf8, organization_utf8, office_utf8, address_utf8, post_utf8, country";

inline constexpr char kVendorIndexSchema[] = "CREATE INDEX orvelanth_mac ON orvelanth (mac)";

// Key and value pairs of the tool (encoding, sources, build time), always UTF-8.
inline constexpr char kVendorMetaSchema[] =
    "CREATE TABLE orvelanth_meta (key TEXT PRIMARY KEY, value TEXT)";

// The program's search: both inputs reach it only as bound values (?1 the MAC pattern, ?2 the
// Name pattern). No ORDER BY: rows come as SQLite delivers them, which with the index on mac
// is in mac order.
inline constexpr char kVendorQuery[] =
    "SELECT hex, name, organization, office, address, post, country FROM orvelanth"
    " WHERE mac LIKE ?1 AND name LIKE ?2 LIMIT " VENDOR_STRINGIFY(VENDOR_ROW_LIMIT);

enum {
    VENDOR_COLUMN_COUNT = 7 // the statement's columns: hex, name, organization ... country
};
