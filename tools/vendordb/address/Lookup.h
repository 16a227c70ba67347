// Who an address belongs to, for the lookup command and annotate. The special addresses first, then
// the longest registered prefix (36, 28, 24 bits), then for a group address the owner of its OUI
// with the group bit cleared; without any, why there is no vendor.
#pragma once

#include "Encoding.h"
#include "LookupTable.h"
#include "MacAddress.h"
#include "SqliteHandles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct VendorMatch {
    std::string hex;          // the matched block as people write it
    std::string registry;     // MA-L, MA-M, MA-S, IAB, CID; for a special address its standard
    std::string organization; // UTF-8; for a special address what it is
};

// What the output says of a block's matches, made once per block since every address in it
// prints the same: for the text lines what follows the address ("\tHEX\tREGISTRY\tORG\n" each,
// tabs and line breaks in a cell made spaces), for JSON what follows the address member
// (",\"prefix\":...}\n" each), and the label of --annotate.
struct BlockOutput {
    std::string lines;
    std::string json;
    std::string label; // the organizations joined by " / ", as lookup --annotate shows them
};
BlockOutput MakeBlockOutput(const std::vector<VendorMatch> &matches);

// Which of the outputs an index makes for the blocks it reads into memory (the others are left
// empty there): each costs time to make for every block.
enum { LOOKUP_TEXT = 1, LOOKUP_JSON = 2, LOOKUP_LABEL = 4, LOOKUP_ALL = 7 };

struct LookupResult {
    // The winning block's output (those its index makes); empty when nothing matched. Points
    // into the index that answered (valid until its next LoadAll) or into own.
    std::string_view lines, json, label;
    // The bytes at the start of each line of lines that are no part of the output (the packed
    // blocks begin each with the prefix's digits).
    unsigned lineSkip = 0;
    // When nothing matched: why the address has no vendor (a text of the tool's own, which
    // lives as long as the program), and a note that follows it ("not registered" may only
    // mean the data predates the block).
    std::string_view reason, reasonNote;
    BlockOutput own; // a special address's

    bool found = false;   // whether a block (or a special address) matched
    bool several = true;  // lines may hold more than one line (false: surely one)
    bool special = false; // the match is a special address, not a registered block
};

// The blocks of one database, for looking many addresses up. The first addresses are answered
// by the database's index, a prefix at a time (a fresh process looking up one address does not
// pay for reading the table); after kQueriesBeforeLoad of them every block is read once into
// memory and the rest are answered from there.
class VendorIndex {
public:
    static const int kQueriesBeforeLoad = 256;

    // db stays the caller's and must outlive the index. outputs: the LOOKUP_ ones the caller
    // prints. shortNames: the blocks name their vendors by the name column (the cleaned short
    // name) instead of the organization as registered.
    VendorIndex(sqlite3 *db, TextEncoding encoding, unsigned outputs = LOOKUP_ALL,
                bool shortNames = false);
    ~VendorIndex();
    VendorIndex(const VendorIndex &) = delete;
    VendorIndex &operator=(const VendorIndex &) = delete;

    // Reads every block at once. False with error if the database fails.
    bool LoadAll(std::string *error);

    // Asks for the memory a lookup of address will read, without waiting for it.
    void Prefetch(MacAddress address) const;
    // Then, some time after Prefetch, for the label of annotate (an index of LOOKUP_LABEL alone):
    // reads the slot Prefetch asked for and asks for the label.
    void PrefetchLabel(MacAddress address) const;

    bool Loaded() const { return loaded_; }

    // Ends the read the queries before loading share (one lock of the file for them all, not
    // one each), so that a writer is not kept waiting while no lookup runs, as between the
    // lines typed at a terminal. The next query begins another.
    void EndRead();

    // Who address belongs to (see the top of this file). False with error if the database fails.
    // Once loaded, a lookup changes nothing in the index: threads may look up at the same time.
    // Only the first bits bits of address are known (a prefix): longer blocks and special
    // entries do not count. Without specials the special addresses are not asked (the first 48
    // bits of an EUI-64 have none of their meanings).
    bool Lookup(MacAddress address, LookupResult *result, std::string *error, unsigned bits = 48,
                bool specials = true);

private:
    // The output of the block of the prefix of digits hex digits of address, or null.
    bool Block(MacAddress address, unsigned digits, const BlockOutput **block, std::string *error);
    // The packed blocks and their index: as the database keeps them, else the index made anew,
    // else both made from the rows.
    bool ReadBlocks(std::string *error);
    bool FindRegistered(MacAddress address, unsigned bits, LookupResult *result,
                        std::string *error);

