// Where the commands that write a file put it, one policy for all: a new path or a regular file
// replaced once the output is complete, a device, FIFO or pipe written through, a folder, a
// symbolic link and the command's own inputs refused; and build's refusal of a file that is no
// vendor database.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

long long RowCount(const std::string &path)
{
    Connection db = OpenForTest(path);
    std::vector<TextRow> rows = QueryRows(db.get(), "SELECT count(*) FROM orvelanth");
    return rows.size() == 1 ? std::stoll(rows[0][0]) : -1;
}

// A command that writes a file, and how to tell that what it wrote is whole.
struct WritingCommand {
    std::string name;
    // Its arguments, writing output and reading input (its database, or its registry file).
    std::function<std::vector<std::string>(const std::string &output, const std::string &input)>
        args;
    // Makes the input in dir; returns its path.
    std::function<std::string(const std::string &dir)> makeInput;
    // Whether bytes are the whole output.
    std::function<bool(const std::string &bytes)> whole;
};

std::vector<WritingCommand> WritingCommands()
{
    std::string registry = ReadBytes(FixturePath("mam.txt"));
    std::string db = FreshTempPath("source.db3");
    ToolRun built = RunTool({"build", "--allow-small", "-o", db, FixturePath("mam.txt")});
    EXPECT_EQ(0, built.exitCode) << built.err;
    std::string csv = RunTool({"export", "--db", db, "--format", "csv"}).out;
    EXPECT_FALSE(csv.empty());
    auto isCsv = [csv](const std::string &bytes) { return bytes == csv; };
    auto isDatabase = [](const std::string &bytes) {
        std::string copy = FreshTempPath("written.db3");
        WriteBytes(copy, bytes);
        return RowCount(copy) == 4; // the four blocks of mam.txt
    };
    return {
        {"export",
         [](const std::string &output, const std::string &input) {
             return std::vector<std::string>{"export", "--db", input, "--format",
                                             "csv",    "-o",   output};
         },
         [db](const std::string &dir) {
             std::string input = dir + "/input.db3";
             WriteBytes(input, ReadBytes(db));
             return input;
         },
         isCsv},
        {"build",
         [](const std::string &output, const std::string &input) {
             return std::vector<std::string>{"build", "--allow-small", "-o", output, input};
         },
         [registry](const std::string &dir) {
             std::string input = dir + "/mam.txt";
             WriteBytes(input, registry);
             return input;
         },
         isDatabase},
    };
}

// What a target runs beside the command: made before the command starts and destroyed once it
// has ended, on every path.
struct Beside {
    virtual ~Beside() = default;
};

