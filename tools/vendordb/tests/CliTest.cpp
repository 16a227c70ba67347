// The built orvelanth-db run as a process: its commands, output and exit codes.
#include "Encoding.h"
#include "TestSupport.h"
#include "VendorSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

class Tool : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        db = new std::string(FreshTempPath("cli.db3"));
        std::vector<std::string> args = {"build", "-o", *db, "--allow-small"};
        for (const std::string &input : TextFixtures())
            args.push_back(input);
        ToolRun run = RunTool(args);
        ASSERT_EQ(0, run.exitCode) << run.err;
    }
    static void TearDownTestSuite() { delete db; }

    static std::string *db;
};

std::string *Tool::db;

TEST_F(Tool, HelpGoesToStandardOutput)
{
    const struct {
        std::vector<std::string> args;
        const char *usage; // how the help starts
    } cases[] = {
        {{"--help"}, "Usage: orvelanth-db COMMAND"},
        {{"-h"}, "Usage: orvelanth-db COMMAND"},
        {{"help"}, "Usage: orvelanth-db COMMAND"},
        {{"build", "--help"}, "Usage: orvelanth-db build -o FILE"},
        {{"help", "build"}, "Usage: orvelanth-db build -o FILE"},
        {{"search", "-h"}, "Usage: orvelanth-db search [--db FILE]"},
        {{"help", "search"}, "Usage: orvelanth-db search [--db FILE]"},
        {{"lookup", "--db", "x.db3", "--help"}, "Usage: orvelanth-db lookup"},
        {{"help", "lookup"}, "Usage: orvelanth-db lookup"},
        {{"export", "--help"}, "Usage: orvelanth-db export --format"},
        {{"help", "export"}, "Usage: orvelanth-db export --format"},
        {{"info", "--help"}, "Usage: orvelanth-db info"},
        {{"help", "info"}, "Usage: orvelanth-db info"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(c.args);
        std::string shown = c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : "");
        EXPECT_EQ(0, run.exitCode) << shown;
        EXPECT_EQ(0u, run.out.find(c.usage)) << shown << ": " << run.out;
        EXPECT_TRUE(Contains(run.out, "-h, --help")) << shown;
        EXPECT_EQ("", run.err) << shown;
    }
    // Each command's help is its own; the help command and the option give the same text.
    EXPECT_NE(RunTool({"help", "build"}).out, RunTool({"help", "search"}).out);
    EXPECT_EQ(RunTool({"help", "export"}).out, RunTool({"export", "-h"}).out);
    ToolRun run = RunTool({"--version"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.out.find("orvelanth-db "));
}

// The columns a line takes on a console: its characters, a tab to the next multiple of 8.
size_t Columns(const std::string &line)
{
    size_t columns = 0;
    for (unsigned char c : line) {
        if (c == '\t')
            columns += 8 - columns % 8;
        else if ((c & 0xC0) != 0x80) // not a UTF-8 continuation byte
            ++columns;
    }
    return columns;
}

// Every help fits a console of 80 columns, and so does the usage shown without a command.
TEST_F(Tool, HelpFitsEightyColumns)
{
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},           {"build", "--help"},  {"update", "--help"}, {"lookup", "--help"},
        {"search", "--help"}, {"export", "--help"}, {"info", "--help"},   {},
    };
    for (const auto &args : runs) {
        ToolRun run = RunTool(args);
        std::string shown = args.empty() ? "(none)" : args[0];
        std::string text = args.empty() ? run.err : run.out;
        EXPECT_EQ(0u, text.find("Usage: orvelanth-db ")) << shown << ": " << text;
        for (const std::string &line : Lines(text))
            EXPECT_LE(Columns(line), 80u) << shown << ": " << line;
    }
}

TEST_F(Tool, UsageErrorsExitWith2AndNameTheArgument)
{
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "Usage: orvelanth-db COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"help", "frobnicate"}, "help: unknown command 'frobnicate'"},
        {{"build", FixturePath("oui.txt")}, "build: no output file: give -o FILE"},
        {{"build", "-o", "x.db3"}, "build: no input files"},
        {{"build", "-o"}, "build: -o needs a file name"},
        {{"build", "-o", "-", FixturePath("oui.txt")}, "build: -o -: the database is a file"},
        {{"build", "-ox.db3", "-", "-"}, "build: '-' given more than once"},
        {{"build", "-o", "x.db3", "--encoding", "latin1", FixturePath("oui.txt")},
         "build: --encoding takes windows-1250, windows-1251, windows-1252,"},
        {{"build", "-o", "x.db3", "--small", FixturePath("oui.txt")},
         "build: unknown option '--small'"},
        {{"search", "001A2B", "001A2C"}, "search: unexpected argument '001A2C'"},
        {{"search", "--db"}, "search: --db needs a file name"},
        {{"info", "--db="}, "info: --db needs a file name"},
        {{"search", "--name"}, "search: --name needs a text"},
        {{"search", "--json", "--header"}, "search: --header goes with the tab-separated output"},
        {{"search", "--limit"}, "search: --limit needs a number of rows"},
        {{"search", "--limit", "0"}, "search: --limit '0': give a number of rows, 1 or more"},
        {{"search", "--limit=-5"}, "search: --limit '-5': give a number of rows, 1 or more"},
        {{"search", "--limit", "ten"}, "search: --limit 'ten': give a number of rows"},
        {{"search", "--limit", "10", "--all"}, "search: --limit and --all cannot go together"},
        {{"lookup", "--short"}, "lookup: --short goes with --annotate"},
        {{"lookup", "--json", "--registered-only"},
         "lookup: --registered-only goes with --annotate"},
        {{"lookup", "--xml"}, "lookup: unknown option '--xml'"},
        {{"lookup", "--json", "--annotate"}, "lookup: --json and --annotate cannot go together"},
        {{"lookup", "--db", "-"}, "lookup: --db - and the addresses cannot both come from"},
        {{"export"}, "export: no format: give --format"},
        {{"export", "--format=xml"},
         "export: --format 'xml': give manuf, nmap, nmap-long, csv or json"},
        {{"export", "--format", "csv", "extra"}, "export: unexpected argument 'extra'"},
        {{"info", "extra"}, "info: unexpected argument 'extra'"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(2, run.exitCode) << shown << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << shown << ": " << run.err;
        EXPECT_EQ("", run.out) << shown;
        for (const std::string &line : Lines(run.err))
            EXPECT_LE(Columns(line), 80u) << shown << ": " << line;
        if (c.args.size() > 1 && c.args[0] != "help") {
            EXPECT_TRUE(Contains(run.err, "Try 'orvelanth-db " + c.args[0] + " --help'."))
                << run.err;
        }
    }
}

// -o FILE, -oFILE, --output FILE, --output=FILE, --db FILE and --db=FILE name the same files.
TEST_F(Tool, OptionValuesComeSeparateOrJoined)
{
    std::vector<std::vector<std::string>> outputForms;
    for (const char *form : {"-o", "-oJOINED", "--output", "--output=JOINED"}) {
        std::string path = FreshTempPath("form.db3");
        std::string option = form;
        size_t joined = option.find("JOINED");
        if (joined != std::string::npos)
            outputForms.push_back({option.substr(0, joined) + path, path});
        else
            outputForms.push_back({option, path, path});
    }
    for (const std::vector<std::string> &form : outputForms) {
        std::vector<std::string> args = {"build", "--allow-small"};
        args.insert(args.end(), form.begin(), form.end() - 1);
        args.push_back(FixturePath("mam.txt"));
        ToolRun run = RunTool(args);
        EXPECT_EQ(0, run.exitCode) << form[0] << ": " << run.err;
        for (const std::vector<std::string> &dbOption :
             {std::vector<std::string>{"--db", form.back()}, {"--db=" + form.back()}}) {
            std::vector<std::string> info = {"info"};
            info.insert(info.end(), dbOption.begin(), dbOption.end());
            run = RunTool(info);
            EXPECT_EQ(0, run.exitCode) << form[0] << " " << dbOption[0] << ": " << run.err;
            EXPECT_TRUE(Contains(run.out, "rows\tMA-M\t4\n")) << run.out;
        }
    }
    std::string exported = FreshTempPath("export.csv");
    ToolRun run = RunTool({"export", "--db", *db, "--format=csv", "-o" + exported});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(RunTool({"export", "--db=" + *db, "--format", "csv"}).out, ReadBytes(exported));
}

// "-" stands for standard input wherever a file or a list of addresses is read.
TEST_F(Tool, DashReadsStandardInput)
{
    std::string built = FreshTempPath("stdin.db3");
    ToolRun run = RunTool({"build", "--allow-small", "-o", built, "-", FixturePath("mam.txt")},
                          FixturePath("oui.txt"));
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.out.find("MA-L\t21\tstandard input\n")) << run.out;
    run = RunTool({"info", "--db", "-"}, built);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "rows\tMA-L\t21\nrows\tMA-M\t4\n")) << run.out;
    EXPECT_TRUE(Contains(run.out, "source\tstandard input\tMA-L\ttext\t21 records")) << run.out;

    // Standard input that is not a database is refused, as a file would be.
    run = RunTool({"info", "--db", "-"}, FixturePath("oui.txt"));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "orvelanth-db: info: ")) << run.err;

    std::string input = FreshTempPath("addresses.txt");
    WriteBytes(input, "00:1a:2b:00:00:01\n");
    run = RunTool({"lookup", "--db", *db, "00:03:5f:11:22:33", "-", "08:00:30:00:00:01"}, input);
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(5u, lines.size()) << run.out;
    EXPECT_EQ(0u, lines[0].find("00:03:5f:11:22:33\t00-03-5F\t"));
    EXPECT_EQ(0u, lines[1].find("00:1a:2b:00:00:01\t00-1A-2B\t"));
    EXPECT_EQ(0u, lines[2].find("08:00:30:00:00:01\t08-00-30\t"));

    run = RunTool({"search", "--db", "-", "001a2b"}, *db);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(0u, run.out.find("00-1A-2B\tAyecom Technology\t")) << run.out;
}

