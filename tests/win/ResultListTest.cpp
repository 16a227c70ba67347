// The result list on a real list-view: columns, cells and clearing, read back through the control.
#include "AppGlobals.h"
#include "ResultList.h"
#include "WinTestSupport.h"

#include <commctrl.h>
#include <string.h>
#include <gtest/gtest.h>

namespace {

class ResultList : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitControlsOnce();
        hParent = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                  400, NULL, NULL, GetModuleHandleA(NULL), NULL);
        g_hList = CreateWindowExA(0, WC_LISTVIEWA, "",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL, 0,
                                  0, 780, 380, hParent, NULL, GetModuleHandleA(NULL), NULL);
        ASSERT_NE(nullptr, g_hList);
    }
    void TearDown() override
    {
        DestroyWindow(hParent);
        g_hList = NULL;
    }
    HWND hParent = NULL;
};

TEST_F(ResultList, TheControlComesFromCommonControlsVersion6)
{
    // The manifest makes the loader take comctl32 from the side-by-side assembly of version 6
    // rather than the system folder's version 5.
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    ASSERT_NE(nullptr, comctl);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(comctl, path, sizeof path);
    CharLowerA(path);
    EXPECT_NE(nullptr, strstr(path, "microsoft.windows.common-controls_6595b64144ccf1df_6."))
        << path;
}

TEST_F(ResultList, CreatesSevenHeadedColumnsAtTheirDefaultWidths)
{
    CreateResultColumns();
    const char *headings[] = {"MAC", "Name", "Company", "Office", "Address", "Post", "Country"};
    ASSERT_EQ(7, ListColumnCount(g_hList));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(headings[i], ListHeading(g_hList, i)) << "column " << i;
        EXPECT_EQ(ResultColumns[i].width, (int)SendMessageA(g_hList, LVM_GETCOLUMNWIDTH, i, 0))
            << "column " << i;
    }
    EXPECT_EQ(0, ListRowCount(g_hList));
}

TEST_F(ResultList, CellsGoIntoRowsInTheOrderGiven)
{
    CreateResultColumns();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 7; ++column)
            SetResultCell(row, column,
                          (std::to_string(row) + ":" + std::to_string(column)).c_str());
    }
    ASSERT_EQ(3, ListRowCount(g_hList));
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 7; ++column)
            EXPECT_EQ(std::to_string(row) + ":" + std::to_string(column),
                      ListCellText(g_hList, row, column));
    }
}

TEST_F(ResultList, KeepsATextLongerThan127CharactersWhole)
{
    CreateResultColumns();
    std::string longText;
    for (int i = 0; longText.size() < 300; ++i)
        longText += "word" + std::to_string(i) + " ";
    SetResultCell(0, 0, "00-1A-2B");
    SetResultCell(0, 2, longText.c_str());
    SetResultCell(0, 1, "");
    EXPECT_EQ(longText, ListCellText(g_hList, 0, 2));
    EXPECT_EQ("", ListCellText(g_hList, 0, 1));
}

TEST_F(ResultList, ClearingRemovesRowsAndKeepsColumnsAndWidths)
{
    CreateResultColumns();
    SendMessageA(g_hList, LVM_SETCOLUMNWIDTH, 3, 77);
    SetResultCell(0, 0, "a");
    SetResultCell(1, 0, "b");
    ClearResultList();
    EXPECT_EQ(0, ListRowCount(g_hList));
    ASSERT_EQ(7, ListColumnCount(g_hList));
    EXPECT_EQ("Office", ListHeading(g_hList, 3));
    EXPECT_EQ(77, (int)SendMessageA(g_hList, LVM_GETCOLUMNWIDTH, 3, 0));
    EXPECT_EQ(ResultColumns[0].width, (int)SendMessageA(g_hList, LVM_GETCOLUMNWIDTH, 0, 0));
    ClearResultList(); // on an empty list too
    EXPECT_EQ(0, ListRowCount(g_hList));
}

} // namespace
