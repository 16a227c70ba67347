/* The yardstick of a lookup of one address in a fresh process: a static C program that opens the
 * database, runs one indexed query for the address's 24-bit prefix and prints the line the tool
 * prints for it, UTF-8 columns and all. Nothing else: no special addresses, no longer blocks.
 * Usage: start_reference DB ADDRESS   (ADDRESS as 00:1a:2b:3c:4d:5e) */
#include <sqlite3.h>

#include <ctype.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    char prefix[7];
    int k, n = 0, status = 1;
    sqlite3 *db = NULL;
    sqlite3_stmt *statement = NULL;
    if (argc != 3) {
        fprintf(stderr, "usage: start_reference DB ADDRESS\n");
        return 2;
    }
    for (k = 0; argv[2][k] != '\0' && n < 6; ++k) {
        if (isxdigit((unsigned char)argv[2][k]))
            prefix[n++] = (char)toupper((unsigned char)argv[2][k]);
    }
    prefix[n] = '\0';
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT hex, registry, coalesce(organization_utf8, organization)"
                           " FROM orvelanth WHERE mac = ? ORDER BY rowid",
                           -1, &statement, NULL) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, prefix, -1, SQLITE_STATIC) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            printf("%s\t%s\t%s\t%s\n", argv[2], (const char *)sqlite3_column_text(statement, 0),
                   (const char *)sqlite3_column_text(statement, 1),
                   (const char *)sqlite3_column_text(statement, 2));
        status = 0;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return status;
}
