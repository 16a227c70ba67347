// What every command of orvelanth-db shares: portable, no Windows headers.
#include "Cli.h"

#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Files.h"
#include "Platform.h"
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

const char kDefaultDatabase[] = "db.db3";
const char kDatabaseVariable[] = "ORVELANTH_DB";
const char kStandardStream[] = "-";

namespace {

std::string WriteErrorText(int error)
{
    return std::string("cannot write to standard output: ") +
           (error != 0 ? std::strerror(error) : "write error");
}

} // namespace

void Out(std::string_view text)
{
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw OutputError(WriteErrorText(errno));
}

bool FinishOutput(std::string *why)
{
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    *why = WriteErrorText(errno);
    return false;
}

void Note(const std::string &command, const std::string &message)
{
    std::fprintf(stderr, "orvelanth-db: %s%s%s\n", command.c_str(), command.empty() ? "" : ": ",
                 message.c_str());
}

int Failure(const std::string &command, const std::string &message)
{
    Note(command, message);
    return EXIT_FAILED;
}

int UsageError(const std::string &command, const std::string &message)
{
    // Its words are the tool's own and short: filled to the console's width.
    std::string start = "orvelanth-db: " + command + (command.empty() ? "" : ": ");
    std::fprintf(stderr, "%s%sTry 'orvelanth-db %s--help'.\n", start.c_str(),
                 HelpLines(message, start.size()).c_str(),
                 command.empty() ? "" : (command + " ").c_str());
    return EXIT_USAGE;
}

bool IsHelp(const std::string &arg)
{
    return arg == "-h" || arg == "--help";
}

namespace {

// Where the word at start ends: at a space outside brackets and double quotes, or a line break.
size_t WordEnd(const std::string &words, size_t start)
{
    int brackets = 0;
    bool quoted = false;
    // A single quote opens at a word's start, and closes before a space or punctuation: the
    // apostrophe of "vendor's" does neither.
    bool singleQuoted = words[start] == '\'';
    size_t end = start;
    for (; end < words.size() && words[end] != '\n'; ++end) {
        char c = words[end];
        if (c == ' ' && brackets == 0 && !quoted && !singleQuoted)
            break;
        brackets += c == '[' ? 1 : c == ']' && brackets > 0 ? -1 : 0;
        quoted = c == '"' ? !quoted : quoted;
        if (c == '\'' && end > start &&
            (end + 1 == words.size() || !std::isalnum((unsigned char)words[end + 1])))
            singleQuoted = false;
    }
    // A number keeps its unit ("1 kB/s", "10 %"), and an option named in the text keeps the
    // word before it: a line that starts with "-" is an option's to help2man and completion.
    bool number = end > start && words.find_first_not_of("0123456789", start) >= end;
    bool option = end + 1 < words.size() && words[end + 1] == '-';
    if ((number || option) && end < words.size() && words[end] == ' ')
        return WordEnd(words, end + 1);
    return end;
}

} // namespace

std::string HelpLines(const std::string &words, size_t column)
{
    std::string text;
    size_t length = column;
    bool empty = true;   // no word on this line yet
    bool indent = false; // a new line, not yet indented
    for (size_t start = 0; start < words.size();) {
        if (words[start] == ' ') {
            ++start;
            continue;
        }
        if (words[start] == '\n') {
            text += '\n';
            length = column;
            empty = indent = true;
            ++start;
            continue;
        }
        size_t end = WordEnd(words, start);
        if (!empty && length + 1 + (end - start) > kConsoleColumns) {
            text += '\n';
            length = column;
            empty = indent = true;
        }
        if (indent)
            text += std::string(column, ' ');
        else if (!empty)
            text += ' ';
        length += (empty ? 0 : 1) + (end - start);
        text.append(words, start, end - start);
        empty = indent = false;
        start = end;
    }
    return text + "\n";
}

