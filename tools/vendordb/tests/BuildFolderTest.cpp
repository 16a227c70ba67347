// build of a folder: the registry files in it, merged as update --from merges a folder, so that a
// build and an update of the same files give the same rows.
#include "Registries.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

const char kRows[] = "SELECT mac, hex, name, organization, office, address, post, country, "
                     "registry FROM orvelanth ORDER BY rowid";

// A folder as a user has it after a download: the text files and the CSV-only ones.
std::string RegistryFolder()
{
    std::string folder = FreshDir("registries");
    for (const RegistryInfo &info : kRegistryTable) {
        const char *name = info.textFile != nullptr ? info.textFile : info.csvFile;
        std::filesystem::copy_file(FixturePath(name), folder + "/" + name);
    }
    return folder;
}

TEST(BuildFolder, ReadsTheRegistryFilesInItAsUpdateDoes)
{
    std::string folder = RegistryFolder();
    std::string built = FreshTempPath("folder.db3");
    ToolRun run = RunTool({"build", "--allow-small", "-o", built, NativePath(folder)});
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(5u, lines.size()) << run.out; // each registry, CID's from its CSV file
    EXPECT_EQ(0u, lines[0].find("MA-L\t21\t")) << lines[0];
    EXPECT_EQ(0u, lines[4].find("CID\t")) << lines[4];

    std::string updated = FreshTempPath("updated.db3");
    run = RunTool(
        {"update", "--allow-small", "--quiet", "--db", updated, "--from", NativePath(folder)});
    ASSERT_EQ(0, run.exitCode) << run.err;
    Connection a = OpenForTest(built), b = OpenForTest(updated);
    EXPECT_EQ(QueryRows(a.get(), kRows), QueryRows(b.get(), kRows));

    // The same files named one by one give the same rows too.
    std::string named = FreshTempPath("named.db3");
    std::vector<std::string> args = {"build", "--allow-small", "-o", named};
    for (const std::string &file : FilesIn(folder))
        args.push_back(NativePath(folder + "/" + file));
    ASSERT_EQ(0, RunTool(args).exitCode);
    Connection c = OpenForTest(named);
    EXPECT_EQ(QueryRows(a.get(), kRows), QueryRows(c.get(), kRows));
}

TEST(BuildFolder, AFolderWithoutTheRegistriesIsRefused)
{
    std::string empty = FreshDir("empty");
    WriteBytes(empty + "/notes.txt", "nothing here\n");
    std::string output = FreshTempPath("none.db3");
    ToolRun run = RunTool({"build", "--allow-small", "-o", output, NativePath(empty)});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "empty: holds none of the registry files (oui.txt,")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));

    // Without a registry that every source has, as update --from says of such a folder.
    std::string folder = RegistryFolder();
    std::filesystem::remove(folder + "/oui.txt");
    run = RunTool({"build", "--allow-small", "-o", output, NativePath(folder)});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, ": holds no oui.txt nor oui.csv (the MA-L registry)")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}

#ifndef _WIN32
// A FIFO under a registry's name would block the build forever: it is refused by its name.
TEST(BuildFolder, ARegistryNameThatIsNoFileIsRefused)
{
    std::string folder = RegistryFolder();
    ASSERT_EQ(0, mkfifo((folder + "/oui.csv").c_str(), 0600));
    std::string output = FreshTempPath("fifo.db3");
    ToolRun run = RunTool({"build", "--allow-small", "-o", output, folder});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(Contains(run.err, "oui.csv: not a regular file")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
}
#endif

} // namespace
