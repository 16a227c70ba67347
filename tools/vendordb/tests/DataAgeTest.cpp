// Data 90 days old is still current; a day older, lookup's "not registered" names its date and
// info says to update it.
#include "TestSupport.h"
#include "Time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The database's sources dated daysOld days before today (UTC); that date.
std::string DateSources(const std::string &path, long long today, long long daysOld)
{
    std::string when = UtcText((today - daysOld) * 86400 + 12 * 3600);
    Connection db;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), db.Out()));
    std::string sql = "UPDATE orvelanth_meta SET value = '" + when +
                      "' WHERE key LIKE 'source.%.modified';"
                      "DELETE FROM orvelanth_meta WHERE key LIKE 'source.%.header_date'";
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr));
    return when.substr(0, 10);
}

TEST(DataAge, TheNinetiethDayIsTheLastWithoutANote)
{
    std::string db = FreshTempPath("age.db3");
    ASSERT_EQ(0, RunTool({"build", "--allow-small", "-o", db, FixturePath("mam.txt")}).exitCode);
    const std::string unregistered = "04:BC:DE:00:00:01"; // neither multicast nor local
    std::string input = FreshTempPath("address.txt");
    WriteBytes(input, unregistered + "\n");
    for (long long daysOld : {90, 91}) {
        // Run again should the day change under the run.
        for (int attempt = 0; attempt < 2; ++attempt) {
            long long today = (long long)std::time(nullptr) / 86400;
            std::string date = DateSources(db, today, daysOld);
            ToolRun argument = RunTool({"lookup", "--db", db, unregistered});
            ToolRun typed = RunTool({"lookup", "--db", db}, input);
            ToolRun json = RunTool({"lookup", "--db", db, "--json", unregistered});
            ToolRun info = RunTool({"info", "--db", db});
            if ((long long)std::time(nullptr) / 86400 != today)
                continue;
            std::string reason = daysOld > 90 ? "not registered (data of " + date + ")"
                                              : std::string("not registered");
            EXPECT_EQ(unregistered + "\t\t\t" + reason + "\n", argument.out) << daysOld;
            EXPECT_EQ(argument.out, typed.out) << daysOld;
            EXPECT_EQ("{\"address\":\"" + unregistered +
                          "\",\"prefix\":null,\"registry\":null,\"organization\":null,"
                          "\"reason\":\"" +
                          reason + "\"}\n",
                      json.out)
                << daysOld;
            std::string age = "\ndata\t" + date + "\t" + std::to_string(daysOld) + " days old" +
                              (daysOld > 90 ? " (orvelanth-db update brings it up to date)" : "") +
                              "\n";
            EXPECT_TRUE(Contains(info.out, age)) << daysOld << ": " << info.out;
            break;
        }
    }
}

} // namespace
