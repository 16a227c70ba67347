// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Annotate.h"
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "MacAddress.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

const char kLookupHelp[] =
    "Usage: orvelanth-db lookup [--db FILE] [--json] [MAC|-]...\n"
    "  or:  orvelanth-db lookup [--db FILE] --annotate [FILE|-]...\n"
    "Tells the owner of each whole address: the longest registered prefix wins (36 bits,\n"
    "then 28, then 24). The addresses are read from standard input, one a line, when none\n"
    "is given or where - stands. Prints the address as given, the block, the registry and\n"
    "the organization, tab-separated, a line for every assignment of the block; with no\n"
    "block, why (multicast, locally administered, not registered).\n"
    "With --annotate it reads any text instead (the output of ip neigh, arp -a, tcpdump -e,\n"
    "a DHCP server's log; from the FILEs, or standard input when none is given or where -\n"
    "stands) and copies each line with the organization after every address in it:\n"
    "'00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.]'. Addresses may be written\n"
    "00:1a:2b:3c:4d:5e, 0:1a:2b:3c:4d:5e, 00-1A-2B-3C-4D-5E, 001a.2b3c.4d5e or as 12 digits.\n"
    "\n"
    "Options:\n"
    "      --db FILE  the database (default: db.db3; - reads it from standard input)\n"
    "      --json     print one JSON object per line instead\n"
    "      --annotate copy text, with the vendor after every address in it\n"
    "  -h, --help     show this help and exit\n";

namespace {

// lookup --annotate: each file (or standard input) copied with the vendor after each address.
// A file that cannot be opened is reported and the others still copied, as cat does.
int AnnotateFiles(sqlite3 *db, TextEncoding encoding, const std::string &dbPath,
                  const std::vector<std::string> &files)
{
    AddressLabeller label = [&](MacAddress address, std::string *text, std::string *error) {
        LookupResult result;
        if (!LookupVendor(db, MacDigits(address), encoding, &result, error))
            return false;
        text->clear();
        for (const VendorMatch &match : result.matches)
            *text += (text->empty() ? "" : " / ") + match.organization;
        if (result.matches.empty())
            *text = result.reason;
        return true;
    };
    auto write = [](const std::string &text) { Out(text); };
    int rc = EXIT_OK;
    for (const std::string &file : files) {
        std::string error;
        bool ok;
        if (file == kStandardStream) {
            ok = AnnotateText(std::cin, label, write, &error);
        } else {
            std::ifstream in(file, std::ios::binary);
            if (!in) {
                rc = Failure("lookup", file + ": cannot open it");
                continue;
            }
            ok = AnnotateText(in, label, write, &error);
            if (ok && in.bad())
                rc = Failure("lookup", file + ": cannot read it");
        }
        if (!ok)
            return Failure("lookup", dbPath + ": " + error);
    }
    return rc;
}

} // namespace

int LookupCommand(const std::vector<std::string> &args)
{
    std::string dbPath;
    bool json = false, annotate = false;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "lookup", args, &operands, &dbPath,
        [&](size_t *i) {
            if (args[*i] == "--json" || args[*i] == "--annotate") {
                (args[*i] == "--json" ? json : annotate) = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    if (json && annotate)
        return UsageError("lookup", "--json and --annotate cannot go together");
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
    if (annotate) {
        rc = AnnotateFiles(db, encoding, dbPath, operands);
        sqlite3_close(db);
        return rc;
    }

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
