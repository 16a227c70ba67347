// orvelanth-db info: what a database holds and where it came from.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "LookupTable.h"
#include "SqliteHandles.h"
#include "Time.h"

#include <sqlite3.h>

#include <map>
#include <set>

std::string InfoHelp()
{
    const size_t kColumn = 17; // where the options' descriptions start
    return "Usage: orvelanth-db info " + HelpLines("[--db FILE]", 25) +
           HelpLines("Shows what a vendor database holds, tab-separated: its encoding, when and "
                     "by which version it was built, the rows per registry and in total, the "
                     "date of the registry data and its age in days, a line per source file "
                     "(registry, format, records, modification time, header date), and how "
                     "many rows hold characters the program cannot show (their exact text is "
                     "in the _utf8 columns).",
                     0) +
           "\n"
           "Options:\n" +
           HelpOption("      --db FILE", kColumn, DatabaseOptionHelp()) +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}

int InfoCommand(const std::vector<std::string> &args)
{
    std::string dbPath;
    std::vector<std::string> operands;
    int rc = 0;
    if (!ParseArguments(
            "info", args, &operands, &dbPath, [](size_t *) { return -1; }, &rc))
        return rc;
    DatabaseChoice database = ChooseDatabase(dbPath);
    dbPath = database.path;
    if (!operands.empty())
        return UsageError("info", "unexpected argument '" + operands[0] + "'");
    Connection db;
    if (!OpenForReading("info", database, &db, &rc))
        return rc;
    std::vector<std::pair<std::string, long long>> counts;
    std::string error;
    long long inexact = -1; // no UTF-8 columns
    // The counts kept with the rows, else counted (a database of an earlier orvelanth-db, or
    // one whose rows were changed since).
    if (!ReadLookupCounts(db.get(), &counts, &inexact)) {
        inexact = -1;
        if (!CountRowsByRegistry(db.get(), &counts, &error) ||
            (HasUtf8Columns(db.get()) && !CountInexactRows(db.get(), &inexact, &error)))
            return Failure("info", dbPath + ": " + error);
    }
    std::vector<MetaEntry> meta = ReadMeta(db.get());
    db.reset();
    std::map<std::string, std::string> values(meta.begin(), meta.end());
    auto metaValue = [&](const std::string &key) {
        auto found = values.find(key);
        return found != values.end() ? found->second : std::string();
    };

    std::string out = "database\t" + ValidUtf8(dbPath) + " " + OriginWords(database.origin) + "\n";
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
    std::string date = DataDate(meta);
    if (!date.empty()) {
        long long days = DaysSince(date);
        out += "data\t" + date + "\t" + std::to_string(days) + (days == 1 ? " day" : " days") +
               " old" +
               (days > kStaleDataDays ? " (orvelanth-db update brings it up to date)" : "") + "\n";
    } else {
        out += "data\t(date not recorded)\n";
    }
    // The sources the metadata holds, in their order: not as many as its "sources" count
    // claims, which may be anything.
    std::set<long long> numbers;
    for (const MetaEntry &entry : meta) {
        const std::string &key = entry.first;
        size_t dot = key.find('.', 7);
        if (key.compare(0, 7, "source.") != 0 || dot == std::string::npos || dot == 7 || dot > 16 ||
            key.find_first_not_of("0123456789", 7) != dot)
            continue;
        numbers.insert(std::stoll(key.substr(7, dot - 7)));
    }
    for (long long number : numbers) {
        std::string key = "source." + std::to_string(number) + ".";
        out += "source\t" + metaValue(key + "file") + "\t" + metaValue(key + "registry") + "\t" +
               metaValue(key + "format") + "\t" + metaValue(key + "records") +
               " records\tmodified " + metaValue(key + "modified");
        if (!metaValue(key + "header_date").empty())
            out += "\tdated " + metaValue(key + "header_date");
        out += "\n";
    }
    if (numbers.empty())
        out += "source\t(not recorded)\n";
    if (inexact >= 0) {
        out += "exact\t" + std::to_string(inexact) +
               " rows with characters the program shows as '?', kept in the _utf8 columns\n";
    } else {
        out += "exact\tno _utf8 columns (a database of an earlier orvelanth-db)\n";
    }
    Out(out);
    return EXIT_OK;
}
