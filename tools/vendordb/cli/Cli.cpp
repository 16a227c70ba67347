// What every command of orvelanth-db shares: portable, no Windows headers.
#include "Cli.h"

#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Platform.h"
#include "SqliteHandles.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char kDefaultDatabase[] = "db.db3";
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
    std::fprintf(stderr, "orvelanth-db: %s%s%s\nTry 'orvelanth-db %s--help'.\n", command.c_str(),
                 command.empty() ? "" : ": ", message.c_str(),
                 command.empty() ? "" : (command + " ").c_str());
    return EXIT_USAGE;
}

bool IsHelp(const std::string &arg)
{
    return arg == "-h" || arg == "--help";
}

std::string HelpLines(const std::string &words, size_t column)
{
    const size_t kWidth = 88;
    std::string text;
    size_t length = column;
    size_t start = 0;
    while (start < words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos)
            end = words.size();
        size_t word = end - start;
        if (length > column && length + 1 + word > kWidth) {
            text += "\n" + std::string(column, ' ');
            length = column;
        } else if (length > column) {
            text += ' ';
            ++length;
        }
        text.append(words, start, word);
        length += word;
        start = end + 1;
    }
    return text + "\n";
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
        *dbPath = kDefaultDatabase;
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
            if (missing) {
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

bool OpenForReading(const std::string &command, const std::string &path, Connection *db, int *rc)
{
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
        *rc = Failure(command, error);
        return false;
    }
    return true;
}
