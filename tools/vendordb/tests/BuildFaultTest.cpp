// Building when things go wrong around it: inputs that are pipes, interrupted and killed builds,
// very long names, not enough memory (the outputs: OutputTest.cpp).
#include "Build.h"
#include "Database.h"
#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::vector<std::string> BuildArgs(const std::string &output, const std::string &input)
{
    return {"build", "-o", output, "--allow-small", input};
}

TEST(BuildOutput, NamesUpTo255BytesWork)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows paths stop at 260 characters";
#endif
    std::string dir = FreshDir("long");
    for (size_t length : {200, 240, 242, 243, 250, 255}) {
        std::string name = std::string(length - 4, 'n') + ".db3";
        std::string output = dir + "/" + name;
        ToolRun run = RunTool(BuildArgs(output, FixturePath("mam.txt")));
        EXPECT_EQ(0, run.exitCode) << length << ": " << run.err;
        EXPECT_EQ(std::vector<std::string>{name}, FilesIn(dir)) << length;
        Connection db = OpenForTest(output);
        EXPECT_EQ((std::vector<TextRow>{{"4"}}),
                  QueryRows(db.get(), "SELECT count(*) FROM orvelanth"));
        db.reset();
        fs::remove(output);
    }
    // One byte more is the system's limit, said as such.
    ToolRun run = RunTool(BuildArgs(dir + "/" + std::string(256, 'n'), FixturePath("mam.txt")));
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(FilesIn(dir).empty());
}

// What killed builds leave beside the target: only the tool's own names, untouched for a while.
TEST(BuildOutput, StaleNewFilesOfKilledBuildsAreSweptAndNothingElse)
{
    std::string dir = FreshDir("stale");
    std::string target = dir + "/db.db3";
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    auto make = [&](const std::string &name, bool stale) {
        WriteBytes(dir + "/" + name, "left by a killed build");
        if (stale)
            fs::last_write_time(dir + "/" + name, old);
    };
    make("db.db3.tmp-0123abcd", true);     // swept
    make("db.db3.tmp-89abcdef", false);    // young: a build may be writing it
    make("db.db3.tmp-0123ABCD", true);     // not the tool's spelling
    make("db.db3.tmp-0123abc", true);      // one digit short
    make("db.db3.tmp-0123abcde", true);    // one too many
    make("other.db3.tmp-0123abcd", true);  // another target's
    make("db.db3.tmp-0123abcd.bak", true); // not the pattern
    fs::create_directories(dir + "/db.db3.tmp-00000000");
    std::error_code ec; // Windows keeps a folder's time as it is
    fs::last_write_time(dir + "/db.db3.tmp-00000000", old, ec);
    std::vector<std::string> kept = FilesIn(dir);
    kept.erase(std::find(kept.begin(), kept.end(), "db.db3.tmp-0123abcd"));
#ifndef _WIN32
    make("elsewhere", true);
    fs::create_symlink(dir + "/elsewhere", dir + "/db.db3.tmp-11111111");
    kept = FilesIn(dir);
    kept.erase(std::find(kept.begin(), kept.end(), "db.db3.tmp-0123abcd"));
#endif
    kept.push_back("db.db3");
    std::sort(kept.begin(), kept.end());

    ToolRun run = RunTool(BuildArgs(target, FixturePath("mam.txt")));
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(kept, FilesIn(dir));
}

// A new file is a killed build's once untouched for 15 minutes: one a little younger may still be
// a slow build's own.
TEST(BuildOutput, ANewFileIsStaleAfterFifteenMinutes)
{
    std::string dir = FreshDir("stale-age");
    auto now = fs::file_time_type::clock::now();
    WriteBytes(dir + "/db.db3.tmp-0000aaaa", "written 14 minutes ago");
    fs::last_write_time(dir + "/db.db3.tmp-0000aaaa", now - std::chrono::minutes(14));
    WriteBytes(dir + "/db.db3.tmp-0000bbbb", "written 16 minutes ago");
    fs::last_write_time(dir + "/db.db3.tmp-0000bbbb", now - std::chrono::minutes(16));
    SweepStaleTemporaries(dir + "/db.db3");
    EXPECT_EQ(std::vector<std::string>{"db.db3.tmp-0000aaaa"}, FilesIn(dir));
}