// Output that cannot be written is a failure: a full disk, or a closed pipe when SIGPIPE is
// ignored. SIGPIPE's own end of the process stays silent, as for every filter.
TEST_F(Tool, FailedWritesExitWith1)
{
#ifdef _WIN32
    std::string full = "Z:\\dev\\full";
#else
    std::string full = "/dev/full";
#endif
    for (std::vector<std::string> args : {std::vector<std::string>{"info", "--db", *db},
                                          {"search", "--db", *db},
                                          {"lookup", "--db", *db, "00:1a:2b:00:00:01"},
                                          {"export", "--db", *db, "--format", "json"},
                                          {"help"},
                                          {"--version"}}) {
        ToolRun run = RunShell(ToolCommandLine(args), full);
        EXPECT_EQ(1, run.exitCode) << args[0] << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, "orvelanth-db: cannot write to standard output: "))
            << args[0] << ": " << run.err;
    }
}

#ifndef _WIN32
TEST_F(Tool, AClosedPipeEndsTheToolSilentlyThroughSigpipe)
{
    std::string big = FreshTempPath("big.db3");
    std::string csv = FreshTempPath("big.csv");
    std::string rows = "Registry,Assignment,Organization Name,Organization Address\n";
    for (int k = 0; k < 3000; ++k) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "MA-L,%06X,Example Networks %d,%d Long Street Name Somewhere CA US 9%04d\n",
                      k * 7, k, k, k);
        rows += line;
    }
    WriteBytes(csv, rows);
    ASSERT_EQ(0, RunTool({"build", "--allow-small", "-o", big, csv}).exitCode);
    std::string status = FreshTempPath("status.txt");
    std::string export_ = ToolCommandLine({"export", "--db", big, "--format", "csv"});
    std::string pipeline = "{ " + export_ + "; echo $? > " + Quoted(status) + "; } | head -c 10";

    ToolRun run = RunShell("{ " + pipeline + "; }");
    EXPECT_EQ("", run.err);
    EXPECT_EQ("141\n", ReadBytes(status)); // 128 + SIGPIPE

    run = RunShell("{ trap '' PIPE; " + pipeline + "; }");
    EXPECT_EQ("1\n", ReadBytes(status));
    EXPECT_TRUE(Contains(run.err, "orvelanth-db: cannot write to standard output: Broken pipe"))
        << run.err;
}
#endif

TEST_F(Tool, BuildReportsRowsOrWhyItFailed)
{
    std::string output = FreshTempPath("built.db3");
    std::vector<std::string> args = {"build", "--encoding=utf-8", "-o", output, "--allow-small"};
    for (const std::string &input : CsvFixtures())
        args.push_back(input);
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(4u, lines.size()) << run.out;
    EXPECT_EQ(0u, lines[0].find("MA-L\t18\t"));
    EXPECT_EQ(0u, lines[3].find("IAB\t3\t"));

    // Failures exit with 1 and leave no file.
    std::string broken = FreshTempPath("oui.txt");
    std::string content = ReadBytes(FixturePath("oui.txt"));
    content.replace(content.find("00-1A-2B   (hex)"), 8, "00-1A-2");
    WriteBytes(broken, content);
    std::string none = FreshTempPath("none.db3");
    const struct {
        std::vector<std::string> args;
        const char *message;
    } failures[] = {
        {{"build", "-o", none, broken},
         "oui.txt:11: the '(hex)' line does not start with XX-XX-XX"},
        {{"build", "-o", none, FixturePath("oui.txt")},
         "only 21 MA-L records where a complete file has over 10000"},
        {{"build", "-o", none, "--allow-small", FixturePath("oui36.txt"), FixturePath("oui36.txt")},
         "holds the MA-S registry, which"},
        {{"build", "-o", none, "--allow-small", FixturePath("oui36.txt"), FixturePath("oui36.csv")},
         "do not hold the same assignments (70-B3-D5-9F-C/36 is in"},
    };
    for (const auto &c : failures) {
        run = RunTool(c.args);
        EXPECT_EQ(1, run.exitCode) << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_EQ(0u, run.err.find("orvelanth-db: build: ")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(none));
    }
}

TEST_F(Tool, SearchPrintsTheSevenColumnsOfTheProgramsQuery)
{
    ToolRun run = RunTool({"search", "--db", *db, "--name", "prüf"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("00-03-5F\tPrüftechnik Condition Monitoring\tPrüftechnik Condition Monitoring GmbH & "
              "Co. KG\t\t"
              "Franz-Bayer-Straße 14\t\tDE\n",
              run.out);

    run = RunTool({"search", "--db=" + *db, "70-b3-d5-f2"}); // only six digits count
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(6u, Lines(run.out).size()) << run.out;
    EXPECT_EQ(0u, run.out.find("70-B3-D5\tIEEE Registration Authority\t"));

    run = RunTool({"search", "--db", *db, "--name", "no such vendor"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("", run.out);
}

// A database of 1135 rows named Cisco and 1000 named Juniper: more and exactly as many as the
// program shows.
std::string BuildCapDatabase()
{
    std::string csv = FreshTempPath("cap.csv");
    std::string rows = "Registry,Assignment,Organization Name,Organization Address\n";
    for (int k = 0; k < 2135; ++k) {
        char line[120];
        std::snprintf(line, sizeof line,
                      "MA-L,%06X,\"%s, Inc\",%d Tasman Drive San Jose CA US %d\n", k * 3,
                      k < 1135 ? "Cisco Systems" : "Juniper Networks", k, 95000 + k);
        rows += line;
    }
    WriteBytes(csv, rows);
    std::string path = FreshTempPath("cap.db3");
    ToolRun run = RunTool({"build", "--allow-small", "-o", path, csv});
    EXPECT_EQ(0, run.exitCode) << run.err;
    return path;
}

TEST_F(Tool, SearchSaysOnStandardErrorWhenTheLimitCutTheResult)
{
    std::string cap = BuildCapDatabase();
    ToolRun run = RunTool({"search", "--db", cap, "--name", "cisco"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(1000u, Lines(run.out).size());
    EXPECT_EQ("orvelanth-db: search: 1000 of 1135 rows (the program shows at most 1000)\n",
              run.err);

    run = RunTool({"search", "--db", cap, "--name", "juniper"}); // not cut: nothing said
    EXPECT_EQ(1000u, Lines(run.out).size());
    EXPECT_EQ("", run.err);
    run = RunTool({"search", "--db", cap}); // only the unlimited count tells
    EXPECT_EQ(1000u, Lines(run.out).size());
    EXPECT_TRUE(Contains(run.err, " 1000 of 2135 rows ")) << run.err;
    run = RunTool({"search", "--db", cap, "--name", "cisco", "0000"}); // the prefix counts too
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(86u, Lines(run.out).size()); // 000000 to 0000FF in steps of 3
    EXPECT_EQ("", run.err);
}

// The count of the note comes from the rows as the tool wrote them where it can (no name: every
// row, or the prefix's rows in the index), else from the rows: after another program changed
// them (a name or a mac made NULL, which the program's search passes over; the lookup table's
// counts emptied by that), and with or without the UTF-8 columns beside.
TEST_F(Tool, SearchCountsTheRowsChangedByAnotherProgram)
{
    std::string cap = BuildCapDatabase();
    const char kNoName[] = "UPDATE orvelanth SET name = NULL WHERE rowid % 7 = 0";
    const char kAtMost[] = " rows (the program shows at most 1000)\n";
    const struct {
        const char *change;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"", {}, std::string("1000 of 2135") + kAtMost},
        {kNoName, {}, std::string("1000 of 1829") + kAtMost},
        {"UPDATE orvelanth SET mac = NULL WHERE rowid % 7 = 0",
         {},
         std::string("1000 of 1829") + kAtMost},
        {kNoName, {"--limit", "3", "0000"}, "3 of 73 rows (--limit 3)\n"},
        {kNoName, {"--name", "cisco", "--limit", "500"}, "500 of 970 rows (--limit 500)\n"},
        {"UPDATE orvelanth SET name = 'Cisco' WHERE rowid % 7 = 0",
         {"--name", "cisco"},
         std::string("1000 of 1276") + kAtMost},
        {"UPDATE orvelanth SET name = 'Cisco' WHERE rowid % 7 = 0",
         {"--name", "cisco", "--json"},
         std::string("1000 of 1276") + kAtMost},
        {"ALTER TABLE orvelanth DROP COLUMN name_utf8",
         {"--name", "cisco"},
         std::string("1000 of 1135") + kAtMost},
        {"ALTER TABLE orvelanth DROP COLUMN name_utf8",
         {"--limit", "3", "0000"},
         "3 of 86 rows (--limit 3)\n"},
    };
    for (const auto &c : cases) {
        std::string copy = FreshTempPath("changed.db3");
        WriteBytes(copy, ReadBytes(cap));
        Connection changed;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(copy.c_str(), changed.Out()));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(changed.get(), c.change, nullptr, nullptr, nullptr));
        changed.reset();
        std::vector<std::string> args = {"search", "--db", copy};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(0, run.exitCode) << c.change << ": " << run.err;
        EXPECT_EQ("orvelanth-db: search: " + c.err, run.err) << c.change;
    }
}

// The count of a search by a name alone comes from the names the tool keeps beside the rows,
// matched as SQLite's LIKE matches them: the same count as the table's, for names of either case,
// of bytes past ASCII, and texts that begin more than once within one; and from the table
// where the text is not plain (a wildcard or a character past ASCII in it).
TEST_F(Tool, SearchCountsANameAsSqlitesLikeDoes)
{
    const char *kinds[] = {"Netgear",    "NETGEAR Europe", "nEtWoRk Tech", "Cabinet",
                           "Planet Net", "N e t",          "Ne",           "Ñet Systems",
                           "Ãnet ÃNET",  "Müller Net",     "Internet",     "nnet nenet",
                           "xNEt",       "Network_One",    "100% Net",     "Café Net",
                           "Wave-Net",   "NetNet",         "tenet",        "Ã©net Ñ"};
    std::string csv = FreshTempPath("names.csv");
    std::string rows = "Registry,Assignment,Organization Name,Organization Address\n";
    for (int k = 0; k < 400; ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "MA-L,%06X,\"%s %d\",Street %d Town US %d\n", k * 5,
                      kinds[k % (sizeof kinds / sizeof kinds[0])], k / 20, k, 10000 + k);
        rows += line;
    }
    WriteBytes(csv, rows);
    std::string path = FreshTempPath("names.db3");
    ASSERT_EQ(0, RunTool({"build", "--allow-small", "-o", path, csv}).exitCode);
    Connection names;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), names.Out(), SQLITE_OPEN_READONLY, nullptr));
    const char *texts[] = {"net", "NET",  "et",    "n", "nne",  "ene",  "e t",
                           "t S", "ller", "N 1",   "Ã", "Ñet",  "k_O",  "0%",
                           "é N", "zzz",  "net 1", "1", "NetN", "tenet"};
    for (const char *text : texts) {
        // The program's patterns, the name in the database's encoding (windows-1252).
        std::string stored = Utf8ToStored(text, TextEncoding::Windows1252);
        Statement count;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(names.get(),
                                                "SELECT count(*) FROM orvelanth WHERE mac LIKE "
                                                "'%' AND name LIKE '%' || ?1 || '%'",
                                                -1, count.Out(), nullptr));
        sqlite3_bind_text(count.get(), 1, stored.c_str(), -1, SQLITE_STATIC);
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(count.get()));
        long long expected = sqlite3_column_int64(count.get(), 0);
        ToolRun run = RunTool({"search", "--db", path, "--name", text, "--limit", "1"});
        EXPECT_EQ(0, run.exitCode) << text << ": " << run.err;
        EXPECT_EQ(expected > 0 ? 1u : 0u, Lines(run.out).size()) << text;
        EXPECT_EQ(expected > 1 ? "orvelanth-db: search: 1 of " + std::to_string(expected) +
                                     " rows (--limit 1)\n"
                               : "",
                  run.err)
            << text;
    }
    // The kept names are what the count reads: changed (no trigger of the rows empties them),
    // the count follows them.
    names.reset();
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), names.Out()));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(names.get(),
                                      "UPDATE orvelanth_lookup SET value = CAST("
                                      "'Netgear' || char(0) || 'net' || char(0) || 'x' || char(0)"
                                      " AS BLOB) WHERE key = 'names'",
                                      nullptr, nullptr, nullptr));
    names.reset();
    ToolRun run = RunTool({"search", "--db", path, "--name", "net", "--limit", "1"});
    EXPECT_EQ("orvelanth-db: search: 1 of 2 rows (--limit 1)\n", run.err);
}

