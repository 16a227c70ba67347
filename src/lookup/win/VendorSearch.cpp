// The Search command on Windows: reads the edits and fills the list from the portable query.
#include "VendorSearch.h"

#include "AppGlobals.h"
#include "ResultList.h"
#include "VendorQuery.h"

static void AddResultRow(void *, int row, const char *const *cells)
{
    for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column)
        SetResultCell(row, column, cells[column]);
}

void RunVendorSearch()
{
    // First, so that a failed search too leaves none of the earlier rows.
    ClearResultList();

    char macText[VENDOR_FIELD_SIZE] = "";
    char nameText[VENDOR_FIELD_SIZE] = "";
    GetWindowTextA(g_hMacEdit, macText, sizeof macText);
    GetWindowTextA(g_hNameEdit, nameText, sizeof nameText);

    RunVendorQuery(g_db, macText, nameText, AddResultRow, NULL);
}
