// orvelanth-db search: the program's own search, printed as tab-separated rows or JSON lines.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "LookupTable.h"
#include "Platform.h"
#include "SqliteHandles.h"
#include "TextFormat.h"
#include "VendorQuery.h"

#include <sqlite3.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The statement's columns as the help names them: "hex, name, …, post and country".
std::string ColumnWords()
{
    std::string words;
    for (int k = 0; k < VENDOR_COLUMN_COUNT; ++k)
        words += std::string(k == 0                         ? ""
                             : k + 1 == VENDOR_COLUMN_COUNT ? " and "
                                                            : ", ") +
                 kVendorColumns[kVendorShownColumns[k]].name;
    return words;
}

} // namespace

std::string SearchHelp()
{
    std::string limit = std::to_string(VENDOR_ROW_LIMIT);
    const size_t kColumn = 19; // where the options' descriptions start
    return "Usage: orvelanth-db search " +
           HelpLines("[--db FILE] [--name TEXT] [--json | --header] [--limit N | --all] [MAC]",
                     27) +
           HelpLines("Runs the search of Orvelanth Viewer: the first " +
                         std::to_string(MAC_PREFIX_DIGITS) +
                         " hex digits of MAC as a prefix, TEXT anywhere in the vendor's name "
                         "('%' and '_' are wildcards; only the first " +
                         std::to_string(VENDOR_FIELD_SIZE - 1) +
                         " characters of each count), at most " + limit +
                         " rows as the program shows (--limit N, --all for more). Prints " +
                         ColumnWords() +
                         ", tab-separated, one row a line. When the limit cuts the "
                         "result, standard error says so: '" +
                         limit + " of 1135 rows'.",
                     0) +
           "\n"
           "Options:\n" +
           HelpOption("      --db FILE", kColumn, DatabaseOptionHelp()) +
           HelpOption("      --name TEXT", kColumn, "part of the vendor's name") +
           HelpOption("      --header", kColumn, "print the column names as the first line") +
           HelpOption("      --json", kColumn, "print one JSON object per row instead") +
           HelpOption("      --limit N", kColumn,
                      "at most N rows instead of the program's " + limit) +
           HelpOption("      --all", kColumn, "every row found") +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}

namespace {

struct SearchPrint {
    TextEncoding encoding;
    bool json;
    const std::vector<std::string> *columns;
    int rows;
    bool utf8; // the statement reads the UTF-8 columns, not the 8-bit ones
};

// The statement's row as a line: its cells in UTF-8, tab-separated or as a JSON object.
void PrintSearchRow(SearchPrint &print, sqlite3_stmt *statement)
{
    ++print.rows;
    std::string line = print.json ? "{" : "";
    for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column) {
        const char *text = (const char *)sqlite3_column_text(statement, column);
        std::string_view cell(text != nullptr ? text : "");
        // ASCII, as nearly every cell is, is the same in UTF-8 and every code page.
        std::string converted;
        if (!IsAscii(cell)) {
            converted = print.utf8 ? ValidUtf8(cell) : StoredToUtf8(cell, print.encoding);
            cell = converted;
        }
        if (print.json) {
            line += column > 0 ? "," : "";
            AppendJsonString(&line, (*print.columns)[column]);
            line += ':';
            AppendJsonString(&line, cell);
            continue;
        }
        if (column > 0)
            line += '\t';
        size_t start = line.size();
        line += cell;
        for (size_t k = start; k < line.size(); ++k) {
            if (line[k] == '\t' || line[k] == '\n' || line[k] == '\r')
                line[k] = ' ';
        }
    }
    line += print.json ? "}\n" : "\n";
    Out(line);
}

// The names of the program's statement's columns, as SQLite reports them.
bool QueryColumnNames(sqlite3 *db, std::vector<std::string> *names)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, kVendorQuery, -1, statement.Out(), nullptr) != SQLITE_OK)
        return false;
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column)
        names->push_back(sqlite3_column_name(statement.get(), column));
    return (int)names->size() == VENDOR_COLUMN_COUNT;
}

