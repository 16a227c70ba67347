// Helpers for the tests that drive the real dialog and list-view under Wine.
#pragma once

#include <windows.h>

#include <string>

// Initialises the common controls as the program's start-up does (once per process).
void InitControlsOnce();

// Makes a fresh empty directory and makes it the current directory; returns its path.
std::string EnterFreshDirectory(const char *stem);

// Creates the main dialog modelessly from the program's own template and procedure.
HWND OpenMainDialog();

// Sends WM_CLOSE as the close box does, then destroys the (now hidden) modeless dialog.
void CloseMainDialog(HWND hDlg);

// Handles every message waiting for this thread's windows.
void PumpMessages();

int ListRowCount(HWND hList);
int ListColumnCount(HWND hList);
std::string ListCellText(HWND hList, int row, int column);
std::string ListHeading(HWND hList, int column);
std::string WindowText(HWND hWnd);

// The file's bytes, or "" when it cannot be read.
std::string ReadWholeFile(const std::string &path);
