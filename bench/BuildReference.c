/* The yardstick of a build: a bare C program that writes the rows a build wrote into a fresh
 * database file with the same schema, index and settings, in one transaction; no parsing, no
 * names cleaned, no lookup blocks. Its input is what the sqlite3 shell exports of the built table:
 * a line per row, rowid and the fourteen columns, separated by tabs.
 * Usage: build_reference ROWS.tsv NEW.db3 */
#define _POSIX_C_SOURCE 200809L
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kCells = 15 }; /* rowid and the table's columns */

static int Exec(sqlite3 *db, const char *sql)
{
    char *message = NULL;
    if (sqlite3_exec(db, sql, NULL, NULL, &message) == SQLITE_OK)
        return 1;
    fprintf(stderr, "build_reference: %s\n", message != NULL ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return 0;
}

int main(int argc, char **argv)
{
    FILE *input;
    sqlite3 *db = NULL;
    sqlite3_stmt *insert = NULL;
    char *line = NULL;
    size_t room = 0;
    ssize_t length;
    long rows = 0;
    int ok;
    if (argc != 3) {
        fprintf(stderr, "usage: build_reference ROWS.tsv NEW.db3\n");
        return 2;
    }
    input = fopen(argv[1], "rb");
    if (input == NULL) {
        perror(argv[1]);
        return 1;
    }
    remove(argv[2]);
    ok = sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) ==
             SQLITE_OK &&
         Exec(db, "PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=NORMAL;"
                  " BEGIN;"
                  " CREATE TABLE orvelanth (mac TEXT COLLATE NOCASE, hex TEXT, name TEXT,"
                  " organization TEXT, office TEXT, address TEXT, post TEXT, country TEXT,"
                  " registry TEXT, name_utf8 TEXT, organization_utf8 TEXT, office_utf8 TEXT,"
                  " address_utf8 TEXT, post_utf8 TEXT);"
                  " CREATE TABLE orvelanth_meta (key TEXT PRIMARY KEY, value TEXT)") &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO orvelanth (rowid, mac, hex, name, organization, office,"
                            " address, post, country, registry, name_utf8, organization_utf8,"
                            " office_utf8, address_utf8, post_utf8) VALUES (?1, ?2, ?3, ?4, ?5,"
                            " ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                            -1, &insert, NULL) == SQLITE_OK;
    while (ok && (length = getline(&line, &room, input)) > 0) {
        char *cell = line;
        int k;
        if (line[length - 1] == '\n')
            line[--length] = '\0';
        for (k = 0; ok && k < kCells; ++k) {
            char *end = strchr(cell, '\t');
            if (end == NULL && k + 1 < kCells) {
                fprintf(stderr, "build_reference: line %ld has %d cells of %d\n", rows + 1, k + 1,
                        kCells);
                ok = 0;
                break;
            }
            if (end != NULL)
                *end = '\0';
            ok = k == 0 ? sqlite3_bind_int64(insert, 1, strtoll(cell, NULL, 10)) == SQLITE_OK
                        : sqlite3_bind_text(insert, k + 1, cell, -1, SQLITE_STATIC) == SQLITE_OK;
            cell = end != NULL ? end + 1 : cell + strlen(cell);
        }
        ok = ok && sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        ++rows;
    }
    ok = ok && Exec(db, "CREATE INDEX orvelanth_mac ON orvelanth (mac); COMMIT");
    if (!ok && db != NULL)
        fprintf(stderr, "build_reference: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(insert);
    if (sqlite3_close(db) != SQLITE_OK)
        ok = 0;
    free(line);
    fclose(input);
    if (ok)
        printf("%ld rows\n", rows);
    return ok ? 0 : 1;
}