// --limit N and --all go past the program's 1000 rows (or stop before them); the note on
// standard error says when a limit cut the result.
TEST_F(Tool, SearchLimitAndAllChooseHowManyRows)
{
    std::string cap = BuildCapDatabase();
    const struct {
        std::vector<std::string> args;
        size_t rows;
        std::string err;
    } cases[] = {
        {{"--name", "cisco", "--all"}, 1135, ""},
        {{"--all"}, 2135, ""},
        {{"--name", "cisco", "--limit", "1135"}, 1135, ""},
        {{"--name", "cisco", "--limit=2000"}, 1135, ""},
        {{"--name", "cisco", "--limit", "1134"},
         1134,
         "orvelanth-db: search: 1134 of 1135 rows (--limit 1134)\n"},
        {{"--name", "cisco", "--limit", "5"},
         5,
         "orvelanth-db: search: 5 of 1135 rows (--limit 5)\n"},
        {{"--name", "cisco", "--limit", "1000"},
         1000,
         "orvelanth-db: search: 1000 of 1135 rows (the program shows at most 1000)\n"},
        {{"--name", "juniper", "--limit", "1000"}, 1000, ""},
        {{"--limit", "1", "--json", "0000"}, 1, "orvelanth-db: search: 1 of 86 rows (--limit 1)\n"},
    };
    std::string all = RunTool({"search", "--db", cap, "--all"}).out;
    for (const auto &c : cases) {
        std::vector<std::string> args = {"search", "--db", cap};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        std::string shown;
        for (const std::string &arg : c.args)
            shown += arg + " ";
        EXPECT_EQ(0, run.exitCode) << shown << ": " << run.err;
        EXPECT_EQ(c.rows, Lines(run.out).size()) << shown;
        EXPECT_EQ(c.err, run.err) << shown;
        // Cisco's rows come first: those found are the first of all, in the same order.
        if (Contains(shown, "cisco")) {
            EXPECT_EQ(0, all.compare(0, run.out.size(), run.out)) << shown;
        }
    }
    EXPECT_EQ(RunTool({"search", "--db", cap, "--limit", "1000"}).out,
              RunTool({"search", "--db", cap}).out);
}

// A page of the table damaged after the first rows: the search stops with SQLite's reason, not
// with the "not an error" that ending the statement beside the program's would leave.
TEST_F(Tool, ASearchThatFailsMidwaySaysWhy)
{
    std::string cap = BuildCapDatabase();
    std::string bytes = ReadBytes(cap);
    const size_t pageSize = 16384; // the page size build gives
    ASSERT_EQ(0u, bytes.size() % pageSize);
    // The table's leaf pages (flag 13) hold its rows in order; the fourth one is past the first
    // rows and well before the 1000th.
    int leaves = 0;
    for (size_t page = 1; page < bytes.size() / pageSize; ++page) {
        if (bytes[page * pageSize] == 13 && ++leaves == 4) {
            bytes.replace(page * pageSize, pageSize, pageSize, '\xff');
            break;
        }
    }
    ASSERT_EQ(4, leaves);
    WriteBytes(cap, bytes);
    ToolRun run = RunTool({"search", "--db", cap});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_GT(Lines(run.out).size(), 0u);
    EXPECT_LT(Lines(run.out).size(), 1000u);
    EXPECT_TRUE(Contains(run.err, "database disk image is malformed")) << run.err;
}

TEST_F(Tool, SearchPrintsAHeaderOrJsonLines)
{
    ToolRun plain = RunTool({"search", "--db", *db, "70-B3-D5"});
    ToolRun header = RunTool({"search", "--db", *db, "--header", "70-B3-D5"});
    EXPECT_EQ(0, header.exitCode) << header.err;
    EXPECT_EQ("hex\tname\torganization\toffice\taddress\tpost\tcountry\n" + plain.out, header.out);

    ToolRun json = RunTool({"search", "--json", "--db", *db, "--name", "prüf"});
    EXPECT_EQ(0, json.exitCode) << json.err;
    EXPECT_EQ("{\"hex\":\"00-03-5F\",\"name\":\"Prüftechnik Condition Monitoring\","
              "\"organization\":\"Prüftechnik Condition Monitoring GmbH & Co. KG\",\"office\":\"\","
              "\"address\":\"Franz-Bayer-Straße 14\",\"post\":\"\",\"country\":\"DE\"}\n",
              json.out);
    // One object per row, as many as the tab-separated rows.
    json = RunTool({"search", "--json", "--db", *db, "70-B3-D5"});
    std::vector<std::string> lines = Lines(json.out);
    EXPECT_EQ(Lines(plain.out).size(), lines.size());
    for (const std::string &line : lines)
        EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
    // Another limit reads the UTF-8 columns beside the same rows.
    for (const char *limit : {"--all", "--limit=3"}) {
        ToolRun other = RunTool({"search", "--json", "--db", *db, "--name", "prüf", limit});
        EXPECT_EQ(json.out.empty()
                      ? ""
                      : RunTool({"search", "--json", "--db", *db, "--name", "prüf"}).out,
                  other.out)
            << limit;
    }
}

