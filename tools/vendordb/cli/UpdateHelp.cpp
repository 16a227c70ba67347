// orvelanth-db update --help: the options, the files fetched and the defaults, from the registry
// table and the constants that the command and the fetch use.
#include "Cli.h"
#include "Commands.h"
#include "Fetch.h"
#include "Registries.h"
#include "Update.h"

namespace {

// The help's list of the files fetched, a line per registry: the addresses and the registry.
std::string FetchedFileLines()
{
    std::string lines;
    for (const RegistryInfo &info : kRegistryTable) {
        std::string files = kIeeeBaseUrl + std::string(info.folder);
        std::vector<const char *> names = PublishedFiles(info);
        for (size_t k = 0; k < names.size(); ++k)
            files += std::string(k == 0 ? "" : " and ") + names[k];
        lines += "  " + files + std::string(files.size() < 62 ? 62 - files.size() : 1, ' ') + "(" +
                 info.name + (info.optional ? "?" : "") + ")\n";
    }
    return lines;
}

// The file names a folder holds: "oui.txt, oui.csv, mam.txt ... and iab.csv (and cid.csv
// where there is one)".
std::string FolderFileList()
{
    std::vector<std::string> needed;
    std::string optional;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info)) {
            if (info.optional)
                optional += std::string(optional.empty() ? "" : ", ") + file;
            else
                needed.push_back(file);
        }
    }
    std::string list;
    for (size_t k = 0; k < needed.size(); ++k)
        list += (k == 0 ? "" : k + 1 == needed.size() ? " and " : ", ") + needed[k];
    return list + (optional.empty() ? "" : " (and " + optional + " where there is one)");
}

} // namespace

std::string UpdateHelp()
{
    const size_t kColumn = 26; // where the options' descriptions start
    return "Usage: orvelanth-db update " +
           HelpLines("[--db FILE] [--from URL|FOLDER] [--timeout SECONDS] [--quiet] "
                     "[--max-size MB] [--max-time SECONDS] [--allow-shrink] [--allow-small] "
                     "[--allow-csv-only] [--encoding ENCODING]",
                     27) +
           HelpLines("Fetches the registries from the IEEE Registration Authority and brings the "
                     "vendor database FILE up to date (or makes it), in one transaction: a "
                     "program that has it open goes on reading the old rows until the new ones "
                     "are all in. The files are (? where the source may lack it)",
                     0) +
           FetchedFileLines() +
           HelpLines("A registry's text and CSV files are merged as build merges them; a source "
                     "with one of the two gives the registry from that one. A file unchanged "
                     "since the last update costs one short request. When the site refuses "
                     "(403, 429, 503), download these files in a web browser into a folder and "
                     "run:",
                     0) +
           "  orvelanth-db update --from FOLDER\n"
           "\n"
           "Options:\n" +
           HelpOption("      --db FILE", kColumn, UpdateDatabaseOptionHelp()) +
           HelpOption("      --from URL|FOLDER", kColumn,
                      "another base address (a mirror: URL/" +
                          std::string(kRegistryTable[0].folder) + kRegistryTable[0].textFile +
                          " and so on), or a folder holding " + FolderFileList() +
                          ", or one of each registry's two files. A user:password@ in the "
                          "address is starred out of the process's arguments once read (on "
                          "Linux; on Windows other programs may still see it); on Linux a "
                          "~/.netrc line \"machine HOST login USER password PASSWORD\" keeps it "
                          "off the command line") +
           HelpOption("      --timeout SECONDS", kColumn,
                      "give up a connection, or a transfer that stays under " +
                          std::to_string(kMinimumBytesPerSecond / 1000) +
                          " kB/s (nothing arriving included), after so long (default " +
                          std::to_string(kDefaultTimeoutSeconds) + ")") +
           HelpOption("      --max-size MB", kColumn,
                      "refuse a file larger than MB megabytes (default " +
                          std::to_string(kDefaultMaxBodyBytes >> 20) + ")") +
           HelpOption("      --max-time SECONDS", kColumn,
                      "end the update, the database unchanged, when the files have not all "
                      "come after so long (default " +
                          std::to_string(kDefaultMaxTimeSeconds) +
                          "); a server that asks to wait (Retry-After) is waited for up to " +
                          std::to_string(kMaxRetryAfterSeconds) + " s") +
           HelpOption("  -q, --quiet", kColumn, "print only errors (no progress, no summary)") +
           HelpOption("      --allow-shrink", kColumn,
                      "take a registry with over " + std::to_string(kMaxShrinkPercent) +
                          " % fewer records than FILE holds") +
           HelpOption("      --allow-small", kColumn,
                      "take a registry with implausibly few records, as from test files") +
           HelpOption("      --allow-csv-only", kColumn,
                      "take a registry from its CSV file alone where FILE's rows came from its "
                      "text file too (their offices go, their cities join the address)") +
           HelpOption("      --encoding ENCODING", kColumn,
                      EncodingNameList() +
                          " (default: the encoding FILE has; on Windows the system's ANSI code "
                          "page where FILE has another code page, as the program shows it)") +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}
