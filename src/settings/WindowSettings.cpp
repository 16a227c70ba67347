// The settings file: Windows profile functions on a path built from the current directory.
#include "WindowSettings.h"

#include "AppGlobals.h"
#include "ResultList.h"

#include <commctrl.h>
#include <string.h>

static const char kSettingsName[] = "\\orvelanth.ini";
static const char kWindowSection[] = "Window";
static const char kReportSection[] = "Report";

BOOL BuildSettingsPath(char *path)
{
    // On failure the call gives 0; when the buffer is too small, the size it would need.
    DWORD length = GetCurrentDirectoryA(SETTINGS_PATH_SIZE, path);
    if (length == 0 || length + sizeof kSettingsName > SETTINGS_PATH_SIZE) {
        path[0] = '\0';
        return FALSE;
    }
    memcpy(path + length, kSettingsName, sizeof kSettingsName);
    return TRUE;
}

// Without a path every value is its default: never read some other file.
static int ReadSetting(const char *path, const char *section, const char *key, int defaultValue)
{
    if (path[0] == '\0')
        return defaultValue;
    return (int)GetPrivateProfileIntA(section, key, defaultValue, path);
}

static void WriteSetting(const char *path, const char *section, const char *key, int value)
{
    if (path[0] == '\0')
        return;
    char text[32];
    wsprintfA(text, "%d", value);
    WritePrivateProfileStringA(section, key, text, path);
}

static void FormatColumnKey(char *key, int column)
{
    wsprintfA(key, "Column%d", column);
}

// The rectangle the window has when neither minimised nor maximised, in screen coordinates:
// closed while minimised, GetWindowRect would give Windows' parking place at (-32000, -32000).
static void GetNormalWindowRect(HWND hWnd, RECT *rect)
{
    WINDOWPLACEMENT placement;
    placement.length = sizeof placement;
    if (!GetWindowPlacement(hWnd, &placement)) {
        GetWindowRect(hWnd, rect);
        return;
    }
    *rect = placement.rcNormalPosition;
    // For a top-level window that is no tool window the placement is in workspace coordinates,
    // which start at the top left of the work area of the window's monitor, not of the screen.
    if ((GetWindowLongA(hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
        MONITORINFO monitor;
        monitor.cbSize = sizeof monitor;
        HMONITOR hMonitor = MonitorFromWindow(hWnd, MONITOR_DEFAULTTOPRIMARY);
        if (GetMonitorInfoA(hMonitor, &monitor))
            OffsetRect(rect, monitor.rcWork.left - monitor.rcMonitor.left,
                       monitor.rcWork.top - monitor.rcMonitor.top);
    }
}

void LoadWindowSettings(HWND hDlg)
{
    char path[SETTINGS_PATH_SIZE];
    BuildSettingsPath(path);

    RECT rect;
    GetWindowRect(hDlg, &rect);
    int top = ReadSetting(path, kWindowSection, "Top", rect.top);
    int bottom = ReadSetting(path, kWindowSection, "Bottom", rect.bottom);
    int left = ReadSetting(path, kWindowSection, "Left", rect.left);
    int right = ReadSetting(path, kWindowSection, "Right", rect.right);
    // A rectangle on no monitor (a screen since removed, or one stored by an older version for
    // a minimised window: -32000) would open the dialog where no one can see it.
    RECT stored = {left, top, right, bottom};
    if (MonitorFromRect(&stored, MONITOR_DEFAULTTONULL) != NULL)
        rect = stored;
    MoveWindow(hDlg, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);

    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i) {
        char key[32];
        FormatColumnKey(key, i);
        int width = ReadSetting(path, kReportSection, key, ResultColumns[i].width);
        SendMessageA(g_hList, LVM_SETCOLUMNWIDTH, (WPARAM)i, (LPARAM)(width & 0xFFFF));
    }
}

void SaveWindowSettings(HWND hDlg)
{
    char path[SETTINGS_PATH_SIZE];
    BuildSettingsPath(path);

    RECT rect;
    GetNormalWindowRect(hDlg, &rect);
    WriteSetting(path, kWindowSection, "Top", rect.top);
    WriteSetting(path, kWindowSection, "Bottom", rect.bottom);
    WriteSetting(path, kWindowSection, "Left", rect.left);
    WriteSetting(path, kWindowSection, "Right", rect.right);

    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i) {
        char key[32];
        FormatColumnKey(key, i);
        int width = (int)SendMessageA(g_hList, LVM_GETCOLUMNWIDTH, (WPARAM)i, 0);
        WriteSetting(path, kReportSection, key, width);
    }
}
