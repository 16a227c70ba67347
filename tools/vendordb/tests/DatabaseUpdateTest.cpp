// An update of a database file, without the tool or a server: what is read before the requests,
// and the transaction that compares the registries that came with the rows, holds them to the
// guards and writes what differs, and only that.
#include "Build.h"
#include "Database.h"
#include "Files.h"
#include "IeeeParse.h"
#include "TestSupport.h"
#include "Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

RegistrySource Parse(const std::string &path)
{
    RegistrySource source;
    std::string error;
    EXPECT_TRUE(ParseRegistry(ReadBytes(path), path, &source, &error)) << error;
    return source;
}

// The text fixtures parsed, as the files of an update come.
std::vector<RegistrySource> TextSources()
{
    std::vector<RegistrySource> sources;
    for (const std::string &path : TextFixtures())
        sources.push_back(Parse(path));
    return sources;
}

UpdateSettings Small()
{
    UpdateSettings settings;
    settings.allowSmall = true;
    return settings;
}

// An update of db with sources (each the file of its registry); the registries of the table
// that none gives are kept.
bool UpdateFrom(const std::string &db, std::vector<RegistrySource> &sources, UpdateResult *result,
                std::string *error, const UpdateSettings &settings = Small())
{
    DatabaseState state;
    if (!ReadDatabaseState(db, &state, error))
        return false;
    std::vector<RegistryUpdate> updates;
    for (const RegistryInfo &info : kRegistryTable) {
        updates.emplace_back();
        updates.back().registry = info.registry;
        for (RegistrySource &source : sources) {
            if (source.registry == info.registry)
                updates.back().files.push_back({&source, {{"modified", "2024-05-06T07:08:09Z"}}});
        }
    }
    return UpdateVendorDatabase(db, state, updates, settings, result, error);
}

std::vector<TextRow> Rows(const std::string &path)
{
    Connection db = OpenForTest(path);
    std::vector<TextRow> rows =
        QueryRows(db.get(), "SELECT rowid, * FROM orvelanth ORDER BY rowid");
    return rows;
}

// A database built from the text fixtures, in a folder of its own.
std::string BuiltCopy()
{
    static const std::string built = [] {
        BuildOptions options;
        options.output = FreshTempPath("update-built.db3");
        options.inputs = TextFixtures();
        options.allowSmall = true;
        std::string summary, error;
        EXPECT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
        return options.output;
    }();
    std::string db = FreshDir("update-db") + "/db.db3";
    fs::copy_file(built, db);
    return db;
}

void Exec(const std::string &db, const std::string &sql)
{
    Connection writer;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), writer.Out()));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(writer.get(), sql.c_str(), nullptr, nullptr, nullptr)) << sql;
}

TEST(UpdateState, IsTheMetadataAndSchemaOfTheFile)
{
    DatabaseState state;
    std::string error;
    ASSERT_TRUE(ReadDatabaseState(FreshTempPath("none.db3"), &state, &error)) << error;
    EXPECT_FALSE(state.exists);

    std::string text = FreshTempPath("text.db3");
    WriteBytes(text, "not a database, but long enough to be read as one's header: ......\n");
    EXPECT_FALSE(ReadDatabaseState(text, &state, &error));
    EXPECT_EQ(0u, error.find(text + ": ")) << error;

    std::string db = BuiltCopy();
    state = DatabaseState();
    ASSERT_TRUE(ReadDatabaseState(db, &state, &error)) << error;
    EXPECT_TRUE(state.exists && state.hasTable && state.utf8Columns);
    EXPECT_EQ(FileIdentity(db), state.identity);
    EXPECT_EQ(4u, state.sources.size());
    auto maL = SourcesOf(state, "MA-L", "text");
    ASSERT_EQ(1u, maL.size());
    EXPECT_EQ("oui.txt", MetaValue(*maL[0], "file"));
    EXPECT_TRUE(SourcesOf(state, "MA-L", "csv").empty());
}

TEST(UpdateInPlace, ANewFileIsMadeAsBuildMakesIt)
{
    std::string db = FreshDir("update-new") + "/db.db3";
    std::vector<RegistrySource> sources = TextSources();
    UpdateResult result;
    std::string error;
    ASSERT_TRUE(UpdateFrom(db, sources, &result, &error)) << error;
    EXPECT_TRUE(result.written);
    const long long rows[] = {21, 4, 6, 7};
    for (int k = 0; k < 4; ++k) {
        const RegistryChanges &changes = result.registries[(size_t)k];
        EXPECT_EQ(rows[k], changes.rows) << k;
        EXPECT_EQ(rows[k], changes.added) << k;
        EXPECT_EQ(0, changes.removed + changes.changed) << k;
    }
    EXPECT_TRUE(result.registries[4].absent); // CID: none came, and there were none
    EXPECT_EQ(Rows(BuiltCopy()), Rows(db));
}

