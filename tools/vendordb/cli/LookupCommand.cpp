// orvelanth-db lookup: the owner of each whole address, the longest registered prefix winning.
#include "Annotate.h"
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "MacAddress.h"
#include "Platform.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Threads.h"
#include "Time.h"
#include "SpecialAddress.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

const char kLookupHelp[] =
    "Usage: orvelanth-db lookup [--db FILE] [--json] [ADDRESS|-]...\n"
    "  or:  orvelanth-db lookup [--db FILE] --annotate [FILE|-]...\n"
    "Tells the owner of each address: a special address by its standard (broadcast,\n"
    "the IEEE 802.1 groups such as LLDP, IPv4 and IPv6 multicast with their group named\n"
    "(mDNS, SSDP, OSPF ...), VRRP, HSRP, CDP, IS-IS, IEC 61850, PROFINET, FCoE, QEMU ...),\n"
    "else the longest registered prefix (";
// After the prefix lengths, which LookupHelp takes from the registry table.
const char kLookupHelpAfterPrefixes[] =
    ",\n"
    "and Company IDs for locally administered addresses), else for a group address the\n"
    "owner of its OUI. The addresses are read from standard input, one a line, when none\n"
    "is given or where - stands. Prints the address as given, the block, the registry (or\n"
    "the standard) and the organization, tab-separated, a line for every assignment of the\n"
    "block; with no block, why (multicast, locally administered, not registered).\n"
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
    "      --db FILE  the database (default: db.db3; - reads it from standard input)\n"
    "      --json     print one JSON object per line instead (the fifth column: \"note\")\n"
    "      --annotate copy text, with the vendor after every address in it\n"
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

const char kNotFromMac[] =
    "IPv6 address not made from a MAC (no ff:fe in its interface identifier)";

// What the output says of an address not typed as a whole MAC address (empty for one).
void NoteOf(const ParsedAddress &address, std::string *note)
{
    note->clear();
    switch (address.form) {
    case AddressForm::Mac:
        break;
    case AddressForm::Prefix:
        *note = "prefix " + BlockHex(address.mac, address.bits);
        break;
    case AddressForm::Eui64:
        *note = "EUI-64 ";
        for (int k = 7; k >= 0; --k) {
            *note += "0123456789ABCDEF"[(address.eui64 >> (8 * k + 4)) & 0xF];
            *note += "0123456789ABCDEF"[(address.eui64 >> (8 * k)) & 0xF];
            if (k > 0)
                *note += '-';
        }
        break;
    case AddressForm::Ipv6:
        if (address.fromMac)
            *note = "IPv6 address made from MAC " + BlockHex(address.mac, 48);
        break;
    }
}

// Output is written in chunks of about this size: a line at a time would cost a write each.
const size_t kOutputChunk = 1 << 16;
// Standard input is read in pieces of this size; a piece of many lines, once the blocks are in
// memory, is looked up by several threads, each a part of it.
const size_t kInputPiece = 1 << 20;
// Annotated text is shared out among threads in pieces of at least this size.
const size_t kParallelText = 1 << 18;

// Input read in pieces, into memory that is not cleared first: a page is touched only when
// input is read into it.
class InputPieces {
public:
    // Reads up to kInputPiece more bytes of in after what it holds; how many.
    size_t Read(std::FILE *in)
    {
        if (capacity_ - size_ < kInputPiece) {
            capacity_ = std::max(size_ + kInputPiece, 2 * capacity_); // a long line: not each time
            std::unique_ptr<char[]> grown(new char[capacity_]);
            if (size_ > 0)
                std::memcpy(grown.get(), data_.get(), size_);
            data_ = std::move(grown);
        }
        fresh_ = size_;
        size_t got = std::fread(data_.get() + size_, 1, kInputPiece, in);
        size_ += got;
        return got;
    }

    std::string_view Text() const { return std::string_view(data_.get(), size_); }

    // The whole lines it holds, which Drop then drops. (What it held before the last read has
    // no line end: the line ends are looked for in what that read added.)
    std::string_view Lines() const
    {
        size_t end = Text().substr(fresh_).rfind('\n');
        return Text().substr(0, end == std::string_view::npos ? 0 : fresh_ + end + 1);
    }
    void Drop(size_t count)
    {
        std::memmove(data_.get(), data_.get() + count, size_ - count);
        size_ -= count;
        fresh_ = 0;
    }

private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0, capacity_ = 0, fresh_ = 0;
};