std::string HelpOption(const std::string &names, size_t column, const std::string &words)
{
    // Two spaces at least between the names and the text, as help2man reads an option.
    if (names.size() + 2 > column)
        return names + "\n" + std::string(column, ' ') + HelpLines(words, column);
    return names + std::string(column - names.size(), ' ') + HelpLines(words, column);
}

bool TakeValue(const std::vector<std::string> &args, size_t *i, const char *shortName,
               const char *longName, std::string *value, bool *missing)
{
    const std::string &arg = args[*i];
    std::string prefix = std::string(longName) + "=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
        *value = arg.substr(prefix.size());
        return true;
    }
    // A short option takes its value glued on too, as getopt does: -odb.db3.
    size_t shortLength = shortName != nullptr ? std::strlen(shortName) : 0;
    if (shortLength > 0 && arg.size() > shortLength &&
        arg.compare(0, shortLength, shortName) == 0) {
        *value = arg.substr(shortLength);
        return true;
    }
    if (arg != longName && (shortName == nullptr || arg != shortName))
        return false;
    if (*i + 1 >= args.size()) {
        *missing = true;
        return true;
    }
    *value = args[++*i];
    return true;
}

bool ParseArguments(const std::string &command, const std::vector<std::string> &args,
                    std::vector<std::string> *operands, std::string *dbPath,
                    const std::function<int(size_t *)> &take, int *status)
{
    if (dbPath != nullptr)
        dbPath->clear();
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == kStandardStream) {
            operands->push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (IsHelp(arg)) {
            const ToolCommand *tool = FindCommand(command);
            Out(tool != nullptr ? tool->help() : "");
            *status = EXIT_OK;
            return false;
        }
        bool missing = false;
        if (dbPath != nullptr && TakeValue(args, &i, nullptr, "--db", dbPath, &missing)) {
            if (missing || dbPath->empty()) {
                *status = UsageError(command, "--db needs a file name");
                return false;
            }
            continue;
        }
        int rc = take(&i);
        if (rc == EXIT_USAGE) {
            *status = rc;
            return false;
        }
        if (rc < 0) {
            *status = UsageError(command, "unknown option '" + arg + "'");
            return false;
        }
    }
    return true;
}

