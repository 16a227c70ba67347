// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "LookupStream.h"
#include "Platform.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Time.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

std::string LookupHelp()
{
    // "36 bits, then 28, then 24": the lengths a lookup tries, the longest first.
    std::string lengths;
    for (int k = 0; k < kPrefixLengths.count; ++k)
        lengths += (k == 0 ? "" : ", then ") + std::to_string(kPrefixLengths.digits[k] * 4) +
                   (k == 0 ? " bits" : "");
    const size_t kColumn = 18; // where the options' descriptions start
    return "Usage: orvelanth-db lookup " + HelpLines("[--db FILE] [--json] [ADDRESS|-]...", 27) +
           "  or:  orvelanth-db lookup " +
           HelpLines("[--db FILE] --annotate [--registered-only] [--short] [FILE|-]...", 27) +
           HelpLines(
               "Tells the owner of each address: a special address by its standard (broadcast, "
               "the IEEE 802.1 groups such as LLDP, IPv4 and IPv6 multicast with their group "
               "named (mDNS, SSDP, OSPF ...), VRRP, HSRP, CDP, IS-IS, IEC 61850, PROFINET, "
               "FCoE, QEMU ...), else the longest registered prefix (" +
                   lengths +
                   ", and Company IDs for locally administered addresses), else for a group "
                   "address the owner of the block it lies in without its group bit. The "
                   "addresses are read from standard input, one a line, when none is given or "
                   "where - stands. Prints the address as given, the block, the registry (or "
                   "the standard) and the organization, tab-separated, a line for every "
                   "assignment of the block; with no block, why (multicast; locally "
                   "administered, with its quadrant of IEEE 802c's local address plan, SLAP; "
                   "not registered).\n"
                   "An address may be written 00:1a:2b:3c:4d:5e, 0:1a:2b:3c:4d:5e, "
                   "00-1A-2B-3C-4D-5E, 001a.2b3c.4d5e, 001a-2b3c-4d5e, 001a2b-3c4d5e, "
                   "\"00 1a 2b 3c 4d 5e\" or as 12 digits. Also taken, each saying so in a fifth "
                   "column: a prefix alone (00:1A:2B, 00-55-DA-1, 70-B3-D5-F2-F, 70B3D5F2F, "
                   "00-55-DA-1/28, 70:B3:D5:F2:F0:00/36), answered by the blocks no longer than "
                   "it; an EUI-64 (00:12:4b:00:01:02:03:04, 0012.4b00.0102.0304, 16 digits); an "
                   "IPv6 address (fe80::21a:2bff:fe3c:4d5e%eth0, 2001:db8::21a:2bff:fe3c:4d5e/64), "
                   "answered by the MAC its interface identifier was made from (ff:fe in its "
                   "middle).\n"
                   "With --annotate it reads any text instead (the output of ip neigh, arp -a, "
                   "tcpdump -e, a DHCP server's log, the kernel's packet log; from the FILEs, or "
                   "standard input when none is given or where - stands) and copies each line "
                   "with the organization after every whole address in it: "
                   "\"00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.]\", and after an IPv6 "
                   "address made from a MAC. Twelve bare digits in small letters count only "
                   "when their block is registered (container IDs and git hashes look the "
                   "same).",
               0) +
           "\n"
           "Options:\n" +
           HelpOption("      --db FILE", kColumn, DatabaseOptionHelp()) +
           HelpOption("      --json", kColumn,
                      "print JSON Lines instead: an object per address (and assignment), in "
                      "the order of the input; the fifth column is its \"note\", and a "
                      "malformed address gets one too, with \"error\" saying why") +
           HelpOption("      --annotate", kColumn,
                      "copy text, with the vendor after every address in it") +
           HelpOption("      --registered-only", kColumn,
                      "with --annotate: label only the addresses of registered blocks, not "
                      "broadcast, the special groups, multicast or locally administered "
                      "addresses without a block") +
           HelpOption("      --short", kColumn,
                      "with --annotate: label with the vendor's short name (as search's name "
                      "column has it), not the organization as registered") +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}

