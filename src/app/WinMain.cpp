// The program's entry: common controls, the vendor database, then the main dialog.
#include "AppGlobals.h"
#include "MainDialog.h"
#include "resource.h"

#include <commctrl.h>
#include <sqlite3.h>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    // Relative on purpose: the database is the one in the current directory.
    if (sqlite3_open("db.db3", &g_db) != SQLITE_OK) {
        MessageBoxA(NULL, "Can't open file \"db.db3\"", "Error", MB_OK | MB_ICONERROR);
        return 0;
    }
    return (int)DialogBoxParamA(hInstance, MAKEINTRESOURCEA(IDD_MAIN), NULL, MainDialogProc, 0);
}
