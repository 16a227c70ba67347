// Building the database: the table the program reads, its order, index, encoding and metadata,
// and that a failed build leaves an existing database as it was.
#include "Build.h"
#include "Database.h"
#include "TestSupport.h"
#include "VendorQuery.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

std::string BuildFrom(const std::vector<std::string> &inputs,
                      TextEncoding encoding = TextEncoding::Windows1252)
{
    BuildOptions options;
    options.output = FreshTempPath("vendors.db3");
    options.inputs = inputs;
    options.encoding = encoding;
    options.allowSmall = true;
    std::string summary, error;
    EXPECT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
    return options.output;
}

class BuiltDatabase : public FixtureDatabaseTest {};

TEST_F(BuiltDatabase, HoldsTheProgramsTableWithTheRegistryOfEachRow)
{
    std::vector<TextRow> columns =
        QueryRows(db.get(), "SELECT name, type FROM pragma_table_info('orvelanth')");
    std::vector<TextRow> expected = {{"mac", "TEXT"},
                                     {"hex", "TEXT"},
                                     {"name", "TEXT"},
                                     {"organization", "TEXT"},
                                     {"office", "TEXT"},
                                     {"address", "TEXT"},
                                     {"post", "TEXT"},
                                     {"country", "TEXT"},
                                     {"registry", "TEXT"},
                                     {"name_utf8", "TEXT"},
                                     {"organization_utf8", "TEXT"},
                                     {"office_utf8", "TEXT"},
                                     {"address_utf8", "TEXT"},
                                     {"post_utf8", "TEXT"}};
    EXPECT_EQ(expected, columns);
    std::vector<TextRow> counts =
        QueryRows(db.get(), "SELECT registry, count(*), min(length(mac)), max(length(mac)) FROM "
                            "orvelanth GROUP BY registry ORDER BY registry");
    expected = {{"IAB", "7", "9", "9"},
                {"MA-L", "21", "6", "6"},
                {"MA-M", "4", "7", "7"},
                {"MA-S", "6", "9", "9"}};
    EXPECT_EQ(expected, counts);
}

TEST_F(BuiltDatabase, RowsStandInMacOrderAndDuplicatesKeepTheOrderOfTheirFile)
{
    std::vector<TextRow> rows =
        QueryRows(db.get(), "SELECT mac, organization FROM orvelanth ORDER BY rowid");
    std::vector<std::string> macs;
    for (const TextRow &row : rows)
        macs.push_back(row[0]);
    EXPECT_TRUE(std::is_sorted(macs.begin(), macs.end()));
    std::vector<TextRow> duplicates = QueryRows(
        db.get(), "SELECT organization FROM orvelanth WHERE mac = '080030' ORDER BY rowid");
    std::vector<TextRow> expected = {
        {"NETWORK RESEARCH CORPORATION"}, {"ROYAL MELBOURNE INST OF TECH"}, {"CERN"}};
    EXPECT_EQ(expected, duplicates);
}

TEST_F(BuiltDatabase, ShowsTheColumnsOfTheMapping)
{
    std::vector<TextRow> rows = QueryRows(
        db.get(), "SELECT mac, hex, name, organization, office, address, post, country, "
                  "registry FROM orvelanth"
                  " WHERE mac IN ('001A2B', '208593B', '70B3D5F2F', '741AE09') ORDER BY mac");
    std::vector<TextRow> expected = {
        {"001A2B", "00-1A-2B", "Ayecom Technology", "Ayecom Technology Co., Ltd.", "Hsinchu",
         "No. 25, R&D Road 2, Science-Based Industrial Park", "300", "TW", "MA-L"},
        {"208593B", "20-85-93-B/28", "IOG Products", "IOG Products LLC", "CHATSWORTH, CA",
         "9737 LURLINE AVENUE", "91311", "US", "MA-M"},
        {"70B3D5F2F", "70-B3-D5-F2-F/36", "Teleplatforms", "TELEPLATFORMS", "Moscow",
         "Polbina st., 3/1", "109388", "RU", "MA-S"},
        {"741AE09", "74-1A-E0-9/28", "Private", "Private", "", "", "", "", "MA-M"},
    };
    EXPECT_EQ(expected, rows);
}

// The statement text of the last statement run on db, and whether it read a table from end to end.
struct StatementWatch {
    std::string sql;
    int fullScanSteps = -1;
};

