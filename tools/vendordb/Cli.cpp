// What every command of orvelanth-db shares: portable, no Windows headers but for the arguments.
#include "Cli.h"

#include "Database.h"
#include "Encoding.h"

#include <sqlite3.h>

#include <cstdio>

// Gives the commands their output, their error messages and their argument parsing. ParseArguments
// walks the words once, handles operands, "--" and --db itself, and offers the rest to the
// command's callback, which can use TakeValue to move the shared index past a value. Failure and
// UsageError print and return the exit code, so a caller can return their result directly.
const char kDefaultDatabase[] = "db.db3";

void Out(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int Failure(const std::string &command, const std::string &message)
{
    std::fprintf(stderr, "orvelanth-db: %s%s%s\n", command.c_str(), command.empty() ? "" : ": ",
                 message.c_str());
    return EXIT_FAILED;
}

int UsageError(const std::string &command, const std::string &message)
{
    std::fprintf(stderr, "orvelanth-db: %s%s%s\nTry 'orvelanth-db --help'.\n", command.c_str(),
                 command.empty() ? "" : ": ", message.c_str());
    return EXIT_USAGE;
}

// Windows hands a console program its arguments in the ANSI code page, which the program takes
// to be Windows-1252; text that already is valid UTF-8 (a UTF-8 console) is left as it is.
std::string TypedText(const std::string &arg)
{
#ifdef _WIN32
    if (!IsAscii(arg) && ValidUtf8(arg) != arg)
        return Windows1252ToUtf8(arg);
#endif
    return arg;
}

bool IsHelp(const std::string &arg)
{
    return arg == "-h" || arg == "--help";
}

// True means the option was recognised, even if its value is absent, so callers check missing
// first. It is only ever set to true here and must start false. "--output=" gives an empty value,
// not a missing one.
bool TakeValue(const std::vector<std::string> &args, size_t *i, const char *shortName,
               const char *longName, std::string *value, bool *missing)
{
    const std::string &arg = args[*i];
    std::string prefix = std::string(longName) + "=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
        *value = arg.substr(prefix.size());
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

int ParseArguments(const std::string &command, const std::vector<std::string> &args,
                   std::vector<std::string> *operands, std::string *dbPath,
                   const std::function<int(size_t *)> &take)
{
    if (dbPath != nullptr)
        *dbPath = kDefaultDatabase;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" and an empty word are operands, as is everything after "--".
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            operands->push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        bool missing = false;
        // For "--db x.db3 y", TakeValue moves i from 0 to 1 and the loop's own step goes on to y.
        // A later --db replaces an earlier one.
        if (dbPath != nullptr && TakeValue(args, &i, nullptr, "--db", dbPath, &missing)) {
            if (missing)
                return UsageError(command, "--db needs a file name");
            continue;
        }
        int rc = take(&i);
        // The callback has already printed its usage error, so the code is just passed on; a
        // negative result has printed nothing yet.
        if (rc == EXIT_USAGE)
            return rc;
        if (rc < 0)
            return UsageError(command, "unknown option '" + arg + "'");
    }
    return 0;
}

// rc is written only on failure, after the message is printed.
bool OpenForReading(const std::string &command, const std::string &path, sqlite3 **db, int *rc)
{
    std::string error;
    if (!OpenVendorDatabase(path, db, &error)) {
        *rc = Failure(command, error);
        return false;
    }
    return true;
}
