// orvelanth-db: builds the vendor database from the IEEE registry files, and searches it.
#include "Build.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "VendorQuery.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The tool writes UTF-8: a Windows console is switched to it for the run, then set back.
static UINT g_savedConsoleCodePage;

static void RestoreConsoleCodePage()
{
    SetConsoleOutputCP(g_savedConsoleCodePage);
}

static void UseUtf8Console()
{
    g_savedConsoleCodePage = GetConsoleOutputCP();    // 0 when there is no console
    if (g_savedConsoleCodePage != 0 && g_savedConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(RestoreConsoleCodePage);
}
#endif

namespace {

const char kUsage[] =
    "Usage: orvelanth-db COMMAND [OPTION]... [ARGUMENT]...\n"
    "Builds and reads the vendor database of Orvelanth Viewer.\n"
    "\n"
    "Commands:\n"
    "  build -o FILE [--encoding windows-1252|utf-8] [--allow-small] INPUT...\n"
    "      Reads IEEE registry files (oui.txt, mam.txt, oui36.txt, iab.txt or their .csv\n"
    "      files; the registry is told from the content) and writes the database FILE.\n"
    "      Each registry comes from one file. The text is stored as Windows-1252 unless\n"
    "      --encoding utf-8 is given. A registry with implausibly few records (MA-L under\n"
    "      10000, the others under 1000) stops the build unless --allow-small is given.\n"
    "  search [--db FILE] [--name TEXT] [MAC]\n"
    "      Runs the program's search and prints hex, name, organization, office, address,\n"
    "      post and country, tab-separated.\n"
    "  lookup [--db FILE] [--json] [MAC]...\n"
    "      Tells the organization of each address (from standard input, one per line, when\n"
    "      none is given): the longest registered prefix wins.\n"
    "  info [--db FILE]\n"
    "      Shows the rows per registry, the encoding and the source files.\n"
    "\n"
    "Options:\n"
    "  --db FILE     the database to read (default: db.db3 in the current folder)\n"
    "  -h, --help    show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 on failure, 2 on a usage error.\n";

enum { EXIT_OK = 0, EXIT_FAILED = 1, EXIT_USAGE = 2 };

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

// Text typed on the command line as UTF-8. Windows hands a console program its arguments in the
// ANSI code page, which the program takes to be Windows-1252; text that already is valid UTF-8
// (a UTF-8 console) is left as it is.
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

// Reads the value of an option given as "--db FILE" or "--db=FILE" at args[*i]. Returns false
// when args[*i] is not that option; sets *missing when it is but has no value.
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

// Splits args into options (handled by take) and operands; "--" ends the options.
// take returns 0 when it used the option, EXIT_USAGE after reporting an error, -1 if unknown.
template <typename Take>
int ParseArguments(const std::string &command, const std::vector<std::string> &args,
                   std::vector<std::string> *operands, Take take)
{
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            operands->push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        int rc = take(&i);
        if (rc == EXIT_USAGE)
            return rc;
        if (rc < 0)
            return UsageError(command, "unknown option '" + arg + "'");
    }
    return 0;
}

int Build(const std::vector<std::string> &args)
{
    BuildOptions options;
    std::vector<std::string> operands;
    int rc = ParseArguments("build", args, &operands, [&](size_t *i) {
        std::string value;
        bool missing = false;
        if (TakeValue(args, i, "-o", "--output", &value, &missing)) {
            if (missing)
                return UsageError("build", "-o needs a file name");
            options.output = value;
            return 0;
        }
        if (TakeValue(args, i, nullptr, "--encoding", &value, &missing)) {
            if (missing || !ParseEncodingName(value, &options.encoding))
                return UsageError("build", "--encoding takes windows-1252 or utf-8");
            return 0;
        }
        if (args[*i] == "--allow-small") {
            options.allowSmall = true;
            return 0;
        }
        return -1;
    });
    if (rc != 0)
        return rc;
    if (options.output.empty())
        return UsageError("build", "no output file: give -o FILE");
    if (operands.empty())
        return UsageError("build", "no input files");
    options.inputs = operands;

    std::string summary, error;
    if (!BuildVendorDatabase(options, &summary, &error))
        return Failure("build", error);
    Out(summary);
    return EXIT_OK;
}

// Opens the database named by --db, or db.db3.
bool OpenForReading(const std::string &command, const std::string &path, sqlite3 **db, int *rc)
{
    std::string error;
    if (!OpenVendorDatabase(path, db, &error)) {
        *rc = Failure(command, error);
        return false;
    }
    return true;
}

struct SearchPrint {
    TextEncoding encoding;
};

void PrintSearchRow(void *context, int, const char *const *cells)
{
    const SearchPrint &print = *static_cast<const SearchPrint *>(context);
    std::string line;
    for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column) {
        std::string cell = StoredToUtf8(cells[column], print.encoding);
        for (char &c : cell) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        if (column > 0)
            line += '\t';
        line += cell;
    }
    Out(line + "\n");
}

