// The database around another process's write: a writer killed during its commit (a hot
// journal), a writer holding its lock, a build renaming its file over one being updated, and an
// in-place write that fails for want of room. Each reader gets the old rows, each write waits
// or fails whole, and the file is never left unreadable.
#include "Build.h"
#include "Database.h"
#include "ForeignJournal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A build of the text fixtures into a new file named after stem.
std::string BuildOfTextFixtures(const std::string &stem)
{
    std::string made = FreshTempPath(stem);
    std::vector<std::string> args = {"build", "--allow-small", "-o", made};
    for (const std::string &input : TextFixtures())
        args.push_back(input);
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    return made;
}

// The database of the text fixtures, made once; tests work on copies of it.
const std::string &Pristine()
{
    static const std::string path = BuildOfTextFixtures("pristine.db3");
    return path;
}

std::string CopyOfPristine(const std::string &dir)
{
    std::string db = dir + "/db.db3";
    fs::remove(db);
    fs::copy_file(Pristine(), db);
    return db;
}

// A folder of the CSV fixtures alone, for update --from (which would merge a registry's .txt and
// .csv, and the fixtures' two are not of one download): other rows than the text fixtures'.
std::string CsvFolder()
{
    static const std::string folder = [] {
        std::string dir = FreshDir("csv-fixtures");
        for (const std::string &input : CsvFixtures())
            fs::copy_file(input, dir + "/" + fs::path(input).filename().string());
        return dir;
    }();
    return folder;
}

// Opened for writing, as the program opens it: a hot journal is played back here.
std::vector<TextRow> RowsReadWrite(const std::string &path, const std::string &sql)
{
    Connection db;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), db.Out(), SQLITE_OPEN_READWRITE, nullptr));
    std::vector<TextRow> rows = QueryRows(db.get(), sql);
    return rows;
}

// db with a write cut off in its commit: changed pages in the file, the old ones in its hot
// journal, as a writer killed there leaves them.
void CutAWriteTo(const std::string &db)
{
    std::string before = ReadBytes(db);
    std::string ready = db + ".ready";
    WriterProcess writer;
    ASSERT_TRUE(writer.Start({"cut", db, ready}, ready));
    writer.Kill();
    ASSERT_TRUE(fs::exists(db + "-journal"));
    ASSERT_TRUE(ReadBytes(db) != before) << "the writer changed nothing in the file itself";
}

// The commands that read the database, each with its arguments after --db FILE.
const std::vector<std::vector<std::string>> &ReadingCommands()
{
    static const std::vector<std::vector<std::string>> commands = {
        {"info"},
        {"search", "00-1A"},
        {"lookup", "00:1A:2B:01:02:03", "FC:D2:B6:00:00:01"},
        {"export", "--format", "csv"},
        {"update", "--allow-small", "--allow-shrink", "--allow-csv-only", "--from", CsvFolder()},
    };
    return commands;
}

std::vector<std::string> Command(std::vector<std::string> command, const std::string &db)
{
    command.insert(command.begin() + 1, {"--db", db});
    return command;
}

TEST(CutWrite, EveryCommandThatReadsTheDatabaseRollsItBackFirst)
{
    for (const auto &command : ReadingCommands()) {
        std::string dir = FreshDir("cut-read");
        std::string db = CopyOfPristine(dir);
        ToolRun expected = RunTool(Command(command, db));
        ASSERT_EQ(0, expected.exitCode) << command[0] << ": " << expected.err;

        db = CopyOfPristine(dir);
        CutAWriteTo(db);
        ToolRun run = RunTool(Command(command, db));
        EXPECT_EQ(0, run.exitCode) << command[0] << ": " << run.err;
        EXPECT_EQ(expected.out, run.out) << command[0];
        EXPECT_EQ(expected.err, run.err) << command[0];
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << command[0];
        if (command[0] != "update") {
            EXPECT_TRUE(ReadBytes(db) == ReadBytes(Pristine())) << command[0];
        }
    }
}

