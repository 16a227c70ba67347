// orvelanth-db update against the stand-in registry server on 127.0.0.1 (tests/http), run as a
// process: what each answer of the server leads to, that a failure leaves db.db3 byte for byte,
// and that a reader in the middle of an update sees the old rows or the new, never a mix.
#include "Database.h"
#include "Encoding.h"
#include "Http.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Where the tool's HTTP (libcurl or WinHTTP) tells a fault in other words.
#ifdef _WIN32
const bool kWindows = true;
#else
const bool kWindows = false;
#endif

// The files update asks for: text and CSV of each registry, the CID's CSV.
const std::vector<std::string> kFiles = {"oui.txt",   "oui.csv", "mam.txt", "mam.csv", "oui36.txt",
                                         "oui36.csv", "iab.txt", "iab.csv", "cid.csv"};

std::vector<std::string> Sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every column of every row, the rowid too, in the order the program's search meets them.
std::vector<TextRow> Rows(const std::string &path)
{
    Connection db = OpenForTest(path);
    std::vector<TextRow> rows =
        QueryRows(db.get(), "SELECT rowid, * FROM orvelanth ORDER BY rowid");
    return rows;
}

// The metadata that says what the data is, of the database and of each source: what a build
// from the same files writes too (not its time, its tool, nor where the files were).
std::vector<TextRow> DataMeta(const std::string &path)
{
    Connection db = OpenForTest(path);
    std::vector<TextRow> rows = QueryRows(
        db.get(), "SELECT key, value FROM orvelanth_meta WHERE key IN ('encoding', 'sources')"
                  " OR key GLOB 'source.*.file' OR key GLOB 'source.*.registry'"
                  " OR key GLOB 'source.*.format' OR key GLOB 'source.*.records'"
                  " OR key GLOB 'source.*.header_date' ORDER BY key");
    return rows;
}

// orvelanth-db build of the files given (in that order), from the fixture folder version.
std::string BuildFrom(const std::string &version, const std::vector<std::string> &files)
{
    std::string built = FreshTempPath("built.db3");
    std::vector<std::string> args = {"build", "--allow-small", "-o", built};
    for (const std::string &name : files)
        args.push_back(FixtureFolder(version) + "/" + name);
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    return built;
}

std::string Meta(const std::string &path, const std::string &key)
{
    Connection db = OpenForTest(path);
    std::vector<TextRow> rows =
        QueryRows(db.get(), "SELECT value FROM orvelanth_meta WHERE key = '" + key + "'");
    return rows.empty() ? "" : rows[0][0];
}

// build of the files v2 serves: its own oui.txt and oui.csv, the others of v1.
std::string BuildV2()
{
    std::string built = FreshTempPath("built-v2.db3");
    std::vector<std::string> args = {"build", "--allow-small", "-o", built};
    for (const std::string &name : kFiles) {
        bool changed = name.compare(0, 4, "oui.") == 0;
        args.push_back(FixtureFolder(changed ? "v2" : "v1") + "/" + name);
    }
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    return built;
}

