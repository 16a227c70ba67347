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
#include <string_view>
#include <utility>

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

// Output is written in chunks of about this size: a line at a time would cost a write each.
const size_t kOutputChunk = 1 << 16;

class Lookups {
public:
    // staleNote follows "not registered" when the data is old: the block may be newer.
    Lookups(sqlite3 *db, TextEncoding encoding, bool json, std::string staleNote)
        : index_(db, encoding, json ? LOOKUP_JSON : LOOKUP_TEXT), json_(json),
          staleNote_(std::move(staleNote))
    {
        out_.reserve(2 * kOutputChunk);
    }

    // Takes typed for looking up; a malformed address is reported (with its line number when
    // line is not 0) and passed. Addresses are looked up in batches, so that the memory each
    // needs is asked for before it is read; typed must stay valid until Run. False only when
    // the database fails.
    bool Add(std::string_view typed, long long line)
    {
        MacAddress address = 0;
        if (!ParseMacAddress(typed, &address, &why_)) {
            errors_ += "orvelanth-db: lookup: ";
            if (line != 0)
                errors_ += "line " + std::to_string(line) + ": ";
            // Escaped: a NUL or a stray byte in the input neither cuts the message short nor
            // makes it invalid UTF-8.
            errors_ +=
                "'" + EscapedText(typed) + "': not a MAC address: " + EscapedText(why_) + "\n";
            malformed_ = true;
            return true;
        }
        index_.Prefetch(address);
        pending_[pendingCount_++] = {typed, address};
        return pendingCount_ < kBatch || Run();
    }

    // Looks up what Add took and queues the output.
    bool Run()
    {
        for (size_t k = 0; k < pendingCount_; ++k) {
            if (!index_.Lookup(pending_[k].address, &result_, &error_))
                return false;
            // "not registered" (the reason of an address with neither special bit) may only
            // mean the data predates the block.
            if (!result_.Found() && result_.reason == NoVendorReason(0))
                result_.reason += staleNote_;
            if (json_)
                AppendLookupJson(&out_, pending_[k].typed, result_);
            else
                AppendLookupText(&out_, pending_[k].typed, result_);
        }
        pendingCount_ = 0;
        if (out_.size() >= kOutputChunk || errors_.size() >= kOutputChunk)
            Flush();
        return true;
    }

    // Writes what was queued (Run first to look up what Add took). Out throws OutputError when
    // standard output takes no more.
    void Flush()
    {
        std::fwrite(errors_.data(), 1, errors_.size(), stderr);
        errors_.clear();
        Out(out_);
        out_.clear();
    }

    bool malformed() const { return malformed_; }
    const std::string &error() const { return error_; }

private:
    VendorIndex index_;
    bool json_;
    bool malformed_ = false;
    std::string staleNote_;
    LookupResult result_;
    std::string out_, errors_, why_, error_;
    static const size_t kBatch = 32;
    struct Pending {
        std::string_view typed;
        MacAddress address;
    } pending_[kBatch];
    size_t pendingCount_ = 0;
};

// Calls lookups->Add for each line of standard input that is not blank, without the spaces,
// tabs and carriage return around it. False when a lookup fails.
bool LookUpLines(Lookups *lookups)
{
    std::string buffer;
    std::vector<char> chunk(1 << 16);
    long long number = 0;
    bool ok = true;
    auto line = [&](std::string_view text) {
        ++number;
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            return true; // blank lines carry no address
        size_t last = text.find_last_not_of(" \t\r");
        return lookups->Add(text.substr(first, last - first + 1), number);
    };
    size_t got;
    while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0) {
        buffer.append(chunk.data(), got);
        std::string_view rest(buffer);
        size_t end;
        while (ok && (end = rest.find('\n')) != std::string_view::npos) {
            ok = line(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }
        ok = ok && lookups->Run(); // before the lines it took are erased
        buffer.erase(0, buffer.size() - rest.size());
    }
    if (ok && !buffer.empty())
        ok = line(buffer); // the last line, without its line end
    return ok && lookups->Run();
}

// lookup --annotate: each file (or standard input) copied with the vendor after each address.
// A file that cannot be opened is reported and the others still copied, as cat does.
int AnnotateFiles(sqlite3 *db, TextEncoding encoding, const std::string &dbPath,
                  const std::vector<std::string> &files)
{
    VendorIndex index(db, encoding, LOOKUP_LABEL);
    LookupResult result;
    AddressLabeller label = [&](MacAddress address, std::string *text, std::string *error) {
        if (!index.Lookup(address, &result, error))
            return false;
        *text = result.Found() ? std::string(result.label) : result.reason;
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

    bool ok = true, malformed = false;
    std::string error;
    {
        std::string date = DataDate(ReadMeta(db));
        std::string staleNote =
            DaysSince(date) > kStaleDataDays ? " (data of " + date + ")" : std::string();
        Lookups lookups(db, encoding, json, staleNote);
        for (size_t k = 0; ok && k < operands.size(); ++k)
            ok = operands[k] != kStandardStream ? lookups.Add(operands[k], 0)
                                                : LookUpLines(&lookups);
        ok = ok && lookups.Run();
        lookups.Flush(); // also what came before a failure
        malformed = lookups.malformed();
        error = lookups.error();
    }
    sqlite3_close(db);
    if (!ok)
        return Failure("lookup", dbPath + ": " + error);
    return malformed ? EXIT_FAILED : EXIT_OK;
}
