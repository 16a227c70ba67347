// orvelanth-db search: the program's own search, printed as tab-separated rows.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "VendorQuery.h"

#include <sqlite3.h>

namespace {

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

} // namespace

int SearchCommand(const std::vector<std::string> &args)
{
    std::string dbPath, name;
    std::vector<std::string> operands;
    int rc = ParseArguments("search", args, &operands, &dbPath, [&](size_t *i) {
        bool missing = false;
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
