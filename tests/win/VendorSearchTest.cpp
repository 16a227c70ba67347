// The Search and Clean commands in the real dialog: typed texts in, list rows out.
#include "AppGlobals.h"
#include "TestDatabase.h"
#include "WinTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a database of these four rows in a new directory, drives the open dialog through
// its edits and buttons, and compares the list with what the rows should give. The fixture fills
// the global g_db before the dialog opens, and the helpers work through the global window handles,
// so they need the dialog open. The rows differ in prefix length, and one holds NULLs, so the
// tests can tell prefix matches and empty cells apart.
const char kVendors[] = VENDOR_INSERT
    "VALUES"
    " ('001A2B', '00-1A-2B', 'Ayecom net', 'Ayecom Technology Co., Ltd.', 'Taipei', '3F No. 1', "
    "'231', 'TW'),"
    " ('001A2C', '00-1A-2C', 'Satec', 'SATEC Co.,LTD', 'Anyang', '', '', 'KR'),"
    " ('001A2B4', '00-1A-2B-4/28', 'Other net', 'Other', NULL, 'Somewhere 1', NULL, 'DE'),"
    " ('AABBCC', 'AA-BB-CC', 'Cisco', 'Cisco Systems, Inc', 'San Jose', '170 West Tasman', "
    "'95134', 'US')";

class VendorSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory comes first because db.db3 is a relative name.
        EnterFreshDirectory("search");
        g_db = MakeVendorDatabase("db.db3", kVendors);
        hDlg = OpenMainDialog();
    }
    void TearDown() override { CloseMainDialog(hDlg); }

    // Types into the two edits and presses Search, as the user does.
    void Search(const char *mac, const char *name)
    {
        SetWindowTextA(g_hMacEdit, mac);
        SetWindowTextA(g_hNameEdit, name);
        // SendMessage returns only after the click has been handled, so a test can read the list
        // right away.
        SendMessageA(GetDlgItem(hDlg, IDC_SEARCH), BM_CLICK, 0, 0);
    }

    std::vector<TextRow> ListRows()
    {
        std::vector<TextRow> rows;
        for (int row = 0; row < ListRowCount(g_hList); ++row) {
            TextRow cells;
            for (int column = 0; column < 7; ++column)
                cells.push_back(ListCellText(g_hList, row, column));
            rows.push_back(cells);
        }
        return rows;
    }

    HWND hDlg = NULL;
};

TEST_F(VendorSearch, ShowsTheMatchingRecordsInSevenColumns)
{
    // The address continues with 3 after 001A2B, yet the 001A2B4 row is expected too: digits past
    // the sixth do not narrow the search. Its NULL cells come out as "".
    Search("00:1a:2b:3c:4d:5e", "NET");
    std::vector<TextRow> expected = {
        {"00-1A-2B", "Ayecom net", "Ayecom Technology Co., Ltd.", "Taipei", "3F No. 1", "231",
         "TW"},
        {"00-1A-2B-4/28", "Other net", "Other", "", "Somewhere 1", "", "DE"},
    };
    EXPECT_EQ(expected, ListRows());
}

TEST_F(VendorSearch, ASecondSearchReplacesTheFirst)
{
    Search("", "");
    EXPECT_EQ(4, ListRowCount(g_hList));
    Search("aabbcc", "");
    std::vector<TextRow> rows = ListRows();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("Cisco Systems, Inc", rows[0][2]);
}

TEST_F(VendorSearch, OnlyTheFirst31CharactersOfTheMacFieldCount)
{
    // The cut leaves 31 spaces, which count as an empty field and match all four rows; were AABBCC
    // seen, one row would show.
    Search((std::string(31, ' ') + "AABBCC").c_str(), "");
    EXPECT_EQ(4, ListRowCount(g_hList));
}

TEST_F(VendorSearch, AFailingSearchLeavesTheListEmpty)
{
    Search("", "");
    ASSERT_EQ(4, ListRowCount(g_hList));
    sqlite3 *vendors = g_db;
    // The new database has no tables, so the query fails; the four rows listed before show that
    // the failure clears them.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(FreshTempPath("empty.db3").c_str(), &g_db));
    Search("", "");
    EXPECT_EQ(0, ListRowCount(g_hList));
    sqlite3_close(g_db);
    g_db = vendors;
}

TEST_F(VendorSearch, CleanEmptiesTheListAndKeepsTheFields)
{
    Search("001A", "");
    ASSERT_EQ(3, ListRowCount(g_hList));
    SendMessageA(GetDlgItem(hDlg, IDC_CLEAN), BM_CLICK, 0, 0);
    EXPECT_EQ(0, ListRowCount(g_hList));
    EXPECT_EQ(7, ListColumnCount(g_hList));
    EXPECT_EQ("001A", WindowText(g_hMacEdit));
}

TEST_F(VendorSearch, ShowsAtMost1000Rows)
{
    // i runs from 0 to 1099, giving 1100 rows, 100 over the limit.
    ExecSql(g_db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                  "1099)" VENDOR_INSERT
                  "SELECT printf('B%05X', i), printf('B%05X', i), 'Bulk', 'Bulk Org',"
                  " '', '', '', '' FROM n");
    Search("B", "bulk");
    EXPECT_EQ(1000, ListRowCount(g_hList));
    // 999 is 3E7 in hex, so the rows kept are the first 1000 in prefix order.
    EXPECT_EQ("B003E7", ListCellText(g_hList, 999, 0));
}

} // namespace