int WatchStatements(unsigned type, void *context, void *statement, void *)
{
    StatementWatch &watch = *static_cast<StatementWatch *>(context);
    sqlite3_stmt *stmt = static_cast<sqlite3_stmt *>(statement);
    if (type == SQLITE_TRACE_STMT)
        watch.sql = sqlite3_sql(stmt);
    else if (type == SQLITE_TRACE_PROFILE)
        watch.fullScanSteps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
    return 0;
}

void CountRow(void *context, int, const char *const *)
{
    ++*static_cast<int *>(context);
}

TEST_F(BuiltDatabase, TheProgramsSearchFindsThePrefixThroughTheIndex)
{
    // The program's own statement, as RunVendorQuery runs it.
    StatementWatch watch;
    sqlite3_trace_v2(db.get(), SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, WatchStatements, &watch);
    int rows = 0;
    ASSERT_EQ(SQLITE_DONE, RunVendorQuery(db.get(), "70:B3:D5", "", CountRow, &rows));
    EXPECT_EQ(6, rows); // the MA-L parent and its five MA-S blocks
    EXPECT_EQ(0, watch.fullScanSteps);
    std::string statement = watch.sql;
    ASSERT_NE(std::string::npos, statement.find("mac LIKE ?1")) << statement;

    rows = 0;
    ASSERT_EQ(SQLITE_DONE, RunVendorQuery(db.get(), "", "", CountRow, &rows));
    EXPECT_EQ(38, rows);
    EXPECT_GT(watch.fullScanSteps, 0); // the counter does see a scan
    sqlite3_trace_v2(db.get(), 0, nullptr, nullptr);

    // Its plan with a prefix bound as the program binds it.
    Statement explain;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db.get(), ("EXPLAIN QUERY PLAN " + statement).c_str(),
                                            -1, explain.Out(), nullptr));
    sqlite3_bind_text(explain.get(), 1, "001A2B%", -1, SQLITE_STATIC);
    sqlite3_bind_text(explain.get(), 2, "%%", -1, SQLITE_STATIC);
    std::string plan;
    while (sqlite3_step(explain.get()) == SQLITE_ROW)
        plan += (const char *)sqlite3_column_text(explain.get(), 3) + std::string("\n");
    explain.reset();
    EXPECT_NE(std::string::npos, plan.find("USING INDEX orvelanth_mac (mac>? AND mac<?)")) << plan;
    EXPECT_EQ(std::string::npos, plan.find("SCAN")) << plan;
}

TEST_F(BuiltDatabase, TheProgramsSearchFindsAnyWordOfTheName)
{
    const struct {
        const char *mac, *name;
        int rows;
    } cases[] = {{"", "huawei", 1},     {"", "Technologies", 2},    {"", "AI-Link", 1},
                 {"", "Monitoring", 1}, {"", "ROYAL MELBOURNE", 1}, {"0800", "", 3},
                 {"", "Ltd", 0},        {"", "Corporation", 0}};
    for (const auto &c : cases) {
        int rows = 0;
        ASSERT_EQ(SQLITE_DONE, RunVendorQuery(db.get(), c.mac, c.name, CountRow, &rows));
        EXPECT_EQ(c.rows, rows) << "MAC \"" << c.mac << "\", Name \"" << c.name << "\"";
    }
}

TEST(Database, StoresWindows1252UnlessUtf8IsAsked)
{
    const struct {
        TextEncoding encoding;
        const char *organization, *address, *sichuan;
    } cases[] = {
        {TextEncoding::Windows1252,
         "Pr\xFC"
         "ftechnik Condition Monitoring GmbH & Co. KG",
         "Franz-Bayer-Stra\xDF"
         "e 14",
         "Sichuan AI-Link Technology Co., Ltd."},
        {TextEncoding::Utf8,
         "Pr\xC3\xBC"
         "ftechnik Condition Monitoring GmbH & Co. KG",
         "Franz-Bayer-Stra\xC3\x9F"
         "e 14",
         "Sichuan\xC2\xA0"
         "AI-Link\xC2\xA0Technology\xC2\xA0"
         "Co.,\xC2\xA0Ltd."},
    };
    for (const auto &c : cases) {
        std::string path = BuildFrom(TextFixtures(), c.encoding);
        Connection db = OpenForTest(path);
        EXPECT_EQ(c.encoding, StoredEncoding(db.get()));
        std::vector<TextRow> rows =
            QueryRows(db.get(), "SELECT organization, address FROM orvelanth WHERE mac = '00035F'");
        EXPECT_EQ((std::vector<TextRow>{{c.organization, c.address}}), rows);
        rows =
            QueryRows(db.get(), "SELECT organization, name FROM orvelanth WHERE mac IN ('44B295', "
                                "'48BCA6', '203233') ORDER BY mac");
        std::vector<TextRow> expected = {
            {"SHENZHEN BILIAN ELECTRONIC CO.\xEF\xBC\x8CLTD", "Shenzhen Bilian Electronic"},
            {c.sichuan, "Sichuan AI-Link Technology"},
            {"\xE2\x80\x8B"
             "ASUNG TECHNO CO.,Ltd",
             "Asung Techno"}};
        if (c.encoding == TextEncoding::Windows1252) {
            expected[0][0] = "SHENZHEN BILIAN ELECTRONIC CO.,LTD";
            expected[2][0] = "ASUNG TECHNO CO.,Ltd";
        }
        EXPECT_EQ(expected, rows);
    }
}