int Search(const std::vector<std::string> &args)
{
    std::string dbPath = "db.db3", name;
    std::vector<std::string> operands;
    int rc = ParseArguments("search", args, &operands, [&](size_t *i) {
        bool missing = false;
        if (TakeValue(args, i, nullptr, "--db", &dbPath, &missing))
            return missing ? UsageError("search", "--db needs a file name") : 0;
        if (TakeValue(args, i, nullptr, "--name", &name, &missing))
            return missing ? UsageError("search", "--name needs a text") : 0;
        return -1;
    });
    if (rc != 0)
        return rc;
    if (operands.size() > 1)
        return UsageError("search", "give at most one MAC");
    sqlite3 *db = nullptr;
    if (!OpenForReading("search", dbPath, &db, &rc))
        return rc;
    SearchPrint print = {StoredEncoding(db)};
    // The program passes the fields' text in the database's encoding: so does the tool.
    std::string mac = Utf8ToStored(TypedText(operands.empty() ? "" : operands[0]), print.encoding);
    std::string nameText = Utf8ToStored(TypedText(name), print.encoding);
    int result = RunVendorQuery(db, mac.c_str(), nameText.c_str(), PrintSearchRow, &print);
    rc = EXIT_OK;
    if (result != SQLITE_DONE)
        rc = Failure("search", dbPath + ": " + sqlite3_errmsg(db));
    sqlite3_close(db);
    return rc;
}

int Lookup(const std::vector<std::string> &args)
{
    std::string dbPath = "db.db3";
    bool json = false;
    std::vector<std::string> operands;
    int rc = ParseArguments("lookup", args, &operands, [&](size_t *i) {
        bool missing = false;
        if (TakeValue(args, i, nullptr, "--db", &dbPath, &missing))
            return missing ? UsageError("lookup", "--db needs a file name") : 0;
        if (args[*i] == "--json") {
            json = true;
            return 0;
        }
        return -1;
    });
    if (rc != 0)
        return rc;
    sqlite3 *db = nullptr;
    if (!OpenForReading("lookup", dbPath, &db, &rc))
        return rc;
    TextEncoding encoding = StoredEncoding(db);

    bool malformed = false;
    std::string error;
    // Returns false only when the database fails: a malformed address is reported and passed.
    auto lookupOne = [&](const std::string &typed, const std::string &where) {
        std::string digits, why;
        if (!ParseMacAddress(typed, &digits, &why)) {
            std::fprintf(stderr, "orvelanth-db: lookup: %s'%s': %s\n", where.c_str(),
                         ValidUtf8(typed).c_str(), why.c_str());
            malformed = true;
            return true;
        }
        LookupResult result;
        if (!LookupVendor(db, digits, encoding, &result, &error))
            return false;
        Out(json ? LookupJson(typed, result) : LookupText(typed, result));
        return true;
    };

    bool ok = true;
    if (!operands.empty()) {
        for (size_t k = 0; ok && k < operands.size(); ++k)
            ok = lookupOne(operands[k], "");
    } else {
        std::string line;
        int number = 0;
        while (ok && std::getline(std::cin, line)) {
            ++number;
            size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos)
                continue; // blank lines carry no address
            size_t last = line.find_last_not_of(" \t\r");
            ok = lookupOne(line.substr(first, last - first + 1),
                           "line " + std::to_string(number) + ": ");
        }
    }
    sqlite3_close(db);
    if (!ok)
        return Failure("lookup", dbPath + ": " + error);
    return malformed ? EXIT_FAILED : EXIT_OK;
}