// The journal of a write cut short in another copy of the database: a killed update left it,
// then the user copied a new db.db3 over the old one.
std::string ForeignJournal()
{
    static const std::string journal = [] {
        std::string db = CopyOfPristine(FreshDir("cut-elsewhere"));
        CutAWriteTo(db);
        return ReadBytes(db + "-journal");
    }();
    return journal;
}

// Another build of the same files: another file, the same rows.
const std::string &Rebuilt()
{
    static const std::string path = BuildOfTextFixtures("rebuilt.db3");
    return path;
}

// Every command reads such a file as it is: the journal is set aside, with a line that says so,
// and never played back into it.
TEST(CutWrite, AJournalOfAnotherFileIsSetAsideNotPlayedBack)
{
    for (const auto &command : ReadingCommands()) {
        std::string dir = FreshDir("foreign-journal");
        std::string db = dir + "/db.db3";
        fs::copy_file(Rebuilt(), db);
        ToolRun expected = RunTool(Command(command, db));
        ASSERT_EQ(0, expected.exitCode) << command[0] << ": " << expected.err;

        fs::remove(db);
        fs::copy_file(Rebuilt(), db);
        WriteBytes(db + "-journal", ForeignJournal());
        ToolRun run = RunTool(Command(command, db));
        EXPECT_EQ(0, run.exitCode) << command[0] << ": " << run.err;
        EXPECT_EQ(expected.out, run.out) << command[0];
        EXPECT_EQ("orvelanth-db: " + db + "-journal is no journal of " + db +
                      ": it was written for another file (another stamp in the header); it was "
                      "set aside as " +
                      db + "-journal.foreign, and the file is read as it is\n" + expected.err,
                  run.err)
            << command[0];
        EXPECT_EQ((std::vector<std::string>{"db.db3", "db.db3-journal.foreign"}), FilesIn(dir))
            << command[0];
        EXPECT_TRUE(ReadBytes(db + "-journal.foreign") == ForeignJournal()) << command[0];
        if (command[0] != "update") {
            EXPECT_TRUE(ReadBytes(db) == ReadBytes(Rebuilt())) << command[0];
        }
    }
}

#ifdef _WIN32
// The program's own SQLite (sqlite3.dll, as this test process uses it on Windows) sets such a
// journal aside as it opens the file, before its first search could play it back.
TEST(CutWrite, TheProgramsSqliteSetsAJournalOfAnotherFileAside)
{
    const std::string rows = "SELECT mac, name FROM orvelanth ORDER BY rowid";
    std::string dir = FreshDir("foreign-journal-dll");
    std::string db = dir + "/db.db3";
    fs::copy_file(Rebuilt(), db);
    std::vector<TextRow> expected = RowsReadWrite(db, rows);
    WriteBytes(db + "-journal", ForeignJournal());
    EXPECT_EQ(expected, RowsReadWrite(db, rows));
    EXPECT_EQ((std::vector<std::string>{"db.db3", "db.db3-journal.foreign"}), FilesIn(dir));
    EXPECT_TRUE(ReadBytes(db) == ReadBytes(Rebuilt()));
}
#endif

#ifndef _WIN32
// A journal that a writer holds (its lock taken: here by another process, on SQLite's reserved
// byte) is that writer's, whatever it holds: it is judged only once no one holds the lock.
TEST(CutWrite, AJournalThatAWriterHoldsIsLeftToIt)
{
    std::string dir = FreshDir("foreign-journal-held");
    std::string db = dir + "/db.db3";
    fs::copy_file(Rebuilt(), db);
    WriteBytes(db + "-journal", ForeignJournal());
    std::string ready = dir + "/ready";
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        execlp("python3", "python3", "-c",
               "import fcntl, os, sys, time\n"
               "fd = os.open(sys.argv[1], os.O_RDWR)\n"
               "fcntl.lockf(fd, fcntl.LOCK_EX, 1, 0x40000001)\n"
               "open(sys.argv[2], 'w').close()\n"
               "time.sleep(60)\n",
               db.c_str(), ready.c_str(), (char *)nullptr);
        _exit(127);
    }
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ready)) << "the lock holder did not start";
    EXPECT_EQ(ORVELANTH_JOURNAL_OWN, orvelanth_journal_kind(db.c_str(), nullptr));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    const char *why = nullptr;
    EXPECT_EQ(ORVELANTH_JOURNAL_FOREIGN, orvelanth_journal_kind(db.c_str(), &why));
    EXPECT_STREQ("it was written for another file (another stamp in the header)", why);
}
#endif

