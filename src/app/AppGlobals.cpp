// The shared globals: null until start-up and the dialog's initialisation set them.
#include "AppGlobals.h"

sqlite3 *g_db;
HWND g_hList;
HWND g_hMacEdit;
HWND g_hNameEdit;