#ifndef _WIN32
// The reader of a FIFO, in this process: open before the command runs, so that the command's
// open finds a reader at once; read on a thread until the command has ended and the FIFO is
// empty; then closed, and what it read kept in a file. A command that fails before it opens the
// FIFO leaves no one waiting for it (a reader of its own, as cat, would wait on).
class FifoReader : public Beside {
public:
    FifoReader(const std::string &fifo, std::string got)
        : fd_(open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), got_(std::move(got))
    {
        EXPECT_GE(fd_, 0) << fifo;
        if (fd_ >= 0)
            thread_ = std::thread([this] { Drain(); });
    }
    ~FifoReader() override
    {
        ended_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
        WriteBytes(got_, read_);
    }

private:
    void Drain()
    {
        char buffer[1 << 16];
        auto giveUp = std::chrono::steady_clock::time_point::max();
        for (;;) {
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                read_.append(buffer, (size_t)got);
                continue;
            }
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return;
            // 0: no writer (not yet, or no more); EAGAIN: a writer, nothing written yet.
            if (ended_ && got == 0)
                return; // the command is over and all it wrote is read
            if (ended_ && giveUp == std::chrono::steady_clock::time_point::max())
                giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            if (std::chrono::steady_clock::now() > giveUp)
                return; // a writer that outlived the command: what it wrote so far is checked
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int fd_;
    std::string got_, read_;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};
#endif

// A target of the output, made in dir beside the command's input.
struct Target {
    std::string name;
    // Makes the target in dir; returns the path to give as the output.
    std::function<std::string(const std::string &dir, const std::string &input)> make;
    // How the command line runs, given the tool's command line with the output; "" as it is.
    std::function<std::string(const std::string &command, const std::string &dir)> shell;
    // What runs beside the command, given dir and the target's path; null for nothing.
    std::function<std::unique_ptr<Beside>(const std::string &dir, const std::string &path)> beside;
    int exitCode;
    std::string error; // part of the message of a refusal
    // What must hold afterwards: the target as it is now, the output's bytes where the command
    // wrote somewhere a reader took them (dir/got).
    std::function<void(const std::string &dir, const std::string &path, const WritingCommand &)>
        check;
};

// Every target, as a table: as long as its entries are many, each of them short.
std::vector<Target> Targets()
{
    auto none = [](const std::string &command, const std::string &) { return command; };
    auto written = [](const std::string &, const std::string &path, const WritingCommand &c) {
        EXPECT_TRUE(c.whole(ReadBytes(path))) << path;
    };
    std::vector<Target> targets = {
        {"a new path", [](const std::string &dir, const std::string &) { return dir + "/new.out"; },
         none, nullptr, 0, "", written},
        {"a regular file",
         [](const std::string &dir, const std::string &) {
             std::string path = dir + "/old.out";
             WriteBytes(path, "");
             return path;
         },
         none, nullptr, 0, "", written},
        {"a folder",
         [](const std::string &dir, const std::string &) {
             fs::create_directories(dir + "/folder.out/inside");
             return dir + "/folder.out";
         },
         none, nullptr, 1, "folder.out: is a folder",
         [](const std::string &dir, const std::string &, const WritingCommand &) {
             EXPECT_TRUE(fs::is_directory(dir + "/folder.out/inside"));
         }},
        {"its input", [](const std::string &, const std::string &input) { return input; }, none,
         nullptr, 1, ": is one of the inputs (", nullptr},
        {"its input named otherwise",
         [](const std::string &dir, const std::string &input) {
             return dir + "/../" + fs::path(dir).filename().string() + "/./" +
                    fs::path(input).filename().string();
         },
         none, nullptr, 1, ": is one of the inputs (", nullptr},
#ifdef _WIN32
        {"the device NUL", [](const std::string &, const std::string &) { return "NUL"; }, none,
         nullptr, 0, "", nullptr},
#else
        {"a regular file that has another name too",
         [](const std::string &dir, const std::string &) {
             std::string path = dir + "/linked.out";
             WriteBytes(path, ""); // nothing, which build too replaces
             fs::create_hard_link(path, dir + "/kept.txt");
             return path;
         },
         // Replaced, not written into: the other name keeps the old file.
         none, nullptr, 0, "",
         [](const std::string &dir, const std::string &path, const WritingCommand &c) {
             EXPECT_TRUE(c.whole(ReadBytes(path)));
             EXPECT_EQ("", ReadBytes(dir + "/kept.txt"));
         }},
        {"its input by a hard link",
         [](const std::string &dir, const std::string &input) {
             fs::create_hard_link(input, dir + "/hard.out");
             return dir + "/hard.out";
         },
         none, nullptr, 1, "hard.out: is one of the inputs (", nullptr},
        {"its input by a symbolic link",
         [](const std::string &dir, const std::string &input) {
             fs::create_symlink(input, dir + "/soft.out");
             return dir + "/soft.out";
         },
         none, nullptr, 1, "soft.out: is one of the inputs (", nullptr},
        {"a symbolic link to a file",
         [](const std::string &dir, const std::string &) {
             WriteBytes(dir + "/kept.txt", "what was there\n");
             fs::create_symlink(dir + "/kept.txt", dir + "/link.out");
             return dir + "/link.out";
         },
         none, nullptr, 1, "link.out: is a symbolic link",
         [](const std::string &dir, const std::string &path, const WritingCommand &) {
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_EQ("what was there\n", ReadBytes(dir + "/kept.txt"));
         }},
        {"a symbolic link to nothing",
         [](const std::string &dir, const std::string &) {
             fs::create_symlink(dir + "/nothing", dir + "/dangling.out");
             return dir + "/dangling.out";
         },
         none, nullptr, 1, "dangling.out: is a symbolic link to nothing",
         [](const std::string &dir, const std::string &path, const WritingCommand &) {
             EXPECT_TRUE(fs::is_symlink(path));
             EXPECT_FALSE(fs::exists(dir + "/nothing"));
         }},
        {"a FIFO with a reader",
         [](const std::string &dir, const std::string &) {
             std::string fifo = dir + "/fifo.out";
             EXPECT_EQ(0, mkfifo(fifo.c_str(), 0600));
             return fifo;
         },
         none,
         [](const std::string &dir, const std::string &path) -> std::unique_ptr<Beside> {
             return std::make_unique<FifoReader>(path, dir + "/got");
         },
         0, "",
         [](const std::string &dir, const std::string &path, const WritingCommand &c) {
             EXPECT_TRUE(fs::is_fifo(path));
             EXPECT_TRUE(c.whole(ReadBytes(dir + "/got")));
         }},
        {"/dev/stdout into a pipe",
         [](const std::string &, const std::string &) { return "/dev/stdout"; },
         [](const std::string &command, const std::string &dir) {
             return "{ " + command + "; echo $? > " + Quoted(dir + "/status") + "; } | cat > " +
                    Quoted(dir + "/got") + "; exit $(cat " + Quoted(dir + "/status") + ")";
         },
         nullptr, 0, "",
         [](const std::string &dir, const std::string &, const WritingCommand &c) {
             EXPECT_TRUE(c.whole(ReadBytes(dir + "/got")));
         }},
        {"/dev/stdout into a file appended to",
         [](const std::string &, const std::string &) { return "/dev/stdout"; },
         [](const std::string &command, const std::string &dir) {
             std::string got = Quoted(dir + "/got");
             return "{ printf 'before\\n' > " + got + "; " + command + " >> " + got + "; }";
         },
         nullptr, 0, "",
         [](const std::string &dir, const std::string &, const WritingCommand &c) {
             // Written at the end of what stood there, which opening the file anew would cut.
             std::string got = ReadBytes(dir + "/got");
             ASSERT_EQ(0u, got.compare(0, 7, "before\n"));
             EXPECT_TRUE(c.whole(got.substr(7)));
         }},
        {"a pipe as a descriptor (what >(...) gives)",
         [](const std::string &, const std::string &) { return "/dev/fd/3"; },
         [](const std::string &command, const std::string &dir) {
             return "{ " + command + " 3>&1 >/dev/null; echo $? > " + Quoted(dir + "/status") +
                    "; } | cat > " + Quoted(dir + "/got") + "; exit $(cat " +
                    Quoted(dir + "/status") + ")";
         },
         nullptr, 0, "",
         [](const std::string &dir, const std::string &, const WritingCommand &c) {
             EXPECT_TRUE(c.whole(ReadBytes(dir + "/got")));
         }},
        {"/dev/null", [](const std::string &, const std::string &) { return "/dev/null"; }, none,
         nullptr, 0, "",
         [](const std::string &, const std::string &path, const WritingCommand &) {
             EXPECT_TRUE(fs::is_character_file(path)); // written through, never replaced
         }},
#endif
    };
    return targets;
}

TEST(Output, EveryCommandWritesEveryTargetAlike)
{
    for (const WritingCommand &command : WritingCommands()) {
        for (const Target &target : Targets()) {
            std::string dir = FreshDir("target");
            std::string input = command.makeInput(dir);
            const std::string before = ReadBytes(input);
            std::string path = target.make(dir, input);
            std::vector<std::string> args = command.args(path, input);
            std::unique_ptr<Beside> beside =
                target.beside != nullptr ? target.beside(dir, path) : nullptr;
            ToolRun run =
                RunShell(target.shell != nullptr ? target.shell(ToolCommandLine(args), dir)
                                                 : ToolCommandLine(args));
            beside.reset(); // the command has ended
            std::string what = command.name + " to " + target.name;
            EXPECT_EQ(target.exitCode, run.exitCode) << what << ": " << run.err;
            if (target.exitCode != 0) {
                EXPECT_TRUE(Contains(run.err, target.error)) << what << ": " << run.err;
            }
            EXPECT_EQ(before, ReadBytes(input)) << what << ": the input changed";
            if (target.check)
                target.check(dir, path, command);
            // No new file is left beside the target.
            for (const auto &entry : fs::directory_iterator(dir))
                EXPECT_FALSE(Contains(entry.path().filename().string(), ".tmp-"))
                    << what << ": " << entry.path();
        }
    }
}

#ifndef _WIN32
// A command that fails before it opens its FIFO: the reader beside it ends with it, having read
// nothing, and the FIFO stays.
TEST(Output, AFifosReaderEndsWithACommandThatFailsFirst)
{
    std::string dir = FreshDir("fifo");
    std::string fifo = dir + "/fifo.out";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::vector<std::string> commands[] = {
        {"export", "--db", dir + "/missing.db3", "--format", "csv", "-o", fifo},
        {"build", "--allow-small", "-o", fifo, dir + "/missing.txt"},
    };
    for (const std::vector<std::string> &args : commands) {
        auto started = std::chrono::steady_clock::now();
        {
            FifoReader reader(fifo, dir + "/got");
            EXPECT_EQ(1, RunTool(args).exitCode) << args[0];
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << args[0];
        EXPECT_EQ("", ReadBytes(dir + "/got")) << args[0];
        EXPECT_TRUE(fs::is_fifo(fifo)) << args[0];
    }
}
#endif

// Standard input is an input too: the file it reads is not the output.
TEST(Output, TheFileOnStandardInputIsNotTheOutput)
{
    for (const WritingCommand &command : WritingCommands()) {
        std::string dir = FreshDir("stdin");
        std::string input = command.makeInput(dir);
        const std::string before = ReadBytes(input);
        ToolRun run = RunTool(command.args(input, "-"), input);
        EXPECT_EQ(1, run.exitCode) << command.name;
        EXPECT_TRUE(Contains(run.err, ": is one of the inputs (standard input)"))
            << command.name << ": " << run.err;
        EXPECT_EQ(before, ReadBytes(input)) << command.name;
    }
}

// build replaces a vendor database or nothing (no file, an empty one, an SQLite database
// without tables, as the program makes where it finds none); anything else only with --force.
TEST(Output, BuildReplacesOnlyAVendorDatabaseUnlessForced)
{
    std::string vendor = FreshTempPath("vendor.db3");
    ASSERT_EQ(0,
              RunTool({"build", "--allow-small", "-o", vendor, FixturePath("mam.txt")}).exitCode);
    auto sqliteFile = [](const std::string &sql) {
        std::string path = FreshTempPath("made.db3");
        Connection db;
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), db.Out()));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr));
        db.reset();
        return ReadBytes(path);
    };
    const struct {
        std::string what, bytes;
        bool replaced;
    } cases[] = {
        {"an empty file", "", true},
        {"an SQLite database without tables", sqliteFile("PRAGMA user_version = 1"), true},
        {"a vendor database", ReadBytes(vendor), true},
        {"a text file", "notes of mine\n", false},
        {"another program's database", sqliteFile("CREATE TABLE notes (text)"), false},
    };
    for (const auto &c : cases) {
        for (bool force : {false, true}) {
            std::string output = FreshTempPath("output.db3");
            WriteBytes(output, c.bytes);
            std::vector<std::string> args = {"build", "--allow-small", "--allow-shrink",
                                             "-o",    output,          FixturePath("oui36.txt")};
            if (force)
                args.push_back("--force");
            ToolRun run = RunTool(args);
            bool replaced = c.replaced || force;
            EXPECT_EQ(replaced ? 0 : 1, run.exitCode) << c.what << ": " << run.err;
            if (replaced) {
                EXPECT_EQ(6, RowCount(output)) << c.what; // the blocks of oui36.txt
            } else {
                EXPECT_TRUE(Contains(run.err, "not a vendor database")) << c.what << run.err;
                EXPECT_TRUE(Contains(run.err, "--force")) << c.what << run.err;
                EXPECT_EQ(c.bytes, ReadBytes(output)) << c.what;
            }
        }
    }
}

} // namespace

