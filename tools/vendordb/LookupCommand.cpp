// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "MacAddress.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

const char kLookupHelp[] =
    "Usage: orvelanth-db lookup [--db FILE] [--json] [MAC|-]...\n"
    "Tells the owner of each whole address: the longest registered prefix wins (36 bits,\n"
    "then 28, then 24). The addresses are read from standard input, one a line, when none\n"
    "is given or where - stands. Prints the address as given, the block, the registry and\n"
    "the organization, tab-separated, a line for every assignment of the block; with no\n"
    "block, why (multicast, locally administered, not registered).\n"
    "\n"
    "Options:\n"
    "      --db FILE  the database (default: db.db3; - reads it from standard input)\n"
    "      --json     print one JSON object per line instead\n"
    "  -h, --help     show this help and exit\n";

int LookupCommand(const std::vector<std::string> &args)
{
    std::string dbPath;
    bool json = false;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "lookup", args, &operands, &dbPath,
        [&](size_t *i) {
            if (args[*i] == "--json") {
                json = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    if (operands.empty())
        operands.push_back(kStandardStream);
    if (dbPath == kStandardStream &&
        std::find(operands.begin(), operands.end(), kStandardStream) != operands.end())
        return UsageError("lookup", "--db - and the addresses cannot both come from standard "
                                    "input: give the addresses as arguments");
    sqlite3 *db = nullptr;
    if (!OpenForReading("lookup", dbPath, &db, &rc))
        return rc;
    TextEncoding encoding = StoredEncoding(db);

    bool malformed = false;
    std::string error;
    // Returns false only when the database fails: a malformed address is reported and passed.
    auto lookupOne = [&](const std::string &typed, const std::string &where) {
        MacAddress address = 0;
        std::string why;
        if (!ParseMacAddress(typed, &address, &why)) {
            std::fprintf(stderr, "orvelanth-db: lookup: %s'%s': not a MAC address: %s\n",
                         where.c_str(), ValidUtf8(typed).c_str(), why.c_str());
            malformed = true;
            return true;
        }
        LookupResult result;
        if (!LookupVendor(db, MacDigits(address), encoding, &result, &error))
            return false;
        Out(json ? LookupJson(typed, result) : LookupText(typed, result));
        return true;
    };

    bool ok = true;
    for (size_t k = 0; ok && k < operands.size(); ++k) {
        if (operands[k] != kStandardStream) {
            ok = lookupOne(operands[k], "");
            continue;
        }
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