// text split at line ends into at most parts parts of about the same size.
std::vector<std::string_view> SplitAtLines(std::string_view text, unsigned parts)
{
    std::vector<std::string_view> split;
    for (unsigned k = 0; k < parts && !text.empty(); ++k) {
        size_t end = k + 1 == parts ? text.size() : text.find('\n', text.size() / (parts - k));
        end = end == std::string_view::npos ? text.size() : end + 1;
        split.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return split;
}

// The lookups of a run of addresses: their output lines and messages, in order. Each on cache
// lines of its own: the threads write their workers side by side.
class alignas(64) Worker {
public:
    // staleNote follows "not registered" when the data is old: the block may be newer.
    Worker(VendorIndex *index, bool json, const std::string *staleNote)
        : index_(index), json_(json), staleNote_(staleNote)
    {}

    // Takes typed for looking up, without the spaces around it; a malformed address is
    // reported (with its line number when line is not 0) and passed. Addresses are looked up
    // in batches, so that the memory each needs is asked for before it is read; typed must stay
    // valid until Run. False only when the database fails.
    bool Add(std::string_view typed, long long line)
    {
        typed = TrimmedAddressText(typed);
        ParsedAddress address;
        if (!ParseAddress(typed, &address, &why_)) {
            errors += "orvelanth-db: lookup: ";
            if (line != 0) {
                char number[24];
                errors += "line ";
                errors.append(number, std::to_chars(number, number + sizeof number, line).ptr);
                errors += ": ";
            }
            // Escaped: a NUL or a stray byte in the input neither cuts the message short nor
            // makes it invalid UTF-8.
            errors += '\'';
            AppendEscapedText(&errors, typed);
            errors += "': not a MAC address: ";
            AppendEscapedText(&errors, why_);
            errors += '\n';
            malformed = true;
            return true;
        }
        index_->Prefetch(address.mac);
        pending_[pendingCount_++] = {typed, address};
        return pendingCount_ < kBatch || Run();
    }

    // Looks up what Add took and queues the output: first every lookup, each asking for the
    // memory its output reads, then the output, which finds it there.
    bool Run()
    {
        for (size_t k = 0; k < pendingCount_; ++k) {
            const ParsedAddress &address = pending_[k].address;
            LookupResult &result = results_[k];
            if (address.form == AddressForm::Ipv6 && !address.fromMac) {
                result.found = false;
                result.reason = kNotFromMac;
            } else if (!index_->Lookup(address.mac, &result, &error,
                                       address.form == AddressForm::Prefix ? address.bits : 48,
                                       address.form != AddressForm::Eui64)) {
                return false;
            }
            __builtin_prefetch(json_ ? result.json.data() : result.lines.data());
        }
        for (size_t k = 0; k < pendingCount_; ++k) {
            LookupResult &result = results_[k];
            NoteOf(pending_[k].address, &note_);
            // "not registered" (the reason of an address with neither special bit) may only
            // mean the data predates the block.
            if (!result.found && result.reason == NoVendorReason(0))
                result.reason += *staleNote_;
            if (json_)
                AppendLookupJson(&out, pending_[k].typed, result, note_);
            else
                AppendLookupText(&out, pending_[k].typed, result, note_);
        }
        pendingCount_ = 0;
        return true;
    }

    // Adds each line of text that is not blank, without the spaces, tabs and carriage return
    // around it, the lines numbered from first. Every line ends in '\n' but perhaps the last.
    bool AddLines(std::string_view text, long long first)
    {
        long long number = first;
        while (!text.empty()) {
            size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
            size_t start = 0, last = line.size();
            while (start < last && blank(line[start]))
                ++start;
            while (last > start && blank(line[last - 1]))
                --last;
            if (start < last && !Add(line.substr(start, last - start), number))
                return false; // blank lines carry no address
            ++number;
        }
        return Run();
    }

    std::string out, errors; // what is to be written
    bool malformed = false;
    std::string error; // when the database failed

private:
    VendorIndex *index_;
    bool json_;
    const std::string *staleNote_;
    std::string why_, note_;
    static const size_t kBatch = 32;
    LookupResult results_[kBatch];
    struct Pending {
        std::string_view typed;
        ParsedAddress address;
    } pending_[kBatch];
    size_t pendingCount_ = 0;
};

class Lookups {
public:
    Lookups(sqlite3 *db, TextEncoding encoding, bool json, std::string staleNote)
        : index_(db, encoding, json ? LOOKUP_JSON : LOOKUP_TEXT), json_(json),
          staleNote_(std::move(staleNote)), main_(&index_, json, &staleNote_)
    {
        main_.out.reserve(2 * kOutputChunk);
    }

    // One address (from the command line: line 0); see Worker::Add.
    bool Add(std::string_view typed, long long line) { return main_.Add(typed, line) && Run(); }

    // Lines of standard input, numbered from first (see Worker::AddLines). Many lines read the
    // blocks into memory first and are then shared out among threads, each looking up a part
    // with the index that no longer changes, their output put together in order.
    bool AddLines(std::string_view text, long long first)
    {
        size_t lines = (size_t)std::count(text.begin(), text.end(), '\n');
        if (!index_.Loaded() && lines > (size_t)VendorIndex::kQueriesBeforeLoad &&
            !index_.LoadAll(&main_.error))
            return false;
        unsigned threads = WorkerThreads();
        if (!index_.Loaded() || threads < 2 || lines < 4096)
            return main_.AddLines(text, first) && Flushed();
        // Kept from piece to piece, with the memory of their output.
        if (workers_.size() != threads)
            workers_.assign(threads, Worker(&index_, json_, &staleNote_));
        std::vector<Worker> &workers = workers_;
        std::vector<std::string_view> parts = SplitAtLines(text, threads);
        std::vector<long long> firsts;
        long long number = first;
        for (std::string_view part : parts) {
            firsts.push_back(number);
            number += std::count(part.begin(), part.end(), '\n');
        }
        std::vector<char> ok(parts.size(), 1);
        ForEachInParallel(parts.size(), [&](size_t k) {
            workers[k].out.reserve(4 * parts[k].size()); // a line's output is some 3.5 times it
            ok[k] = workers[k].AddLines(parts[k], firsts[k]);
        });
        for (size_t k = 0; k < parts.size(); ++k) {
            if (!ok[k]) {
                main_.error = workers[k].error;
                return false;
            }
            // Each part's output written as it is, not copied together first.
            Flush();
            main_.errors.swap(workers[k].errors);
            main_.out.swap(workers[k].out);
            Flush();
            main_.malformed = main_.malformed || workers[k].malformed;
        }
        return true;
    }

    // Looks up what Add took and queues the output.
    bool Run() { return main_.Run() && Flushed(); }

    // Writes what was queued (Run first to look up what Add took). Out throws OutputError when
    // standard output takes no more.
    void Flush()
    {
        std::fwrite(main_.errors.data(), 1, main_.errors.size(), stderr);
        main_.errors.clear();
        Out(main_.out);
        main_.out.clear();
    }

    void EndRead() { index_.EndRead(); }

    bool malformed() const { return main_.malformed; }
    const std::string &error() const { return main_.error; }

private:
    // Writes the output once there is enough of it; true.
    bool Flushed()
    {
        if (main_.out.size() >= kOutputChunk || main_.errors.size() >= kOutputChunk)
            Flush();
        return true;
    }

    VendorIndex index_;
    bool json_;
    std::string staleNote_;
    Worker main_;
    std::vector<Worker> workers_;
};

// A terminal is answered line by line, each answer written when its line is typed; one end of
// input (Ctrl+D, or Ctrl+Z on Windows) ends it. Pipes and files are read in large pieces.
bool LookUpTypedLines(Lookups *lookups)
{
    std::string line;
    long long number = 1;
    int c;
    while ((c = std::getc(stdin)) != EOF) {
        line += (char)c;
        if (c != '\n')
            continue;
        if (!lookups->AddLines(line, number) || !lookups->Run())
            return false;
        lookups->EndRead();
        lookups->Flush();
        std::fflush(stdout);
        line.clear();
        ++number;
    }
    return (line.empty() || lookups->AddLines(line, number)) && lookups->Run();
}

// Looks up each line of standard input that is not blank. False when a lookup fails.
bool LookUpLines(Lookups *lookups)
{
    if (IsTerminal(stdin))
        return LookUpTypedLines(lookups);
    InputPieces input;
    long long number = 1; // of the first line input holds
    while (input.Read(stdin) > 0) {
        std::string_view whole = input.Lines();
        if (whole.empty())
            continue;
        if (!lookups->AddLines(whole, number))
            return false;
        lookups->EndRead(); // the next piece may be long in coming
        number += std::count(whole.begin(), whole.end(), '\n');
        input.Drop(whole.size());
    }
    // The last line, without its line end.
    return (input.Text().empty() || lookups->AddLines(input.Text(), number)) && lookups->Run();
}

// What an address is labelled with, by index into result.
AddressLabeller Labeller(VendorIndex *index, LookupResult *result)
{
    return [index, result](const AddressInText &found, std::string *text, std::string *error) {
        if (!index->Lookup(found.address, result, error))
            return false;
        if (found.weak && !result->found) // a hash, most likely
            text->clear();
        else if (result->found)
            text->assign(result->label.data(), result->label.size());
        else
            text->assign(result->reason);
        return true;
    };
}

// Annotates text (whole lines but perhaps the last) and writes it. Much text, once the blocks
// are in memory, is shared out among threads as lookup's lines are.
bool AnnotatePiece(VendorIndex *index, std::string_view text, std::vector<std::string> *outs,
                   std::string *error)
{
    if (!index->Loaded() && text.size() >= kParallelText && !index->LoadAll(error))
        return false;
    unsigned threads = index->Loaded() && text.size() >= kParallelText ? WorkerThreads() : 1;
    std::vector<std::string_view> parts = SplitAtLines(text, threads);
    // outs keeps its memory from piece to piece.
    outs->resize(std::max(outs->size(), parts.size()));
    std::vector<std::string> errors(parts.size());
    std::vector<char> ok(parts.size(), 1);
    ForEachInParallel(parts.size(), [&](size_t k) {
        LookupResult result;
        std::string &out = (*outs)[k];
        out.clear();
        out.reserve(parts[k].size() + parts[k].size() / 2);
        ok[k] = AnnotateLines(parts[k], Labeller(index, &result), &out, &errors[k]);
    });
    for (size_t k = 0; k < parts.size(); ++k) {
        if (!ok[k]) {
            *error = errors[k];
            return false;
        }
        Out((*outs)[k]);
    }
    return true;
}

// Annotates what in holds: from a terminal each line as it is typed (see LookUpTypedLines),
// else in large pieces.
bool AnnotateStream(std::FILE *in, VendorIndex *index, std::string *error)
{
    std::string buffer;
    std::vector<std::string> outs;
    if (IsTerminal(in)) {
        int c;
        while ((c = std::getc(in)) != EOF) {
            buffer += (char)c;
            if (c != '\n')
                continue;
            if (!AnnotatePiece(index, buffer, &outs, error))
                return false;
            index->EndRead();
            std::fflush(stdout);
            buffer.clear();
        }
        return AnnotatePiece(index, buffer, &outs, error);
    }
    InputPieces input;
    while (input.Read(in) > 0) {
        std::string_view lines = input.Lines();
        if (lines.empty())
            continue;
        if (!AnnotatePiece(index, lines, &outs, error))
            return false;
        index->EndRead(); // the next piece may be long in coming
        input.Drop(lines.size());
    }
    return AnnotatePiece(index, input.Text(), &outs, error);
}

// lookup --annotate: each file (or standard input) copied with the vendor after each address.
// A file that cannot be opened is reported and the others still copied, as cat does.
int AnnotateFiles(sqlite3 *db, TextEncoding encoding, const std::string &dbPath,
                  const std::vector<std::string> &files)
{
    VendorIndex index(db, encoding, LOOKUP_LABEL);
    int rc = EXIT_OK;
    for (const std::string &file : files) {
        std::string error;
        bool ok;
        if (file == kStandardStream) {
            ok = AnnotateStream(stdin, &index, &error);
        } else {
            std::FILE *in = std::fopen(file.c_str(), "rb");
            if (in == nullptr) {
                rc = Failure("lookup", file + ": cannot open it");
                continue;
            }
            ok = AnnotateStream(in, &index, &error);
            if (ok && std::ferror(in))
                rc = Failure("lookup", file + ": cannot read it");
            std::fclose(in);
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
    Connection db;
    if (!OpenForReading("lookup", dbPath, &db, &rc))
        return rc;
    TextEncoding encoding = StoredEncoding(db.get());
    if (annotate)
        return AnnotateFiles(db.get(), encoding, dbPath, operands);

    bool ok = true, malformed = false;
    std::string error;
    {
        std::string date = DataDate(ReadMeta(db.get()));
        std::string staleNote =
            DaysSince(date) > kStaleDataDays ? " (data of " + date + ")" : std::string();
        Lookups lookups(db.get(), encoding, json, staleNote);
        for (size_t k = 0; ok && k < operands.size(); ++k)
            ok = operands[k] != kStandardStream ? lookups.Add(operands[k], 0)
                                                : LookUpLines(&lookups);
        ok = ok && lookups.Run();
        lookups.Flush(); // also what came before a failure
        malformed = lookups.malformed();
        error = lookups.error();
    }
    if (!ok)
        return Failure("lookup", dbPath + ": " + error);
    return malformed ? EXIT_FAILED : EXIT_OK;
}
