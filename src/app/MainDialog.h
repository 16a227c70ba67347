// The main dialog: its procedure is the program's only message handler.
#pragma once

#include <windows.h>

INT_PTR CALLBACK MainDialogProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
