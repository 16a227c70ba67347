// The main dialog procedure: search, clean, list layout, and the settings at open and close.
#include "MainDialog.h"

#include "AppGlobals.h"
#include "ResultList.h"
#include "VendorSearch.h"
#include "WindowSettings.h"
#include "resource.h"

#include <sqlite3.h>

// The list's top edge in client pixels, taken once; the list keeps it on every resize.
static WORD g_listTop;

static void LayOutResultList(LPARAM sizeParam)
{
    // A WM_SIZE can come before the list's handle is known; there is nothing to move then.
    if (g_hList == NULL)
        return;
    int width = LOWORD(sizeParam);
    int height = HIWORD(sizeParam);
    MoveWindow(g_hList, 2, g_listTop, width - 4, height - g_listTop - 2, TRUE);
}

INT_PTR CALLBACK MainDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        g_hList = GetDlgItem(hDlg, IDC_RESULT_LIST);
        g_hMacEdit = GetDlgItem(hDlg, IDC_MAC_EDIT);
        g_hNameEdit = GetDlgItem(hDlg, IDC_NAME_EDIT);
        CreateResultColumns();

        // Before the settings move the dialog: that move sends the WM_SIZE that uses it.
        RECT listRect;
        GetWindowRect(g_hList, &listRect);
        MapWindowPoints(NULL, hDlg, (POINT *)&listRect, 2);
        g_listTop = (WORD)listRect.top;

        LoadWindowSettings(hDlg);
        return TRUE; // the focus goes to the first tab stop, the MAC field
    }
    case WM_SIZE:
        LayOutResultList(lParam);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_SEARCH:
            RunVendorSearch();
            break;
        case IDC_CLEAN:
            ClearResultList();
            break;
        }
        // IDCANCEL (Escape) is not handled, so Escape leaves the dialog open.
        return FALSE;
    case WM_CLOSE:
        sqlite3_close(g_db);
        SaveWindowSettings(hDlg);
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return FALSE;
}