TEST_F(Tool, LookupTakesAddressesFromArgumentsOrStandardInput)
{
    ToolRun run = RunTool({"lookup", "--db", *db, "70:B3:D5:F2:F0:01", "00-1A-2",
                           "08:00:30:00:00:01", "02:00:00:00:00:01"});
    EXPECT_EQ(1, run.exitCode); // one malformed address; the others still looked up
    std::vector<std::string> expected = {
        "70:B3:D5:F2:F0:01\t70-B3-D5-F2-F/36\tMA-S\tTELEPLATFORMS",
        "08:00:30:00:00:01\t08-00-30\tMA-L\tNETWORK RESEARCH CORPORATION",
        "08:00:30:00:00:01\t08-00-30\tMA-L\tROYAL MELBOURNE INST OF TECH",
        "08:00:30:00:00:01\t08-00-30\tMA-L\tCERN",
        "02:00:00:00:00:01\t\t\tlocally administered address (SLAP AAI, administratively assigned; "
        "randomised?)",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: '00-1A-2': not a MAC address: 3 groups, expected 6\n",
              run.err);

    std::string input = FreshTempPath("addresses.txt");
    WriteBytes(input, "00:1a:2b:00:00:01\r\n\r\n  00:03:5f:11:22:33  \r\nxyz\r\n"
                      "01:00:5e:00:00:fb\n00:1a:2b:3c:4d:5e:6f:70:81\n8:0:30:0:0:1\n"
                      "001A2B3C4D5E6F708192A3B4C5D6\n001a.2b3c.4d5e");
    run = RunTool({"lookup", "--db", *db}, input);
    EXPECT_EQ(1, run.exitCode);
    expected = {
        "00:1a:2b:00:00:01\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.",
        "00:03:5f:11:22:33\t00-03-5F\tMA-L\tPrüftechnik Condition Monitoring GmbH & Co. KG",
        "01:00:5e:00:00:fb\t01-00-5E-0/25\tRFC 1112\tIPv4 multicast 224.0.0.251 (mDNS; 1 of 32 "
        "groups)",
        "8:0:30:0:0:1\t08-00-30\tMA-L\tNETWORK RESEARCH CORPORATION",
        "8:0:30:0:0:1\t08-00-30\tMA-L\tROYAL MELBOURNE INST OF TECH",
        "8:0:30:0:0:1\t08-00-30\tMA-L\tCERN",
        "001a.2b3c.4d5e\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: line 4: 'xyz': not a MAC address: unexpected character 'x'\n"
              "orvelanth-db: lookup: line 6: '00:1a:2b:3c:4d:5e:6f:70:81': not a MAC address: 9 "
              "groups, expected 6\n"
              "orvelanth-db: lookup: line 8: '001A2B3C4D5E6F708192A3B4C5D6': not a MAC address: 28 "
              "hex digits, expected 12\n",
              run.err);

    run = RunTool({"lookup", "--json", "--db", *db, "08:00:30:00:00:01", "000001000000"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    expected = {
        "{\"address\":\"08:00:30:00:00:01\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
        "\"organization\":\"NETWORK RESEARCH CORPORATION\"}",
        "{\"address\":\"08:00:30:00:00:01\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
        "\"organization\":\"ROYAL MELBOURNE INST OF TECH\"}",
        "{\"address\":\"08:00:30:00:00:01\",\"prefix\":\"08-00-30\",\"registry\":\"MA-L\","
        "\"organization\":\"CERN\"}",
        "{\"address\":\"000001000000\",\"prefix\":null,\"registry\":null,\"organization\":null,"
        "\"reason\":\"not registered\"}",
    };
    EXPECT_EQ(expected, Lines(run.out));

    // JSON Lines: a malformed address has its object too, in its place; the exit status and
    // the message stay. An IPv4 address is said to be one.
    run = RunTool({"lookup", "--json", "--db", *db, "192.168.1.1:80", "00:1a:2b:3c:4d:5e"});
    EXPECT_EQ(1, run.exitCode);
    expected = {
        "{\"address\":\"192.168.1.1:80\",\"error\":\"not a MAC address: an IPv4 address with a "
        "port\"}",
        "{\"address\":\"00:1a:2b:3c:4d:5e\",\"prefix\":\"00-1A-2B\",\"registry\":\"MA-L\","
        "\"organization\":\"Ayecom Technology Co., Ltd.\"}",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: '192.168.1.1:80': not a MAC address: an IPv4 address with a "
              "port\n",
              run.err);
    WriteBytes(input, "10.0.0.1\n\nzz\n00:1a:2b:3c:4d:5e\n");
    run = RunTool({"lookup", "--json", "--db", *db}, input);
    EXPECT_EQ(1, run.exitCode);
    expected = {
        "{\"address\":\"10.0.0.1\",\"error\":\"not a MAC address: an IPv4 address\"}",
        "{\"address\":\"zz\",\"error\":\"not a MAC address: unexpected character 'z'\"}",
        "{\"address\":\"00:1a:2b:3c:4d:5e\",\"prefix\":\"00-1A-2B\",\"registry\":\"MA-L\","
        "\"organization\":\"Ayecom Technology Co., Ltd.\"}",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: line 1: '10.0.0.1': not a MAC address: an IPv4 address\n"
              "orvelanth-db: lookup: line 3: 'zz': not a MAC address: unexpected character 'z'\n",
              run.err);
}

// lookup --annotate on what network tools print: the vendor after every address, the rest
// of each line as it was.
TEST_F(Tool, LookupAnnotatesTheOutputOfNetworkTools)
{
    const std::string ayecom = " [Ayecom Technology Co., Ltd.]";
    const struct {
        const char *tool;
        std::string line, annotated;
    } cases[] = {
        {"ip neigh", "192.168.1.1 dev eth0 lladdr 00:1a:2b:3c:4d:5e REACHABLE",
         "192.168.1.1 dev eth0 lladdr 00:1a:2b:3c:4d:5e" + ayecom + " REACHABLE"},
        {"ip neigh", "192.168.1.9 dev eth0 FAILED", "192.168.1.9 dev eth0 FAILED"},
        {"ip -6 neigh", "fe80::21a:2bff:fe3c:4d5e dev eth0 lladdr 00:1a:2b:3c:4d:5e router STALE",
         "fe80::21a:2bff:fe3c:4d5e [MAC 00-1A-2B-3C-4D-5E: Ayecom Technology Co., Ltd.] dev eth0 "
         "lladdr 00:1a:2b:3c:4d:5e" +
             ayecom + " router STALE"},
        {"ip -6 neigh", "2001:db8::1 dev eth0 lladdr 08:00:30:00:00:01 REACHABLE",
         "2001:db8::1 dev eth0 lladdr 08:00:30:00:00:01 [NETWORK RESEARCH CORPORATION / ROYAL "
         "MELBOURNE INST OF TECH / CERN] REACHABLE"},
        {"ip -6 addr", "    inet6 fe80::21a:2bff:fe3c:4d5e/64 scope link ",
         "    inet6 fe80::21a:2bff:fe3c:4d5e/64 [MAC 00-1A-2B-3C-4D-5E: Ayecom Technology Co., "
         "Ltd.] scope link "},
        {"ip -6 addr", "    inet6 2001:db8::5c1e:8a2f:b3d4:e791/64 scope global temporary dynamic ",
         "    inet6 2001:db8::5c1e:8a2f:b3d4:e791/64 scope global temporary dynamic "},
        {"ip -6 route", "fe80::/64 dev eth0 proto kernel metric 256 pref medium",
         "fe80::/64 dev eth0 proto kernel metric 256 pref medium"},
        {"ping -6", "64 bytes from fe80::21a:2bff:fe3c:4d5e%eth0: icmp_seq=1 ttl=64 time=0.051 ms",
         "64 bytes from fe80::21a:2bff:fe3c:4d5e%eth0 [MAC 00-1A-2B-3C-4D-5E: Ayecom Technology "
         "Co., Ltd.]: icmp_seq=1 ttl=64 time=0.051 ms"},
        {"tcpdump -n ip6",
         "17:00:01.123456 IP6 fe80::42:acff:fe11:2 > ff02::1: ICMP6, router advertisement, length "
         "64",
         "17:00:01.123456 IP6 fe80::42:acff:fe11:2 [MAC 02-42-AC-11-00-02: Docker container] > "
         "ff02::1: ICMP6, router advertisement, length 64"},
        {"netstat -tln",
         "tcp6       0      0 :::22                   :::*                    LISTEN",
         "tcp6       0      0 :::22                   :::*                    LISTEN"},
        {"ss -tln", "LISTEN 0      128             [::1]:631            [::]:*",
         "LISTEN 0      128             [::1]:631            [::]:*"},
        {"dhcpd (DHCPv6)",
         "Dec 18 17:00:04 gw dhcpd[902]: Solicit message from fe80::21a:2bff:fe3c:4d5e port 546, "
         "transaction ID 0x1A2B3C00",
         "Dec 18 17:00:04 gw dhcpd[902]: Solicit message from fe80::21a:2bff:fe3c:4d5e [MAC "
         "00-1A-2B-3C-4D-5E: Ayecom Technology Co., Ltd.] port 546, transaction ID 0x1A2B3C00"},
        {"kernel packet log (ufw)",
         "[ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:3c:4d:5e:08:00 "
         "SRC=192.168.1.23 DST=192.168.1.255 LEN=78 TOS=0x00 PREC=0x00 TTL=64 ID=0 DF PROTO=UDP "
         "SPT=137 DPT=137 LEN=58",
         "[ 1234.567890] [UFW BLOCK] IN=eth0 OUT= MAC=ff:ff:ff:ff:ff:ff:00:1a:2b:3c:4d:5e:08:00 "
         "[dst Broadcast; src Ayecom Technology Co., Ltd.] SRC=192.168.1.23 DST=192.168.1.255 "
         "LEN=78 TOS=0x00 PREC=0x00 TTL=64 ID=0 DF PROTO=UDP SPT=137 DPT=137 LEN=58"},
        {"kernel packet log (--log-macdecode)",
         "IN=eth0 OUT= MACSRC=00:1a:2b:3c:4d:5e MACDST=70:b3:d5:f2:f0:01 MACPROTO=0800 "
         "SRC=10.0.0.5",
         "IN=eth0 OUT= MACSRC=00:1a:2b:3c:4d:5e" + ayecom +
             " MACDST=70:b3:d5:f2:f0:01 [TELEPLATFORMS] MACPROTO=0800 SRC=10.0.0.5"},
        {"key:value log", "event=assoc mac:00:1a:2b:3c:4d:5e rssi:-61",
         "event=assoc mac:00:1a:2b:3c:4d:5e" + ayecom + " rssi:-61"},
        {"ipconfig /all", "   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E",
         "   Physical Address. . . . . . . . . : 00-1A-2B-3C-4D-5E" + ayecom},
        {"Huawei display mac-address", "001a-2b3c-4d5e 10/-/-        GE0/0/1             dynamic",
         "001a-2b3c-4d5e" + ayecom + " 10/-/-        GE0/0/1             dynamic"},
        {"Aruba show mac-address", "  001a2b-3c4d5e 12    1",
         "  001a2b-3c4d5e" + ayecom + " 12    1"},
        {"FreeRADIUS (MAC authentication)",
         "Auth: (12) Login OK: [001a2b3c4d5e/001a2b3c4d5e] (from client sw1 port 50101 cli "
         "00-1A-2B-3C-4D-5E)",
         "Auth: (12) Login OK: [001a2b3c4d5e" + ayecom + "/001a2b3c4d5e" + ayecom +
             "] (from client sw1 port 50101 cli 00-1A-2B-3C-4D-5E" + ayecom + ")"},
        {"docker ps",
         "CONTAINER ID   IMAGE          COMMAND                  CREATED       STATUS       "
         "PORTS     NAMES",
         "CONTAINER ID   IMAGE          COMMAND                  CREATED       STATUS       "
         "PORTS     NAMES"},
        {"docker ps",
         "4c01db0b339c   nginx:latest   \"/docker-entrypoint.…\"   2 hours ago   Up 2 hours   "
         "80/tcp    web",
         "4c01db0b339c   nginx:latest   \"/docker-entrypoint.…\"   2 hours ago   Up 2 hours   "
         "80/tcp    web"},
        {"docker ps", "a1b2c3d4e5f6   redis:7   \"docker-entrypoint.s…\"   3 days ago   Exited (0)",
         "a1b2c3d4e5f6   redis:7   \"docker-entrypoint.s…\"   3 days ago   Exited (0)"},
        {"docker images", "nginx        latest    605c77e624dd   2 weeks ago   141MB",
         "nginx        latest    605c77e624dd   2 weeks ago   141MB"},
        {"git log --oneline --abbrev=12", "9f4e2d1c8b7a (HEAD -> main) Lookup reads prefixes",
         "9f4e2d1c8b7a (HEAD -> main) Lookup reads prefixes"},
        {"git log --oneline --abbrev=12", "0c5d3e8f1a2b Annotate: IPv6 addresses",
         "0c5d3e8f1a2b Annotate: IPv6 addresses"},
        {"git log --oneline", "6d228a8 End-to-end scripts", "6d228a8 End-to-end scripts"},
        {"arp -a (Linux)", "? (192.168.1.20) at 08:00:30:ab:cd:ef [ether] on eth0",
         "? (192.168.1.20) at 08:00:30:ab:cd:ef [NETWORK RESEARCH CORPORATION / ROYAL MELBOURNE "
         "INST OF TECH / CERN] [ether] on eth0"},
        {"arp -a (BSD, macOS)", "? (192.168.1.7) at 0:3:5f:a:b:c on en0 ifscope [ethernet]",
         "? (192.168.1.7) at 0:3:5f:a:b:c [Prüftechnik Condition Monitoring GmbH & Co. KG] on en0 "
         "ifscope [ethernet]"},
        {"arp -a (BSD, macOS)", "? (192.168.1.8) at (incomplete) on en0 ifscope [ethernet]",
         "? (192.168.1.8) at (incomplete) on en0 ifscope [ethernet]"},
        {"arp -a (Windows)", "  192.168.1.1           00-1a-2b-3c-4d-5e     dynamic",
         "  192.168.1.1           00-1a-2b-3c-4d-5e" + ayecom + "     dynamic"},
        {"tcpdump -e",
         "17:00:01.123456 00:1a:2b:3c:4d:5e (oui Unknown) > 70:b3:d5:f2:f0:01 (oui Unknown), "
         "ethertype IPv4 (0x0800), length 98: 10.0.0.5 > 10.0.0.1: ICMP echo request, id 1",
         "17:00:01.123456 00:1a:2b:3c:4d:5e" + ayecom +
             " (oui Unknown) > 70:b3:d5:f2:f0:01 [TELEPLATFORMS] (oui Unknown), ethertype IPv4 "
             "(0x0800), length 98: 10.0.0.5 > 10.0.0.1: ICMP echo request, id 1"},
        {"dnsmasq",
         "Dec 18 17:00:01 gw dnsmasq-dhcp[812]: DHCPACK(br0) 192.168.1.23 "
         "00:03:5f:11:22:33 laptop",
         "Dec 18 17:00:01 gw dnsmasq-dhcp[812]: DHCPACK(br0) 192.168.1.23 00:03:5f:11:22:33 "
         "[Prüftechnik Condition Monitoring GmbH & Co. KG] laptop"},
        {"dhcpd",
         "Dec 18 17:00:02 gw dhcpd[901]: DHCPREQUEST for 10.0.0.5 from 00:1a:2b:3c:4d:5e "
         "(host) via eth0",
         "Dec 18 17:00:02 gw dhcpd[901]: DHCPREQUEST for 10.0.0.5 from 00:1a:2b:3c:4d:5e" + ayecom +
             " (host) via eth0"},
        {"Windows DHCP audit log",
         "10,12/18/26,17:00:03,Assign,192.168.1.30,desk.lan,001A2B3C4D5E,,0",
         "10,12/18/26,17:00:03,Assign,192.168.1.30,desk.lan,001A2B3C4D5E" + ayecom + ",,0"},
        {"Cisco show mac address-table", "  10    001a.2b3c.4d5e    DYNAMIC     Gi1/0/1",
         "  10    001a.2b3c.4d5e" + ayecom + "    DYNAMIC     Gi1/0/1"},
        {"docker", "02:42:ac:11:00:02 veth1", "02:42:ac:11:00:02 [Docker container] veth1"},
        {"randomised", "be:ef:00:11:22:33 wlan0",
         "be:ef:00:11:22:33 [locally administered address (SLAP SAI, standard assigned; "
         "randomised?)] wlan0"},
        {"no address", "", ""},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        input += c.line + "\n";
        expected.push_back(c.annotated);
    }
    std::string path = FreshTempPath("neighbours.txt");
    WriteBytes(path, input);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"lookup", "--db", *db, "--annotate"},
          {"lookup", "--annotate", "--db", *db, "-"}}) {
        ToolRun run = RunTool(args, path);
        EXPECT_EQ(0, run.exitCode) << run.err;
        std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(expected.size(), lines.size()) << run.out;
        for (size_t k = 0; k < lines.size(); ++k)
            EXPECT_EQ(expected[k], lines[k]) << cases[k].tool;
    }

    // Files are read in turn; one that cannot be opened is reported, the others still copied.
    ToolRun run =
        RunTool({"lookup", "--db", *db, "--annotate", path, FreshTempPath("absent.txt"), path});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ(2 * expected.size(), Lines(run.out).size());
    EXPECT_TRUE(Contains(run.err, "absent.txt: cannot open it")) << run.err;
}

