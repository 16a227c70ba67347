// lookup, lookup --json, lookup --annotate and info on fixed input give the very bytes they gave
// when the files in tests/data/golden were written, also for input many times larger (read in
// memory and by threads). A change meant to change the output writes the files anew:
// ORVELANTH_GOLDEN_CAPTURE=tools/vendordb/tests/data/golden build/native/bin/vendordb_tests
// --gtest_filter='Golden.*'
#include "LookupTable.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <tuple>

namespace {

std::string GoldenPath(const std::string &name)
{
    return FixturePath("golden/" + name);
}

// Where the outputs are written instead of compared, when set.
const char *CaptureDir()
{
    const char *dir = std::getenv("ORVELANTH_GOLDEN_CAPTURE");
    return dir != nullptr && *dir != '\0' ? dir : nullptr;
}

// The databases: the text files with the Company IDs in Windows-1252, the CSV files (a
// Cyrillic name among them) in UTF-8. Their sources are dated long ago, so that "not
// registered" says how old the data is whatever the day of the run.
class Golden : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> text = TextFixtures();
        text.push_back(FixturePath("cid.csv"));
        std::vector<std::string> csv = {FixturePath("oui.csv"), FixturePath("mam.csv"),
                                        FixturePath("oui36-cyrillic.csv"), FixturePath("iab.csv"),
                                        FixturePath("cid.csv")};
        databases = new std::map<std::string, std::string>;
        for (const auto &[name, inputs, encoding] :
             {std::tuple{"cp1252", text, "windows-1252"}, std::tuple{"utf8", csv, "utf-8"}}) {
            std::string path = FreshTempPath(std::string(name) + ".db3");
            std::vector<std::string> args = {"build",         "-o",         path,
                                             "--allow-small", "--encoding", encoding};
            args.insert(args.end(), inputs.begin(), inputs.end());
            ToolRun run = RunTool(args);
            ASSERT_EQ(0, run.exitCode) << run.err;
            Connection db;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), db.Out()));
            ASSERT_EQ(SQLITE_OK, sqlite3_exec(db.get(),
                                              "UPDATE orvelanth_meta SET value = "
                                              "'2020-01-02T03:04:05Z' WHERE key LIKE 'source.%'"
                                              " AND key LIKE '%.modified'",
                                              nullptr, nullptr, nullptr));
            db.reset();
            (*databases)[name] = path;
        }
        // The first without what lookup and info read instead of the rows: as an earlier
        // orvelanth-db wrote it.
        std::string rows = FreshTempPath("rows.db3");
        std::filesystem::copy_file(databases->at("cp1252"), rows);
        Connection db;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(rows.c_str(), db.Out()));
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(db.get(), "DROP TABLE orvelanth_lookup", nullptr, nullptr, nullptr));
        db.reset();
        (*databases)["cp1252-rows"] = rows;
    }
    static void TearDownTestSuite()
    {
        delete databases;
        databases = nullptr;
    }

    static std::map<std::string, std::string> *databases;
};

std::map<std::string, std::string> *Golden::databases;

struct Case {
    const char *name; // of its files NAME.out and NAME.err in tests/data/golden
    const char *database;
    std::vector<std::string> args; // after "--db FILE"; ANNOTATE stands for the fixture text
    const char *input;             // the fixture on standard input
    int exitCode;
};

