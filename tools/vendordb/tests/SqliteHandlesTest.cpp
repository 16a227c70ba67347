// The owners of SQLite handles end each handle once, and the sanitizer build sees inside SQLite:
// a handle used after it is gone is reported there, so a fault like a statement reset after its
// finalize fails the tests instead of passing unseen in an uninstrumented library.
#include "SqliteHandles.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

Connection OpenMemory()
{
    Connection db;
    EXPECT_EQ(sqlite3_open(":memory:", db.Out()), SQLITE_OK);
    return db;
}

Statement Prepare(sqlite3 *db, const char *sql)
{
    Statement statement;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, statement.Out(), nullptr), SQLITE_OK);
    return statement;
}

// A finalize or close of a handle already ended is a double free, which the instrumented SQLite
// reports; without one these run clean.
TEST(SqliteHandles, MovedFromOwnersEndNothing)
{
    Connection db = OpenMemory();
    Statement first = Prepare(db.get(), "SELECT 1");
    Statement second = std::move(first);
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(sqlite3_step(second.get()), SQLITE_ROW);

    Statement third = Prepare(db.get(), "SELECT 2");
    third = std::move(second); // finalizes SELECT 2, takes SELECT 1
    EXPECT_FALSE(second);
    EXPECT_STREQ(sqlite3_sql(third.get()), "SELECT 1");
    third = std::move(third);
    EXPECT_TRUE(third);

    Connection other = std::move(db);
    EXPECT_FALSE(db);
    third.reset();
    EXPECT_FALSE(third);
    // Every statement is finalized, so the owner's close will not leave the connection open.
    EXPECT_EQ(sqlite3_next_stmt(other.get(), nullptr), nullptr);
}

TEST(SqliteHandles, OutEndsWhatWasHeld)
{
    Connection db = OpenMemory();
    Statement statement = Prepare(db.get(), "SELECT 1");
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "SELECT 2", -1, statement.Out(), nullptr), SQLITE_OK);
    EXPECT_STREQ(sqlite3_sql(statement.get()), "SELECT 2");
    statement.reset();
    EXPECT_EQ(sqlite3_next_stmt(db.get(), nullptr), nullptr); // SELECT 1 was finalized

    ASSERT_EQ(sqlite3_open(":memory:", db.Out()), SQLITE_OK);
    EXPECT_TRUE(db);
}

#if defined(__SANITIZE_ADDRESS__)
// The guard of the build itself: were the tests linked to an SQLite without AddressSanitizer,
// this statement's use after its finalize would go unseen.
TEST(SqliteHandlesDeathTest, StatementUsedAfterFinalizeIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sqlite3 *db = nullptr;
            sqlite3_open(":memory:", &db);
            sqlite3_stmt *statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT 1", -1, &statement, nullptr);
            sqlite3_finalize(statement);
            sqlite3_reset(statement);
        },
        "heap-use-after-free");
}

TEST(SqliteHandlesDeathTest, ConnectionUsedAfterCloseIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            sqlite3 *db = nullptr;
            sqlite3_open(":memory:", &db);
            sqlite3_close(db);
            sqlite3_exec(db, "SELECT 1", nullptr, nullptr, nullptr);
        },
        "heap-use-after-free");
}
#endif

} // namespace
