// What the tests of orvelanth-db share: fixture files, temporary files, the database, the tool.
#pragma once

#include "SqliteHandles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

// The built orvelanth-db, or the one $VENDORDB_TOOL names.
std::string ToolPath();

// The environment variable name's value, "" where it is not set.
std::string Env(const char *name);
// The stand-in registry server's base address (with_registry_server.sh sets it); fails the test
// where it is not set.
std::string Server();

// A folder of the stand-in registry server's files (tests/http/data): v1, v2, v3.
std::string FixtureFolder(const std::string &version);
// The requests the server logged since the last call, "SCENARIO FILE STATUS" each, sorted (the
// tool fetches the files side by side).
std::vector<std::string> NewRequests();
// The same answer to each of the table's files, times times over, sorted as NewRequests sorts.
std::vector<std::string> Each(const std::string &scenario, const std::string &status,
                              int times = 1);

// A path as this build's programs name it: under Wine a Unix path becomes one on drive Z:.
std::string NativePath(const std::string &path);

// A file of tests/data, cut from the IEEE files.
std::string FixturePath(const std::string &name);
// A fresh path in the temporary directory, unique within the test run; no file there yet.
std::string FreshTempPath(const std::string &stem);

// A fresh folder in the temporary directory, made.
std::string FreshDir(const std::string &stem);
// The names of the files in dir, sorted.
std::vector<std::string> FilesIn(const std::string &dir);
bool Contains(const std::string &text, const std::string &part);

std::string ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::string &bytes);

// The rows of a query, every cell as text, every byte of it ("" for NULL). Fails the test if the
// query fails.
typedef std::vector<std::string> TextRow;
std::vector<TextRow> QueryRows(sqlite3 *db, const std::string &sql);
// The database at path, opened for reading.
Connection OpenForTest(const std::string &path);

// The fixture files of the four text registries, as paths.
std::vector<std::string> TextFixtures();
std::vector<std::string> CsvFixtures();

struct ToolRun {
    int exitCode = -1;
    std::string out; // standard output, byte for byte
    std::string err;
};

// An argument for the shell: cmd takes it in plain quotes, a POSIX shell escapes inside them.
std::string Quoted(const std::string &arg);

// The command line that runs the built orvelanth-db with args, each quoted for the shell.
std::string ToolCommandLine(const std::vector<std::string> &args);

// Runs a command line in the shell (sh, or cmd on Windows) and collects its output as it is;
// with standardOutput given, standard output goes to that file instead (out stays empty).
ToolRun RunShell(const std::string &commandLine, const std::string &standardOutput = "");

// Runs the built orvelanth-db with args (each quoted for the shell), standard input from
// inputFile if given.
ToolRun RunTool(const std::vector<std::string> &args, const std::string &inputFile = "");

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string &text);

// The test writer (DatabaseWriter.cpp) as a process beside the test: what another program's
// write does to the tool.
class WriterProcess {
public:
    WriterProcess() = default;
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;
    ~WriterProcess(); // kills it if it still runs
    // Starts vendordb_writer with args and waits until it has made readyFile, then removes it;
    // false (with the process ended) when it stopped or did not get there within a minute.
    bool Start(const std::vector<std::string> &args, const std::string &readyFile);
    // Ends it at once, as SIGKILL or a power cut would: nothing of it is cleaned up.
    void Kill();
    // Waits for it to end; its exit code.
    int Wait();

private:
#ifdef _WIN32
    void *process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

// A database built once per test suite from the text fixtures, opened afresh for each test.
class FixtureDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string *path;
    Connection db;
};
