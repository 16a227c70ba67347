// The settings file "orvelanth.ini" in the current directory: window rectangle and column widths.
#pragma once

#include <windows.h>

enum { SETTINGS_PATH_SIZE = 512 };

// Moves the dialog to the saved rectangle (each edge defaulting to the current one; the current
// one whole when the saved one is on no monitor) and sets the column widths (each defaulting to
// its ResultColumns width). The move is made in every case.
void LoadWindowSettings(HWND hDlg);

// Writes the dialog's window rectangle as a normal window has it (also when it is minimised or
// maximised) and the seven column widths, in that order.
void SaveWindowSettings(HWND hDlg);

// Builds "<current directory>\orvelanth.ini" into path (SETTINGS_PATH_SIZE bytes). Returns FALSE,
// with path empty, when the directory cannot be had or the whole path does not fit.
BOOL BuildSettingsPath(char *path);
