// Small vendor databases made by the tests, and the query's rows read back.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

typedef std::vector<std::string> TextRow;

// Inserts the eight columns the program reads; the tool's further columns stay NULL.
#define VENDOR_INSERT                                                                              \
    "INSERT INTO orvelanth (mac, hex, name, organization, office, address, post, country) "

// A fresh path in the temporary directory, unique within the test run; no file there yet.
std::string FreshTempPath(const std::string &stem);

// Runs SQL on db; fails the current test with SQLite's message when it does not succeed.
void ExecSql(sqlite3 *db, const std::string &sql);

// A database file at path with the vendor database's own schema and the given SQL inserts
// (VENDOR_INSERT ...) already run.
// The caller closes it.
sqlite3 *MakeVendorDatabase(const std::string &path, const std::string &inserts);

// The rows RunVendorQuery hands on for the two field texts, and its result code.
std::vector<TextRow> QueryVendorRows(sqlite3 *db, const char *macText, const char *nameText,
                                     int *result = nullptr);