namespace {

// Standard output and standard error, as the lookup stream writes them.
class StandardOutput : public OutputSink {
public:
    void Write(std::string_view bytes) override
    {
        Out(bytes); // throws OutputError when standard output takes no more
    }
    void Message(std::string_view text) override
    {
        std::fwrite(text.data(), 1, text.size(), stderr);
    }
    void Flush() override { std::fflush(stdout); }
};

// lookup --annotate: each file (or standard input) copied with the vendor after each address.
// A file that cannot be opened is reported and the others still copied, as cat does.
int AnnotateFiles(sqlite3 *db, TextEncoding encoding, const std::string &dbPath,
                  const std::vector<std::string> &files, AnnotateOptions options)
{
    StandardOutput out;
    LookupStream stream(db, encoding, StreamOutput::Annotate, &out, std::string(), options);
    int rc = EXIT_OK;
    for (const std::string &file : files) {
        bool ok;
        if (file == kStandardStream) {
            FileSource source(stdin);
            ok = stream.Run(&source);
        } else {
            std::FILE *in = std::fopen(file.c_str(), "rb");
            if (in == nullptr) {
                rc = Failure("lookup", file + ": cannot open it");
                continue;
            }
            FileSource source(in);
            ok = stream.Run(&source);
            if (ok && std::ferror(in))
                rc = Failure("lookup", file + ": cannot read it");
            std::fclose(in);
        }
        if (!ok)
            return Failure("lookup", dbPath + ": " + stream.error());
    }
    return rc;
}

} // namespace

int LookupCommand(const std::vector<std::string> &args)
{
    std::string dbPath;
    bool json = false, annotate = false;
    AnnotateOptions options;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "lookup", args, &operands, &dbPath,
        [&](size_t *i) {
            const std::pair<const char *, bool *> flags[] = {
                {"--json", &json},
                {"--annotate", &annotate},
                {"--registered-only", &options.registeredOnly},
                {"--short", &options.shortNames}};
            for (const auto &flag : flags) {
                if (args[*i] == flag.first) {
                    *flag.second = true;
                    return 0;
                }
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    DatabaseChoice database = ChooseDatabase(dbPath);
    dbPath = database.path;
    if (json && annotate)
        return UsageError("lookup", "--json and --annotate cannot go together");
    if (!annotate && (options.registeredOnly || options.shortNames))
        return UsageError("lookup",
                          std::string(options.registeredOnly ? "--registered-only" : "--short") +
                              " goes with --annotate");
    if (operands.empty())
        operands.push_back(kStandardStream);
    if (dbPath == kStandardStream &&
        std::find(operands.begin(), operands.end(), kStandardStream) != operands.end())
        return UsageError("lookup", "--db - and the addresses cannot both come from standard "
                                    "input: give the addresses as arguments");
    Connection db;
    if (!OpenForReading("lookup", database, &db, &rc))
        return rc;
    std::vector<MetaEntry> meta = ReadMeta(db.get()); // one read of it for both
    TextEncoding encoding = StoredEncoding(meta);
    UseLargePipe(stdin);
    UseLargePipe(stdout);
    KeepFreedMemory();
    if (annotate)
        return AnnotateFiles(db.get(), encoding, dbPath, operands, options);

    bool ok = true, malformed = false;
    std::string error;
    {
        std::string date = DataDate(meta);
        std::string staleNote =
            DaysSince(date) > kStaleDataDays ? " (data of " + date + ")" : std::string();
        StandardOutput out;
        LookupStream stream(db.get(), encoding, json ? StreamOutput::Json : StreamOutput::Text,
                            &out, staleNote);
        for (size_t k = 0; ok && k < operands.size(); ++k) {
            if (operands[k] != kStandardStream) {
                ok = stream.LookUp(operands[k]);
                continue;
            }
            FileSource input(stdin);
            ok = stream.Run(&input);
        }
        stream.Flush(); // also what came before a failure
        malformed = stream.malformed();
        error = stream.error();
    }
    if (!ok)
        return Failure("lookup", dbPath + ": " + error);
    return malformed ? EXIT_FAILED : EXIT_OK;
}
