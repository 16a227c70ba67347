// orvelanth-db export: the database in the formats other tools read (Wireshark, nmap, CSV, JSON).
#include "Cli.h"
#include "Commands.h"
#include "Export.h"
#include "Files.h"
#include "SqliteHandles.h"

#include <functional>
#include <string>
#include <vector>

std::string ExportHelp()
{
    const size_t kFormatColumn = 13; // where the formats' descriptions start
    const size_t kColumn = 23;       // where the options' descriptions start
    return "Usage: orvelanth-db export " +
           HelpLines("--format manuf|nmap|nmap-long|csv|json [--db FILE] [-o FILE]", 27) +
           HelpLines("Writes every row of the database in a format other tools read, as UTF-8:",
                     0) +
           HelpOption("  manuf", kFormatColumn,
                      "Wireshark's manuf file: the prefix (with /28 or /36 for the smaller "
                      "blocks), a short name and the organization, tab-separated") +
           HelpOption("  nmap", kFormatColumn,
                      "nmap's nmap-mac-prefixes, as every nmap reads it: the 24-bit prefixes' "
                      "6 hex digits and the name (nmap before 7.94, such as Debian 12's 7.93, "
                      "takes 7 and 9 digits for 24-bit prefixes, so the MA-M and MA-S blocks "
                      "are left out and their addresses get the MA-L line's name)") +
           HelpOption("  nmap-long", kFormatColumn,
                      "nmap-mac-prefixes for nmap 7.94 and later: every block, 6, 7 or 9 digits") +
           HelpOption("  csv", kFormatColumn, "every column, with a header row (RFC 4180)") +
           HelpOption("  json", kFormatColumn, "every column, one JSON object per line") +
           HelpLines("In manuf and nmap, a prefix assigned more than once is one line naming all "
                     "its organizations, joined by ' / '; an nmap line is cut to 127 bytes, as "
                     "nmap reads no more. The output FILE is replaced only when all of it was "
                     "written; a device or a pipe (/dev/stdout, >(gzip > x)) is written "
                     "through. Refused: a folder, a symbolic link to a file (give the file), "
                     "and the database itself.",
                     0) +
           "\n"
           "Options:\n" +
           HelpOption("      --format FORMAT", kColumn, "manuf, nmap, nmap-long, csv or json") +
           HelpOption("      --db FILE", kColumn, DatabaseOptionHelp()) +
           HelpOption("  -o, --output FILE", kColumn,
                      "write to FILE instead of standard output (also -oFILE)") +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}

int ExportCommand(const std::vector<std::string> &args)
{
    std::string dbPath, output, formatName;
    bool haveFormat = false;
    ExportFormat format = ExportFormat::Csv;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "export", args, &operands, &dbPath,
        [&](size_t *i) {
            bool missing = false;
            if (TakeValue(args, i, "-o", "--output", &output, &missing))
                return missing ? UsageError("export", "-o needs a file name") : 0;
            if (TakeValue(args, i, nullptr, "--format", &formatName, &missing)) {
                if (missing || !ParseExportFormat(formatName, &format))
                    return UsageError("export", "--format '" + formatName +
                                                    "': give manuf, nmap, nmap-long, csv or json");
                haveFormat = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    DatabaseChoice database = ChooseDatabase(dbPath);
    dbPath = database.path;
    if (!operands.empty())
        return UsageError("export", "unexpected argument '" + operands[0] + "'");
    if (!haveFormat)
        return UsageError("export", "no format: give --format manuf, nmap, nmap-long, csv or json");
    // The output file is checked before the database is read: it must not be the database.
    bool toFile = !output.empty() && output != kStandardStream;
    OutputTarget target;
    std::string error;
    if (toFile && !PrepareOutput(output, {dbPath}, &target, &error))
        return Failure("export", error);
    Connection db;
    if (!OpenForReading("export", database, &db, &rc))
        return rc;
    std::string content;
    long long skipped = 0;
    // Standard output is written in pieces as the rows come; a file whole, once complete.
    std::function<void(std::string *)> flush;
    if (!toFile)
        flush = [](std::string *piece) {
            Out(*piece);
            piece->clear();
        };
    bool ok = ExportDatabase(db.get(), format, &content, &skipped, &error, flush);
    db.reset();
    if (!ok)
        return Failure("export", dbPath + ": " + error);
    if (skipped > 0)
        Note("export", std::to_string(skipped) +
                           " rows left out: their prefix is not of a length " +
                           "that blocks are registered with");
    if (!toFile) {
        Out(content);
        return EXIT_OK;
    }
    if (!WriteOutput(target, content, &error))
        return Failure("export", error);
    return EXIT_OK;
}
