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
    // The program's statement with the UTF-8 columns and no limit, stepped along with the
    // program's: its rows are the same rows in the same order (same table and condition), and
    // stepped on past the last one printed it counts the rest. Null for a database without them.
    sqlite3_stmt *utf8;
    int utf8Rows; // the rows it gave, as many as printed while the two keep pace
};

void PrintSearchRow(void *context, int, const char *const *cells)
{
    SearchPrint &print = *static_cast<SearchPrint *>(context);
    ++print.rows;
    bool stepped = print.utf8 != nullptr && sqlite3_step(print.utf8) == SQLITE_ROW;
    print.utf8Rows += stepped ? 1 : 0;
    const char *hex = stepped ? (const char *)sqlite3_column_text(print.utf8, 0) : nullptr;
    bool exact = hex != nullptr && std::strcmp(hex, cells[0]) == 0;
    std::string line = print.json ? "{" : "";
    for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column) {
        const char *text =
            exact ? (const char *)sqlite3_column_text(print.utf8, column) : cells[column];
        std::string_view cell(text != nullptr ? text : "");
        // ASCII, as nearly every cell is, is the same in UTF-8 and every code page.
        std::string converted;
        if (!IsAscii(cell)) {
            converted = exact ? ValidUtf8(cell) : StoredToUtf8(cell, print.encoding);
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

// The program's statement with its columns replaced by columns and its limit by rows (kNoLimit:
// none), its inputs bound as the program binds them; none when the database cannot run it.
Statement PrepareLikeTheProgram(sqlite3 *db, const std::string &columns, const std::string &mac,
                                const std::string &name, long long rows)
{
    std::string query = kVendorQuery;
    size_t from = query.find(" FROM ");
    size_t limit = query.rfind(" LIMIT ");
    if (from == std::string::npos || limit == std::string::npos)
        return Statement();
    std::string sql = "SELECT " + columns + query.substr(from, limit - from);
    if (rows != kNoLimit)
        sql += " LIMIT " + std::to_string(rows);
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
    Statement statement = PrepareLikeTheProgram(db, "count(*)", mac, name, kNoLimit);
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

// The same count without reading the table's rows, where it can be had so: for a search without
// a name, in rows as the tool wrote them (the lookup table's counts still belong to them), each
// with its mac and name, so that the name's pattern holds for every row. Then it is every row,
// or the prefix's rows in the mac index. False when it cannot be had so, or the count fails.
bool CountRowsCheaply(sqlite3 *db, const char *macPattern, const char *namePattern,
                      long long *count)
{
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

// The program's query with another limit (kNoLimit: none), each row handed on as
// RunVendorQuery hands it on. SQLITE_DONE when every row was.
int RunQueryWithLimit(sqlite3 *db, const std::string &mac, const std::string &name, long long rows,
                      VendorRowProc onRow, void *context)
{
    Statement statement = PrepareLikeTheProgram(db, ShownColumnList(false), mac, name, rows);
    if (!statement)
        return sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errcode(db) : SQLITE_ERROR;
    const char *cells[VENDOR_COLUMN_COUNT];
    int rc, row = 0;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (int column = 0; column < VENDOR_COLUMN_COUNT; ++column) {
            const unsigned char *text = sqlite3_column_text(statement.get(), column);
            cells[column] = text != nullptr ? (const char *)text : "";
        }
        onRow(context, row++, cells);
    }
    return rc;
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
    SearchPrint print = {StoredEncoding(db.get()), json, &columns, 0, nullptr, 0};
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
    Statement utf8;
    if (HasUtf8Columns(db.get())) {
        utf8 = PrepareLikeTheProgram(db.get(), ShownColumnList(true), mac, nameText, kNoLimit);
        print.utf8 = utf8.get();
    }
    // The program's own query for its limit; the same statement with another limit otherwise.
    int result =
        rows == kProgramLimit
            ? RunVendorQuery(db.get(), mac.c_str(), nameText.c_str(), PrintSearchRow, &print)
            : RunQueryWithLimit(db.get(), mac, nameText, rows, PrintSearchRow, &print);
    // The query's message before the statement beside it is finalized, which sets its own.
    std::string queryError = result != SQLITE_DONE ? sqlite3_errmsg(db.get()) : "";
    rc = EXIT_OK;
    long long total = print.rows;
    bool counted = true;
    char macPattern[VENDOR_MAC_PATTERN_SIZE];
    char namePattern[VENDOR_NAME_PATTERN_SIZE];
    MakeVendorPatterns(mac.c_str(), nameText.c_str(), macPattern, namePattern);
    if (result == SQLITE_DONE && print.rows == rows &&
        !CountRowsCheaply(db.get(), macPattern, namePattern, &total)) {
        // With a name, the statement beside goes on from where the printed rows ended, when it
        // kept pace, rather than a count from the start. Without one every row matches, which
        // a count passes faster than a statement of seven columns.
        counted = print.utf8 != nullptr && print.utf8Rows == print.rows && !MatchesAll(namePattern);
        int step = SQLITE_ROW;
        while (counted && (step = sqlite3_step(print.utf8)) == SQLITE_ROW)
            ++total;
        counted = counted && step == SQLITE_DONE;
        if (!counted)
            counted = CountUnlimitedRows(db.get(), mac, nameText, &total);
    }
    std::string countError = !counted ? sqlite3_errmsg(db.get()) : "";
    print.utf8 = nullptr;
    utf8.reset();
    if (result != SQLITE_DONE)
        rc = Failure("search", dbPath + ": " + queryError);
    else if (!counted)
        rc = Failure("search", dbPath + ": " + countError);
    else if (total > print.rows && rows == kProgramLimit)
        std::fprintf(stderr,
                     "orvelanth-db: search: %d of %lld rows (the program shows at most %d)\n",
                     print.rows, total, VENDOR_ROW_LIMIT);
    else if (total > print.rows)
        std::fprintf(stderr, "orvelanth-db: search: %d of %lld rows (--limit %lld)\n", print.rows,
                     total, rows);
    return rc;
}