// The rows compared once: the prefixes whose rows differ lose their old rows and get the new,
// nothing else is touched (a trigger logs each row written), and the counts say the same.
TEST(UpdateInPlace, OnlyTheRowsThatDifferAreWritten)
{
    std::string db = BuiltCopy();
    std::vector<TextRow> built = Rows(db);
    Connection reader = OpenForTest(db);
    std::string removedMam = QueryRows(reader.get(), "SELECT mac FROM orvelanth WHERE registry = "
                                                     "'MA-M' ORDER BY rowid LIMIT 1")
                                 .at(0)
                                 .at(0);
    reader.reset();
    std::string fake = "ABCDEF123"; // an MA-S block the fixtures lack
    Exec(db, "UPDATE orvelanth SET name = 'Changed' WHERE mac = '002272';"
             " DELETE FROM orvelanth WHERE mac = '" +
                 removedMam +
                 "';"
                 " INSERT INTO orvelanth (rowid, mac, registry) VALUES (" +
                 std::to_string(MacOrderKey(fake) * 65536) + ", '" + fake +
                 "', 'MA-S');"
                 " CREATE TABLE written (what TEXT, mac TEXT);"
                 " CREATE TRIGGER deleted AFTER DELETE ON orvelanth BEGIN"
                 " INSERT INTO written VALUES ('delete', old.mac); END;"
                 " CREATE TRIGGER inserted AFTER INSERT ON orvelanth BEGIN"
                 " INSERT INTO written VALUES ('insert', new.mac); END;"
                 " CREATE TRIGGER updated AFTER UPDATE ON orvelanth BEGIN"
                 " INSERT INTO written VALUES ('update', new.mac); END");

    std::vector<RegistrySource> sources = TextSources();
    UpdateResult result;
    std::string error;
    UpdateSettings settings = Small();
    settings.allowShrink = true; // MA-S has one block fewer than the database now holds
    ASSERT_TRUE(UpdateFrom(db, sources, &result, &error, settings)) << error;
    EXPECT_TRUE(result.written);
    auto counts = [](const RegistryChanges &c) {
        return std::vector<long long>{c.rows, c.added, c.removed, c.changed};
    };
    EXPECT_EQ((std::vector<long long>{21, 0, 0, 1}), counts(result.registries[0]));
    EXPECT_EQ((std::vector<long long>{4, 1, 0, 0}), counts(result.registries[1]));
    EXPECT_EQ((std::vector<long long>{6, 0, 1, 0}), counts(result.registries[2]));
    EXPECT_EQ((std::vector<long long>{7, 0, 0, 0}), counts(result.registries[3]));
    std::vector<TextRow> written = {
        {"delete", "002272"}, {"delete", fake}, {"insert", "002272"}, {"insert", removedMam}};
    std::sort(written.begin(), written.end());
    reader = OpenForTest(db);
    EXPECT_EQ(written, QueryRows(reader.get(), "SELECT what, mac FROM written ORDER BY what, mac"));
    reader.reset();
    EXPECT_EQ(built, Rows(db));
}

TEST(UpdateInPlace, WhereNothingDiffersNothingIsWritten)
{
    std::string db = BuiltCopy();
    std::string before = ReadBytes(db);
    std::vector<RegistrySource> sources = TextSources();
    UpdateResult result;
    std::string error;
    ASSERT_TRUE(UpdateFrom(db, sources, &result, &error)) << error;
    EXPECT_FALSE(result.written);
    EXPECT_EQ(21, result.registries[0].rows);
    EXPECT_EQ(0, result.registries[0].added + result.registries[0].changed);
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(fs::path(db).parent_path().string()));
}

