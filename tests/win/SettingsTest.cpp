// The settings file with the real dialog: what a close writes and what the next open applies.
#include "AppGlobals.h"
#include "ResultList.h"
#include "TestDatabase.h"
#include "WinTestSupport.h"
#include "WindowSettings.h"
#include "resource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// The rectangle the template gives, from a dialog of the same template whose procedure
// applies no settings.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

RECT TemplateRect()
{
    InitControlsOnce();
    HWND hDlg = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_MAIN), NULL,
                                   PlainDialogProc, 0);
    RECT rect = {};
    GetWindowRect(hDlg, &rect);
    DestroyWindow(hDlg);
    return rect;
}

std::vector<int> DefaultWidths()
{
    std::vector<int> widths;
    for (const ResultColumn &column : ResultColumns)
        widths.push_back(column.width);
    return widths;
}

std::vector<int> ColumnWidths()
{
    std::vector<int> widths;
    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i)
        widths.push_back((int)SendMessageA(g_hList, LVM_GETCOLUMNWIDTH, i, 0));
    return widths;
}

RECT WindowRect(HWND hWnd)
{
    RECT rect = {};
    GetWindowRect(hWnd, &rect);
    return rect;
}

::testing::AssertionResult SameRect(const RECT &expected, const RECT &actual)
{
    if (EqualRect(&expected, &actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected (" << expected.left << ", " << expected.top << ")-(" << expected.right
           << ", " << expected.bottom << "), got (" << actual.left << ", " << actual.top << ")-("
           << actual.right << ", " << actual.bottom << ")";
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { directory = EnterFreshDirectory("settings"); }

    HWND Open()
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_open("db.db3", &g_db));
        return OpenMainDialog();
    }

    void WriteIni(const std::string &text)
    {
        std::ofstream("orvelanth.ini", std::ios::binary) << text;
    }

    std::string directory;
};

TEST_F(Settings, WithoutAFileTheTemplateRectangleAndDefaultWidthsApply)
{
    RECT expected = TemplateRect();
    HWND hDlg = Open();
    EXPECT_TRUE(SameRect(expected, WindowRect(hDlg)));
    EXPECT_EQ(DefaultWidths(), ColumnWidths());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
              GetFileAttributesA("orvelanth.ini")); // loading writes nothing
    CloseMainDialog(hDlg);
}

TEST_F(Settings, WhatACloseSavesTheNextOpenRestoresExactly)
{
    HWND hDlg = Open();
    MoveWindow(hDlg, 123, 77, 640, 480, TRUE);
    const int widths[] = {0, 33, 250, 1, 99, 140, 7};
    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i)
        SendMessageA(g_hList, LVM_SETCOLUMNWIDTH, i, widths[i]);
    RECT saved = WindowRect(hDlg);
    CloseMainDialog(hDlg);

    hDlg = Open();
    EXPECT_TRUE(SameRect(saved, WindowRect(hDlg)));
    EXPECT_EQ(std::vector<int>(widths, widths + RESULT_COLUMN_COUNT), ColumnWidths());
    CloseMainDialog(hDlg);
}

TEST_F(Settings, TheFileHoldsBothSectionsInOrderAsSignedDecimal)
{
    HWND hDlg = Open();
    MoveWindow(hDlg, -50, -30, 500, 300, TRUE);
    SendMessageA(g_hList, LVM_SETCOLUMNWIDTH, 1, 0);
    RECT rect = WindowRect(hDlg);
    ASSERT_EQ(-50, rect.left);
    ASSERT_EQ(-30, rect.top);
    CloseMainDialog(hDlg);

    std::string expected = "[Window]\r\nTop=-30\r\nBottom=" + std::to_string(rect.bottom) +
                           "\r\nLeft=-50\r\nRight=" + std::to_string(rect.right) +
                           "\r\n[Report]\r\n";
    for (int i = 0; i < RESULT_COLUMN_COUNT; ++i) {
        int width = i == 1 ? 0 : ResultColumns[i].width;
        expected += "Column" + std::to_string(i) + "=" + std::to_string(width) + "\r\n";
    }
    EXPECT_EQ(expected, ReadWholeFile("orvelanth.ini"));

    hDlg = Open();
    EXPECT_TRUE(SameRect(rect, WindowRect(hDlg)));
    CloseMainDialog(hDlg);
}

