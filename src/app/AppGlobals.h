// The process-wide state that the application window owns and the other subsystems use.
#pragma once

#include <windows.h>

struct sqlite3;

extern sqlite3 *g_db;    // the vendor database, open for the dialog's whole life
extern HWND g_hList;     // the result list (IDC_RESULT_LIST)
extern HWND g_hMacEdit;  // the MAC field (IDC_MAC_EDIT)
extern HWND g_hNameEdit; // the Name field (IDC_NAME_EDIT)