TEST(Database, MetadataRecordsEncodingSourcesAndTool)
{
    std::string path =
        BuildFrom({FixturePath("oui.txt"), FixturePath("mam.csv")}, TextEncoding::Utf8);
    Connection db = OpenForTest(path);
    std::vector<MetaEntry> meta = ReadMeta(db.get());
    db.reset();
    auto value = [&](const std::string &key) {
        for (const MetaEntry &entry : meta) {
            if (entry.first == key)
                return entry.second;
        }
        return std::string("(missing)");
    };
    EXPECT_EQ("utf-8", value("encoding"));
    EXPECT_EQ(std::string("orvelanth-db ") + ToolVersion(), value("tool"));
    EXPECT_EQ("2", value("sources"));
    EXPECT_EQ("oui.txt", value("source.1.file"));
    EXPECT_EQ("MA-L", value("source.1.registry"));
    EXPECT_EQ("text", value("source.1.format"));
    EXPECT_EQ("21", value("source.1.records"));
    EXPECT_EQ("mam.csv", value("source.2.file"));
    EXPECT_EQ("csv", value("source.2.format"));
    EXPECT_EQ("MA-M", value("source.2.registry"));
    for (const char *key : {"source.1.modified", "built"}) {
        std::string when = value(key);
        ASSERT_EQ(20u, when.size()) << key << ": " << when;
        EXPECT_EQ('T', when[10]);
        EXPECT_EQ('Z', when[19]);
    }
    EXPECT_EQ("(missing)", value("source.1.header_date")); // these headers carry no date
}

TEST(Database, AHeaderDateIsRecordedWhenTheFileHasOne)
{
    std::string input = FreshTempPath("dated.txt");
    WriteBytes(input, "Generated: Mon, 21 Nov 2016 05:00:14 -0500\r\n\r\n" +
                          ReadBytes(FixturePath("mam.txt")));
    Connection db = OpenForTest(BuildFrom({input}));
    std::vector<TextRow> rows =
        QueryRows(db.get(), "SELECT value FROM orvelanth_meta WHERE key = 'source.1.header_date'");
    EXPECT_EQ((std::vector<TextRow>{{"Mon, 21 Nov 2016 05:00:14 -0500"}}), rows);
}

