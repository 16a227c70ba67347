// The vendor query: the one statement run on the vendor database, portable, no Windows headers.
#pragma once

struct sqlite3;

#include "MacPrefix.h"
#include "VendorSchema.h"

enum {
    VENDOR_FIELD_SIZE = 32, // an input field counts up to 31 characters and its NUL
    VENDOR_MAC_PATTERN_SIZE = MAC_PREFIX_SIZE + 1,
    VENDOR_NAME_PATTERN_SIZE = VENDOR_FIELD_SIZE + 2
};

// The query's two bound values for the texts of the MAC and Name fields (of which only the first
// VENDOR_FIELD_SIZE - 1 characters count): into macPattern (VENDOR_MAC_PATTERN_SIZE bytes) the
// prefix's digits then '%', into namePattern (VENDOR_NAME_PATTERN_SIZE bytes) '%', the name as
// typed ('%' and '_' stay wildcards), '%'.
void MakeVendorPatterns(const char *macText, const char *nameText, char *macPattern,
                        char *namePattern);

// Receives one result row. cells[0..6] are NUL-terminated and never null (an SQL NULL is "");
// they are valid only until the callback returns.
typedef void (*VendorRowProc)(void *context, int row, const char *const *cells);

// Runs the vendor query for the texts of the MAC and Name fields, of which only the first
// VENDOR_FIELD_SIZE - 1 characters count, and hands each row on, numbered from 0, in the order
// the database delivers them. Returns SQLITE_DONE when every row was handed on, otherwise the
// SQLite error that ended the query (rows handed on before a stepping error stay handed on).
int RunVendorQuery(sqlite3 *db, const char *macText, const char *nameText, VendorRowProc onRow,
                   void *context);
