// orvelanth-db: builds the vendor database from the IEEE registry files, and searches it; the
// command line and the Windows console.
#include "Build.h"
#include "Cli.h"
#include "Commands.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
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
    g_savedConsoleCodePage = GetConsoleOutputCP(); // 0 when there is no console
    if (g_savedConsoleCodePage != 0 && g_savedConsoleCodePage != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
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
        return BuildCommand(rest);
    if (command == "search")
        return SearchCommand(rest);
    if (command == "lookup")
        return LookupCommand(rest);
    if (command == "info")
        return InfoCommand(rest);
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