// Every form an address is written in, as an argument (spaces around it too) and as a line of
// standard input: whole addresses in the switch vendors' forms, prefixes alone, EUI-64s and
// IPv6 addresses, each saying what it was read as.
TEST_F(Tool, LookupReadsEveryFormAnAddressIsWrittenIn)
{
    const std::string ayecom = "00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.";
    const struct {
        std::string typed;
        std::vector<std::string> lines; // after the typed address and a tab
    } cases[] = {
        {"001a2b-3c4d5e", {ayecom}},
        {"001a-2b3c-4d5e", {ayecom}},
        {"00 1a 2b 33 44 55", {ayecom}},
        {"00:1A:2B", {ayecom + "\tprefix 00-1A-2B"}},
        {"001A2B", {ayecom + "\tprefix 00-1A-2B"}},
        {"20-85-93-B", {"20-85-93-B/28\tMA-M\tIOG Products LLC\tprefix 20-85-93-B/28"}},
        {"20:85:93:B0:00:00/28", {"20-85-93-B/28\tMA-M\tIOG Products LLC\tprefix 20-85-93-B/28"}},
        {"70-B3-D5-F2-F/36", {"70-B3-D5-F2-F/36\tMA-S\tTELEPLATFORMS\tprefix 70-B3-D5-F2-F/36"}},
        {"70B3D5F2F", {"70-B3-D5-F2-F/36\tMA-S\tTELEPLATFORMS\tprefix 70-B3-D5-F2-F/36"}},
        {"70:B3:D5",
         {"70-B3-D5\tMA-L\tIEEE Registration Authority\tprefix 70-B3-D5"}}, // not its MA-S
        {"08-00-30",
         {"08-00-30\tMA-L\tNETWORK RESEARCH CORPORATION\tprefix 08-00-30",
          "08-00-30\tMA-L\tROYAL MELBOURNE INST OF TECH\tprefix 08-00-30",
          "08-00-30\tMA-L\tCERN\tprefix 08-00-30"}},
        {"52:54:00", {"52-54-00\tQEMU\tQEMU/KVM virtual NIC\tprefix 52-54-00"}},
        {"00:00:01", {"\t\tnot registered\tprefix 00-00-01"}},
        {"00:1a:2b:00:01:02:03:04", {ayecom + "\tEUI-64 00-1A-2B-00-01-02-03-04"}},
        {"70b3.d5f2.f001.0203",
         {"70-B3-D5-F2-F/36\tMA-S\tTELEPLATFORMS\tEUI-64 70-B3-D5-F2-F0-01-02-03"}},
        {"ff:ff:ff:ff:ff:ff:ff:ff", {"\t\tmulticast address\tEUI-64 FF-FF-FF-FF-FF-FF-FF-FF"}},
        {"fe80::21a:2bff:fe3c:4d5e", {ayecom + "\tIPv6 address made from MAC 00-1A-2B-3C-4D-5E"}},
        {"FE80:0:0:0:021A:2BFF:FE3C:4D5E%eth0",
         {ayecom + "\tIPv6 address made from MAC 00-1A-2B-3C-4D-5E"}},
        {"2001:db8::a00:30ff:fe00:1/64",
         {"08-00-30\tMA-L\tNETWORK RESEARCH CORPORATION\tIPv6 address made from MAC "
          "08-00-30-00-00-01",
          "08-00-30\tMA-L\tROYAL MELBOURNE INST OF TECH\tIPv6 address made from MAC "
          "08-00-30-00-00-01",
          "08-00-30\tMA-L\tCERN\tIPv6 address made from MAC 08-00-30-00-00-01"}},
        {"2001:db8::1",
         {"\t\tIPv6 address not made from a MAC (no ff:fe in its interface identifier)"}},
        {"::1:2:3:4:5:6",
         {"\t\tIPv6 address not made from a MAC (no ff:fe in its interface identifier)"}},
    };
    std::vector<std::string> args = {"lookup", "--db", *db};
    std::string input;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        args.push_back(" " + c.typed + "\t");
        input += "  " + c.typed + " \r\n";
        for (const std::string &line : c.lines)
            expected.push_back(c.typed + "\t" + line);
    }
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("", run.err);
    std::string path = FreshTempPath("forms.txt");
    WriteBytes(path, input);
    run = RunTool({"lookup", "--db", *db}, path);
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(expected, Lines(run.out));

    run = RunTool({"lookup", "--json", "--db", *db, "00:1A:2B", "2001:db8::1"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ((std::vector<std::string>{
                  "{\"address\":\"00:1A:2B\",\"note\":\"prefix 00-1A-2B\",\"prefix\":\"00-1A-2B\","
                  "\"registry\":\"MA-L\",\"organization\":\"Ayecom Technology Co., Ltd.\"}",
                  "{\"address\":\"2001:db8::1\",\"prefix\":null,\"registry\":null,"
                  "\"organization\":null,\"reason\":\"IPv6 address not made from a MAC (no ff:fe "
                  "in its interface identifier)\"}"}),
              Lines(run.out));

    // Malformed ones are still reported with the reason.
    run = RunTool({"lookup", "--db", *db, "00:1A:2B:3C", "00:1A:2B:3C:4D:5E/28", "fe80::1::2"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("orvelanth-db: lookup: '00:1A:2B:3C': not a MAC address: 4 groups, expected 6\n"
              "orvelanth-db: lookup: '00:1A:2B:3C:4D:5E/28': not a MAC address: bits set past "
              "/28\n"
              "orvelanth-db: lookup: 'fe80::1::2': not a MAC address: as an IPv6 address, '::' "
              "twice\n",
              run.err);
}

// Past the first addresses lookup reads every block into memory, and many lines are shared out
// among threads: the answers stay the same and in order, in each output form, and a malformed
// line is still reported with its number.
TEST_F(Tool, ManyAddressesAreAnsweredAsFew)
{
    const std::vector<std::string> addresses = {"08:00:30:00:00:01", "70b3.d5f2.f001",
                                                "01:00:5e:00:00:fb", "00-00-01-00-00-00"};
    const int repeats = 2000; // 10,000 lines
    std::string input, errors;
    for (int k = 0; k < repeats; ++k) {
        for (const std::string &address : addresses)
            input += address + "\n";
        input += "xyz\n";
        errors += "orvelanth-db: lookup: line " + std::to_string(5 * k + 5) +
                  ": 'xyz': not a MAC address: unexpected character 'x'\n";
    }
    std::string path = FreshTempPath("many.txt");
    WriteBytes(path, input);
    for (const char *form : {"--json", ""}) {
        std::vector<std::string> args = {"lookup", "--db", *db};
        if (*form != '\0')
            args.push_back(form);
        std::vector<std::string> fewArgs = args;
        fewArgs.insert(fewArgs.end(), addresses.begin(), addresses.end());
        ToolRun few = RunTool(fewArgs);
        ToolRun many = RunTool(args, path);
        EXPECT_EQ(1, many.exitCode);
        ASSERT_EQ(6u, Lines(few.out).size()) << few.out; // 08-00-30 has three assignments
        std::string expected;
        for (int k = 0; k < repeats; ++k) {
            expected += few.out;
            if (*form != '\0') // JSON Lines: the malformed line has its object
                expected += "{\"address\":\"xyz\",\"error\":\"not a MAC address: unexpected "
                            "character 'x'\"}\n";
        }
        EXPECT_TRUE(expected == many.out) << form << ": the output differs";
        EXPECT_TRUE(errors == many.err) << form << ": the messages differ";
    }
}

// 70-B3-D5-F3-E is registered in Cyrillic: the program's columns show '?' for it, the UTF-8
// columns keep it, and lookup, search and info print what is registered.
TEST_F(Tool, ExactNamesAreKeptInUtf8Columns)
{
    std::string path = FreshTempPath("cyrillic.db3");
    ToolRun run =
        RunTool({"build", "--allow-small", "-o", path, FixturePath("oui36-cyrillic.csv")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string ronex = "\xD0\x9E\xD0\x9E\xD0\x9E \"\xD0\xA0\xD0\x9E\xD0\x9D\xD0\x95\xD0\x9A"
                              "\xD0\xA1\""; // ООО "РОНЕКС"
    Connection handle = OpenForTest(path);
    EXPECT_EQ((std::vector<TextRow>{{"??? \"??????\"", ronex}}),
              QueryRows(handle.get(), "SELECT organization, organization_utf8 FROM orvelanth"));
    handle.reset();

    run = RunTool({"lookup", "--db", path, "70:b3:d5:f3:e0:01"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("70:b3:d5:f3:e0:01\t70-B3-D5-F3-E/36\tMA-S\t" + ronex + "\n", run.out);

    run = RunTool({"search", "--db", path, "70B3D5"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(1u, lines.size()) << run.out;
    EXPECT_NE(std::string::npos, lines[0].find("\t" + ronex + "\t")) << lines[0];
    EXPECT_EQ(std::string::npos, lines[0].find('?')) << lines[0];

    run = RunTool({"info", "--db", path});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("exact\t1 rows with characters")) << run.out;
}

// The same in the code page of its letters: stored without '?', recorded and shown by info, and
// printed as UTF-8.
TEST_F(Tool, ACodePageOfTheNamesKeepsThemExact)
{
    std::string path = FreshTempPath("cyrillic-1251.db3");
    ToolRun run = RunTool({"build", "--allow-small", "--encoding", "windows-1251", "-o", path,
                           FixturePath("oui36-cyrillic.csv")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    const std::string ronex = "\xD0\x9E\xD0\x9E\xD0\x9E \"\xD0\xA0\xD0\x9E\xD0\x9D\xD0\x95\xD0\x9A"
                              "\xD0\xA1\""; // ООО "РОНЕКС"
    Connection handle = OpenForTest(path);
    EXPECT_EQ((std::vector<TextRow>{{"\xCE\xCE\xCE \"\xD0\xCE\xCD\xC5\xCA\xD1\"", ronex}}),
              QueryRows(handle.get(), "SELECT organization, organization_utf8 FROM orvelanth"));
    handle.reset();

    run = RunTool({"lookup", "--db", path, "70:b3:d5:f3:e0:01"});
    EXPECT_EQ("70:b3:d5:f3:e0:01\t70-B3-D5-F3-E/36\tMA-S\t" + ronex + "\n", run.out);
    run = RunTool({"search", "--db", path, "--name", "\xD0\xA0\xD0\x9E\xD0\x9D", "70B3D5"});
    EXPECT_EQ(1u, Lines(run.out).size()) << run.out << run.err;
    run = RunTool({"info", "--db", path});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nencoding\twindows-1251\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("exact\t0 rows with characters")) << run.out;
}

// Locally administered addresses whose first 24 bits are a Company ID name its holder.
TEST_F(Tool, CompanyIdsNameTheirHolders)
{
    std::string path = FreshTempPath("cid.db3");
    ToolRun run = RunTool(
        {"build", "--allow-small", "-o", path, FixturePath("oui.txt"), FixturePath("cid.csv")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    run = RunTool({"lookup", "--db", path, "da:a1:19:12:34:56", "0A-0B-0C-00-00-01",
                   "da:a1:1a:12:34:56", "00:1a:2b:3c:4d:5e"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> expected = {
        "da:a1:19:12:34:56\tDA-A1-19\tCID\tGoogle, Inc.",
        "0A-0B-0C-00-00-01\t0A-0B-0C\tCID\tFixture Company ID Holder",
        "da:a1:1a:12:34:56\t\t\tlocally administered address (SLAP ELI, Company ID not "
        "registered; randomised?)",
        "00:1a:2b:3c:4d:5e\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.",
    };
    EXPECT_EQ(expected, Lines(run.out));
    // JSON says the quadrant of every locally administered individual address, and an ELI's
    // Company ID, registered or not.
    run = RunTool({"lookup", "--json", "--db", path, "da:a1:19:12:34:56", "da:a1:1a:12:34:56",
                   "DA-A1-19", "12:34:56:78:9a:bc", "36:00:00:00:00:01", "fe:00:00:00:00:01",
                   "02:42:ac:11:00:02", "00:1a:2b:3c:4d:5e", "db:a1:19:12:34:56",
                   "fe80::d8a1:19ff:fe12:3456"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    expected = {
        "{\"address\":\"da:a1:19:12:34:56\",\"slap\":\"ELI\",\"cid\":\"DA-A1-19\","
        "\"prefix\":\"DA-A1-19\",\"registry\":\"CID\",\"organization\":\"Google, Inc.\"}",
        "{\"address\":\"da:a1:1a:12:34:56\",\"slap\":\"ELI\",\"cid\":\"DA-A1-1A\",\"prefix\":null,"
        "\"registry\":null,\"organization\":null,\"reason\":\"locally administered address (SLAP "
        "ELI, Company ID not registered; randomised?)\"}",
        "{\"address\":\"DA-A1-19\",\"note\":\"prefix DA-A1-19\",\"slap\":\"ELI\",\"cid\":"
        "\"DA-A1-19\",\"prefix\":\"DA-A1-19\",\"registry\":\"CID\",\"organization\":\"Google, "
        "Inc.\"}",
        "{\"address\":\"12:34:56:78:9a:bc\",\"slap\":\"AAI\",\"prefix\":null,\"registry\":null,"
        "\"organization\":null,\"reason\":\"locally administered address (SLAP AAI, "
        "administratively assigned; randomised?)\"}",
        "{\"address\":\"36:00:00:00:00:01\",\"slap\":\"reserved\",\"prefix\":null,\"registry\":"
        "null,\"organization\":null,\"reason\":\"locally administered address (SLAP reserved "
        "quadrant; randomised?)\"}",
        "{\"address\":\"fe:00:00:00:00:01\",\"slap\":\"SAI\",\"prefix\":null,\"registry\":null,"
        "\"organization\":null,\"reason\":\"locally administered address (SLAP SAI, standard "
        "assigned; randomised?)\"}",
        "{\"address\":\"02:42:ac:11:00:02\",\"slap\":\"AAI\",\"prefix\":\"02-42/16\",\"registry\":"
        "\"Docker\",\"organization\":\"Docker container\"}",
        "{\"address\":\"00:1a:2b:3c:4d:5e\",\"prefix\":\"00-1A-2B\",\"registry\":\"MA-L\","
        "\"organization\":\"Ayecom Technology Co., Ltd.\"}",
        "{\"address\":\"db:a1:19:12:34:56\",\"prefix\":\"DA-A1-19\",\"registry\":\"CID\","
        "\"organization\":\"Google, Inc.\"}", // a group address: its Company ID's holder
        "{\"address\":\"fe80::d8a1:19ff:fe12:3456\",\"note\":\"IPv6 address made from MAC "
        "DA-A1-19-12-34-56\",\"slap\":\"ELI\",\"cid\":\"DA-A1-19\",\"prefix\":\"DA-A1-19\","
        "\"registry\":\"CID\",\"organization\":\"Google, Inc.\"}",
    };
    EXPECT_EQ(expected, Lines(run.out));
    run = RunTool({"info", "--db", path});
    EXPECT_NE(std::string::npos, run.out.find("rows\tCID\t2\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("source\tcid.csv\tCID\tcsv\t2 records")) << run.out;
}

TEST_F(Tool, InfoShowsRowsEncodingAndSources)
{
    ToolRun run = RunTool({"info", "--db", *db});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(14u, lines.size()) << run.out;
    EXPECT_EQ("encoding\twindows-1252", lines[1]);
    EXPECT_EQ(0u, lines[2].find("built\t"));
    EXPECT_EQ("rows\tMA-L\t21", lines[3]);
    EXPECT_EQ("rows\tMA-M\t4", lines[4]);
    EXPECT_EQ("rows\tMA-S\t6", lines[5]);
    EXPECT_EQ("rows\tIAB\t7", lines[6]);
    EXPECT_EQ("rows\ttotal\t38", lines[7]);
    EXPECT_EQ(0u, lines[8].find("data\t20")) << lines[8]; // the newest file's date, its age
    EXPECT_NE(std::string::npos, lines[8].find(" old")) << lines[8];
    EXPECT_EQ(0u, lines[9].find("source\toui.txt\tMA-L\ttext\t21 records\tmodified 20"))
        << lines[9];
    EXPECT_EQ(0u, lines[12].find("source\tiab.txt\tIAB\ttext\t7 records\tmodified 20"))
        << lines[12];
    EXPECT_EQ("exact\t0 rows with characters the program shows as '?', kept in the _utf8 columns",
              lines[13]);
}

TEST_F(Tool, LookupQuotesBadInputAsValidUtf8)
{
    const struct {
        std::string line, quoted;
    } cases[] = {
        {std::string("00:1A\0:2B:00:00:01", 18), "'00:1A\\x00:2B:00:00:01'"}, // NUL
        {"00:1A:2B:\xC3\xA9:00:01", "'00:1A:2B:\xC3\xA9:00:01'"},             // é, valid: as it is
        {"00:1A:2B:\xE9:00:01", "'00:1A:2B:\\xE9:00:01'"},                    // a stray byte
        {"00:1A:2B:\x1B[31m", "'00:1A:2B:\\x1B[31m'"},                        // a terminal escape
        {"00:1A\\2B", "'00:1A\\\\2B'"},                                       // a backslash
    };
    for (const auto &c : cases) {
        std::string input = FreshTempPath("bad-lines.txt");
        WriteBytes(input, c.line + "\n");
        ToolRun run = RunTool({"lookup", "--db", *db}, input);
        EXPECT_EQ(1, run.exitCode);
        std::string prefix = "orvelanth-db: lookup: line 1: " + c.quoted + ": not a MAC address: ";
        EXPECT_EQ(0u, run.err.find(prefix)) << run.err;
        // Valid UTF-8, one line, no control characters.
        EXPECT_EQ(ValidUtf8(run.err), run.err);
        EXPECT_EQ(run.err.size() - 1, run.err.find_first_of(std::string("\0\n\x1B", 3))) << run.err;
    }
}

TEST_F(Tool, ReadingCommandsRefuseAFileThatIsNoDatabase)
{
    std::string notDatabase = FreshTempPath("oui.db3");
    WriteBytes(notDatabase, ReadBytes(FixturePath("oui.txt")));
    std::string empty = FreshTempPath("empty.txt");
    WriteBytes(empty, "");
    const std::vector<std::string> commands[] = {
        {"lookup", "--db", notDatabase}, // nothing to look up on standard input
        {"lookup", "--db", notDatabase, "00:1A:2B:00:00:01"},
        {"search", "--db", notDatabase},
        {"info", "--db", notDatabase},
    };
    for (const auto &args : commands) {
        ToolRun run = RunTool(args, empty);
        EXPECT_EQ(1, run.exitCode) << args[0];
        EXPECT_TRUE(Contains(run.err, "oui.db3: not a database (neither the vendor database nor "
                                      "any SQLite file)"))
            << run.err;
        EXPECT_EQ("", run.out);
    }
}

// The metadata's count of sources is not trusted: info lists the sources it finds.
TEST_F(Tool, InfoListsTheSourcesThatAreThere)
{
    const struct {
        const char *change;
        std::vector<std::string> sources;
    } cases[] = {
        {"UPDATE orvelanth_meta SET value = '2000000000' WHERE key = 'sources'",
         {"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}},
        {"UPDATE orvelanth_meta SET value = '-7' WHERE key = 'sources'",
         {"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}},
        {"DELETE FROM orvelanth_meta WHERE key LIKE 'source.2.%' OR key = 'sources'",
         {"oui.txt", "oui36.txt", "iab.txt"}},
        {"DELETE FROM orvelanth_meta WHERE key LIKE 'source%'", {"(not recorded)"}},
    };
    for (const auto &c : cases) {
        std::string copy = FreshTempPath("changed.db3");
        WriteBytes(copy, ReadBytes(*db));
        Connection changed;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(copy.c_str(), changed.Out()));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(changed.get(), c.change, nullptr, nullptr, nullptr));
        changed.reset();
        ToolRun run = RunTool({"info", "--db", copy});
        EXPECT_EQ(0, run.exitCode) << run.err;
        std::vector<std::string> sources;
        for (const std::string &line : Lines(run.out)) {
            if (line.compare(0, 7, "source\t") == 0)
                sources.push_back(line.substr(7, line.find('\t', 7) - 7));
        }
        EXPECT_EQ(c.sources, sources) << c.change;
    }
}

#ifdef _WIN32
// On Windows the db.db3 beside orvelanth-db.exe is the user's own, as the release package has
// it: a command in a folder with none takes it, and info says so.
TEST_F(Tool, TheDatabaseBesideTheExecutableIsTakenFromAnyFolder)
{
    namespace fs = std::filesystem;
    std::string app = FreshDir("app"), here = FreshDir("here");
    fs::path tool = fs::u8path(ToolPath());
    for (const fs::path &file : {tool, tool.parent_path() / "sqlite3.dll"})
        fs::copy_file(file, fs::u8path(app) / file.filename());
    fs::copy_file(fs::u8path(*db), fs::u8path(app) / "db.db3");
    ToolRun run = RunShell("cd /d " + Quoted(here) + " && " +
                           Quoted((fs::u8path(app) / "orvelanth-db.exe").string()) + " info");
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::string first = Lines(run.out).empty() ? "" : Lines(run.out)[0];
    EXPECT_EQ(0u, first.find("database\t")) << first;
    EXPECT_TRUE(Contains(first, fs::u8path(app).filename().string() + "\\db.db3 (your copy)"))
        << first;
}
#endif

TEST_F(Tool, ReadingCommandsFailWith1WithoutTheirDatabase)
{
    std::string absent = FreshTempPath("absent.db3");
    for (const char *command : {"search", "lookup", "info"}) {
        ToolRun run = RunTool({command, "--db", absent, "001A2B"});
        if (std::string(command) == "info")
            run = RunTool({command, "--db", absent});
        EXPECT_EQ(1, run.exitCode) << command;
        EXPECT_TRUE(Contains(run.err, "absent.db3: no such database file")) << run.err;
        EXPECT_FALSE(std::filesystem::exists(absent));
    }
}

} // namespace

namespace {

// The hex forms of the rows a search prints, in order.
std::vector<std::string> SearchHexes(const std::vector<std::string> &args)
{
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> hexes;
    for (const std::string &line : Lines(run.out))
        hexes.push_back(line.substr(0, line.find('\t')));
    return hexes;
}

} // namespace

// search takes the fields' first 31 characters, as the program's fields hold them: the 31st
// narrows the search, the 32nd does not. The name counts in the database's characters (here
// Windows-1252, one byte each), not in the bytes of the UTF-8 argument.
TEST(ToolSearch, CountsTheFieldsCharactersAsTheProgramDoes)
{
    std::string path = FreshTempPath("fields.db3");
    Connection handle;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), handle.Out()));
    const std::string umlauts(30, '\xFC'); // ü in Windows-1252
    std::string sql = std::string(kVendorTableSchema) +
                      "; INSERT INTO orvelanth (mac, hex, name) VALUES"
                      " ('A00000', 'A0-00-00', 'one'), ('AB0000', 'AB-00-00', 'two'),"
                      " ('000000', '00-00-00', 'three'),"
                      " ('123456', '12-34-56', '" +
                      umlauts + "y'), ('123457', '12-34-57', '" + umlauts + "x')";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(handle.get(), sql.c_str(), nullptr, nullptr, nullptr));
    handle.reset();

    std::string utf8Umlauts;
    for (int k = 0; k < 30; ++k)
        utf8Umlauts += "\xC3\xBC";
    const struct {
        std::string mac, name;
        std::vector<std::string> hexes;
    } cases[] = {
        {std::string(30, ':') + "AB", "", {"A0-00-00", "AB-00-00"}},
        {std::string(29, ':') + "AB", "", {"AB-00-00"}},
        {std::string(31, ':') + "AB",
         "",
         {"00-00-00", "12-34-56", "12-34-57", "A0-00-00", "AB-00-00"}},
        {"", utf8Umlauts + "yQ", {"12-34-56"}},
        {"", utf8Umlauts + "xQ", {"12-34-57"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"search", "--db", path, "--name", c.name, "--", c.mac};
        std::vector<std::string> hexes = SearchHexes(args);
        std::sort(hexes.begin(), hexes.end());
        EXPECT_EQ(c.hexes, hexes) << "MAC '" << c.mac << "', name '" << c.name << "'";
    }
}

namespace {

// The SQL function windows1252_to_utf8(text), for the test's own connections.
void Windows1252ToUtf8Function(sqlite3_context *context, int, sqlite3_value **values)
{
    const unsigned char *text = sqlite3_value_text(values[0]);
    std::string utf8 = Windows1252ToUtf8(text != nullptr ? (const char *)text : "");
    sqlite3_result_text(context, utf8.c_str(), (int)utf8.size(), SQLITE_TRANSIENT);
}

void Exec(const std::string &path, const std::string &sql)
{
    Connection handle;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), handle.Out()));
    sqlite3_create_function(handle.get(), "windows1252_to_utf8", 1, SQLITE_UTF8, nullptr,
                            Windows1252ToUtf8Function, nullptr, nullptr);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(handle.get(), sql.c_str(), nullptr, nullptr, nullptr))
        << sqlite3_errmsg(handle.get());
}

} // namespace

// A database of an earlier orvelanth-db has no UTF-8 columns: search, lookup and export read it
// as they read a current one whose UTF-8 columns hold the same text as the 8-bit ones, and info
// says they are missing.
TEST_F(Tool, ADatabaseWithoutTheUtf8ColumnsReadsAsTheCurrentOne)
{
    std::string old = FreshTempPath("earlier.db3");
    Exec(old, "ATTACH '" + *db +
                  "' AS current;"
                  " CREATE TABLE orvelanth (mac TEXT COLLATE NOCASE, hex TEXT, name TEXT,"
                  " organization TEXT, office TEXT, address TEXT, post TEXT, country TEXT,"
                  " registry TEXT);"
                  " INSERT INTO orvelanth SELECT mac, hex, name, organization, office, address,"
                  " post, country, registry FROM current.orvelanth ORDER BY rowid;"
                  " CREATE INDEX orvelanth_mac ON orvelanth (mac);"
                  " CREATE TABLE orvelanth_meta AS SELECT * FROM current.orvelanth_meta");
    std::string same = FreshTempPath("same-text.db3");
    WriteBytes(same, ReadBytes(*db));
    Exec(same, "UPDATE orvelanth SET name_utf8 = windows1252_to_utf8(name),"
               " organization_utf8 = windows1252_to_utf8(organization),"
               " office_utf8 = windows1252_to_utf8(office),"
               " address_utf8 = windows1252_to_utf8(address),"
               " post_utf8 = windows1252_to_utf8(post)");

    const std::vector<std::vector<std::string>> commands = {
        {"search"},
        {"search", "--json", "--name", "tech"},
        {"search", "--header", "001A"},
        {"lookup", "00:1a:2b:3c:4d:5e", "08:00:30:00:00:01", "70:b3:d5:71:90:01",
         "02:00:00:00:00:01"},
        {"lookup", "--json", "00:1a:2b:3c:4d:5e"},
        {"export", "--format", "csv"},
        {"export", "--format", "json"},
        {"export", "--format", "manuf"},
        {"export", "--format", "nmap"},
    };
    for (const std::vector<std::string> &command : commands) {
        std::vector<std::string> args = command;
        args.insert(args.begin() + 1, {"--db", same});
        ToolRun current = RunTool(args);
        args[2] = old;
        ToolRun earlier = RunTool(args);
        std::string shown;
        for (const std::string &arg : command)
            shown += (shown.empty() ? "" : " ") + arg;
        EXPECT_EQ(0, current.exitCode) << shown << ": " << current.err;
        EXPECT_EQ(0, earlier.exitCode) << shown << ": " << earlier.err;
        EXPECT_FALSE(current.out.empty()) << shown;
        EXPECT_TRUE(current.out == earlier.out) << shown << ": the output differs:\n"
                                                << earlier.out;
    }
    // Some of the rows have text beyond ASCII, so that the 8-bit columns were read as such.
    EXPECT_NE(std::string::npos,
              RunTool({"export", "--db", old, "--format", "csv"}).out.find("Pr\xC3\xBC"));

    ToolRun info = RunTool({"info", "--db", old});
    EXPECT_EQ(0, info.exitCode) << info.err;
    EXPECT_NE(std::string::npos, info.out.find("rows\ttotal\t38\n")) << info.out;
    EXPECT_NE(std::string::npos,
              info.out.find("exact\tno _utf8 columns (a database of an earlier orvelanth-db)\n"))
        << info.out;
}

namespace {

// Standard output carries the very bytes the tool writes, on Windows too (where a text stream
// would end every line CR CR LF): each export format as its file has it, CSV's lines ending CRLF
// (RFC 4180) and the others' LF.
TEST_F(Tool, StandardOutputGetsEachExportByteForByte)
{
    for (const char *format : {"manuf", "nmap", "nmap-long", "csv", "json"}) {
        std::string file = FreshTempPath("export.out");
        ToolRun written = RunTool({"export", "--db", *db, "--format", format, "-o", file});
        ASSERT_EQ(0, written.exitCode) << format << ": " << written.err;
        ToolRun run = RunTool({"export", "--db", *db, "--format", format});
        ASSERT_EQ(0, run.exitCode) << format << ": " << run.err;
        EXPECT_TRUE(ReadBytes(file) == run.out) << format; // not printed: they are long
        size_t lf = 0, cr = 0, crlf = 0;
        for (size_t k = 0; k < run.out.size(); ++k) {
            lf += run.out[k] == '\n';
            cr += run.out[k] == '\r';
            crlf += run.out.compare(k, 2, "\r\n") == 0;
        }
        EXPECT_GT(lf, 10u) << format;
        EXPECT_EQ(std::string(format) == "csv" ? lf : 0, cr) << format;
        EXPECT_EQ(cr, crlf) << format;
    }
}

// lookup --annotate copies each line with its own line end, from a file and from standard input.
TEST_F(Tool, AnnotateKeepsEachLinesEnd)
{
    std::string input = FreshTempPath("crlf.txt");
    WriteBytes(input, "x 00:1a:2b:3c:4d:5e y\r\nplain\r\nlf 00-1A-2B-3C-4D-5E\n\r\n"
                      "last 001a.2b3c.4d5e");
    const std::string label = " [Ayecom Technology Co., Ltd.]";
    const std::string expected = "x 00:1a:2b:3c:4d:5e" + label + " y\r\nplain\r\nlf " +
                                 "00-1A-2B-3C-4D-5E" + label + "\n\r\nlast 001a.2b3c.4d5e" + label;
    for (const std::string &from : {input, std::string("-")}) {
        ToolRun run =
            RunTool({"lookup", "--db", *db, "--annotate", from}, from == "-" ? input : "");
        EXPECT_EQ(0, run.exitCode) << from << ": " << run.err;
        EXPECT_EQ(expected, run.out) << from;
    }
}

} // namespace