namespace {

// update changes its database in place; its path is checked as every output's: a symbolic link
// and a file of the folder it reads are refused before anything is read, a device or a FIFO is
// no database, and a new path gets a new database.
TEST(Output, UpdateChecksItsDatabaseAsEveryOutput)
{
    std::string dir = FreshDir("update");
    std::string from = dir + "/from";
    fs::create_directories(from);
    for (const char *name : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"})
        WriteBytes(from + "/" + name, ReadBytes(FixturePath(name)));
    const std::string registry = ReadBytes(from + "/oui.csv");
    const struct {
        std::string what, db;
        int exitCode;
        std::string error;
    } cases[] = {
        {"a new path", dir + "/new.db3", 0, ""},
        {"a folder", from, 1, "from: is a folder"},
        {"a file it reads", from + "/oui.csv", 1, "oui.csv: is one of the inputs ("},
#ifndef _WIN32
        {"a symbolic link", dir + "/link.db3", 1, "link.db3: is a symbolic link"},
        {"a FIFO", dir + "/fifo.db3", 1, "fifo.db3: "},
        {"/dev/null", "/dev/null", 1, "/dev/null: "},
#endif
    };
#ifndef _WIN32
    WriteBytes(dir + "/kept.db3", "");
    fs::create_symlink(dir + "/kept.db3", dir + "/link.db3");
    ASSERT_EQ(0, mkfifo((dir + "/fifo.db3").c_str(), 0600));
#endif
    for (const auto &c : cases) {
        ToolRun run = RunTool({"update", "--db", c.db, "--from", from, "--allow-small", "--quiet"});
        EXPECT_EQ(c.exitCode, run.exitCode) << c.what << ": " << run.err;
        EXPECT_TRUE(Contains(run.err, c.error)) << c.what << ": " << run.err;
        EXPECT_EQ(registry, ReadBytes(from + "/oui.csv")) << c.what;
    }
    EXPECT_EQ(27, RowCount(dir + "/new.db3")); // the rows of the four files
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(dir + "/link.db3"));
    EXPECT_EQ("", ReadBytes(dir + "/kept.db3"));
    EXPECT_TRUE(fs::is_fifo(dir + "/fifo.db3"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
#endif
}

} // namespace