// The row limit of the program's statement, kept by the default; none.
const long long kProgramLimit = VENDOR_ROW_LIMIT;
const long long kNoLimit = -1;

// The program's statement with its columns replaced by columns and without its limit, its
// inputs bound as the program binds them; none when the database cannot run it.
Statement PrepareLikeTheProgram(sqlite3 *db, const std::string &columns, const std::string &mac,
                                const std::string &name)
{
    std::string query = kVendorQuery;
    size_t from = query.find(" FROM ");
    size_t limit = query.rfind(" LIMIT ");
    if (from == std::string::npos || limit == std::string::npos)
        return Statement();
    std::string sql = "SELECT " + columns + query.substr(from, limit - from);
    char macPattern[VENDOR_MAC_PATTERN_SIZE];
    char namePattern[VENDOR_NAME_PATTERN_SIZE];
    MakeVendorPatterns(mac.c_str(), name.c_str(), macPattern, namePattern);
    Statement statement;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK ||
        sqlite3_bind_text(statement.get(), 1, macPattern, -1, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_bind_text(statement.get(), 2, namePattern, -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return Statement();
    return statement;
}

// How many rows the program's query would find without its limit: the same table and condition,
// counted. False when the query fails.
bool CountUnlimitedRows(sqlite3 *db, const std::string &mac, const std::string &name,
                        long long *count)
{
    Statement statement = PrepareLikeTheProgram(db, "count(*)", mac, name);
    bool ok = statement && sqlite3_step(statement.get()) == SQLITE_ROW;
    if (ok)
        *count = sqlite3_column_int64(statement.get(), 0);
    return ok;
}

// Whether a LIKE pattern matches every text: it is all '%'.
bool MatchesAll(const char *pattern)
{
    return std::string(pattern).find_first_not_of('%') == std::string::npos;
}

// The same count without reading the table's rows, where it can be had so, in rows as the tool
// wrote them (what the lookup table keeps still belongs to them), each with its mac and name.
// Without a MAC, for a name of plain text: in the names kept beside the rows. Without a name,
// whose pattern then holds for every row: every row, or the prefix's rows in the mac index.
// False when it cannot be had so, or the count fails.
bool CountRowsCheaply(sqlite3 *db, const char *macPattern, const char *namePattern,
                      long long *count)
{
    if (MatchesAll(macPattern) && !MatchesAll(namePattern))
        return CountLookupNamesLike(db, namePattern, count);
    std::vector<std::pair<std::string, long long>> registries;
    long long inexact = 0;
    if (!MatchesAll(namePattern) || !ReadLookupCounts(db, &registries, &inexact))
        return false;
    if (MatchesAll(macPattern)) {
        *count = 0;
        for (const auto &registry : registries)
            *count += registry.second;
        return true;
    }
    Statement statement;
    bool ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM orvelanth WHERE mac LIKE ?1", -1,
                                 statement.Out(), nullptr) == SQLITE_OK &&
              sqlite3_bind_text(statement.get(), 1, macPattern, -1, SQLITE_STATIC) == SQLITE_OK &&
              sqlite3_step(statement.get()) == SQLITE_ROW;
    if (ok)
        *count = sqlite3_column_int64(statement.get(), 0);
    return ok;
}

// The value of --limit: a whole number of rows, at least 1.
bool ParseRowLimit(const std::string &text, long long *rows)
{
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *rows = std::stoll(text);
    return *rows >= 1;
}

} // namespace

