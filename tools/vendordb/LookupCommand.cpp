// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "MacAddress.h"

#include <sqlite3.h>

#include <cstdio>
#include <iostream>

int LookupCommand(const std::vector<std::string> &args)
{
    std::string dbPath;
    bool json = false;
    std::vector<std::string> operands;
    int rc = ParseArguments("lookup", args, &operands, &dbPath, [&](size_t *i) {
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