// A journal that passes for the file's own and is not (one of another file of an earlier tool,
// which stamped no file) leaves it damaged once played back: made here by spoiling the type of
// one saved page, a byte the journal's checksum does not cover. A reader says so and what to do;
// update makes the file anew.
TEST(CutWrite, AFileDamagedByItsRollbackIsSaidAndUpdateMakesItAnew)
{
    std::string dir = FreshDir("cut-damaged");
    std::string db = CopyOfPristine(dir);
    CutAWriteTo(db);
    std::string journal = ReadBytes(db + "-journal");
    auto big32 = [&journal](size_t at) {
        return (size_t)(unsigned char)journal[at] << 24 |
               (size_t)(unsigned char)journal[at + 1] << 16 |
               (size_t)(unsigned char)journal[at + 2] << 8 | (size_t)(unsigned char)journal[at + 3];
    };
    size_t sector = big32(20), page = big32(24);
    bool spoiled = false;
    for (size_t record = sector; !spoiled && record + page + 8 <= journal.size();
         record += page + 8) {
        unsigned char type = (unsigned char)journal[record + 4];
        // A table's page: a leaf (13) or an interior one (5).
        if (big32(record) > 1 && (type == 13 || type == 5)) {
            journal[record + 4] = 0;
            spoiled = true;
        }
    }
    ASSERT_TRUE(spoiled) << "no page of a table in the journal";
    WriteBytes(db + "-journal", journal);
    std::string copy = dir + "/copy.db3";
    fs::copy_file(db, copy);
    WriteBytes(copy + "-journal", journal);

    ToolRun run = RunTool({"info", "--db", db});
    EXPECT_EQ(1, run.exitCode) << run.out;
    EXPECT_TRUE(Contains(run.err, "orvelanth-db: info: " + db +
                                      ": damaged: the write cut short that was put back into it "
                                      "left it inconsistent ("))
        << run.err;
    EXPECT_TRUE(
        Contains(run.err, "); 'orvelanth-db update' makes it anew from the registry files\n"))
        << run.err;

    run = RunTool({"update", "--allow-small", "--allow-shrink", "--allow-csv-only", "--db", copy,
                   "--from", CsvFolder()});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("orvelanth-db: update: " + copy +
                  " is made anew from the registry files: putting back a write that was cut short "
                  "left it damaged\n",
              run.err);
    EXPECT_TRUE(Contains(run.out, "updated " + copy)) << run.out;
    EXPECT_EQ((std::vector<TextRow>{{"ok"}}), RowsReadWrite(copy, "PRAGMA integrity_check"));
    ToolRun info = RunTool({"info", "--db", copy});
    EXPECT_EQ(0, info.exitCode) << info.err;
}

