// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "LookupStream.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Time.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

const std::string kLookupHelp =
    "Usage: orvelanth-db lookup [--db FILE] [--json] [ADDRESS|-]...\n"
    "  or:  orvelanth-db lookup [--db FILE] --annotate [--registered-only] [--short]\n"
    "                           [FILE|-]...\n"
    "Tells the owner of each address: a special address by its standard (broadcast,\n"
    "the IEEE 802.1 groups such as LLDP, IPv4 and IPv6 multicast with their group named\n"
    "(mDNS, SSDP, OSPF ...), VRRP, HSRP, CDP, IS-IS, IEC 61850, PROFINET, FCoE, QEMU ...),\n"
    "else the longest registered prefix (";
// After the prefix lengths, which LookupHelp takes from the registry table.
const std::string kLookupHelpAfterPrefixes =
    ",\n"
    "and Company IDs for locally administered addresses), else for a group address the\n"
    "owner of the block it lies in without its group bit. The addresses are read from\n"
    "standard input, one a line, when none is given or where - stands. Prints the address\n"
    "as given, the block, the registry (or the standard) and the organization,\n"
    "tab-separated, a line for every assignment of the block; with no block, why\n"
    "(multicast; locally administered, with its quadrant of IEEE 802c's local address\n"
    "plan, SLAP; not registered).\n"
    "An address may be written 00:1a:2b:3c:4d:5e, 0:1a:2b:3c:4d:5e, 00-1A-2B-3C-4D-5E,\n"
    "001a.2b3c.4d5e, 001a-2b3c-4d5e, 001a2b-3c4d5e, '00 1a 2b 3c 4d 5e' or as 12 digits.\n"
    "Also taken, each saying so in a fifth column: a prefix alone (00:1A:2B, 00-55-DA-1,\n"
    "70-B3-D5-F2-F, 70B3D5F2F, 00-55-DA-1/28, 70:B3:D5:F2:F0:00/36), answered by the blocks\n"
    "no longer than it; an EUI-64 (00:12:4b:00:01:02:03:04, 0012.4b00.0102.0304, 16 digits);\n"
    "an IPv6 address (fe80::21a:2bff:fe3c:4d5e%eth0, 2001:db8::21a:2bff:fe3c:4d5e/64),\n"
    "answered by the MAC its interface identifier was made from (ff:fe in its middle).\n"
    "With --annotate it reads any text instead (the output of ip neigh, arp -a, tcpdump -e,\n"
    "a DHCP server's log, the kernel's packet log; from the FILEs, or standard input when\n"
    "none is given or where - stands) and copies each line with the organization after\n"
    "every whole address in it: '00:1a:2b:3c:4d:5e [Ayecom Technology Co., Ltd.]', and\n"
    "after an IPv6 address made from a MAC. Twelve bare digits in small letters count only\n"
    "when their block is registered (container IDs and git hashes look the same).\n"
    "\n"
    "Options:\n"
    "      --db FILE  the database (default: " +
    std::string(kDefaultDatabase) +
    "; - reads it from standard input)\n"
    "      --json     print JSON Lines instead: an object per address (and assignment),\n"
    "                 in the order of the input; the fifth column is its \"note\", and a\n"
    "                 malformed address gets one too, with \"error\" saying why\n"
    "      --annotate copy text, with the vendor after every address in it\n"
    "      --registered-only  with --annotate: label only the addresses of registered\n"
    "                 blocks, not broadcast, the special groups, multicast or locally\n"
    "                 administered addresses without a block\n"
    "      --short    with --annotate: label with the vendor's short name (as search's\n"
    "                 name column has it), not the organization as registered\n"
    "  -h, --help     show this help and exit\n";

std::string LookupHelp()
{
    // "36 bits, then 28, then 24": the lengths a lookup tries, the longest first.
    std::string lengths;
    for (int k = 0; k < kPrefixLengths.count; ++k)
        lengths += (k == 0 ? "" : ", then ") + std::to_string(kPrefixLengths.digits[k] * 4) +
                   (k == 0 ? " bits" : "");
    return kLookupHelp + lengths + kLookupHelpAfterPrefixes;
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
    if (!OpenForReading("lookup", dbPath, &db, &rc))
        return rc;
    TextEncoding encoding = StoredEncoding(db.get());
    if (annotate)
        return AnnotateFiles(db.get(), encoding, dbPath, operands, options);

    bool ok = true, malformed = false;
    std::string error;
    {
        std::string date = DataDate(ReadMeta(db.get()));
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
