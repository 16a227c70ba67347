// The main dialog as the template and its procedure make it: controls, focus, keys and layout.
#include "AppGlobals.h"
#include "TemplateControls.h"
#include "TestDatabase.h"
#include "WinTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace {

// Pixels as the dialog manager computes them: position and size each mapped on their own.
RECT TemplatePixels(HWND hDlg, RECT units)
{
    MapDialogRect(hDlg, &units);
    RECT pixels = {units.left, units.top, units.left + units.right, units.top + units.bottom};
    return pixels;
}

RECT ClientRectOf(HWND hDlg, HWND hControl)
{
    RECT rect;
    GetWindowRect(hControl, &rect);
    MapWindowPoints(NULL, hDlg, (POINT *)&rect, 2);
    return rect;
}

class MainDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnterFreshDirectory("dialog");
        g_db = MakeVendorDatabase("db.db3", VENDOR_INSERT
                                  "VALUES ('001A2B', '00-1A-2B',"
                                  " 'Ayecom', 'Ayecom Technology', 'Taipei', '', '', 'TW')");
        hDlg = OpenMainDialog();
    }
    void TearDown() override
    {
        if (IsWindow(hDlg))
            CloseMainDialog(hDlg);
    }

    // A key as the dialog manager sees it from the modal loop.
    void PressKey(HWND hTarget, WPARAM key, bool shift = false)
    {
        BYTE keys[256] = {};
        if (shift)
            keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        MSG msg = {hTarget, WM_KEYDOWN, key, 1, 0, {0, 0}};
        if (!IsDialogMessageA(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        PumpMessages();
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    }

    HWND hDlg = NULL;
};

TEST_F(MainDialog, HasItsCaptionFrameAndControlsInTemplateOrder)
{
    EXPECT_EQ("Orvelanth Viewer", WindowText(hDlg));
    LONG style = GetWindowLongA(hDlg, GWL_STYLE);
    EXPECT_EQ((LONG)(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              style & (LONG)WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(IsWindowVisible(hDlg));

    HWND hChild = GetWindow(hDlg, GW_CHILD);
    for (const TemplateControl &c : kTemplateControls) {
        ASSERT_NE(nullptr, hChild);
        EXPECT_EQ(c.id, GetDlgCtrlID(hChild));
        char className[64] = "";
        GetClassNameA(hChild, className, sizeof className);
        EXPECT_STREQ(c.className, className) << "control " << c.id;
        if (c.id != IDC_RESULT_LIST) {
            EXPECT_EQ(c.text, WindowText(hChild)) << "control " << c.id;
        }
        // DS_3DLOOK has the dialog manager draw a bordered control with a sunken client edge.
        // The list adds its scroll bars itself as its columns and rows need them.
        DWORD expected = c.style & ~(DWORD)WS_BORDER;
        DWORD actual = (DWORD)GetWindowLongA(hChild, GWL_STYLE) & ~(DWORD)(WS_HSCROLL | WS_VSCROLL);
        EXPECT_EQ(expected, actual) << "control " << c.id;
        EXPECT_EQ((c.style & WS_BORDER) != 0,
                  (GetWindowLongA(hChild, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0)
            << "control " << c.id;
        hChild = GetWindow(hChild, GW_HWNDNEXT);
    }
    EXPECT_EQ(nullptr, hChild);
}

TEST_F(MainDialog, ControlsStandWhereTheTemplatePutsThem)
{
    for (const TemplateControl &c : kTemplateControls) {
        RECT expected = TemplatePixels(hDlg, c.units);
        RECT actual = ClientRectOf(hDlg, GetDlgItem(hDlg, c.id));
        if (c.id == IDC_RESULT_LIST) {
            // Its top is fixed; its other edges follow the size (Wine sends one WM_SIZE at the
            // first show), so they are checked with the resizing.
            EXPECT_EQ(expected.top, actual.top);
            continue;
        }
        EXPECT_TRUE(EqualRect(&expected, &actual))
            << "control " << c.id << ": expected left " << expected.left << " top " << expected.top
            << " right " << expected.right << " bottom " << expected.bottom << ", got "
            << actual.left << " " << actual.top << " " << actual.right << " " << actual.bottom;
    }
}

TEST_F(MainDialog, FocusStartsInTheMacFieldAndTabWalksTheStops)
{
    EXPECT_EQ(GetDlgItem(hDlg, IDC_MAC_EDIT), GetFocus());
    const int order[] = {IDC_MAC_EDIT,    IDC_SEARCH, IDC_NAME_EDIT,
                         IDC_RESULT_LIST, IDC_CLEAN,  IDC_MAC_EDIT};
    for (int i = 0; i + 1 < 6; ++i) {
        HWND hFrom = GetDlgItem(hDlg, order[i]);
        EXPECT_EQ(GetDlgItem(hDlg, order[i + 1]), GetNextDlgTabItem(hDlg, hFrom, FALSE))
            << "after " << order[i];
        EXPECT_EQ(hFrom, GetNextDlgTabItem(hDlg, GetDlgItem(hDlg, order[i + 1]), TRUE))
            << "before " << order[i + 1];
    }
    PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetDlgItem(hDlg, IDC_SEARCH), GetFocus());
    PressKey(GetFocus(), VK_TAB, true);
    EXPECT_EQ(GetDlgItem(hDlg, IDC_MAC_EDIT), GetFocus());
}

TEST_F(MainDialog, EnterInEitherFieldSearches)
{
    for (HWND hEdit : {g_hMacEdit, g_hNameEdit}) {
        SendMessageA(GetDlgItem(hDlg, IDC_CLEAN), BM_CLICK, 0, 0);
        ASSERT_EQ(0, ListRowCount(g_hList));
        SetWindowTextA(g_hMacEdit, "001a2b");
        SetFocus(hEdit);
        PressKey(hEdit, VK_RETURN);
        EXPECT_EQ(1, ListRowCount(g_hList));
        EXPECT_EQ("Ayecom Technology", ListCellText(g_hList, 0, 2));
    }
}

TEST_F(MainDialog, EscapeLeavesTheDialogOpen)
{
    SetWindowTextA(g_hNameEdit, "aye");
    SendMessageA(GetDlgItem(hDlg, IDC_SEARCH), BM_CLICK, 0, 0);
    PressKey(g_hMacEdit, VK_ESCAPE);
    SendMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(hDlg, WM_COMMAND, IDOK, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(hDlg));
    EXPECT_EQ(1, ListRowCount(g_hList));
}

TEST_F(MainDialog, TheListFollowsTheSizeWithTwoPixelMargins)
{
    RECT listAtStart = ClientRectOf(hDlg, g_hList);
    const SIZE sizes[] = {{900, 600}, {420, 260}, {1200, 300}};
    for (const SIZE &size : sizes) {
        MoveWindow(hDlg, 30, 40, size.cx, size.cy, TRUE);
        RECT client;
        GetClientRect(hDlg, &client);
        RECT list = ClientRectOf(hDlg, g_hList);
        EXPECT_EQ(2, list.left);
        EXPECT_EQ(listAtStart.top, list.top);
        EXPECT_EQ(client.right - 2, list.right);
        EXPECT_EQ(client.bottom - 2, list.bottom);
        // The other controls stay where they were.
        RECT search = ClientRectOf(hDlg, GetDlgItem(hDlg, IDC_SEARCH));
        RECT expected = TemplatePixels(hDlg, kTemplateControls[2].units);
        EXPECT_TRUE(EqualRect(&expected, &search));
    }
}

TEST_F(MainDialog, ClosingEndsTheDialogAndClosesTheDatabase)
{
    CloseMainDialog(hDlg);
    EXPECT_FALSE(IsWindow(hDlg));
    // The database file is free again: a closed connection holds no handle on it.
    EXPECT_TRUE(DeleteFileA("db.db3"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("orvelanth.ini"));
}

} // namespace