#ifndef _WIN32
// A file this process may not write (immutable: even root may not) cannot be rolled back: the
// reader says so and what to do, and the journal stays for the rollback that can be done later.
TEST(CutWrite, AFileThatCannotBeWrittenIsAClearError)
{
    std::string dir = FreshDir("cut-immutable");
    std::string db = CopyOfPristine(dir);
    CutAWriteTo(db);
    std::string cut = ReadBytes(db);
    std::string journal = ReadBytes(db + "-journal");
    struct Immutable {
        std::string path;
        bool made;
        explicit Immutable(const std::string &file)
            : path(file), made(RunShell("chattr +i " + Quoted(file)).exitCode == 0)
        {}
        ~Immutable()
        {
            if (made)
                RunShell("chattr -i " + Quoted(path));
        }
    };
    {
        Immutable immutable(db);
        if (!immutable.made)
            GTEST_SKIP() << "chattr +i is not to be had here (a file system or a container "
                            "without it)";
        ToolRun run = RunTool({"info", "--db", db});
        EXPECT_EQ(1, run.exitCode) << run.out;
        EXPECT_TRUE(Contains(run.err, db +
                                          ": a write to it was cut short, and the old contents its "
                                          "journal (" +
                                          db + "-journal) holds cannot be put back: "))
            << run.err;
        EXPECT_TRUE(Contains(run.err, "run the command once as a user who may write the file"))
            << run.err;
        EXPECT_TRUE(ReadBytes(db) == cut);
        EXPECT_TRUE(ReadBytes(db + "-journal") == journal);
    }
    ToolRun run = RunTool({"info", "--db", db});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(ReadBytes(db) == ReadBytes(Pristine()));
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
}
#endif

TEST(CutWrite, ABuildOverItRollsItBackAndWaitsForAWriter)
{
    std::string reference = FreshTempPath("reference.db3");
    std::vector<std::string> build = {"build", "--allow-small", "--allow-shrink", "-o", reference};
    for (const std::string &input : CsvFixtures())
        build.push_back(input);
    ASSERT_EQ(0, RunTool(build).exitCode);
    const std::string rowsQuery = "SELECT * FROM orvelanth ORDER BY rowid";
    std::vector<TextRow> expected = RowsReadWrite(reference, rowsQuery);

    for (bool killedFirst : {true, false}) {
        const char *what =
            killedFirst ? "writer killed before the build" : "writer killed while the build waits";
        std::string dir = FreshDir("cut-build");
        std::string db = CopyOfPristine(dir);
        build[4] = db;
        std::string ready = dir + "/ready";
        WriterProcess writer;
        ASSERT_TRUE(writer.Start({"cut", db, ready}, ready));
        if (killedFirst)
            writer.Kill();
        std::atomic<bool> done(false);
        ToolRun run;
        std::thread builder([&] {
            run = RunTool(build);
            done = true;
        });
        if (!killedFirst) {
            // The writer holds its lock: the build waits for it (well within its 15 s).
            std::this_thread::sleep_for(std::chrono::seconds(2));
            EXPECT_FALSE(done) << what << ": the build did not wait for the writer";
            writer.Kill();
        }
        builder.join();
        EXPECT_EQ(0, run.exitCode) << what << ": " << run.err;
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << what;
        EXPECT_EQ((std::vector<TextRow>{{"ok"}}), RowsReadWrite(db, "PRAGMA integrity_check"))
            << what;
        EXPECT_TRUE(expected == RowsReadWrite(db, rowsQuery)) << what;
    }
}

// The rows and metadata of a build of the CSV fixtures, for writing them without the build.
void RowsOfCsvFixtures(std::vector<VendorRow> *rows, std::vector<MetaEntry> *meta)
{
    std::vector<RegistryRows> registries;
    for (const std::string &input : CsvFixtures()) {
        RegistrySource source;
        std::string error;
        ASSERT_TRUE(ParseRegistry(ReadBytes(input), input, &source, &error)) << error;
        registries.emplace_back();
        ConvertSource(source, TextEncoding::Windows1252, &registries.back());
    }
    AssembledDatabase database(registries, TextEncoding::Windows1252);
    RowSequence assembled = database.Rows();
    for (size_t k = 0; k < assembled.count; ++k) {
        VendorRowView view = assembled.at(k);
        rows->emplace_back();
        for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c)
            rows->back().*kVendorRowFields[c] = std::string(view.cells[c]);
    }
    *meta = database.Meta();
}