const Case kCases[] = {
    {"lookup-cp1252", "cp1252", {"lookup"}, "addresses.txt", 1},
    {"lookup-json-cp1252", "cp1252", {"lookup", "--json"}, "addresses.txt", 1},
    {"lookup-utf8", "utf8", {"lookup"}, "addresses.txt", 1},
    {"lookup-json-utf8", "utf8", {"lookup", "--json"}, "addresses.txt", 1},
    {"lookup-args",
     "cp1252",
     {"lookup", "00:1a:2b:3c:4d:5e", "33:33:00:00:00:fb", "01:1A:2B:00:00:01", "zz", "-",
      "00:1a:2b:3c:4d", "70b3d5f2f123"},
     "addresses.txt",
     1},
    {"lookup-json-args",
     "utf8",
     {"lookup", "--json", "70-B3-D5-F3-E0-01", "ff:ff:ff:ff:ff:ff", "1:2:3", "0a0b.0c00.0001"},
     "",
     1},
    {"annotate-cp1252", "cp1252", {"lookup", "--annotate"}, "annotate.txt", 0},
    {"annotate-utf8",
     "utf8",
     {"lookup", "--annotate", "ANNOTATE", "-", "ANNOTATE"},
     "annotate.txt",
     0},
    {"info-cp1252", "cp1252", {"info"}, "", 0},
    {"info-utf8", "utf8", {"info"}, "", 0},
    // From the rows themselves, the same.
    {"lookup-cp1252", "cp1252-rows", {"lookup"}, "addresses.txt", 1},
    {"annotate-cp1252", "cp1252-rows", {"lookup", "--annotate"}, "annotate.txt", 0},
    {"info-cp1252", "cp1252-rows", {"info"}, "", 0},
};

// info without what differs from run to run: the database's path, when it was built, the age
// of the data in days.
std::string Steady(const std::string &info)
{
    std::string out;
    for (const std::string &line : Lines(info)) {
        if (line.rfind("database\t", 0) == 0 || line.rfind("built\t", 0) == 0)
            continue;
        size_t days = line.find(" days old");
        size_t tab = line.rfind('\t', days);
        if (line.rfind("data\t", 0) == 0 && days != std::string::npos && tab != std::string::npos)
            out += line.substr(0, tab + 1) + "N" + line.substr(days) + "\n";
        else
            out += line + "\n";
    }
    return out;
}

struct Output {
    int exitCode;
    std::string out, err;
};

// Runs the tool as c says, with standard input from input when not empty.
Output RunCase(const Case &c, const std::string &database, const std::string &input)
{
    std::vector<std::string> args = {c.args[0], "--db", database};
    for (size_t k = 1; k < c.args.size(); ++k)
        args.push_back(c.args[k] == "ANNOTATE" ? GoldenPath("annotate.txt") : c.args[k]);
    std::string command = ToolCommandLine(args);
    if (!input.empty())
        command += " < " + Quoted(input);
    std::string outPath = FreshTempPath("golden.out");
    ToolRun run = RunShell(command, outPath);
    Output output{run.exitCode, ReadBytes(outPath), run.err};
    if (std::string(c.name).rfind("info", 0) == 0)
        output.out = Steady(output.out);
    return output;
}

TEST_F(Golden, OutputsAreTheSameByteForByte)
{
    for (const Case &c : kCases) {
        Output got = RunCase(c, databases->at(c.database),
                             *c.input != '\0' ? GoldenPath(c.input) : std::string());
        EXPECT_EQ(c.exitCode, got.exitCode) << c.name << "\n" << got.err;
        if (const char *dir = CaptureDir()) {
            if (std::string(c.database).find('-') != std::string::npos)
                continue; // the same files
            WriteBytes(std::string(dir) + "/" + c.name + ".out", got.out);
            WriteBytes(std::string(dir) + "/" + c.name + ".err", got.err);
            continue;
        }
        EXPECT_EQ(ReadBytes(GoldenPath(std::string(c.name) + ".out")), got.out) << c.name;
        EXPECT_EQ(ReadBytes(GoldenPath(std::string(c.name) + ".err")), got.err) << c.name;
    }
}

// The message lines of err as the copy of its input that starts at line shift + 1 gives them.
std::string ShiftedLines(const std::string &err, long long shift)
{
    std::string out;
    const std::string lead = "orvelanth-db: lookup: line ";
    for (const std::string &line : Lines(err)) {
        size_t end = line.find(':', lead.size());
        if (line.rfind(lead, 0) == 0 && end != std::string::npos)
            out += lead + std::to_string(std::stoll(line.substr(lead.size())) + shift) +
                   line.substr(end);
        else
            out += line;
        out += "\n";
    }
    return out;
}

