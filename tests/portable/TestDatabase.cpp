// Test databases: real SQLite files in the temporary directory.
#include "TestDatabase.h"

#include "VendorQuery.h"

#include <gtest/gtest.h>

#include <filesystem>

std::string FreshTempPath(const std::string &stem)
{
    static int counter;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvelanth-tests";
    std::filesystem::create_directories(dir);
    std::filesystem::path path =
        dir / (stem + "-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + std::to_string(++counter));
    std::filesystem::remove_all(path);
    return path.string();
}

void ExecSql(sqlite3 *db, const std::string &sql)
{
    char *error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(SQLITE_OK, rc) << (error != nullptr ? error : "") << "\nin: " << sql;
    sqlite3_free(error);
}

sqlite3 *MakeVendorDatabase(const std::string &path, const std::string &inserts)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ExecSql(db, kVendorTableSchema);
    ExecSql(db, kVendorIndexSchema);
    ExecSql(db, kVendorMetaSchema);
    if (!inserts.empty())
        ExecSql(db, inserts);
    return db;
}

static void CollectRow(void *context, int row, const char *const *cells)
{
    std::vector<TextRow> &rows = *static_cast<std::vector<TextRow> *>(context);
    EXPECT_EQ((int)rows.size(), row);
    rows.emplace_back(cells, cells + VENDOR_COLUMN_COUNT);
}

std::vector<TextRow> QueryVendorRows(sqlite3 *db, const char *macText, const char *nameText,
                                     int *result)
{
    std::vector<TextRow> rows;
    int rc = RunVendorQuery(db, macText, nameText, CollectRow, &rows);
    if (result != nullptr)
        *result = rc;
    return rows;
}