// The rename of a new file over a database whose write was cut short in its commit takes that
// database's write lock first, which rolls the cut write back: no journal of the old file is
// left beside the new one, to be played back into it. Written here without a build's earlier
// reads of the old file, which roll it back too.
TEST(CutWrite, ARenameOverItRollsItBackFirst)
{
    std::string reference = FreshTempPath("reference-csv.db3");
    std::vector<std::string> build = {"build", "--allow-small", "-o", reference};
    for (const std::string &input : CsvFixtures())
        build.push_back(input);
    ASSERT_EQ(0, RunTool(build).exitCode);
    const std::string rowsQuery = "SELECT * FROM orvelanth ORDER BY rowid";

    std::string dir = FreshDir("cut-rename");
    std::string db = CopyOfPristine(dir);
    CutAWriteTo(db);
    std::vector<VendorRow> rows;
    std::vector<MetaEntry> meta;
    RowsOfCsvFixtures(&rows, &meta);
    std::string error;
    ASSERT_TRUE(WriteVendorDatabaseByRename(db, rows, meta, &error)) << error;
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
    EXPECT_EQ((std::vector<TextRow>{{"ok"}}), RowsReadWrite(db, "PRAGMA integrity_check"));
    EXPECT_TRUE(RowsReadWrite(reference, rowsQuery) == RowsReadWrite(db, rowsQuery));
}

#ifndef _WIN32
// The rename waits for a writer that holds the database's lock (Windows renames over no open
// file at all).
TEST(HeldLock, ARenameWaitsForAWriter)
{
    std::string dir = FreshDir("held-rename");
    std::string db = CopyOfPristine(dir);
    std::vector<VendorRow> rows;
    std::vector<MetaEntry> meta;
    RowsOfCsvFixtures(&rows, &meta);
    std::string ready = dir + "/ready";
    WriterProcess writer;
    ASSERT_TRUE(writer.Start({"hold", db, ready, "2000"}, ready));
    auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_TRUE(WriteVendorDatabaseByRename(db, rows, meta, &error)) << error;
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(0, writer.Wait());
    EXPECT_GE(waited, std::chrono::milliseconds(1000)) << "the rename did not wait for the writer";
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
}
#endif

// Another process holds the exclusive lock for two seconds, as a long commit would: each
// command waits for it and then does what it does without a lock in the way.
TEST(HeldLock, EachCommandWaitsForAWriter)
{
    std::vector<std::vector<std::string>> commands = ReadingCommands();
    std::vector<std::string> build = {"build", "--allow-small", "--allow-shrink", "-o", "DB"};
    for (const std::string &input : CsvFixtures())
        build.push_back(input);
    commands.push_back(build);
    for (const auto &command : commands) {
        std::string dir = FreshDir("held");
        std::string db = CopyOfPristine(dir);
        std::vector<std::string> args = command;
        if (command[0] == "build")
            args[4] = db;
        else
            args = Command(command, db);
        ToolRun expected = RunTool(args);
        ASSERT_EQ(0, expected.exitCode) << command[0] << ": " << expected.err;

        db = CopyOfPristine(dir);
        std::string ready = dir + "/ready";
        WriterProcess writer;
        ASSERT_TRUE(writer.Start({"hold", db, ready, "2000"}, ready));
        ToolRun run = RunTool(args);
        EXPECT_EQ(0, writer.Wait()) << command[0];
        EXPECT_EQ(0, run.exitCode) << command[0] << ": " << run.err;
        EXPECT_EQ(expected.out, run.out) << command[0];
        EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir)) << command[0];
    }
}

