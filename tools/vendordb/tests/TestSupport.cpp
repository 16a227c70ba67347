// What the tests of orvelanth-db share.
#include "TestSupport.h"

#include "Build.h"
#include "Fetch.h"
#include "Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Under Wine the paths CMake gave are Unix paths: the shell wants them as drive Z: sees them.
std::string NativePath(const std::string &path)
{
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::string windows = "Z:" + path;
        for (char &c : windows) {
            if (c == '/')
                c = '\\';
        }
        return windows;
    }
#endif
    return path;
}

std::string Quoted(const std::string &arg)
{
    std::string out = "\"";
    for (char c : arg) {
#ifndef _WIN32
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            out += "\\";
#endif
        out += c;
    }
    return out + "\"";
}

std::string ToolPath()
{
    // The same tests run against another build of the tool (the installed release build).
    std::string other = Env("VENDORDB_TOOL");
    return NativePath(!other.empty() ? other : VENDORDB_TOOL);
}

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Server()
{
    std::string server = Env("ORVELANTH_TEST_SERVER");
    EXPECT_FALSE(server.empty()) << "run under tests/http/with_registry_server.sh";
    return server;
}

std::string FixturePath(const std::string &name)
{
    return NativePath(std::string(VENDORDB_FIXTURES) + "/" + name);
}

std::string FixtureFolder(const std::string &version)
{
    return NativePath(std::string(UPDATE_FIXTURES) + "/" + version);
}

std::vector<std::string> NewRequests()
{
    static size_t seen;
    std::vector<std::string> lines = Lines(ReadBytes(NativePath(Env("ORVELANTH_TEST_SERVER_LOG"))));
    std::vector<std::string> fresh(lines.begin() + (long)std::min(seen, lines.size()), lines.end());
    seen = lines.size();
    std::sort(fresh.begin(), fresh.end());
    return fresh;
}

std::vector<std::string> Each(const std::string &scenario, const std::string &status, int times)
{
    std::vector<std::string> requests;
    for (const RegistryFile &file : RegistryFiles()) {
        for (int k = 0; k < times; ++k)
            requests.push_back(scenario + " " + file.file + " " + status);
    }
    std::sort(requests.begin(), requests.end());
    return requests;
}

namespace {

void RemoveTestTempDir();

const std::filesystem::path &TestTempDir()
{
    // One folder per process, removed at its end: test runs of other checkouts may share the
    // temporary directory.
    static const std::filesystem::path dir = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("orvelanth-db-tests-" + std::to_string(ProcessId()));
        std::filesystem::remove_all(made);
        std::filesystem::create_directories(made);
        return made;
    }();
    // Registered once dir is made, so it runs before dir is destroyed.
    static const int registered = std::atexit(RemoveTestTempDir);
    (void)registered;
    return dir;
}

void RemoveTestTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(TestTempDir(), ec);
}

} // namespace

std::string FreshTempPath(const std::string &stem)
{
    static int counter;
    std::filesystem::path path =
        TestTempDir() / (std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                         std::to_string(++counter) + "-" + stem);
    std::filesystem::remove_all(path);
    return path.string();
}

std::string FreshDir(const std::string &stem)
{
    std::string dir = FreshTempPath(stem);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool Contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<TextRow> QueryRows(sqlite3 *db, const std::string &sql)
{
    std::vector<TextRow> rows;
    Statement statement;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr))
        << sqlite3_errmsg(db) << "\nin: " << sql;
    if (!statement)
        return rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        TextRow row;
        for (int k = 0; k < sqlite3_column_count(statement.get()); ++k) {
            const char *text = (const char *)sqlite3_column_text(statement.get(), k);
            // By its length: a NUL in a cell does not end it.
            row.emplace_back(text != nullptr ? std::string(text, (size_t)sqlite3_column_bytes(
                                                                     statement.get(), k))
                                             : std::string());
        }
        rows.push_back(row);
    }
    EXPECT_EQ(SQLITE_DONE, rc) << sqlite3_errmsg(db);
    return rows;
}

Connection OpenForTest(const std::string &path)
{
    Connection db;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), db.Out(), SQLITE_OPEN_READONLY, nullptr))
        << path;
    return db;
}

std::vector<std::string> TextFixtures()
{
    return {FixturePath("oui.txt"), FixturePath("mam.txt"), FixturePath("oui36.txt"),
            FixturePath("iab.txt")};
}

std::vector<std::string> CsvFixtures()
{
    return {FixturePath("oui.csv"), FixturePath("mam.csv"), FixturePath("oui36.csv"),
            FixturePath("iab.csv")};
}

std::string ToolCommandLine(const std::vector<std::string> &args)
{
    std::string command = Quoted(ToolPath());
    for (const std::string &arg : args)
        command += " " + Quoted(arg);
    return command;
}

ToolRun RunShell(const std::string &commandLine, const std::string &standardOutput)
{
    std::string outPath = standardOutput.empty() ? FreshTempPath("stdout.txt") : standardOutput;
    std::string errPath = FreshTempPath("stderr.txt");
    std::string command = commandLine + " > " + Quoted(outPath) + " 2> " + Quoted(errPath);
#ifdef _WIN32
    command = "\"" + command + "\""; // cmd /c drops the outer quotes
#endif
    int status = std::system(command.c_str());
    ToolRun run;
#ifdef _WIN32
    run.exitCode = status;
#else
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    for (std::string *text : {&run.out, &run.err}) {
        if (text == &run.out && !standardOutput.empty())
            continue;
        *text = ReadBytes(text == &run.out ? outPath : errPath);
    }
    return run;
}

ToolRun RunTool(const std::vector<std::string> &args, const std::string &inputFile)
{
    std::string command = ToolCommandLine(args);
    if (!inputFile.empty())
        command += " < " + Quoted(inputFile);
    return RunShell(command);
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string *FixtureDatabaseTest::path;

void FixtureDatabaseTest::SetUpTestSuite()
{
    BuildOptions options;
    options.output = FreshTempPath("fixtures.db3");
    options.inputs = TextFixtures();
    options.allowSmall = true;
    std::string summary, error;
    ASSERT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
    path = new std::string(options.output);
}

void FixtureDatabaseTest::TearDownTestSuite()
{
    delete path;
    path = nullptr;
}

void FixtureDatabaseTest::SetUp()
{
    db = OpenForTest(*path);
}

void FixtureDatabaseTest::TearDown()
{
    db.reset();
}

WriterProcess::~WriterProcess()
{
    Kill();
}

bool WriterProcess::Start(const std::vector<std::string> &args, const std::string &readyFile)
{
    Kill();
    std::string program = NativePath(VENDORDB_WRITER);
#ifdef _WIN32
    std::string command = Quoted(program);
    for (const std::string &arg : args)
        command += " " + Quoted(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
#else
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    pid_ = child;
#endif
    for (int k = 0; k < 6000; ++k) {
        // Taken away once the writer has let go of it: Windows refuses to remove an open file.
        std::error_code ec;
        if (std::filesystem::exists(readyFile, ec) && std::filesystem::remove(readyFile, ec))
            return true;
#ifdef _WIN32
        if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
            break;
#else
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Kill();
    return false;
}

void WriterProcess::Kill()
{
#ifdef _WIN32
    if (process_ == nullptr)
        return;
    TerminateProcess(process_, 137);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
#else
    if (pid_ < 0)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
#endif
}

int WriterProcess::Wait()
{
#ifdef _WIN32
    if (process_ == nullptr)
        return -1;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return (int)code;
#else
    if (pid_ < 0)
        return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}