TEST(Database, AFailedBuildLeavesTheExistingFileByteForByte)
{
    std::string dir = FreshTempPath("keep");
    std::filesystem::create_directories(dir);
    std::string target = dir + "/db.db3";
    std::string broken = FreshTempPath("broken-oui.txt");
    std::string content = ReadBytes(FixturePath("oui.txt"));
    content.replace(content.find("001A2B     (base 16)"), 6, "001A2X");
    WriteBytes(broken, content);
    // Downloads cut off partway: inside a character, inside a line, inside the last record.
    std::string cutCharacter = FreshTempPath("cut-oui.txt");
    content = ReadBytes(FixturePath("oui.txt"));
    WriteBytes(cutCharacter, content.substr(0, content.find("Pr\xC3\xBC") + 3));
    std::string cutLine = FreshTempPath("cut-oui.csv");
    content = ReadBytes(FixturePath("oui.csv"));
    WriteBytes(cutLine, content.substr(0, content.find("MA-L,080030,CERN,") + 10));
    std::string cutRecord = FreshTempPath("cut-iab.txt");
    content = ReadBytes(FixturePath("iab.txt"));
    WriteBytes(cutRecord, content.substr(0, content.find("\r\n", content.rfind("(base 16)")) + 2));

    const struct {
        const char *why;
        std::vector<std::string> inputs;
        bool allowSmall;
        const char *error;
    } cases[] = {
        {"malformed input", {FixturePath("mam.txt"), broken}, true, "broken-oui.txt:12: "},
        {"a missing input",
         {FixturePath("mam.txt"), dir + "/no-such.txt"},
         true,
         "no-such.txt: cannot open it"},
        {"cut in a character",
         {FixturePath("mam.txt"), cutCharacter},
         true,
         "cut-oui.txt:110: the file ends inside a character"},
        {"cut in a line",
         {FixturePath("mam.txt"), cutLine},
         true,
         "cut-oui.csv:6: the last line has no line break"},
        {"cut in a record",
         {FixturePath("mam.txt"), cutRecord},
         true,
         "cut-iab.txt:39: the record begun on line 38 has 0 of its 3 address lines"},
        {"both formats of different assignments",
         {FixturePath("oui.txt"), FixturePath("oui.csv")},
         true,
         "do not hold the same assignments (8C-1F-64 is in"},
        // The CSV fixtures hold 18 of the 21 MA-L records of the text ones: 14 % fewer.
        {"a shrunken registry", CsvFixtures(), true,
         "oui.csv: 18 MA-L records where the current database has 21 (14 % fewer)"},
        {"a registry left out", {FixturePath("oui.txt")}, true, "the new data: 0 MA-M records"},
    };
    BuildOptions good;
    good.output = target;
    good.inputs = TextFixtures();
    good.allowSmall = true;
    std::string summary, error;
    ASSERT_TRUE(BuildVendorDatabase(good, &summary, &error)) << error;
    const std::string before = ReadBytes(target);
    ASSERT_GT(before.size(), 4096u);

    for (const auto &c : cases) {
        BuildOptions options;
        options.output = target;
        options.inputs = c.inputs;
        options.allowSmall = c.allowSmall;
        error.clear();
        EXPECT_FALSE(BuildVendorDatabase(options, &summary, &error)) << c.why;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.why << ": " << error;
        EXPECT_TRUE(ReadBytes(target) == before) << c.why;
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << c.why;
    }

#ifndef _WIN32
    // A write that fails once its new file exists (the file size limit stops it partway, as a
    // full disk would) removes that file too.
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    struct rlimit small = saved;
    small.rlim_cur = 20000; // bytes: the fixture database takes more
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    bool built = BuildVendorDatabase(good, &summary, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(built);
    EXPECT_EQ(0u, error.find(target + ": ")) << error;
    EXPECT_TRUE(ReadBytes(target) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
#endif

    // And a build that succeeds replaces the file, smaller only when that is asked for.
    good.output = target;
    good.inputs = CsvFixtures();
    good.allowShrink = true;
    ASSERT_TRUE(BuildVendorDatabase(good, &summary, &error)) << error;
    Connection db = OpenForTest(target);
    EXPECT_EQ(
        (std::vector<TextRow>{{"csv"}}),
        QueryRows(db.get(), "SELECT value FROM orvelanth_meta WHERE key = 'source.1.format'"));
    db.reset();
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
}

TEST(Database, EachRegistryComesFromOneFileOrItsTextAndCsvFiles)
{
    const struct {
        std::vector<std::string> inputs;
        const char *error;
    } cases[] = {
        {{FixturePath("iab.txt"), FixturePath("iab.txt")},
         "already gives; give each registry once"},
        {{FixturePath("pair-oui.txt"), FixturePath("pair-oui.csv"), FixturePath("oui.csv")},
         "already gives; give each registry once"},
        // The fixtures' text and CSV files are cut from different records.
        {{FixturePath("mam.csv"), FixturePath("mam.txt")},
         "do not hold the same assignments (20-85-93-D/28 is in"},
    };
    for (const auto &c : cases) {
        BuildOptions options;
        options.output = FreshTempPath("twice.db3");
        options.inputs = c.inputs;
        options.allowSmall = true;
        std::string summary, error;
        EXPECT_FALSE(BuildVendorDatabase(options, &summary, &error));
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_FALSE(std::filesystem::exists(options.output));
    }
}

// Given both files of a registry, the organization is the CSV's (the text drops its quotes) and
// the address the text file's split; alone, the CSV leaves in the address what it cannot split.
TEST(Database, TheTextAndCsvFilesOfARegistryAreMerged)
{
    const char *query = "SELECT mac, organization, office, address, post, country FROM orvelanth"
                        " ORDER BY rowid";
    const std::vector<TextRow> fromText = {
        {"000052", "Intrusion.com, Inc.", "RICHARDSON, TX", "1101 E. ARAPAHO ROAD", "75081", ""},
        {"00059D", "Daniel Computing Systems, Inc.", "", "3208 8th Avenue NE #118", "T2A 7V8",
         "CA"},
        {"001EFC", "JSC MASSA-K", "Saint-Petersburg, Leningradskiy reg.",
         "15, A, Pirogovskaya nab.", "194044", "RU"},
    };
    std::vector<TextRow> merged = fromText;
    merged[2][1] = "JSC \"MASSA-K\"";
    for (const auto &inputs :
         {std::vector<std::string>{FixturePath("pair-oui.txt"), FixturePath("pair-oui.csv")},
          {FixturePath("pair-oui.csv"), FixturePath("pair-oui.txt")}}) {
        Connection db = OpenForTest(BuildFrom(inputs, TextEncoding::Utf8));
        EXPECT_EQ(merged, QueryRows(db.get(), query));
        EXPECT_EQ((std::vector<TextRow>{{"2"}}),
                  QueryRows(db.get(), "SELECT value FROM orvelanth_meta WHERE key = 'sources'"));
    }
    Connection db = OpenForTest(BuildFrom({FixturePath("pair-oui.txt")}, TextEncoding::Utf8));
    EXPECT_EQ(fromText, QueryRows(db.get(), query));
}

// A registry under its record minimum (Thresholds in DatabaseUpdateTest holds the minimums at
// their edge) is refused, unless the database being replaced was made small on purpose: it may
// be rebuilt small (the shrink check guards it), but not a registry it held in full.
TEST(Database, ASmallRegistryIsRefusedUnlessTheDatabaseWasSmall)
{
    BuildOptions options;
    options.output = FreshTempPath("small.db3");
    options.inputs = {FixturePath("iab.csv")};
    std::string summary, error;
    EXPECT_FALSE(BuildVendorDatabase(options, &summary, &error));
    EXPECT_NE(std::string::npos,
              error.find("iab.csv: only 3 IAB records where a complete file has over " +
                         std::to_string(MinimumRows(Registry::Iab))))
        << error;
    EXPECT_NE(std::string::npos, error.find("--allow-small")) << error;

    options.allowSmall = true;
    ASSERT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
    options.allowSmall = false;
    EXPECT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
    options.inputs = {FixturePath("oui.csv")};
    EXPECT_FALSE(BuildVendorDatabase(options, &summary, &error));
    EXPECT_NE(std::string::npos, error.find("oui.csv: only 18 MA-L records")) << error;
}

TEST(Database, ReadingADatabaseThatIsNotThere)
{
    Connection db;
    std::string error;
    std::string path = FreshTempPath("absent.db3");
    EXPECT_FALSE(OpenVendorDatabase(path, &db, &error));
    EXPECT_FALSE(db);
    EXPECT_NE(std::string::npos, error.find("no such database file")) << error;
    EXPECT_FALSE(std::filesystem::exists(path)); // and none was made
}

// Packed rows give back every cell as it was given: empty ones, long ones (their length in
// several bytes), a UTF-8 column the same as its 8-bit column and one that differs, across the
// blocks they fill; a view stays valid while rows are appended.
TEST(PackedRows, GiveBackEachCellAsGiven)
{
    std::vector<VendorRow> rows;
    for (int k = 0; k < 6000; ++k) {
        VendorRow row;
        row.mac = "00" + std::to_string(100000 + k).substr(2);
        row.hex = HexForm(row.mac);
        row.organizationUtf8 = std::string(k % 7 == 0 ? 300 : 40, 'a' + k % 26);
        row.organization = k % 3 == 0 ? row.organizationUtf8 : "Caf\xE9 " + std::to_string(k);
        row.nameUtf8 = k % 3 == 0 ? "Caf\xC3\xA9" : "";
        row.name = k % 3 == 0 ? "Caf\xE9" : "";
        row.address = row.addressUtf8 = std::string(k % 200, 'x');
        row.registry = "MA-L";
        rows.push_back(row);
    }
    PackedRows packed;
    packed.Append(rows[0]);
    VendorRowView first = packed[0];
    for (size_t k = 1; k < rows.size(); ++k)
        packed.Append(rows[k]);
    ASSERT_EQ(rows.size(), packed.size());
    EXPECT_TRUE(SameRowValues(ViewOf(rows[0]), first));
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_TRUE(SameRowValues(ViewOf(rows[k]), packed[k])) << k;
        EXPECT_EQ(rows[k].mac, packed.Mac(k)) << k;
    }
    packed.Clear();
    EXPECT_TRUE(packed.empty());
}

} // namespace