class Update : public ::testing::Test {
protected:
    // db.db3 as the first update from the v1 files makes it, once for all tests.
    static void SetUpTestSuite()
    {
        v1 = new std::string(FreshTempPath("v1.db3"));
        ToolRun run = RunTool({"update", "--allow-small", "--db", *v1, "--from", Server() + "v1/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        NewRequests();
    }
    static void TearDownTestSuite() { delete v1; }

    // A fresh folder with db.db3 (a copy of the v1 database unless empty is asked for).
    std::string Folder(bool withDatabase = true)
    {
        std::string dir = FreshTempPath("update");
        std::filesystem::create_directories(dir);
        if (withDatabase)
            std::filesystem::copy_file(*v1, dir + "/db.db3");
        return dir;
    }

    static std::string *v1;
};

std::string *Update::v1;

TEST_F(Update, FirstFetchBuildsTheDatabaseAsBuildDoesFromTheSameFiles)
{
    std::string dir = Folder(false);
    std::string db = dir + "/db.db3";
    ToolRun run = RunTool({"update", "--allow-small", "--db", db, "--from", Server() + "v1"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ((std::vector<std::string>{
                  "MA-L\t40 rows\t40 added\t0 removed\t0 changed\tfrom oui.txt and oui.csv",
                  "MA-M\t24 rows\t24 added\t0 removed\t0 changed\tfrom mam.txt and mam.csv",
                  "MA-S\t24 rows\t24 added\t0 removed\t0 changed\tfrom oui36.txt and oui36.csv",
                  "IAB\t24 rows\t24 added\t0 removed\t0 changed\tfrom iab.txt and iab.csv",
                  "CID\t1 rows\t1 added\t0 removed\t0 changed\tfrom cid.csv",
                  "updated " + db + ": data of 2022-08-27"}),
              Lines(run.out));
    EXPECT_EQ("", run.err); // no progress: standard error is no terminal
    // Every request named the tool (the server refuses others) and was answered in full.
    EXPECT_EQ(Each("v1", "200"), NewRequests());
    EXPECT_EQ(Server() + "v1/oui/oui.txt", Meta(db, "source.1.url"));
    EXPECT_EQ(Server() + "v1/oui/oui.csv", Meta(db, "source.2.url"));
    EXPECT_EQ("Sat, 27 Aug 2022 20:16:50 GMT", Meta(db, "source.1.last_modified"));
    EXPECT_EQ("2022-08-27T20:16:50Z", Meta(db, "source.1.modified"));
    EXPECT_EQ(18u, Meta(db, "source.8.etag").size());
    EXPECT_NE(Meta(db, "source.1.etag"), Meta(db, "source.2.etag")); // each file its own

    // Every column of every row, and what the metadata says of the data, as build makes them.
    std::string built = BuildFrom("v1", kFiles);
    EXPECT_EQ(Rows(built), Rows(db));
    EXPECT_EQ(DataMeta(built), DataMeta(db));
    EXPECT_EQ(113u, Rows(db).size());
    // The text files give the office, which the CSV files' one address string has not.
    Connection reader = OpenForTest(db);
    EXPECT_EQ((std::vector<TextRow>{{"0"}}),
              QueryRows(reader.get(), "SELECT count(*) FROM orvelanth WHERE registry <> 'CID' AND"
                                      " organization <> 'Private' AND office = ''"));
    reader.reset();

    // Updated from v2 (MA-L changed), it again equals a build of the same files.
    run = RunTool({"update", "--db", db, "--from", Server() + "v2/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(Rows(BuildV2()), Rows(db));
    EXPECT_EQ(DataMeta(BuildV2()), DataMeta(db));
    NewRequests();
}

// One file of a registry changed, its other answered 304: the other is fetched again in full,
// and the two are merged as they are now, as a build of them merges them.
TEST_F(Update, WhenOneFileOfARegistryChangedBothAreMergedAnew)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    ToolRun run = RunTool({"update", "--db", db, "--from", Server() + "v3/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(Sorted({"v3 oui.txt 304", "v3 oui.txt 200", "v3 oui.csv 200", "v3 mam.txt 304",
                      "v3 mam.csv 304", "v3 oui36.txt 304", "v3 oui36.csv 304", "v3 iab.txt 304",
                      "v3 iab.csv 304", "v3 cid.csv 304"}),
              NewRequests());
    EXPECT_EQ("MA-L\t40 rows\t0 added\t0 removed\t1 changed\tfrom oui.txt and oui.csv",
              Lines(run.out).at(0));
    std::vector<std::string> files;
    for (const std::string &name : kFiles)
        files.push_back((name == "oui.csv" ? "../v3/" : "") + name);
    std::string built = BuildFrom("v1", files);
    EXPECT_EQ(Rows(built), Rows(db));
    EXPECT_EQ(DataMeta(built), DataMeta(db));
}

// A mirror or a folder may hold one of the two files of a registry: the registry comes from that
// one, as build makes it from that file alone, and the summary says which.
TEST_F(Update, OneOfTheTwoFilesIsEnough)
{
    const struct {
        const char *scenario;
        std::vector<std::string> files; // what build is given for the same rows
        std::string maLine;
        std::string cidLine;
    } cases[] = {
        {"csv-only",
         {"oui.csv", "mam.csv", "oui36.csv", "iab.csv", "cid.csv"},
         "MA-L\t40 rows\t40 added\t0 removed\t0 changed\tfrom oui.csv",
         "CID\t1 rows\t1 added\t0 removed\t0 changed\tfrom cid.csv"},
        {"text-only",
         {"oui.txt", "mam.txt", "oui36.txt", "iab.txt"},
         "MA-L\t40 rows\t40 added\t0 removed\t0 changed\tfrom oui.txt",
         "CID\tnot at cid.csv of " + Server() + "text-only/"},
    };
    for (const auto &c : cases) {
        std::string dir = Folder(false);
        std::string db = dir + "/db.db3";
        ToolRun run =
            RunTool({"update", "--allow-small", "--db", db, "--from", Server() + c.scenario + "/"});
        ASSERT_EQ(0, run.exitCode) << c.scenario << ": " << run.err;
        std::vector<std::string> lines = Lines(run.out);
        EXPECT_EQ(c.maLine, lines.at(0)) << c.scenario;
        EXPECT_EQ(c.cidLine, lines.at(4)) << c.scenario;
        std::string built = BuildFrom("v1", c.files);
        EXPECT_EQ(Rows(built), Rows(db)) << c.scenario;
        EXPECT_EQ(DataMeta(built), DataMeta(db)) << c.scenario;
        NewRequests();

        // A folder of the same files too.
        std::string folder = dir + "/downloads";
        std::filesystem::create_directories(folder);
        for (const std::string &name : c.files)
            std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
        std::string fromFolder = dir + "/folder.db3";
        run = RunTool({"update", "--allow-small", "--db", fromFolder, "--from", folder});
        ASSERT_EQ(0, run.exitCode) << c.scenario << ": " << run.err;
        EXPECT_EQ(c.maLine, Lines(run.out).at(0)) << c.scenario;
        EXPECT_EQ(Rows(built), Rows(fromFolder)) << c.scenario;
        EXPECT_EQ(DataMeta(built), DataMeta(fromFolder)) << c.scenario;
    }
}

// A user and password in --from reach the server but are never stored or printed, also one
// whose password holds an '@' of its own (which an address should give as %40).
TEST_F(Update, CredentialsInTheAddressAreNeitherStoredNorShown)
{
    std::string server = Server();
    std::string withUser = server;
    withUser.insert(withUser.find("://") + 3, "reader:s3cr3t-pass@");
    std::string dir = Folder(false);
    std::string db = dir + "/db.db3";
    ToolRun run = RunTool({"update", "--allow-small", "--db", db, "--from", withUser + "v1/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(Server() + "v1/oui/oui.txt", Meta(db, "source.1.url"));
    EXPECT_EQ(std::string::npos, (run.out + run.err).find("s3cr3t")) << run.out << run.err;
    EXPECT_EQ(std::string::npos, ReadBytes(db).find("s3cr3t"));
    // Nor in what a failure says.
    for (const char *scenario : {"missing/", "refuse/", "html/"}) {
        run = RunTool({"update", "--db", db, "--from", withUser + scenario});
        EXPECT_EQ(1, run.exitCode) << scenario;
        EXPECT_NE(std::string::npos, run.err.find(Server() + scenario)) << run.err;
        EXPECT_EQ(std::string::npos, (run.out + run.err).find("s3cr3t")) << run.err;
    }
    std::string withAt = server;
    withAt.insert(withAt.find("://") + 3, "reader:pa@ss-w0rd@");
    for (const char *scenario : {"v2/", "missing/"}) {
        run = RunTool({"update", "--db", db, "--from", withAt + scenario});
        EXPECT_EQ(std::string::npos, (run.out + run.err).find("ss-w0rd")) << run.out << run.err;
        EXPECT_EQ(std::string::npos, ReadBytes(db).find("ss-w0rd"));
    }
    NewRequests();
}

// A database of an earlier version is rewritten into the current one: without _utf8 columns
// also when every file answers 304 (its UTF-8 columns are made from its 8-bit ones, which in a
// UTF-8 database loses nothing), and info then no longer calls it earlier; with rowids as they
// came (not in the places a build now gives them) at the next change. Either way it then equals
// a build of the same files.
TEST_F(Update, AnEarlierDatabaseIsRewrittenIntoTheCurrentOne)
{
    const struct {
        const char *what;
        const char *columns; // the table's columns as the earlier version made them
        bool rewrittenWhenUnchanged;
    } cases[] = {
        {"no _utf8 columns",
         "mac, hex, name, organization, office, address, post, country, registry", true},
        {"rowids as they came", "*", false},
    };
    for (const auto &c : cases) {
        std::string dir = Folder(false);
        std::string db = dir + "/db.db3";
        ToolRun run = RunTool({"update", "--allow-small", "--encoding", "utf-8", "--db", db,
                               "--from", Server() + "v1/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        NewRequests();
        std::vector<TextRow> before = Rows(db);
        Connection writer;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), writer.Out()));
        std::string earlier = std::string("CREATE TABLE earlier AS SELECT ") + c.columns +
                              " FROM orvelanth ORDER BY rowid; DROP TABLE orvelanth;"
                              " ALTER TABLE earlier RENAME TO orvelanth;"
                              " CREATE INDEX orvelanth_mac ON orvelanth (mac)";
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_exec(writer.get(), earlier.c_str(), nullptr, nullptr, nullptr));
        writer.reset();
        ASSERT_NE(before, Rows(db)) << c.what;
        run = RunTool({"info", "--db", db});
        EXPECT_EQ(c.rewrittenWhenUnchanged,
                  std::string::npos != run.out.find("earlier orvelanth-db"))
            << run.out;

        run = RunTool({"update", "--db", db, "--from", Server() + "v1/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(Each("v1", "304"), NewRequests()) << c.what;
        if (c.rewrittenWhenUnchanged) {
            EXPECT_NE(std::string::npos, run.out.find("updated " + db)) << run.out;
            EXPECT_EQ(before, Rows(db)) << c.what;
            run = RunTool({"info", "--db", db});
            EXPECT_EQ(std::string::npos, run.out.find("earlier orvelanth-db")) << run.out;
            // Now current, the next update has nothing to do.
            run = RunTool({"update", "--db", db, "--from", Server() + "v1/"});
            EXPECT_NE(std::string::npos, run.out.find("up to date")) << run.out;
            NewRequests();
        } else {
            EXPECT_NE(std::string::npos, run.out.find("up to date")) << run.out;
        }
        run = RunTool({"update", "--db", db, "--from", Server() + "v2/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        std::string built = FreshTempPath("built-utf8.db3");
        std::vector<std::string> args = {"build", "--allow-small", "--encoding", "utf-8", "-o",
                                         built};
        for (const std::string &name : kFiles) {
            bool changed = name.compare(0, 4, "oui.") == 0;
            args.push_back(FixtureFolder(changed ? "v2" : "v1") + "/" + name);
        }
        ASSERT_EQ(0, RunTool(args).exitCode);
        EXPECT_EQ(Rows(built), Rows(db)) << c.what;
        NewRequests();
    }
}

// update --encoding writes the database anew in that encoding, as a build in it has it. Without
// --encoding, an update keeps the database's own; on Windows it takes the system's code page
// instead of another one.
TEST_F(Update, TheEncodingGivenIsWritten)
{
    std::string db = Folder(false) + "/db.db3";
    ASSERT_EQ(
        0, RunTool({"update", "--allow-small", "--db", db, "--from", Server() + "v1/"}).exitCode);
    NewRequests();
    std::string was = EncodingName(SystemEncoding());
    for (const char *name : {"windows-1250", "windows-1254", "utf-8", "windows-1257"}) {
        TextEncoding encoding;
        ASSERT_TRUE(ParseEncodingName(name, &encoding));
        ToolRun run = RunTool({"update", "--allow-small", "--encoding", name, "--db", db, "--from",
                               Server() + "v1/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_NE(std::string::npos, run.out.find(std::string("encoding\t") + name + " (was " +
                                                  was + ")\nupdated " + db))
            << name << run.out;
        run = RunTool({"info", "--db", db});
        EXPECT_NE(std::string::npos, run.out.find(std::string("\nencoding\t") + name + "\n"))
            << run.out;
        std::string built = FreshTempPath(std::string("built-") + name + ".db3");
        std::vector<std::string> args = {"build", "--allow-small", "--encoding", name, "-o", built};
        for (const std::string &file : kFiles)
            args.push_back(FixtureFolder("v1") + "/" + file);
        ASSERT_EQ(0, RunTool(args).exitCode);
        EXPECT_EQ(Rows(built), Rows(db)) << name;
        NewRequests();

        bool toSystem =
            HasAnsiCodePage() && encoding != TextEncoding::Utf8 && encoding != SystemEncoding();
        run = RunTool({"update", "--allow-small", "--db", db, "--from", Server() + "v1/"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(toSystem, std::string::npos == run.out.find("up to date")) << name << run.out;
        if (toSystem) {
            EXPECT_NE(std::string::npos,
                      run.out.find(std::string("encoding\t") + EncodingName(SystemEncoding()) +
                                   " (was " + name + ")\n"))
                << run.out;
        }
        run = RunTool({"info", "--db", db});
        std::string kept = toSystem ? EncodingName(SystemEncoding()) : name;
        EXPECT_NE(std::string::npos, run.out.find("\nencoding\t" + kept + "\n")) << run.out;
        was = kept;
        NewRequests();
    }
}

// What each answer of the server leads to. Every failure leaves db.db3 byte for byte as it was
// and no other file beside it.
TEST_F(Update, EachAnswerOfTheServer)
{
    const std::string closed = "http://127.0.0.1:" + Env("ORVELANTH_TEST_CLOSED_PORT") + "/";
    const struct {
        const char *what;
        bool withDatabase;
        std::vector<std::string> args; // after the --db and --from of the case
        std::string from;
        int exitCode;
        std::vector<std::string> said; // in standard output (exit 0) or error
        std::vector<std::string> requests;
    } cases[] = {
        {"all unchanged: one 304 each, nothing written",
         true,
         {},
         Server() + "v1/",
         0,
         {"up to date: the source holds nothing newer than the database (data of 2022-08-27, "},
         Each("v1", "304")},
        {"one registry changed",
         true,
         {},
         Server() + "v2/",
         0,
         {"MA-L\t42 rows\t3 added\t1 removed\t1 changed\tfrom oui.txt and oui.csv\n",
          "MA-M\t24 rows\tunchanged (not modified since 2022-08-27T20:16:50Z)\tfrom mam.txt and "
          "mam.csv\n",
          ": data of 2026-08-26\n"},
         Sorted({"v2 oui.txt 200", "v2 oui.csv 200", "v2 mam.txt 304", "v2 mam.csv 304",
                 "v2 oui36.txt 304", "v2 oui36.csv 304", "v2 iab.txt 304", "v2 iab.csv 304",
                 "v2 cid.csv 304"})},
        {"refused with 403",
         true,
         {},
         Server() + "refuse/",
         1,
         {"failed:\n  oui/oui.txt: the server refused the request: 403 Forbidden",
          "Access Denied Request blocked by the edge server.",
          "Nothing was written. Download these files of " + Server() +
              "refuse/\n"
              "  in a web browser, into one folder:\n    oui/oui.txt oui/oui.csv",
          " --from FOLDER"},
         Each("refuse", "403")},
        {"404",
         true,
         {},
         Server() + "missing/",
         1,
         {"not found there: 404"},
         Each("missing", "404")},
        {"a redirect is followed",
         false,
         {"--allow-small"},
         Server() + "redirect/",
         0,
         {"MA-L\t40 rows\t40 added"},
         Sorted([] {
             std::vector<std::string> requests;
             for (const std::string &file : kFiles) {
                 requests.push_back("redirect " + file + " 301");
                 requests.push_back("v1 " + file + " 200");
             }
             return requests;
         }())},
        {"a truncated body, tried three times",
         true,
         {},
         Server() + "truncated/",
         1,
         {"9 files of " + Server() +
          "truncated/ failed:\n  oui/oui.txt: the answer broke off "
          "after 3371 of 6742 bytes; 3 tries\n"},
         Each("truncated", "200-cut", 3)},
        {"connection refused",
         true,
         {},
         closed,
         1,
         {"\n  oui/oui.csv: the connection was refused", "; 3 tries\n  oui28/mam.txt: "},
         {}},
        {"a stalled server",
         true,
         {"--timeout", "1"},
         Server() + "stall/",
         1,
         // the header and 100 bytes, then nothing: under 1 kB/s for the second
         {kWindows ? "nothing arrived for 1 s" : "bytes arrived in 1 s (under 1 kB/s)",
          "the server or the network stalled (--timeout SECONDS waits longer)"},
         Each("stall", "200-stall")},
        {"a shrunken registry",
         true,
         {},
         Server() + "shrunk/",
         1,
         {"35 MA-L records where the current database has 40 (12 % fewer)", "--allow-shrink"},
         Sorted({"shrunk oui.txt 200", "shrunk oui.csv 200", "shrunk mam.txt 304",
                 "shrunk mam.csv 304", "shrunk oui36.txt 304", "shrunk oui36.csv 304",
                 "shrunk iab.txt 304", "shrunk iab.csv 304", "shrunk cid.csv 304"})},
        {"a web page with 200",
         true,
         {},
         Server() + "html/",
         1,
         {"the server sent a web page (text/html; charset=utf-8), not the registry file",
          "Please enable JavaScript", " --from FOLDER"},
         Each("html", "200")},
        {"busy: 503 after retries",
         true,
         {},
         Server() + "busy/",
         1,
         {"503", "the server refused the request", " --from FOLDER"},
         Each("busy", "503", 3)},
        {"a cut-off connection is tried again",
         false,
         {"--allow-small"},
         Server() + "flaky/",
         0,
         {"IAB\t24 rows\t24 added"},
         Sorted([] {
             std::vector<std::string> requests;
             for (const std::string &file : kFiles) {
                 requests.push_back("flaky " + file + " cut");
                 requests.push_back("v1 " + file + " 200");
             }
             return requests;
         }())},
        {"a folder of downloaded files",
         true,
         {},
         FixtureFolder("v2"), // holds only oui.txt and oui.csv
         1,
         {"holds no mam.txt nor mam.csv (the MA-M registry)"},
         {}},
    };
    for (const auto &c : cases) {
        std::string dir = Folder(c.withDatabase);
        std::string db = dir + "/db.db3";
        std::string before = c.withDatabase ? ReadBytes(db) : "";
        std::vector<std::string> args = {"update", "--db", db, "--from", c.from};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out << run.err;
        for (const std::string &part : c.said) {
            EXPECT_TRUE(Contains(c.exitCode == 0 ? run.out : run.err, part))
                << c.what << ": no '" << part << "' in\n"
                << run.out << run.err;
        }
        if (!c.requests.empty() || c.from.find("127.0.0.1") != std::string::npos) {
            EXPECT_EQ(c.requests, NewRequests()) << c.what;
        }
        bool unchanged = c.exitCode != 0 || c.requests == Each("v1", "304");
        if (c.withDatabase && unchanged) {
            EXPECT_TRUE(ReadBytes(db) == before) << c.what << ": db.db3 changed";
        }
        if (c.exitCode == 0) {
            EXPECT_GE(Rows(db).size(), 113u) << c.what;
        }
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << c.what;
    }
}

// Servers that never stop, drip, or lie: each update ends within its bounds, says in words what
// went wrong, and leaves db.db3 byte for byte; what a lying server sends is never stored.
TEST_F(Update, ServersThatNeverStopOrLie)
{
    const std::string closed = "http://127.0.0.1:" + Env("ORVELANTH_TEST_CLOSED_PORT") + "/";
    const std::string wayOut = "then run: orvelanth-db update --db ";
    const struct {
        const char *what;
        std::string from;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> said;
    } cases[] = {
        {"a body without end, over the default limit",
         Server() + "endless/",
         {},
         1,
         {"oui/oui.txt: the file is larger than " + std::to_string(kDefaultMaxBodyBytes >> 20) +
          " MB (--max-size MB takes a larger one)"}},
        {"a body without end, over --max-size",
         Server() + "endless/",
         {"--max-size", "1"},
         1,
         {"the file is larger than 1 MB (--max-size MB takes a larger one)"}},
        {"100 MB announced",
         Server() + "oversized/",
         {},
         1,
         {"the file is larger than " + std::to_string(kDefaultMaxBodyBytes >> 20) +
          " MB (104857600 bytes announced)"}},
        {"a body at 10 bytes a second",
         Server() + "drip/",
         {"--timeout", "1"},
         1,
         {"bytes arrived in 1 s (under 1 kB/s)", "--timeout SECONDS waits longer", wayOut}},
        {"header lines at 10 bytes a second",
         Server() + "dripheaders/",
         {"--timeout", "1"},
         1,
         // libcurl hands over whole lines only; Wine's WinHTTP only the whole header.
         {kWindows ? "no complete answer within 2 s (timed out: nothing arrived, or only a drip)"
                   : "nothing arrived for 1 s",
          "--timeout SECONDS waits longer", wayOut}},
        {"no answer at all",
         Server() + "silent/",
         {"--timeout", "1"},
         1,
         {"nothing arrived", "--timeout SECONDS waits longer", wayOut}},
        {"a chunked body without its last chunk",
         Server() + "chunkcut/",
         {},
         1,
         {kWindows ? "the last line has no line break: the file is cut off"
                   : "the answer broke off after "}},
        {"a redirect loop", Server() + "loop/", {}, 1, {"too many redirects (over 10)", wayOut}},
        {"a redirect to ftp",
         Server() + "ftp/",
         {},
         1,
         {"redirected to ftp://127.0.0.1/oui/oui.txt, which is not followed: only http and "
          "https addresses are"}},
        {"a certificate no one trusts",
         Env("ORVELANTH_TEST_TLS_SERVER") + "v1/",
         {},
         1,
         {"oui/oui.txt: the secure connection (TLS) failed: ", wayOut}},
        {"no server at the port",
         closed,
         {},
         1,
         {"oui/oui.txt: the connection was refused", "Download these files of " + closed, wayOut}},
    };
    for (const auto &c : cases) {
        std::string dir = Folder();
        std::string db = dir + "/db.db3";
        std::string before = ReadBytes(db);
        std::vector<std::string> args = {"update", "--db", db, "--from", c.from};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun run = RunTool(args);
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << "\n" << run.out << run.err;
        for (const std::string &part : c.said) {
            EXPECT_TRUE(Contains(run.err, part)) << c.what << ": no '" << part << "' in\n"
                                                 << run.err;
        }
        EXPECT_TRUE(ReadBytes(db) == before) << c.what << ": db.db3 changed";
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << c.what;
        NewRequests();
    }

    // What a server sends back is kept only when it is short and plain, and no date in the
    // future dates the data.
    const struct {
        const char *scenario;
        const char *lastModified; // as stored
        const char *modified;     // the data's date; "" for today's (no date, or a future one)
    } told[] = {
        {"longtag", "", ""},                                                     // a 300-byte ETag
        {"controltag", "Sat, 27 Aug 2022 20:16:50 GMT", "2022-08-27T20:16:50Z"}, // an escape
        {"bigheader", "", ""}, // a header line of 1 MB, no ETag, no date
    };
    const std::string today = Meta(*v1, "built").substr(0, 4); // this year at least
    for (const auto &t : told) {
        std::string db = Folder(false) + "/db.db3";
        ToolRun run =
            RunTool({"update", "--allow-small", "--db", db, "--from", Server() + t.scenario + "/"});
        NewRequests();
        if (!kWindows && std::string(t.scenario) == "bigheader") {
            // libcurl refuses it; Wine's WinHTTP passes the line over.
            EXPECT_EQ(1, run.exitCode);
            EXPECT_TRUE(Contains(run.err, "a header line of the answer is too large (over 100 kB)"))
                << run.err;
            continue;
        }
        ASSERT_EQ(0, run.exitCode) << t.scenario << ": " << run.err;
        EXPECT_EQ("", Meta(db, "source.1.etag")) << t.scenario;
        EXPECT_EQ(t.lastModified, Meta(db, "source.1.last_modified")) << t.scenario;
        std::string modified = Meta(db, "source.1.modified");
        if (*t.modified != '\0') {
            EXPECT_EQ(t.modified, modified) << t.scenario;
        } else {
            EXPECT_LT(modified, "2099") << t.scenario;
            EXPECT_GE(modified, today) << t.scenario;
        }
        ToolRun info = RunTool({"info", "--db", db});
        EXPECT_FALSE(Contains(info.out, "2099")) << info.out;
        EXPECT_FALSE(Contains(info.out, "\x1b")) << t.scenario;
    }

    // A folder's file is held to --max-size too.
    std::string dir = Folder();
    std::string folder = dir + "/downloads";
    std::filesystem::create_directories(folder);
    for (const char *name : {"mam.csv", "oui36.csv", "iab.csv"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    WriteBytes(folder + "/oui.csv",
               ReadBytes(FixtureFolder("v1") + "/oui.csv") + std::string((size_t)1 << 20, '\n'));
    ToolRun run = RunTool({"update", "--db", dir + "/db.db3", "--from", folder, "--max-size", "1"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "oui.csv: the file is larger than 1 MB (--max-size MB takes a "
                                  "larger one)"))
        << run.err;
}

// The registries side by side without end and with no limit to speak of: a 32-bit process runs
// out of address space in a download thread, which is a message and exit 1, not an abort.
TEST_F(Update, RunningOutOfMemoryInADownloadIsAMessage)
{
    if (sizeof(void *) != 4)
        GTEST_SKIP() << "only a 32-bit build runs out of address space";
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    std::string before = ReadBytes(db);
    ToolRun run =
        RunTool({"update", "--db", db, "--from", Server() + "endless/", "--max-size", "4096"});
    NewRequests();
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_EQ("orvelanth-db: not enough memory\n", run.err);
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
}

TEST_F(Update, FromAFolderAsFromTheSite)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    // The same files as the site's: the rows are equal and nothing is written.
    std::string before = ReadBytes(db);
    ToolRun run = RunTool({"update", "--db", db, "--from", FixtureFolder("v1")});
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Files newer than the data with the same rows: the data's date stays, and its age is told.
    ToolRun info = RunTool({"info", "--db", db});
    std::string age = info.out.substr(info.out.find("\ndata\t") + 17);
    age = age.substr(0, std::min(age.find('\n'), age.find(" (")));
    EXPECT_EQ("up to date: the source holds nothing newer than the database (data of "
              "2022-08-27, " +
                  age + "); " + db + " is unchanged\n",
              run.out);
    EXPECT_TRUE(ReadBytes(db) == before);

    // A folder with the text form of a registry takes it; a smaller one needs --allow-shrink.
    std::string folder = dir + "/downloads";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FixtureFolder("v2") + "/oui.csv", folder + "/oui.csv");
    for (const char *name : {"mam.csv", "oui36.csv"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    std::filesystem::copy_file(FixturePath("iab.txt"), folder + "/iab.txt");
    for (const char *name : {"mam.txt", "oui36.txt"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    std::filesystem::copy_file(FixtureFolder("v2") + "/oui.txt", folder + "/oui.txt");
    run = RunTool({"update", "--db", db, "--from", folder});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "iab.txt: 7 IAB records where the current database has 24"))
        << run.err;
    EXPECT_TRUE(ReadBytes(db) == before);
    run = RunTool({"update", "--db", db, "--from", folder, "--allow-shrink", "--quiet"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("", run.out + run.err);
    EXPECT_EQ("IAB", Meta(db, "source.7.registry"));
    EXPECT_EQ("text", Meta(db, "source.7.format"));
    EXPECT_EQ(42u + 24 + 24 + 7 + 1, Rows(db).size()); // the folder has no cid.csv: kept
    EXPECT_EQ((std::vector<std::string>{"db.db3", "downloads"}), FilesIn(dir));
}

// The four CSV files a browser saves, for a database whose rows came from the text files too:
// the CSV files have no office and fold the city into the address, so the update is refused
// with the text files named, and the file stays byte for byte.
TEST_F(Update, CsvFilesAloneNeverTakeWhatTheTextFilesGave)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    std::string before = ReadBytes(db);
    std::string folder = dir + "/downloads";
    std::filesystem::create_directories(folder);
    for (const char *name : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv", "cid.csv"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    ToolRun run = RunTool({"update", "--db", db, "--from", folder, "--allow-shrink"});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(Contains(run.err, folder + " lacks oui.txt, mam.txt, oui36.txt and iab.txt: "))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "nothing was written")) << run.err;
    EXPECT_TRUE(ReadBytes(db) == before);
    // Unless asked for.
    std::string copy = dir + "/copy.db3";
    std::filesystem::copy_file(db, copy);
    run = RunTool({"update", "--db", copy, "--from", folder, "--allow-csv-only", "--quiet"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_FALSE(ReadBytes(copy) == before);
    std::filesystem::remove(copy);

    // With the text files beside them, the folder is the site's.
    for (const char *name : {"oui.txt", "mam.txt", "oui36.txt", "iab.txt"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    run = RunTool({"update", "--db", db, "--from", folder});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Rows(db) == Rows(*v1));
}

// A Last-Modified in the future without an ETag is neither noted nor sent back: a server that
// compares dates would answer every later request with 304, the data never updated again.
TEST_F(Update, ADateInTheFutureIsNeverSentBack)
{
    std::string db = Folder(false) + "/db.db3";
    ToolRun run =
        RunTool({"update", "--allow-small", "--db", db, "--from", Server() + "futuredate/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    NewRequests();
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ("", Meta(db, "source." + std::to_string(k) + ".last_modified")) << k;

    // As an earlier version noted it: the next update asks for the whole files.
    {
        Connection handle;
        ASSERT_EQ(SQLITE_OK,
                  sqlite3_open_v2(db.c_str(), handle.Out(), SQLITE_OPEN_READWRITE, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(handle.get(),
                                          "UPDATE orvelanth_meta SET value = 'Fri, 31 Dec 9999 "
                                          "23:59:59 GMT' WHERE key GLOB 'source.*.last_modified'",
                                          nullptr, nullptr, nullptr));
    }
    run = RunTool({"update", "--allow-small", "--db", db, "--from", Server() + "futuredate/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(Each("futuredate", "200"), NewRequests());
}

// A download whose rows come out as the database's notes what the server answered all the
// same: the next update costs a 304 a file.
TEST_F(Update, AnUpdateThatChangesNoRowNotesTheAnswers)
{
    std::vector<std::string> files;
    for (const std::string &name : kFiles)
        files.push_back(name);
    std::string db = Folder(false) + "/db.db3";
    std::filesystem::copy_file(BuildFrom("v1", files), db);
    ToolRun run = RunTool({"update", "--db", db, "--from", Server() + "v1/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "up to date")) << run.out;
    EXPECT_EQ(Each("v1", "200"), NewRequests());
    EXPECT_EQ(Server() + "v1/oui/oui.txt", Meta(db, "source.1.url"));
    EXPECT_FALSE(Meta(db, "source.1.etag").empty());
    run = RunTool({"update", "--db", db, "--from", Server() + "v1/"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "up to date")) << run.out;
    EXPECT_EQ(Each("v1", "304"), NewRequests());
}

#ifndef _WIN32
// A FIFO in the folder, named as a registry file: refused by its name, never opened. Should the
// tool open it all the same, a writer comes after 20 s and ends it, so the test cannot hang.
TEST_F(Update, AFolderIsReadForItsRegularFilesOnly)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    std::string before = ReadBytes(db);
    std::string folder = dir + "/downloads";
    std::filesystem::create_directories(folder);
    for (const char *name : {"oui.txt", "mam.txt", "mam.csv", "oui36.txt", "oui36.csv"})
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, folder + "/" + name);
    std::string fifo = folder + "/oui.csv";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::atomic<bool> done{false};
    std::thread unblock([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    struct Join {
        std::atomic<bool> &done;
        std::thread &thread;
        ~Join()
        {
            done = true;
            thread.join();
        }
    } join{done, unblock};
    auto start = std::chrono::steady_clock::now();
    ToolRun run = RunTool({"update", "--db", db, "--from", folder});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, fifo + ": not a regular file (a FIFO or a device)")) << run.err;
    EXPECT_TRUE(ReadBytes(db) == before);
}
#endif

// A server that asks to wait (Retry-After) is waited for up to a limit, and one that asks for
// an hour is left at once with the time to try again; a transfer that goes on steadily over
// the rate floor ends at --max-time, the database as it was.
TEST_F(Update, ServersThatAskToWaitOrNeverFinish)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    std::string before = ReadBytes(db);
    auto start = std::chrono::steady_clock::now();
    ToolRun run = RunTool({"update", "--db", db, "--from", Server() + "busyhour/"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "the server refused the request: 503 Service Unavailable"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, "; it asks to wait 3600 s: try again after 20")) << run.err;
    EXPECT_TRUE(Contains(run.err, " UTC\n  Nothing was written. Download these files of"))
        << run.err;
    EXPECT_EQ(Each("busyhour", "503"), NewRequests()); // asked once each
    EXPECT_TRUE(ReadBytes(db) == before);

    start = std::chrono::steady_clock::now();
    run = RunTool({"update", "--db", db, "--from", Server() + "busyonce/"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> asked = Each("busyonce", "503");
    for (const std::string &again : Each("v1", "304")) // asked again as the v1 files
        asked.push_back(again);
    EXPECT_EQ(Sorted(asked), NewRequests());
    before = ReadBytes(db);

    start = std::chrono::steady_clock::now();
    run = RunTool({"update", "--db", db, "--from", Server() + "steady/", "--max-time", "2"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "the update did not finish within 2 s; nothing was written "
                                  "(--max-time SECONDS allows longer)"))
        << run.err;
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
    NewRequests();
}

#ifdef __linux__
// The password of a --from address is starred out of the process's arguments while the update
// runs (a steady server keeps it running; --max-time ends it).
TEST_F(Update, APasswordInTheAddressLeavesTheProcessArguments)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    std::string withUser = Server() + "steady/";
    withUser.insert(withUser.find("://") + 3, "reader:s3cr3t-pass@");
    ToolRun run;
    std::thread update([&] {
        run = RunTool({"update", "--db", db, "--from", withUser, "--max-time", "3"});
    });
    // The tool's own process: its first argument is the tool, the others hold this test's db.
    auto argumentsOf = [](const std::filesystem::path &process) {
        std::ifstream in(process / "cmdline", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::string seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (seen.empty() && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
             it.increment(ec)) {
            std::string arguments = argumentsOf(it->path());
            std::string first = arguments.substr(0, arguments.find('\0'));
            if (first.size() >= 12 && first.compare(first.size() - 12, 12, "orvelanth-db") == 0 &&
                Contains(arguments, db))
                seen = arguments;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    update.join();
    EXPECT_EQ(1, run.exitCode) << run.err;
    ASSERT_FALSE(seen.empty()) << "the update's process was not found";
    EXPECT_FALSE(Contains(seen, "s3cr3t")) << seen;
    EXPECT_TRUE(Contains(seen, "://******************@127.0.0.1")) << seen;
    NewRequests();
}
#endif

// The data's date comes from Last-Modified (or the files' times); info shows its age, and
// lookup's "not registered" names the date when the data is over 90 days old.
TEST_F(Update, TheAgeOfTheDataIsShown)
{
    const std::string unregistered = "04:BC:DE:00:00:01"; // neither multicast nor local
    ToolRun run = RunTool({"info", "--db", *v1});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "\ndata\t2022-08-27\t")) << run.out;
    EXPECT_TRUE(Contains(run.out, " days old (orvelanth-db update brings it up to date)\n"))
        << run.out;
    run = RunTool({"lookup", "--db", *v1, unregistered});
    EXPECT_EQ(unregistered + "\t\t\tnot registered (data of 2022-08-27)\n", run.out);
    run = RunTool({"lookup", "--db", *v1, "--json", unregistered});
    EXPECT_TRUE(Contains(run.out, "\"reason\":\"not registered (data of 2022-08-27)\"")) << run.out;

    // Files written today: current data, nothing said.
    std::string dir = Folder(false);
    for (const char *name : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"}) {
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, dir + "/" + name);
        std::filesystem::last_write_time(dir + "/" + name,
                                         std::filesystem::file_time_type::clock::now());
    }
    std::string db = dir + "/db.db3";
    ASSERT_EQ(0, RunTool({"update", "--allow-small", "--db", db, "--from", dir}).exitCode);
    run = RunTool({"info", "--db", db});
    EXPECT_TRUE(Contains(run.out, "\t0 days old\n")) << run.out;
    run = RunTool({"lookup", "--db", db, unregistered});
    EXPECT_EQ(unregistered + "\t\t\tnot registered\n", run.out);

    // Files dated in the future date the data today, never later.
    dir = Folder(false);
    for (const char *name : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"}) {
        std::filesystem::copy_file(FixtureFolder("v1") + "/" + name, dir + "/" + name);
        std::filesystem::last_write_time(dir + "/" + name,
                                         std::filesystem::file_time_type::clock::now() +
                                             std::chrono::hours(24 * 400));
    }
    db = dir + "/db.db3";
    ASSERT_EQ(0, RunTool({"update", "--allow-small", "--db", db, "--from", dir}).exitCode);
    run = RunTool({"info", "--db", db});
    EXPECT_TRUE(Contains(run.out, "\t0 days old\n")) << run.out;
}

// Another program's database and a file that is no database are said to be so, with what to
// give instead, by update and by every command that reads the database: never SQLite's words.
TEST_F(Update, NoDatabaseOfAnotherKindIsLeftToSqlitesWords)
{
    std::string dir = Folder(false);
    std::string other = dir + "/other.db3";
    {
        Connection handle;
        ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(other.c_str(), handle.Out(),
                                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(handle.get(), "CREATE TABLE contacts (name TEXT)",
                                          nullptr, nullptr, nullptr));
    }
    std::string text = dir + "/text.db3";
    WriteBytes(text, "not a database at all\n");
    const std::vector<std::string> commands[] = {
        {"info"},
        {"search", "00-1A"},
        {"lookup", "00:1A:2B:01:02:03"},
        {"export", "--format", "csv"},
        {"update", "--from", FixtureFolder("v1")},
    };
    for (const auto &command : commands) {
        for (const std::string &db : {other, text}) {
            std::vector<std::string> args = command;
            args.insert(args.begin() + 1, {"--db", db});
            ToolRun run = RunTool(args);
            EXPECT_EQ(1, run.exitCode) << command[0];
            EXPECT_EQ("", run.out) << command[0];
            EXPECT_TRUE(Contains(run.err, db + (db == other ? ": not a vendor database ("
                                                            : ": not a database (neither")))
                << run.err;
            EXPECT_FALSE(Contains(run.err, "no such table")) << run.err;
            EXPECT_FALSE(Contains(run.err, "file is not a database")) << run.err;
        }
    }
}

TEST_F(Update, UsageErrors)
{
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"update", "--timeout", "0"}, "--timeout takes seconds, 1 to 3600"},
        {{"update", "--timeout", "soon"}, "--timeout takes seconds, 1 to 3600"},
        {{"update", "--from"}, "--from needs an address or a folder"},
        {{"update", "--max-size", "0"}, "--max-size takes megabytes, 1 to 4096"},
        {{"update", "--max-size", "4097"}, "--max-size takes megabytes, 1 to 4096"},
        {{"update", "--max-time", "0"}, "--max-time takes seconds, 1 to 86400"},
        {{"update", "--max-size", "1e3"}, "--max-size takes megabytes, 1 to 4096"},
        {{"update", "extra"}, "unexpected argument 'extra'"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(2, run.exitCode) << c.args[1];
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    }
    ToolRun run = RunTool(
        {"update", "--db", FreshTempPath("none.db3"), "--from", FreshTempPath("no-such-folder")});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "no such folder")) << run.err;
}

// A search that is under way when the update commits: its transaction goes on seeing the old
// rows, the update waits for it and goes on, and the next read sees the new rows. The program
// holds its lock for its whole list fill, half a minute at worst under Wine: the update waits
// longer than a reader's timeout, and says once what it waits for.
TEST_F(Update, AReaderSeesTheOldRowsOrTheNewNeverAMix)
{
    std::string dir = Folder();
    std::string db = dir + "/db.db3";
    const std::string rowsQuery = "SELECT mac, name FROM orvelanth ORDER BY rowid";
    Connection reader = OpenForTest(db);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader.get(), "BEGIN", nullptr, nullptr, nullptr));
    std::vector<TextRow> old = QueryRows(reader.get(), rowsQuery);
    ASSERT_EQ(113u, old.size());

    std::atomic<bool> done(false);
    ToolRun run;
    std::thread update([&] {
        run = RunTool({"update", "--db", db, "--from", Server() + "v2/"});
        done = true;
    });
    // The update's journal appears when it writes; its commit then waits for this reader.
    for (int i = 0; i < 300 && !done && !std::filesystem::exists(db + "-journal"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyTimeoutMs + 1000));
    EXPECT_FALSE(done) << "the update did not wait for the reader: " << run.err;
    EXPECT_EQ(old, QueryRows(reader.get(), rowsQuery));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, nullptr));
    update.join();
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("orvelanth-db: update: waiting for the programs reading " + db +
                  " to end their searches (up to 5 min)\n",
              run.err);

    std::vector<TextRow> now = QueryRows(reader.get(), rowsQuery);
    reader.reset();
    EXPECT_EQ(115u, now.size());
    EXPECT_NE(std::find(now.begin(), now.end(), TextRow{"5C7695", "Vantiva USA"}), now.end());
    EXPECT_EQ(std::find(old.begin(), old.end(), TextRow{"5C7695", "Vantiva USA"}), old.end());
    NewRequests();
}

} // namespace