// Many copies of the input, one after the other: the output is as many copies, the messages'
// line numbers counted on.
TEST_F(Golden, ManyCopiesGiveAsManyCopiesOfTheOutput)
{
    if (CaptureDir() != nullptr)
        GTEST_SKIP() << "capturing";
    const struct {
        const char *name, *database, *input;
        int copies;
    } cases[] = {
        {"lookup-cp1252", "cp1252", "addresses.txt", 40},
        {"lookup-cp1252", "cp1252-rows", "addresses.txt", 40},
        {"lookup-json-utf8", "utf8", "addresses.txt", 40},
        {"annotate-cp1252", "cp1252", "annotate.txt", 200},
        {"annotate-cp1252", "cp1252-rows", "annotate.txt", 200},
    };
    for (const auto &c : cases) {
        const Case *one = nullptr;
        for (const Case &each : kCases) {
            if (one == nullptr && std::string(each.name) == c.name)
                one = &each;
        }
        ASSERT_NE(nullptr, one);
        // Each copy ends in a line end, the last line of the fixture too.
        std::string input = ReadBytes(GoldenPath(c.input)) + "\n";
        long long lines = std::count(input.begin(), input.end(), '\n');
        std::string out = ReadBytes(GoldenPath(std::string(c.name) + ".out"));
        if (out.empty() || out.back() != '\n')
            out += "\n";
        std::string err = ReadBytes(GoldenPath(std::string(c.name) + ".err"));
        std::string many, expectedOut, expectedErr;
        for (int k = 0; k < c.copies; ++k) {
            many += input;
            expectedOut += out;
            expectedErr += ShiftedLines(err, k * lines);
        }
        std::string path = FreshTempPath("many.txt");
        WriteBytes(path, many);
        Output got = RunCase(*one, databases->at(c.database), path);
        EXPECT_EQ(one->exitCode, got.exitCode) << c.name << " " << c.database;
        EXPECT_TRUE(expectedOut == got.out) << c.name << " " << c.database;
        EXPECT_TRUE(expectedErr == got.err) << c.name << " " << c.database;
    }
}

// A row changed, added or deleted by any program shows at once in lookup and info: SQLite
// empties what they read instead of the rows.
TEST_F(Golden, ChangedRowsShowAtOnce)
{
    const struct {
        const char *sql, *lookupHas, *infoHas;
    } cases[] = {
        {"UPDATE orvelanth SET organization_utf8 = 'Changed Ltd' WHERE mac = '001A2B'",
         "\tChanged Ltd\n", "rows\tMA-L\t21\n"},
        {"DELETE FROM orvelanth WHERE mac = '001A2B'", "\t\t\tnot registered", "rows\tMA-L\t20\n"},
        {"INSERT INTO orvelanth (mac, hex, registry, organization_utf8) VALUES ('001A2B00',"
         " '00-1A-2B-00', 'MA-L', 'Odd')",
         "\tAyecom Technology Co., Ltd.\n", "rows\tMA-L\t22\n"},
    };
    // Enough lines that lookup reads every block at once.
    std::string input;
    for (int k = 0; k < 2 * 256; ++k)
        input += "00:1a:2b:00:00:01\n";
    std::string inputPath = FreshTempPath("same.txt");
    WriteBytes(inputPath, input);
    for (const auto &c : cases) {
        std::string path = FreshTempPath("changed.db3");
        std::filesystem::copy_file(databases->at("cp1252"), path);
        Connection db;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), db.Out()));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db.get(), c.sql, nullptr, nullptr, nullptr)) << c.sql;
        db.reset();
        ToolRun lookup = RunTool({"lookup", "--db", path}, inputPath);
        EXPECT_EQ(2 * 256u, Lines(lookup.out).size()) << c.sql;
        EXPECT_NE(std::string::npos, lookup.out.find(c.lookupHas)) << c.sql;
        ToolRun info = RunTool({"info", "--db", path});
        EXPECT_NE(std::string::npos, info.out.find(c.infoHas)) << c.sql << "\n" << info.out;
    }
}

} // namespace