TEST_F(Settings, AFileWithOnlyLeftAndRightKeepsTheTopAndBottom)
{
    RECT expected = TemplateRect();
    expected.left = 40;
    expected.right = 700;
    WriteIni("[Window]\r\nLeft=40\r\nRight=700\r\n");
    HWND hDlg = Open();
    EXPECT_TRUE(SameRect(expected, WindowRect(hDlg)));
    EXPECT_EQ(DefaultWidths(), ColumnWidths());
    CloseMainDialog(hDlg);
}

// What the program itself sends: the control would take the low 16 bits of any lParam on its
// own, so its answer cannot tell whether the program cut the value.
std::vector<LPARAM> g_sentWidths;
WNDPROC g_listProc;

LRESULT CALLBACK RecordWidths(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LVM_SETCOLUMNWIDTH)
        g_sentWidths.push_back(lParam);
    return CallWindowProcA(g_listProc, hWnd, message, wParam, lParam);
}

TEST_F(Settings, WidthsReachTheControlAsTheirLow16Bits)
{
    HWND hDlg = Open();
    WriteIni("[Report]\r\nColumn0=0\r\nColumn1=65536\r\nColumn2=65626\r\nColumn3=-65236\r\n"
             "Column5=65535\r\n");
    g_sentWidths.clear();
    g_listProc = (WNDPROC)SetWindowLongPtrA(g_hList, GWLP_WNDPROC, (LONG_PTR)RecordWidths);
    LoadWindowSettings(hDlg);
    SetWindowLongPtrA(g_hList, GWLP_WNDPROC, (LONG_PTR)g_listProc);
    std::vector<LPARAM> expected = {
        0,
        0,     // 65536 is 0 in the low 16 bits
        90,    // 65626 - 65536
        300,   // a negative value too: -65236 + 65536
        100,   // missing: the default
        65535, // the largest that passes whole
        80,
    };
    EXPECT_EQ(expected, g_sentWidths);
    CloseMainDialog(hDlg);
}

// Closed minimised or maximised, the dialog stores where it stands as a normal window, so the
// next start shows it there and not at Windows' parking place for minimised windows.
TEST_F(Settings, AMinimisedOrMaximisedCloseStoresTheNormalRectangle)
{
    for (int show : {SW_MINIMIZE, SW_MAXIMIZE}) {
        HWND hDlg = Open();
        MoveWindow(hDlg, 123, 77, 640, 480, TRUE);
        RECT normal = WindowRect(hDlg);
        ShowWindow(hDlg, show);
        PumpMessages();
        RECT shown = WindowRect(hDlg);
        ASSERT_FALSE(EqualRect(&normal, &shown)) << show; // the state does move it
        CloseMainDialog(hDlg);

        hDlg = Open();
        EXPECT_TRUE(SameRect(normal, WindowRect(hDlg))) << show;
        CloseMainDialog(hDlg);
    }
}

// A stored rectangle on no monitor gives the template's; one partly on a monitor is kept.
TEST_F(Settings, ARectangleOnNoMonitorGivesTheTemplates)
{
    const RECT template_ = TemplateRect();
    const struct {
        RECT stored;
        bool kept;
    } cases[] = {
        {{-32000, -32000, -31840, -31973}, false}, // a minimised window's, as Windows reports it
        {{20000, 20000, 20640, 20480}, false},     // on a screen no longer there
        {{-600, 100, -10, 500}, false},            // just left of the screen
        {{-600, 100, 10, 500}, true},              // ten pixels on it
        {{100, 80, 740, 560}, true},
    };
    for (const auto &c : cases) {
        const RECT &r = c.stored;
        WriteIni("[Window]\r\nTop=" + std::to_string(r.top) +
                 "\r\nBottom=" + std::to_string(r.bottom) + "\r\nLeft=" + std::to_string(r.left) +
                 "\r\nRight=" + std::to_string(r.right) + "\r\n");
        HWND hDlg = Open();
        EXPECT_TRUE(SameRect(c.kept ? r : template_, WindowRect(hDlg))) << r.left << ", " << r.top;
        CloseMainDialog(hDlg); // the next case writes the file anew
    }
}

TEST_F(Settings, ThePathIsTheCurrentDirectoryAndTheFileName)
{
    char path[SETTINGS_PATH_SIZE];
    ASSERT_TRUE(BuildSettingsPath(path));
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(current) + "\\orvelanth.ini", path);
}

} // namespace
