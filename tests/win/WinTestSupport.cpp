// Helpers for the Windows tests: the real dialog, messages pumped, the list read through its own
// messages.
#include "WinTestSupport.h"

#include "MainDialog.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

// Runs the dialog without a modal loop, so the tests decide when its messages are handled.
// OpenMainDialog registers the common controls first, since a dialog whose template names an
// unregistered class cannot be created, and both opening and closing end by emptying the message
// queue. The list functions use SendMessage and so read the control's present state without
// pumping.
void InitControlsOnce()
{
    static bool done;
    if (!done) {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        done = true;
    }
}

std::string EnterFreshDirectory(const char *stem)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // CreateDirectory fails on a name that exists, so the one it makes is new and empty.
    std::string path;
    for (int attempt = 0;; ++attempt) {
        // The temp path already ends in a backslash. Two calls within one clock tick get the same
        // count, so the attempt number tells them apart: "-0" is taken, "-1" is new.
        path = std::string(temp) + "orvelanth-" + stem + "-" + std::to_string(GetTickCount()) +
               "-" + std::to_string(attempt);
        if (CreateDirectoryA(path.c_str(), NULL))
            break;
    }
    EXPECT_TRUE(SetCurrentDirectoryA(path.c_str())) << path;
    return path;
}

HWND OpenMainDialog()
{
    InitControlsOnce();
    HWND hDlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MAIN), NULL,
                                   MainDialogProc, 0);
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_NE(nullptr, hDlg);
    PumpMessages();
    return hDlg;
}

void CloseMainDialog(HWND hDlg)
{
    // The dialog procedure finishes its close handling before DestroyWindow takes away the window
    // and the list it may read.
    SendMessageA(hDlg, WM_CLOSE, 0, 0);
    DestroyWindow(hDlg);
    PumpMessages();
}

void PumpMessages()
{
    MSG msg;
    // PM_REMOVE is needed, or the same message would be seen again and again; an empty queue ends
    // the loop without waiting.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int ListRowCount(HWND hList)
{
    return (int)SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0);
}

int ListColumnCount(HWND hList)
{
    HWND hHeader = (HWND)SendMessageA(hList, LVM_GETHEADER, 0, 0);
    return (int)SendMessageA(hHeader, HDM_GETITEMCOUNT, 0, 0);
}

std::string ListCellText(HWND hList, int row, int column)
{
    char text[4096] = "";
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(hList, LVM_GETITEMTEXTA, (WPARAM)row, (LPARAM)&item);
    return text;
}

std::string ListHeading(HWND hList, int column)
{
    char text[64] = "";
    LVCOLUMNA col = {};
    col.mask = LVCF_TEXT;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    // The marker tells a column that does not exist from one with an empty heading.
    if (!SendMessageA(hList, LVM_GETCOLUMNA, (WPARAM)column, (LPARAM)&col))
        return "<no column>";
    return text;
}

std::string WindowText(HWND hWnd)
{
    char text[1024] = "";
    GetWindowTextA(hWnd, text, sizeof text);
    return text;
}

std::string ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
