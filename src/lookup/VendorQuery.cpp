// The vendor query: portable, no Windows headers.
#include "VendorQuery.h"

#include "MacPrefix.h"

#include <sqlite3.h>
#include <string.h>

// Copies at most the first VENDOR_FIELD_SIZE - 1 characters of text, as the dialog reads a field.
static void CopyFieldText(char *field, const char *text)
{
    size_t length = strlen(text);
    if (length > VENDOR_FIELD_SIZE - 1)
        length = VENDOR_FIELD_SIZE - 1;
    memcpy(field, text, length);
    field[length] = '\0';
}

void MakeVendorPatterns(const char *macText, const char *nameText, char *macPattern,
                        char *namePattern)
{
    char macField[VENDOR_FIELD_SIZE];
    char nameField[VENDOR_FIELD_SIZE];
    CopyFieldText(macField, macText);
    CopyFieldText(nameField, nameText);

    char prefix[MAC_PREFIX_SIZE];
    NormalizeMacPrefix(macField, prefix);

    // The prefix then '%'; '%', the name, '%'. The name is used as typed: '%' and '_' stay
    // wildcards.
    size_t prefixLength = strlen(prefix);
    memcpy(macPattern, prefix, prefixLength);
    macPattern[prefixLength] = '%';
    macPattern[prefixLength + 1] = '\0';

    size_t nameLength = strlen(nameField);
    namePattern[0] = '%';
    memcpy(namePattern + 1, nameField, nameLength);
    namePattern[nameLength + 1] = '%';
    namePattern[nameLength + 2] = '\0';
}

int RunVendorQuery(sqlite3 *db, const char *macText, const char *nameText, VendorRowProc onRow,
                   void *context)
{
    char macPattern[VENDOR_MAC_PATTERN_SIZE];
    char namePattern[VENDOR_NAME_PATTERN_SIZE];
    MakeVendorPatterns(macText, nameText, macPattern, namePattern);

    sqlite3_stmt *statement = NULL;
    int rc = sqlite3_prepare_v2(db, kVendorQuery, -1, &statement, NULL);
    if (rc != SQLITE_OK)
        return rc;

    // The patterns outlive the statement, so SQLite need not copy them.
    rc = sqlite3_bind_text(statement, 1, macPattern, -1, SQLITE_STATIC);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(statement, 2, namePattern, -1, SQLITE_STATIC);

    if (rc == SQLITE_OK) {
        int row = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const char *cells[VENDOR_COLUMN_COUNT];
            for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column) {
                const unsigned char *text = sqlite3_column_text(statement, column);
                cells[column] = text != NULL ? (const char *)text : "";
            }
            onRow(context, row, cells);
            ++row;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}