int Info(const std::vector<std::string> &args)
{
    std::string dbPath = "db.db3";
    std::vector<std::string> operands;
    int rc = ParseArguments("info", args, &operands, [&](size_t *i) {
        bool missing = false;
        if (TakeValue(args, i, nullptr, "--db", &dbPath, &missing))
            return missing ? UsageError("info", "--db needs a file name") : 0;
        return -1;
    });
    if (rc != 0)
        return rc;
    if (!operands.empty())
        return UsageError("info", "unexpected argument '" + operands[0] + "'");
    sqlite3 *db = nullptr;
    if (!OpenForReading("info", dbPath, &db, &rc))
        return rc;
    std::vector<std::pair<std::string, long long>> counts;
    std::string error;
    if (!CountRowsByRegistry(db, &counts, &error)) {
        sqlite3_close(db);
        return Failure("info", dbPath + ": " + error);
    }
    std::vector<MetaEntry> meta = ReadMeta(db);
    sqlite3_close(db);
    auto metaValue = [&](const std::string &key) {
        for (const MetaEntry &entry : meta) {
            if (entry.first == key)
                return entry.second;
        }
        return std::string();
    };

    std::string out = "database\t" + ValidUtf8(dbPath) + "\n";
    std::string encoding = metaValue("encoding");
    out += "encoding\t" +
           (encoding.empty() ? std::string("windows-1252 (not recorded)") : encoding) + "\n";
    if (!metaValue("tool").empty())
        out += "built\t" + metaValue("built") + " by " + metaValue("tool") + "\n";
    long long total = 0;
    for (const auto &count : counts) {
        out += "rows\t" + (count.first.empty() ? std::string("(none)") : count.first) + "\t" +
               std::to_string(count.second) + "\n";
        total += count.second;
    }
    out += "rows\ttotal\t" + std::to_string(total) + "\n";
    int sources = std::atoi(metaValue("sources").c_str());
    for (int k = 1; k <= sources; ++k) {
        std::string key = "source." + std::to_string(k) + ".";
        out += "source\t" + metaValue(key + "file") + "\t" + metaValue(key + "registry") + "\t" +
               metaValue(key + "format") + "\t" + metaValue(key + "records") +
               " records\tmodified " + metaValue(key + "modified");
        if (!metaValue(key + "header_date").empty())
            out += "\tdated " + metaValue(key + "header_date");
        out += "\n";
    }
    if (sources == 0)
        out += "source\t(not recorded)\n";
    Out(out);
    return EXIT_OK;
}

int Run(const std::vector<std::string> &args)
{
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return EXIT_USAGE;
    }
    const std::string &command = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (IsHelp(command)) {
        Out(kUsage);
        return EXIT_OK;
    }
    if (command == "--version") {
        Out(std::string("orvelanth-db ") + ToolVersion() + "\n");
        return EXIT_OK;
    }
    for (const std::string &arg : rest) {
        if (arg == "--")
            break;
        if (IsHelp(arg)) {
            Out(kUsage);
            return EXIT_OK;
        }
    }
    if (command == "build")
        return Build(rest);
    if (command == "search")
        return Search(rest);
    if (command == "lookup")
        return Lookup(rest);
    if (command == "info")
        return Info(rest);
    if (!command.empty() && command[0] == '-')
        return UsageError("", "unknown option '" + command + "'");
    return UsageError("", "unknown command '" + command + "'");
}

} // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    UseUtf8Console();
#endif
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &e) {
        return Failure("", e.what());
    }
}