// A build renames its new file over the database while an update of it is under way: the
// update's write would go to the old file, which is gone, so it writes nothing and says so.
TEST(HeldLock, AnUpdateOfAFileThatWasReplacedMeanwhileWritesNothing)
{
    std::string dir = FreshDir("replaced");
    std::string db = CopyOfPristine(dir);
    std::string other = dir + "/other.db3";
    fs::copy_file(Pristine(), other);
    std::string ready = dir + "/ready";
    WriterProcess writer;
    ASSERT_TRUE(writer.Start({"hold", db, ready, "3000"}, ready));
    std::atomic<bool> done(false);
    ToolRun run;
    std::thread update([&] {
        run = RunTool({"update", "--allow-small", "--allow-shrink", "--allow-csv-only", "--db", db,
                       "--from", CsvFolder()});
        done = true;
    });
    // The update is waiting for the writer to let go when the other file takes its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::error_code ec;
    fs::rename(other, db, ec);
    writer.Wait();
    update.join();
    if (ec) {
        // Windows replaces no file that is open: the update's own file stays in place.
        EXPECT_EQ(0, run.exitCode) << run.err;
        GTEST_SKIP() << "no file can be renamed over an open one here: " << ec.message();
    }
    EXPECT_FALSE(done && run.exitCode == 0 && Contains(run.out, "updated")) << run.out;
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "replaced it while this update ran; nothing was written"))
        << run.err;
    EXPECT_TRUE(ReadBytes(db) == ReadBytes(Pristine()));
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
}

// The 1 % a registry may shrink by in an update or a rebuild, at its edge.
TEST(ShrinkTolerance, UpToOnePercentFewerRecordsIsTakenAndMoreIsRefused)
{
    const struct {
        long long had, has;
        bool taken;
    } cases[] = {
        {1000, 1000, true},  {1000, 991, true}, // 0.9 % fewer
        {1000, 990, true},                      // 1 % exactly
        {1000, 989, false},                     // 1.1 % fewer
        {10000, 9901, true}, {10000, 9899, false},
    };
    for (const auto &c : cases) {
        RegistrySize registry;
        registry.registry = Registry::MaM;
        registry.name = "mam.csv";
        registry.rows = c.has;
        std::string error;
        bool taken = CheckRegistrySizes({registry}, {{"MA-M", c.had}}, true, false, &error);
        EXPECT_EQ(c.taken, taken) << c.has << " of " << c.had << ": " << error;
        if (!c.taken) {
            EXPECT_TRUE(Contains(error, "mam.csv: " + std::to_string(c.has) +
                                            " MA-M records where the current database has " +
                                            std::to_string(c.had)))
                << error;
        }
        EXPECT_TRUE(CheckRegistrySizes({registry}, {{"MA-M", c.had}}, true, true, &error));
    }
}

#ifndef _WIN32
// An update whose write runs out of room (RLIMIT_FSIZE stands for a full disk: a write past the
// limit fails with EFBIG) rolls back: db.db3 stays byte for byte, no journal left.
TEST(FailedWrite, AnUpdateThatCannotWriteLeavesTheFileAsItWas)
{
    std::string dir = FreshDir("full");
    std::string db = CopyOfPristine(dir);
    std::string before = ReadBytes(db);
    // In blocks of 512 bytes: the file's size, so that neither it nor its journal can grow
    // past it.
    size_t blocks = before.size() / 512;
    std::string command = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec " +
                          ToolCommandLine({"update", "--allow-small", "--allow-shrink",
                                           "--allow-csv-only", "--db", db, "--from", CsvFolder()});
    ToolRun run = RunShell("sh -c " + Quoted(command));
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "orvelanth-db: update: " + db +
                                      ": disk I/O error (is the disk "
                                      "full?); the database stays as it was"))
        << run.err;
    EXPECT_TRUE(ReadBytes(db) == before);
    EXPECT_EQ(std::vector<std::string>{"db.db3"}, FilesIn(dir));
    // and the same update with room to write succeeds
    run = RunTool({"update", "--allow-small", "--allow-shrink", "--allow-csv-only", "--db", db,
                   "--from", CsvFolder()});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(Contains(run.out, "updated " + db)) << run.out;
}
#endif

} // namespace