int SearchCommand(const std::vector<std::string> &args)
{
    std::string dbPath, name, limitText;
    bool json = false, header = false, all = false, limited = false;
    long long rows = kProgramLimit;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "search", args, &operands, &dbPath,
        [&](size_t *i) {
            bool missing = false;
            if (TakeValue(args, i, nullptr, "--name", &name, &missing))
                return missing ? UsageError("search", "--name needs a text") : 0;
            if (TakeValue(args, i, nullptr, "--limit", &limitText, &missing)) {
                limited = true;
                if (missing || !ParseRowLimit(limitText, &rows))
                    return UsageError("search", missing
                                                    ? "--limit needs a number of rows"
                                                    : "--limit '" + limitText +
                                                          "': give a number of rows, 1 or more");
                return 0;
            }
            if (args[*i] == "--json" || args[*i] == "--header" || args[*i] == "--all") {
                (args[*i] == "--json" ? json : args[*i] == "--header" ? header : all) = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    DatabaseChoice database = ChooseDatabase(dbPath);
    dbPath = database.path;
    if (limited && all)
        return UsageError("search", "--limit and --all cannot go together");
    if (all)
        rows = kNoLimit;
    if (operands.size() > 1)
        return UsageError("search",
                          "unexpected argument '" + operands[1] + "': give at most one MAC");
    if (json && header)
        return UsageError("search", "--header goes with the tab-separated output, not --json");
    Connection db;
    if (!OpenForReading("search", database, &db, &rc))
        return rc;
    std::vector<std::string> columns;
    if (!QueryColumnNames(db.get(), &columns))
        return Failure("search", dbPath + ": " + sqlite3_errmsg(db.get()));
    SearchPrint print = {StoredEncoding(db.get()), json, &columns, 0, HasUtf8Columns(db.get())};
    if (header) {
        std::string line;
        for (const std::string &column : columns)
            line += (line.empty() ? "" : "\t") + column;
        Out(line + "\n");
    }
    // The program passes the fields' text in the database's encoding: so does the tool.
    std::string mac =
        Utf8ToStored(ArgumentAsUtf8(operands.empty() ? "" : operands[0]), print.encoding);
    std::string nameText = Utf8ToStored(ArgumentAsUtf8(name), print.encoding);
    // The program's statement without its limit, reading the UTF-8 columns where there are:
    // the rows up to the limit are printed, and stepping on past them counts the rest.
    Statement statement =
        PrepareLikeTheProgram(db.get(), ShownColumnList(print.utf8), mac, nameText);
    if (!statement)
        return Failure("search", dbPath + ": " + sqlite3_errmsg(db.get()));
    int step = SQLITE_DONE;
    while ((rows == kNoLimit || print.rows < rows) &&
           (step = sqlite3_step(statement.get())) == SQLITE_ROW)
        PrintSearchRow(print, statement.get());
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return Failure("search", dbPath + ": " + sqlite3_errmsg(db.get()));
    long long total = print.rows;
    char macPattern[VENDOR_MAC_PATTERN_SIZE];
    char namePattern[VENDOR_NAME_PATTERN_SIZE];
    MakeVendorPatterns(mac.c_str(), nameText.c_str(), macPattern, namePattern);
    if (step == SQLITE_ROW && !CountRowsCheaply(db.get(), macPattern, namePattern, &total)) {
        // With a name, the statement goes on from where the printed rows ended rather than a
        // count from the start. Without one every row matches, which a count passes faster
        // than a statement of seven columns.
        bool counted;
        if (MatchesAll(namePattern)) {
            counted = CountUnlimitedRows(db.get(), mac, nameText, &total);
        } else {
            while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
                ++total;
            counted = step == SQLITE_DONE;
        }
        if (!counted)
            return Failure("search", dbPath + ": " + sqlite3_errmsg(db.get()));
    }
    if (total > print.rows && rows == kProgramLimit)
        std::fprintf(stderr,
                     "orvelanth-db: search: %d of %lld rows (the program shows at most %d)\n",
                     print.rows, total, VENDOR_ROW_LIMIT);
    else if (total > print.rows)
        std::fprintf(stderr, "orvelanth-db: search: %d of %lld rows (--limit %lld)\n", print.rows,
                     total, rows);
    return EXIT_OK;
}