namespace {

// Names with what lookup does not print as it is (C1 in UTF-8, a backslash, a DEL) print the
// same from the blocks the database keeps packed as from its rows, in every output.
// The value of key in the table lookup reads instead of the rows, and writing it back.
std::string LookupValue(sqlite3 *db, const char *key)
{
    Statement statement;
    std::string value;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT value FROM orvelanth_lookup WHERE key = ?1",
                                            -1, statement.Out(), nullptr));
    sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(statement.get()) == SQLITE_ROW)
        value.assign((const char *)sqlite3_column_blob(statement.get(), 0),
                     (size_t)sqlite3_column_bytes(statement.get(), 0));
    return value;
}

void SetLookupValue(sqlite3 *db, const char *key, const std::string &value)
{
    Statement statement;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, "UPDATE orvelanth_lookup SET value = ?2 WHERE key = ?1", -1,
                                 statement.Out(), nullptr));
    sqlite3_bind_text(statement.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_blob(statement.get(), 2, value.data(), (int)value.size(), SQLITE_STATIC);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(statement.get()));
}

// The index of the blocks kept in the database is used as it is read: one that is missing,
// of another layout or damaged (a block outside the lines, no free slot, which would never end
// a probe) is made anew from the blocks, and blocks that are damaged are read from the rows:
// the output stays the same.
TEST_F(Golden, AMissingOrDamagedIndexIsMadeAnew)
{
    if (CaptureDir() != nullptr)
        GTEST_SKIP() << "capturing";
    const size_t header = sizeof(LookupIndexHeader);
    // Each slot in use of an index.
    auto eachSlot = [](std::string *index, const std::function<void(LookupSlot *)> &change) {
        LookupIndexHeader head;
        std::memcpy(&head, index->data(), sizeof head);
        size_t end = header + sizeof(LookupSlot) * ((size_t)1 << head.slotBits);
        ASSERT_LE(end, index->size());
        for (size_t at = header; at < end; at += sizeof(LookupSlot)) {
            LookupSlot slot;
            std::memcpy(&slot, index->data() + at, sizeof slot);
            change(&slot);
            std::memcpy(index->data() + at, &slot, sizeof slot);
        }
    };
    const struct {
        const char *name;
        std::function<void(std::string *index, std::string *lines)> damage;
    } cases[] = {
        {"no index", nullptr},
        {"another layout", [](std::string *index, std::string *) { (*index)[0] ^= 0x20; }},
        {"cut short", [](std::string *index, std::string *) { index->resize(index->size() - 8); }},
        {"a block past the lines",
         [&](std::string *index, std::string *) {
             eachSlot(index, [](LookupSlot *slot) {
                 if (slot->key != 0)
                     slot->offset = 0xFFFFFF00;
             });
         }},
        {"a block reaching past the lines",
         [&](std::string *index, std::string *lines) {
             eachSlot(index, [&](LookupSlot *slot) {
                 if (slot->key != 0) {
                     slot->offset = (std::uint32_t)lines->size() - 4;
                     slot->size = 8;
                 }
             });
         }},
        {"the reader's own bit",
         [&](std::string *index, std::string *) {
             eachSlot(index, [](LookupSlot *slot) { slot->size |= kSlotReader; });
         }},
        {"no free slot",
         [&](std::string *index, std::string *) {
             std::uint64_t filler = 0;
             eachSlot(index, [&](LookupSlot *slot) {
                 if (slot->key == 0)
                     *slot = {(std::uint64_t)6 << 48 | (0xF00000 + filler++), 0, 1};
             });
         }},
        {"blocks cut short", [](std::string *, std::string *lines) { lines->pop_back(); }},
        {"blocks out of order",
         [](std::string *, std::string *lines) { *lines = "FFFFFF\tFF\tMA-L\tLast\n" + *lines; }},
    };
    std::string input, addresses = ReadBytes(GoldenPath("addresses.txt")) + "\n";
    std::string annotate = ReadBytes(GoldenPath("annotate.txt")) + "\n";
    for (int k = 0; k < 40; ++k)
        input += addresses + annotate; // enough that lookup reads every block at once
    std::string inputPath = FreshTempPath("damaged.txt");
    WriteBytes(inputPath, input);
    std::vector<std::vector<std::string>> modes = {
        {"lookup"}, {"lookup", "--json"}, {"lookup", "--annotate"}};
    std::vector<Output> expected;
    for (const std::vector<std::string> &mode : modes)
        expected.push_back(RunCase({"", "", mode, "", 0}, databases->at("cp1252"), inputPath));
    for (const auto &c : cases) {
        std::string path = FreshTempPath("damaged.db3");
        std::filesystem::copy_file(databases->at("cp1252"), path);
        Connection db;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), db.Out()));
        std::string index = LookupValue(db.get(), "index"), lines = LookupValue(db.get(), "lines");
        ASSERT_GT(index.size(), header) << c.name;
        if (c.damage == nullptr) {
            ASSERT_EQ(SQLITE_OK,
                      sqlite3_exec(db.get(), "DELETE FROM orvelanth_lookup WHERE key = 'index'",
                                   nullptr, nullptr, nullptr));
        } else {
            c.damage(&index, &lines);
            SetLookupValue(db.get(), "index", index);
            SetLookupValue(db.get(), "lines", lines);
        }
        db.reset();
        for (size_t k = 0; k < modes.size(); ++k) {
            Output got = RunCase({"", "", modes[k], "", 0}, path, inputPath);
            EXPECT_EQ(expected[k].exitCode, got.exitCode) << c.name << " " << modes[k].back();
            EXPECT_TRUE(expected[k].out == got.out) << c.name << " " << modes[k].back();
            EXPECT_TRUE(expected[k].err == got.err) << c.name << " " << modes[k].back();
        }
    }
}

