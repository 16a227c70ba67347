// The built orvelanth-db run as a process: its commands, output and exit codes.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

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
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"build", "--help"}, {"lookup", "-h"}}) {
        ToolRun run = RunTool(args);
        EXPECT_EQ(0, run.exitCode) << args[0];
        EXPECT_TRUE(Contains(run.out, "Usage: orvelanth-db COMMAND")) << run.out;
        EXPECT_EQ("", run.err);
    }
    ToolRun run = RunTool({"--version"});
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ(0u, run.out.find("orvelanth-db "));
}

TEST_F(Tool, UsageErrorsExitWith2AndSayWhyOnStandardError)
{
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "Usage: orvelanth-db COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"build", FixturePath("oui.txt")}, "build: no output file: give -o FILE"},
        {{"build", "-o", "x.db3"}, "build: no input files"},
        {{"build", "-o"}, "build: -o needs a file name"},
        {{"build", "-o", "x.db3", "--encoding", "latin1", FixturePath("oui.txt")},
         "--encoding takes windows-1252 or utf-8"},
        {{"build", "-o", "x.db3", "--small", FixturePath("oui.txt")},
         "build: unknown option '--small'"},
        {{"search", "001A2B", "001A2C"}, "search: give at most one MAC"},
        {{"search", "--db"}, "search: --db needs a file name"},
        {{"lookup", "--xml"}, "lookup: unknown option '--xml'"},
        {{"info", "extra"}, "info: unexpected argument 'extra'"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(c.args);
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(2, run.exitCode) << shown << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.message)) << shown << ": " << run.err;
        EXPECT_EQ("", run.out) << shown;
    }
}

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
        {{"build", "-o", none, "--allow-small", FixturePath("oui36.txt"), FixturePath("oui36.csv")},
         "holds the MA-S registry, which"},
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
        "02:00:00:00:00:01\t\t\tlocally administered address (randomised?)",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: '00-1A-2': not a MAC address: 3 groups, expected 6\n",
              run.err);

    std::string input = FreshTempPath("addresses.txt");
    WriteBytes(input,
               "00:1a:2b:00:00:01\r\n\r\n  00:03:5f:11:22:33  \r\nxyz\r\n01:00:5e:00:00:fb\r\n");
    run = RunTool({"lookup", "--db", *db}, input);
    EXPECT_EQ(1, run.exitCode);
    expected = {
        "00:1a:2b:00:00:01\t00-1A-2B\tMA-L\tAyecom Technology Co., Ltd.",
        "00:03:5f:11:22:33\t00-03-5F\tMA-L\tPrüftechnik Condition Monitoring GmbH & Co. KG",
        "01:00:5e:00:00:fb\t\t\tmulticast address",
    };
    EXPECT_EQ(expected, Lines(run.out));
    EXPECT_EQ("orvelanth-db: lookup: line 4: 'xyz': not a MAC address: unexpected character 'x'\n",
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
}

TEST_F(Tool, InfoShowsRowsEncodingAndSources)
{
    ToolRun run = RunTool({"info", "--db", *db});
    EXPECT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(12u, lines.size()) << run.out;
    EXPECT_EQ("encoding\twindows-1252", lines[1]);
    EXPECT_EQ(0u, lines[2].find("built\t"));
    EXPECT_EQ("rows\tMA-L\t21", lines[3]);
    EXPECT_EQ("rows\tMA-M\t4", lines[4]);
    EXPECT_EQ("rows\tMA-S\t6", lines[5]);
    EXPECT_EQ("rows\tIAB\t7", lines[6]);
    EXPECT_EQ("rows\ttotal\t38", lines[7]);
    EXPECT_EQ(0u, lines[8].find("source\toui.txt\tMA-L\ttext\t21 records\tmodified 20"))
        << lines[8];
    EXPECT_EQ(0u, lines[11].find("source\tiab.txt\tIAB\ttext\t7 records\tmodified 20"))
        << lines[11];
}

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