    sqlite3 *db_;
    TextEncoding encoding_;
    unsigned outputs_;
    bool shortNames_;
    std::string organization_; // the column: the UTF-8 one where the database has it
    Statement statement_;      // the destructor ends the read (resetting it) before it is finalized
    bool loaded_ = false;
    int queries_ = 0;
    bool reading_ = false; // in the read transaction the queries share
    // Keys: the prefix's digit count in bits 48 and up, its value below.
    // Before loading: what was asked so far, empty output for prefixes without rows.
    std::unordered_map<std::uint64_t, BlockOutput> asked_;
    // Once loaded: the packed blocks and their index (LookupTable.h). A block's lines print as
    // they are stored, and the organization of a block of one row is its label, unless the
    // block is made: then its slot has kSlotReader and its offset is the block's in made_,
    // whose outputs are in allLines_, allJson_ and allLabels_. Made are the blocks whose lines
    // hold escapes, for the label those of several rows, for JSON every block.
    struct Made {
        std::uint32_t linesOffset, linesSize, jsonOffset, jsonSize, labelOffset, labelSize;
    };
    std::string packed_;
    std::vector<std::uint64_t> index_;
    LookupIndexView view_;
    std::vector<Made> made_;
    std::string allLines_, allJson_, allLabels_;
    // For an index of labels alone (annotate's): every block's label, one after another, each
    // slot's offset and size pointing at its own. The label is then read where it is, and the
    // labels are closer together than the lines they end.
    bool labelsOnly_ = false;
    std::string labels_;

    std::size_t SlotOf(std::uint64_t key) const; // key's slot, or the free one it would take
    // The subdivided 24-bit prefixes again, in an open-addressing table (each one more than its
    // prefix, 0 for a free slot): told by one probe, where their sorted list takes a search.
    std::vector<std::uint32_t> longer_;
    unsigned longerBits_ = 0;
    bool HasLonger(std::uint64_t prefix24) const;
};

// The quadrants of the Structured Local Address Plan (IEEE Std 802c-2017, clause 8.4), which
// the Z and Y bits (0x08 and 0x04 of the first octet) of a locally administered address choose.
enum class SlapQuadrant {
    None,     // a universal or a group address
    Eli,      // Z=1 Y=0, x-A: Extended Local Identifier, the first 24 bits a Company ID
    Sai,      // Z=1 Y=1, x-E: Standard Assigned Identifier
    Aai,      // Z=0 Y=0, x-2: Administratively Assigned Identifier
    Reserved, // Z=0 Y=1, x-6
};
// The quadrant of a locally administered individual address; None for any other.
SlapQuadrant SlapQuadrantOf(MacAddress address);
const char *SlapQuadrantName(SlapQuadrant quadrant); // "ELI", "SAI", "AAI", "reserved"; ""

// Why an address without a special meaning or a registered block has no vendor: the multicast
// bit (0x01 of the first octet), else the locally administered bit (0x02) with its SLAP
// quadrant, else it is simply not registered.
const char *NoVendorReason(MacAddress address);

// The JSON members that say the SLAP quadrant of address, for a locally administered
// individual one: ",\"slap\":\"ELI\"", and for an ELI the Company ID it begins with,
// ",\"cid\":\"DA-A1-19\"" (registered or not: the prefix and organization say whether).
// Nothing for any other address.
void AppendSlapMembers(std::string *out, MacAddress address);

// Whether result is a block of a universal registry (MA-L, MA-M, MA-S, IAB): not SLAP, though a
// few such blocks carry the local bit (AA-00-04). Reads result.json: for an index that makes it.
bool IsUniversalBlock(const LookupResult &result);

// Appends the output lines (each ending in '\n') for one looked-up address to out:
// tab-separated address, prefix, registry, organization; with no match the prefix and registry
// are empty and the reason takes the organization's place. JSON: one object per line with the
// same fields. A note on what was typed ("prefix 00-1A-2B", "EUI-64 ..."), when not empty, is a
// fifth column, in JSON a "note" member.
void AppendLookupText(std::string *out, std::string_view typed, const LookupResult &result,
                      std::string_view note = std::string_view());
// members: more members after the note (AppendSlapMembers).
void AppendLookupJson(std::string *out, std::string_view typed, const LookupResult &result,
                      std::string_view note = std::string_view(),
                      std::string_view members = std::string_view());