TEST(GoldenPacked, OddNamesPrintAsFromTheRows)
{
    std::string csv = FreshTempPath("odd.csv");
    WriteBytes(csv,
               "Registry,Assignment,Organization Name,Organization Address\n"
               "MA-L,001A2B,\"Odd\x7F Co\xC2\x85 Ltd \\\\x41 \\\\ Back\",1 Street Town  US 00000 \n"
               "MA-L,001A2B,Second Holder,1 Street Town  US 00000 \n"
               "MA-L,0A0B0D,Plain One,1 Street Town  US 00000 \n");
    std::string packed = FreshTempPath("odd.db3");
    ToolRun built = RunTool({"build", "--allow-small", "-o", packed, csv});
    ASSERT_EQ(0, built.exitCode) << built.err;
    std::string rows = FreshTempPath("odd-rows.db3");
    std::filesystem::copy_file(packed, rows);
    Connection db;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(rows.c_str(), db.Out()));
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db.get(), "DROP TABLE orvelanth_lookup", nullptr, nullptr, nullptr));
    db.reset();
    std::string input;
    for (int k = 0; k < 2 * 256; ++k) // enough that the blocks are read at once
        input += k % 2 ? "00:1a:2b:00:00:01\n" : "0a:0b:0d:00:00:02\n";
    std::string inputPath = FreshTempPath("odd.txt");
    WriteBytes(inputPath, input);
    for (const char *mode : {"", "--json", "--annotate"}) {
        std::vector<std::string> args = {"lookup", "--db", packed};
        if (*mode != '\0')
            args.push_back(mode);
        ToolRun fromPacked = RunTool(args, inputPath);
        args[2] = rows;
        ToolRun fromRows = RunTool(args, inputPath);
        EXPECT_EQ(0, fromPacked.exitCode) << mode;
        EXPECT_TRUE(fromRows.out == fromPacked.out) << mode << "\n"
                                                    << fromPacked.out.substr(0, 300);
    }
}

} // namespace