// A registry none of whose files came keeps its rows as they are, and the metadata of the files
// they came from.
TEST(UpdateInPlace, ARegistryThatDidNotComeStaysAsItIs)
{
    std::string db = BuiltCopy();
    Exec(db, "UPDATE orvelanth SET name = 'Kept' WHERE registry = 'MA-M';"
             " UPDATE orvelanth SET name = 'Changed' WHERE mac = '002272'");
    DatabaseState before;
    std::string error;
    ASSERT_TRUE(ReadDatabaseState(db, &before, &error)) << error;
    std::vector<RegistrySource> sources;
    sources.push_back(Parse(FixturePath("oui.txt")));
    UpdateResult result;
    ASSERT_TRUE(UpdateFrom(db, sources, &result, &error)) << error;
    EXPECT_TRUE(result.written);
    EXPECT_EQ(1, result.registries[0].changed);
    EXPECT_EQ(4, result.registries[1].rows);
    EXPECT_EQ(0, result.registries[1].changed);
    Connection reader = OpenForTest(db);
    EXPECT_EQ((std::vector<TextRow>{{"4"}}),
              QueryRows(reader.get(), "SELECT count(*) FROM orvelanth WHERE name = 'Kept'"));
    reader.reset();
    DatabaseState after;
    ASSERT_TRUE(ReadDatabaseState(db, &after, &error)) << error;
    for (const char *registry : {"MA-M", "MA-S", "IAB"})
        EXPECT_EQ(*SourcesOf(before, registry).at(0), *SourcesOf(after, registry).at(0));
}

TEST(UpdateInPlace, TheGuardsHoldInTheTransaction)
{
    std::string db = BuiltCopy();
    std::string before = ReadBytes(db);
    std::vector<RegistrySource> sources = TextSources();
    sources[0].records.resize(15);
    UpdateResult result;
    std::string error;
    EXPECT_FALSE(UpdateFrom(db, sources, &result, &error));
    EXPECT_EQ(FixturePath("oui.txt") + ": 15 MA-L records where the current database has 21 (28 % "
                                       "fewer): a truncated or partial file? (--allow-shrink "
                                       "replaces them anyway)",
              error);
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(fs::path(db).parent_path().string()));

    sources = TextSources();
    sources[0].records.resize(15);
    UpdateSettings settings = Small();
    settings.allowShrink = true;
    ASSERT_TRUE(UpdateFrom(db, sources, &result, &error, settings)) << error;
    EXPECT_EQ((std::vector<long long>{15, 0, 6, 0}),
              (std::vector<long long>{result.registries[0].rows, result.registries[0].added,
                                      result.registries[0].removed, result.registries[0].changed}));
}

// A CSV file of the registry with count records, each a block of its own.
std::string CsvOf(const RegistryInfo &info, long long count)
{
    std::string csv = "Registry,Assignment,Organization Name,Organization Address\r\n";
    for (long long k = 0; k < count; ++k) {
        char assignment[16];
        std::snprintf(assignment, sizeof assignment, "%0*llX", info.digits, 0x100000LL + k);
        csv += std::string(info.name) + "," + assignment + ",Vendor " + std::to_string(k) +
               ",1 Main Street Springfield US 12345\r\n";
    }
    return csv;
}

// The record minimum of each registry at its edge, in a build and in an update: one record
// fewer is refused (without --allow-small), the minimum itself is taken.
TEST(Thresholds, OneRecordUnderTheMinimumIsRefusedAndTheMinimumTaken)
{
    for (const RegistryInfo &info : kRegistryTable) {
        for (long long records : {(long long)info.minimumRows - 1, (long long)info.minimumRows}) {
            bool taken = records >= info.minimumRows;
            std::string dir = FreshDir("threshold");
            std::string input = dir + "/" + info.csvFile;
            WriteBytes(input, CsvOf(info, records));
            std::string refusal = "only " + std::to_string(records) + " " + info.name + " records";

            BuildOptions options;
            options.output = dir + "/built.db3";
            options.inputs = {input};
            std::string summary, error;
            EXPECT_EQ(taken, BuildVendorDatabase(options, &summary, &error))
                << info.name << " build of " << records << ": " << error;
            EXPECT_EQ(taken, !Contains(error, refusal)) << error;

            std::vector<RegistrySource> sources;
            sources.push_back(Parse(input));
            UpdateResult result;
            error.clear();
            EXPECT_EQ(taken,
                      UpdateFrom(dir + "/updated.db3", sources, &result, &error, UpdateSettings()))
                << info.name << " update of " << records << ": " << error;
            EXPECT_EQ(taken, !Contains(error, refusal)) << error;
            EXPECT_EQ(taken, fs::exists(dir + "/updated.db3")) << info.name;
        }
    }
}

} // namespace