TEST(BuildInput, PipesAreRead)
{
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/stdin";
#else
    std::string dir = FreshDir("pipes");
    std::string tool = ToolPath();
    std::string mam = FixturePath("mam.txt"), oui = FixturePath("oui.csv");
    const std::string commands[] = {
        "cat '" + mam + "' | '" + tool + "' build -o '" + dir + "/a.db3' --allow-small /dev/stdin",
        "bash -c \"'" + tool + "' build -o '" + dir + "/b.db3' --allow-small <(cat '" + mam +
            "') <(cat '" + oui + "')\"",
    };
    for (const std::string &command : commands)
        EXPECT_EQ(0, std::system((command + " >/dev/null").c_str())) << command;
    Connection db = OpenForTest(dir + "/a.db3");
    EXPECT_EQ((std::vector<TextRow>{{"MA-M", "4"}}),
              QueryRows(db.get(), "SELECT registry, count(*) FROM orvelanth GROUP BY registry"));
    db.reset();
    db = OpenForTest(dir + "/b.db3");
    EXPECT_EQ((std::vector<TextRow>{{"MA-L", "18"}, {"MA-M", "4"}}),
              QueryRows(db.get(), "SELECT registry, count(*) FROM orvelanth GROUP BY registry "
                                  "ORDER BY registry"));
#endif
}

#ifndef _WIN32
// An MA-L file of many records, so a build takes long enough to be interrupted while it writes.
std::string LargeInput()
{
    std::string content = "OUI/MA-L\r\n\r\n";
    char record[256];
    for (unsigned k = 0; k < 60000; ++k) {
        unsigned a = k >> 16, b = (k >> 8) & 0xFF, c = k & 0xFF;
        std::snprintf(record, sizeof record,
                      "%02X-%02X-%02X   (hex)\t\tVendor %u Co., Ltd.\r\n"
                      "%02X%02X%02X     (base 16)\t\tVendor %u Co., Ltd.\r\n"
                      "\t\t\t\t%u Main Street\r\n\t\t\t\tSpringfield  ST  %05u\r\n"
                      "\t\t\t\tUS\r\n\r\n",
                      a, b, c, k, a, b, c, k, k, k % 100000);
        content += record;
    }
    std::string file = FreshTempPath("large-oui.txt");
    WriteBytes(file, content);
    return file;
}

TEST(BuildSignals, AnInterruptedWriteRemovesItsNewFileAndKeepsTheOldDatabase)
{
    std::string input = LargeInput();
    for (int sig : {SIGINT, SIGTERM}) {
        std::string dir = FreshDir("signal");
        std::string target = dir + "/db.db3";
        WriteBytes(target, "the old database");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // --force: the old file is no database, which only makes it easy to compare.
            execl(ToolPath().c_str(), "orvelanth-db", "build", "--force", "-o", target.c_str(),
                  input.c_str(), (char *)nullptr);
            _exit(127);
        }
        // The moment its new file is there, the build is writing.
        bool seen = false;
        while (!seen) {
            for (const std::string &name : FilesIn(dir))
                seen = seen || name.find(".tmp-") != std::string::npos;
            int status = 0;
            if (!seen && waitpid(child, &status, WNOHANG) == child) {
                ADD_FAILURE() << "the build ended before it was interrupted";
                child = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (child < 0)
            continue;
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << strsignal(sig);
        EXPECT_EQ("the old database", ReadBytes(target)) << strsignal(sig);
    }
}
#endif

// A worker that runs out of memory fails its file, not the process. Only a 32-bit process can be
// made to run out of it here: its line table of 150 million lines needs more than 2 GB.
TEST(BuildMemory, NotEnoughMemoryForOneInputIsThatFilesError)
{
    if (sizeof(void *) != 4)
        GTEST_SKIP() << "only a 32-bit build runs out of address space";
    std::string huge = FreshTempPath("huge.txt");
    {
        std::string content = "00-1A-2B   (hex)\t\tAyecom\r\n";
        content.append(150u * 1000 * 1000, '\n');
        WriteBytes(huge, content);
    }
    std::string output = FreshTempPath("memory.db3");
    ToolRun run = RunTool({"build", "-o", output, "--allow-small", FixturePath("mam.txt"), huge});
    fs::remove(huge);
    EXPECT_EQ(1, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.err, "huge.txt: not enough memory to read it")) << run.err;
    EXPECT_FALSE(fs::exists(output));
}

} // namespace