bool ReadStandardInput(std::string *content, std::string *why)
{
    UseBinaryMode(stdin); // the bytes as they are: CRLF reaches the parser
    content->clear();
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        content->append(buffer, got);
    if (std::ferror(stdin)) {
        *why = std::string("cannot read standard input: ") + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// db.db3 in folder, which may end in its separator (Windows's folders do).
std::string InFolder(const std::string &folder)
{
    if (folder.empty())
        return "";
    bool separated = folder.back() == '/' || folder.back() == '\\';
    return folder + (separated ? "" : "/") + kDefaultDatabase;
}

bool Exists(const std::string &path)
{
    return !path.empty() && ExaminePath(path).kind != PathKind::Missing;
}

} // namespace

DatabaseChoice ChooseDatabase(const std::string &given)
{
    if (!given.empty())
        return {given, DatabaseOrigin::Option};
    std::string named = EnvironmentValue(kDatabaseVariable);
    if (!named.empty())
        return {named, DatabaseOrigin::Environment};
    if (Exists(kDefaultDatabase))
        return {kDefaultDatabase, DatabaseOrigin::CurrentFolder};
    std::string copy = InFolder(UserDataFolder());
    if (Exists(copy))
        return {copy, DatabaseOrigin::UserCopy};
    std::string installed = InFolder(InstalledDataFolder());
    if (Exists(installed))
        return {installed, DatabaseOrigin::Installed};
    return {kDefaultDatabase, DatabaseOrigin::CurrentFolder};
}

bool ChooseDatabaseToWrite(const std::string &given, DatabaseChoice *choice, std::string *error)
{
    *choice = ChooseDatabase(given);
    std::string folder = UserDataFolder();
    if (choice->origin != DatabaseOrigin::Installed &&
        (choice->origin != DatabaseOrigin::CurrentFolder || Exists(choice->path) || folder.empty()))
        return true;
    // The installed database is the system's, and none at all makes a new one: the user's copy.
    namespace fs = std::filesystem;
    std::string installed = choice->origin == DatabaseOrigin::Installed ? choice->path : "";
    *choice = {InFolder(folder), DatabaseOrigin::UserCopy};
    std::error_code ec;
    fs::create_directories(fs::u8path(folder), ec);
    if (ec) {
        *error = folder + ": cannot make the folder of your copy of the database: " + ec.message();
        return false;
    }
    if (installed.empty())
        return true;
    // Copied beside it and renamed, as every written file is: a copy cut short never stands
    // for the database, and a later write sweeps it away. Writable, whatever the installed
    // file's mode.
    fs::path copy = fs::u8path(choice->path);
    SweepStaleTemporaries(copy);
    fs::path part = TemporaryBeside(copy);
    fs::copy_file(fs::u8path(installed), part, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    if (!ec)
        fs::rename(part, copy, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        *error = choice->path + ": cannot copy the installed database (" + installed +
                 ") there: " + ec.message();
        return false;
    }
    return true;
}

std::string DatabaseOptionHelp()
{
    return std::string("the database; - reads it from standard input (default: $") +
           kDatabaseVariable + ", else the first found of " + kDefaultDatabase +
           " in the current folder, your copy" +
           (kInstalledDataFolderWords[0] != '\0' ? " and the installed one)" : ")");
}

std::string UpdateDatabaseOptionHelp()
{
    return std::string("the database (default: $") + kDatabaseVariable + ", else " +
           kDefaultDatabase + " in the current folder where there is one, else your copy" +
           (kInstalledDataFolderWords[0] != '\0'
                ? ", made from the installed one the first time; never the installed one)"
                : ")");
}

std::string DatabaseOrderHelp()
{
    std::string installed = kInstalledDataFolderWords;
    return std::string("Without --db a command takes the database that $") + kDatabaseVariable +
           " names, else the first found of " + kDefaultDatabase +
           " in the current folder, your copy in " + kUserDataFolderWords +
           (installed.empty() ? "" : " and the one installed in " + installed) + "." +
           (installed.empty()
                ? ""
                : " update writes your copy, made from the installed one the first time.");
}

std::string OriginWords(DatabaseOrigin origin)
{
    switch (origin) {
    case DatabaseOrigin::Option:
        return "(--db)";
    case DatabaseOrigin::Environment:
        return std::string("(from $") + kDatabaseVariable + ")";
    case DatabaseOrigin::CurrentFolder:
        return "(in the current folder)";
    case DatabaseOrigin::UserCopy:
        return "(your copy)";
    case DatabaseOrigin::Installed:
        return "(installed)";
    }
    return "";
}

bool OpenForReading(const std::string &command, const DatabaseChoice &database, Connection *db,
                    int *rc)
{
    const std::string &path = database.path;
    std::string error;
    bool opened;
    if (path == kStandardStream) {
        std::string image;
        opened = ReadStandardInput(&image, &error) &&
                 OpenVendorDatabaseImage(image, "standard input", db, &error);
    } else {
        opened = OpenVendorDatabase(path, db, &error);
    }
    // Another program's database is said to be one, not left to SQLite's "no such table".
    opened = opened &&
             CheckVendorTable(db->get(), path == kStandardStream ? "standard input" : path, &error);
    if (!opened) {
        // Where none was named and none found: what makes one.
        bool looked = database.origin != DatabaseOrigin::Option &&
                      database.origin != DatabaseOrigin::Environment;
        if (looked && !Exists(path)) {
            std::string hint = HelpLines("Run 'orvelanth-db update' to make your own copy, or "
                                         "'orvelanth-db build -o FILE FOLDER' from a folder of "
                                         "the registry files.",
                                         2);
            error += "\n  " + hint.substr(0, hint.size() - 1); // Failure ends the line
        }
        *rc = Failure(command, error);
        return false;
    }
    return true;
}
