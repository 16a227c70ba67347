// Who an address belongs to: portable, no Windows headers.
#include "Lookup.h"

#include "Database.h"
#include "Encoding.h"
#include "HexDigit.h"
#include "LookupTable.h"
#include "Registries.h"
#include "SpecialAddress.h"
#include "TextFormat.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

const MacAddress kGroupBit = (MacAddress)0x01 << 40;
const MacAddress kLocalBit = (MacAddress)0x02 << 40;

std::uint64_t BlockKey(MacAddress address, unsigned digits)
{
    return ((std::uint64_t)digits << 48) | (address >> (48 - 4 * digits));
}

// A cell as UTF-8: converted from the database's encoding unless it is a UTF-8 column.
std::string ColumnText(sqlite3_stmt *statement, int column, TextEncoding encoding)
{
    // By its length: a NUL in a cell does not end it.
    const char *text = (const char *)sqlite3_column_text(statement, column);
    std::string_view stored(text != nullptr ? text : "",
                            text != nullptr ? (size_t)sqlite3_column_bytes(statement, column) : 0);
    return IsUtf8Column(sqlite3_column_name(statement, column)) ? ValidUtf8(stored)
                                                                : StoredToUtf8(stored, encoding);
}

// A tab, a line break or another control character in a cell would break the line's columns.
void AppendOneLine(std::string *out, std::string_view text)
{
    AppendWithoutControls(out, text);
}

VendorMatch MatchOfRow(sqlite3_stmt *statement, int first, TextEncoding encoding)
{
    return {ColumnText(statement, first, encoding), ColumnText(statement, first + 1, encoding),
            ColumnText(statement, first + 2, encoding)};
}

// Appends a match to the outputs of out that outputs names (LOOKUP_TEXT ...); first says
// whether it is its block's first.
void AppendBlockOutput(BlockOutput *out, std::string_view hex, std::string_view registry,
                       std::string_view organization, bool first, unsigned outputs)
{
    if (outputs & LOOKUP_TEXT) {
        for (std::string_view cell : {hex, registry, organization}) {
            out->lines += '\t';
            AppendOneLine(&out->lines, cell);
        }
        out->lines += '\n';
    }
    if (outputs & LOOKUP_LABEL) {
        if (!first)
            out->label += " / ";
        AppendWithoutControls(&out->label, organization); // annotate's line stays one
    }
    if (outputs & LOOKUP_JSON) {
        out->json += ",\"prefix\":";
        out->json += JsonString(hex);
        out->json += ",\"registry\":";
        out->json += JsonString(registry);
        out->json += ",\"organization\":";
        out->json += JsonString(organization);
        out->json += "}\n";
    }
}

void AppendBlockOutput(BlockOutput *out, const VendorMatch &match, bool first, unsigned outputs)
{
    AppendBlockOutput(out, match.hex, match.registry, match.organization, first, outputs);
}

// A cell of the packed blocks (LookupTable.h) as it was: its escapes undone, into scratch
// when there are any.
std::string_view Unescaped(std::string_view cell, std::string *scratch)
{
    if (cell.find('\\') == std::string_view::npos)
        return cell;
    scratch->clear();
    for (size_t k = 0; k < cell.size(); ++k) {
        char c = cell[k];
        if (c == '\\' && k + 3 < cell.size() && cell[k + 1] == 'x' && HexValue(cell[k + 2]) >= 0 &&
            HexValue(cell[k + 3]) >= 0) {
            c = (char)(HexValue(cell[k + 2]) * 16 + HexValue(cell[k + 3]));
            k += 3;
        } else if (c == '\\' && k + 1 < cell.size()) {
            c = cell[++k];
            c = c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        }
        *scratch += c;
    }
    return *scratch;
}

} // namespace

BlockOutput MakeBlockOutput(const std::vector<VendorMatch> &matches)
{
    BlockOutput out;
    for (const VendorMatch &match : matches)
        AppendBlockOutput(&out, match, &match == &matches.front(), LOOKUP_ALL);
    return out;
}

namespace {

// The special address address is, into result; false when it is none. Apart from Lookup, whose
// every call would otherwise make (and free) the strings of a SpecialAddress.
bool SpecialResult(MacAddress address, unsigned bits, LookupResult *result)
{
    SpecialAddress special;
    if (!FindSpecialAddress(address, &special, bits))
        return false;
    result->own = MakeBlockOutput({{special.hex, special.standard, special.name}});
    result->lines = result->own.lines;
    result->json = result->own.json;
    result->label = result->own.label;
    result->found = true;
    result->several = false;
    result->special = true;
    return true;
}

} // namespace

VendorIndex::VendorIndex(sqlite3 *db, TextEncoding encoding, unsigned outputs, bool shortNames)
    : db_(db), encoding_(encoding), outputs_(outputs), shortNames_(shortNames),
      organization_(TextColumn(shortNames ? VENDOR_NAME : VENDOR_ORGANIZATION, HasUtf8Columns(db)))
{}

VendorIndex::~VendorIndex()
{
    EndRead(); // while the statement it resets is still there
}

void VendorIndex::EndRead()
{
    if (statement_)
        sqlite3_reset(statement_.get());
    if (reading_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    reading_ = false;
}

std::size_t VendorIndex::SlotOf(std::uint64_t key) const
{
    std::size_t mask = ((std::size_t)1 << view_.slotBits) - 1;
    std::size_t slot = LookupHomeSlot(key, view_.slotBits);
    while (view_.slots[slot].key != 0 && view_.slots[slot].key != key)
        slot = (slot + 1) & mask;
    return slot;
}

bool VendorIndex::HasLonger(std::uint64_t prefix24) const
{
    std::size_t mask = longer_.size() - 1;
    for (std::size_t slot = LookupHomeSlot(prefix24, longerBits_); longer_[slot] != 0;
         slot = (slot + 1) & mask) {
        if (longer_[slot] == prefix24 + 1)
            return true;
    }
    return false;
}

namespace {

// The cells of a line of the packed blocks, without its line end; false if it has not four.
bool SplitPacked(std::string_view line, std::string_view cells[4])
{
    for (int k = 0; k < 3; ++k) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return false;
        cells[k] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    cells[3] = line;
    return true;
}

// The next line of text (with its line end, where it has one), taken off its front.
std::string_view NextLine(std::string_view *text)
{
    size_t end = text->find('\n');
    end = end == std::string_view::npos ? text->size() : end + 1;
    std::string_view line = text->substr(0, end);
    text->remove_prefix(end);
    return line;
}

} // namespace

bool VendorIndex::ReadBlocks(std::string *error)
{
    // The stored blocks hold the organizations: short names are read from the rows.
    if (!shortNames_ && ReadLookupBlocks(db_, &packed_)) {
        if (ReadLookupIndex(db_, &index_) && ViewLookupIndex(&index_, packed_.size(), &view_))
            return true;
        if (MakeLookupIndex(packed_, &index_) && ViewLookupIndex(&index_, packed_.size(), &view_))
            return true;
    }
    // In the order of their rowids, as the tool writes the blocks.
    Statement statement;
    std::string sql =
        "SELECT mac, hex, registry, " + organization_ + " FROM orvelanth ORDER BY rowid";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    std::vector<LookupRowCells> rows;
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        std::string mac = ColumnText(statement.get(), 0, encoding_);
        if (LookupBlockKey(mac) == 0)
            continue; // no prefix an address can have
        VendorMatch match = MatchOfRow(statement.get(), 1, encoding_);
        rows.push_back({std::move(mac), std::move(match.hex), std::move(match.registry),
                        std::move(match.organization)});
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db_);
    statement.reset();
    if (rc != SQLITE_DONE)
        return false;
    packed_ = MakeLookupLines(rows);
    if (!MakeLookupIndex(packed_, &index_) || !ViewLookupIndex(&index_, packed_.size(), &view_)) {
        *error = "too many blocks to look up in memory";
        return false;
    }
    return true;
}

bool VendorIndex::LoadAll(std::string *error)
{
    made_.clear();
    allLines_.clear();
    allJson_.clear();
    allLabels_.clear();
    if (!ReadBlocks(error))
        return false;
    // At most a quarter full, so that a probe seldom goes on to the next slot.
    longerBits_ = 4;
    while (((std::size_t)1 << longerBits_) < 4 * view_.subdividedCount)
        ++longerBits_;
    longer_.assign((std::size_t)1 << longerBits_, 0);
    for (std::size_t k = 0; k < view_.subdividedCount; ++k) {
        std::size_t slot = LookupHomeSlot(view_.subdivided[k], longerBits_);
        while (longer_[slot] != 0)
            slot = (slot + 1) & (longer_.size() - 1);
        longer_[slot] = (std::uint32_t)(view_.subdivided[k] & 0xFFFFFF) + 1;
    }
    // The blocks that do not print as they are stored are made once, here.
    std::size_t slotCount = (std::size_t)1 << view_.slotBits;
    std::string scratch[3];
    std::string_view cells[4];
    BlockOutput all;
    for (std::size_t k = 0; k < slotCount; ++k) {
        LookupSlot &slot = view_.slots[k];
        // JSON is always made; lines and labels with escapes; a label of several rows.
        bool make = (outputs_ & LOOKUP_JSON) != 0;
        make = make || ((slot.size & kSlotEscaped) && (outputs_ & (LOOKUP_TEXT | LOOKUP_LABEL)));
        make = make || ((slot.size & kSlotRows) && (outputs_ & LOOKUP_LABEL));
        if (slot.key == 0 || !make)
            continue;
        Made made{(std::uint32_t)all.lines.size(), 0, (std::uint32_t)all.json.size(), 0,
                  (std::uint32_t)all.label.size(), 0};
        std::string_view lines =
            std::string_view(packed_).substr(slot.offset, slot.size & kSlotSize);
        for (bool first = true; !lines.empty(); first = false) {
            std::string_view line = NextLine(&lines);
            if (line.back() == '\n')
                line.remove_suffix(1);
            if (!SplitPacked(line, cells))
                continue; // not as the tool writes it
            AppendBlockOutput(&all, Unescaped(cells[1], &scratch[0]),
                              Unescaped(cells[2], &scratch[1]), Unescaped(cells[3], &scratch[2]),
                              first, outputs_);
        }
        made.linesSize = (std::uint32_t)(all.lines.size() - made.linesOffset);
        made.jsonSize = (std::uint32_t)(all.json.size() - made.jsonOffset);
        made.labelSize = (std::uint32_t)(all.label.size() - made.labelOffset);
        slot.offset = (std::uint32_t)made_.size();
        slot.size |= kSlotReader;
        made_.push_back(made);
    }
    allLines_ = std::move(all.lines);
    allJson_ = std::move(all.json);
    allLabels_ = std::move(all.label);
    labelsOnly_ = outputs_ == LOOKUP_LABEL;
    labels_.clear();
    for (std::size_t k = 0; labelsOnly_ && k < slotCount; ++k) {
        LookupSlot &slot = view_.slots[k];
        if (slot.key == 0)
            continue;
        std::string_view label;
        if (slot.size & kSlotReader) {
            const Made &made = made_[slot.offset];
            label = std::string_view(allLabels_).substr(made.labelOffset, made.labelSize);
        } else {
            // "MAC\tHEX\tREGISTRY\tORGANIZATION\n": the organization, of the one row.
            std::string_view line =
                std::string_view(packed_).substr(slot.offset, slot.size & kSlotSize);
            if (!line.empty() && line.back() == '\n')
                line.remove_suffix(1);
            label = line.substr(line.rfind('\t') + 1);
        }
        slot.offset = (std::uint32_t)labels_.size();
        slot.size = (slot.size & ~kSlotSize) | (std::uint32_t)label.size();
        labels_.append(label);
    }
    if (labelsOnly_) { // every label is in labels_ now
        made_.clear();
        std::string().swap(allLabels_);
    }
    asked_.clear();
    loaded_ = true;
    EndRead();
    return true;
}

void VendorIndex::Prefetch(MacAddress address) const
{
    if (!loaded_)
        return;
    std::uint64_t prefix24 = address >> 24;
    __builtin_prefetch(&view_.filter[LookupFilterBit(prefix24) / 64]);
    // Most registered addresses are found in their MA-L block's slot.
    __builtin_prefetch(&view_.slots[LookupHomeSlot(BlockKey(address, 6), view_.slotBits)]);
}

void VendorIndex::PrefetchLabel(MacAddress address) const
{
    if (!loaded_)
        return;
    std::uint64_t key = BlockKey(address, 6);
    const LookupSlot &slot = view_.slots[SlotOf(key)];
    if (labelsOnly_ && slot.key == key)
        __builtin_prefetch(labels_.data() + slot.offset);
}

bool VendorIndex::Block(MacAddress address, unsigned digits, const BlockOutput **block,
                        std::string *error)
{
    *block = nullptr;
    std::uint64_t key = BlockKey(address, digits);
    auto found = asked_.find(key);
    if (found != asked_.end()) {
        if (!found->second.lines.empty())
            *block = &found->second;
        return true;
    }
    if (!reading_ && sqlite3_get_autocommit(db_) != 0)
        reading_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!statement_) {
        std::string sql = "SELECT hex, registry, " + organization_ +
                          " FROM orvelanth WHERE mac = ?1 ORDER BY rowid";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, statement_.Out(), nullptr) != SQLITE_OK) {
            *error = sqlite3_errmsg(db_);
            return false;
        }
    }
    std::string prefix = MacDigits(address).substr(0, digits);
    sqlite3_bind_text(statement_.get(), 1, prefix.data(), (int)prefix.size(), SQLITE_TRANSIENT);
    std::vector<VendorMatch> matches;
    int rc;
    while ((rc = sqlite3_step(statement_.get())) == SQLITE_ROW)
        matches.push_back(MatchOfRow(statement_.get(), 0, encoding_));
    sqlite3_reset(statement_.get());
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    BlockOutput &cached = asked_[key] = MakeBlockOutput(matches);
    if (!cached.lines.empty())
        *block = &cached;
    return true;
}

bool VendorIndex::FindRegistered(MacAddress address, unsigned bits, LookupResult *result,
                                 std::string *error)
{
    if (loaded_) {
        std::uint64_t prefix24 = address >> 24;
        std::uint64_t bit = LookupFilterBit(prefix24);
        if ((view_.filter[bit / 64] & ((std::uint64_t)1 << (bit % 64))) == 0)
            return true;
        bool subdivided = HasLonger(prefix24);
        for (int k = 0; k < kPrefixLengths.count; ++k) {
            unsigned digits = (unsigned)kPrefixLengths.digits[k];
            if ((digits > 6 && !subdivided) || 4 * digits > bits)
                continue;
            std::uint64_t key = BlockKey(address, digits);
            const LookupSlot &slot = view_.slots[SlotOf(key)];
            if (slot.key != key)
                continue;
            result->found = true;
            result->several = (slot.size & kSlotRows) != 0;
            if (labelsOnly_) {
                result->label =
                    std::string_view(labels_).substr(slot.offset, slot.size & kSlotSize);
                return true;
            }
            if (slot.size & kSlotReader) {
                const Made &made = made_[slot.offset];
                result->lines =
                    std::string_view(allLines_).substr(made.linesOffset, made.linesSize);
                result->json = std::string_view(allJson_).substr(made.jsonOffset, made.jsonSize);
                result->label =
                    std::string_view(allLabels_).substr(made.labelOffset, made.labelSize);
                return true;
            }
            // "MAC\tHEX\tREGISTRY\tORGANIZATION\n": what follows the prefix prints as it is.
            result->lines = std::string_view(packed_).substr(slot.offset, slot.size & kSlotSize);
            result->lineSkip = digits;
            if (outputs_ & LOOKUP_LABEL) {
                std::string_view line = result->lines.substr(0, result->lines.size() - 1);
                result->label = line.substr(line.rfind('\t') + 1);
            }
            return true;
        }
        return true;
    }
    for (int k = 0; k < kPrefixLengths.count; ++k) {
        unsigned digits = (unsigned)kPrefixLengths.digits[k];
        if (4 * digits > bits)
            continue;
        const BlockOutput *block = nullptr;
        if (!Block(address, digits, &block, error))
            return false;
        if (block != nullptr) {
            result->lines = block->lines;
            result->json = block->json;
            result->label = block->label;
            result->found = true;
            return true;
        }
    }
    return true;
}

bool VendorIndex::Lookup(MacAddress address, LookupResult *result, std::string *error,
                         unsigned bits, bool specials)
{
    result->lines = std::string_view();
    result->json = std::string_view();
    result->label = std::string_view();
    result->lineSkip = 0;
    result->found = false;
    result->several = true;
    result->special = false;
    result->reason = std::string_view();
    result->reasonNote = std::string_view();
    if (specials && MayBeSpecialAddress(address) && SpecialResult(address, bits, result))
        return true;
    if (!loaded_ && ++queries_ > kQueriesBeforeLoad && !LoadAll(error))
        return false;
    if (!FindRegistered(address, bits, result, error))
        return false;
    // A group address of a registered OUI is its owner's (Wireshark names them so too).
    if (!result->found && (address & kGroupBit) != 0 &&
        !FindRegistered(address & ~kGroupBit, bits, result, error))
        return false;
    if (!result->found)
        result->reason = NoVendorReason(address);
    return true;
}

SlapQuadrant SlapQuadrantOf(MacAddress address)
{
    if ((address & (kGroupBit | kLocalBit)) != kLocalBit)
        return SlapQuadrant::None;
    switch ((address >> 42) & 0x3) { // Z (0x08 of the first octet), then Y (0x04)
    case 0x2:
        return SlapQuadrant::Eli;
    case 0x3:
        return SlapQuadrant::Sai;
    case 0x0:
        return SlapQuadrant::Aai;
    default:
        return SlapQuadrant::Reserved;
    }
}

const char *SlapQuadrantName(SlapQuadrant quadrant)
{
    switch (quadrant) {
    case SlapQuadrant::Eli:
        return "ELI";
    case SlapQuadrant::Sai:
        return "SAI";
    case SlapQuadrant::Aai:
        return "AAI";
    case SlapQuadrant::Reserved:
        return "reserved";
    case SlapQuadrant::None:
        break;
    }
    return "";
}

const char *NoVendorReason(MacAddress address)
{
    // Randomised addresses are unicast, so the group bit is told first. A randomised address
    // may fall in any quadrant: most randomise every bit but the two lowest.
    switch (SlapQuadrantOf(address)) {
    case SlapQuadrant::Eli:
        return "locally administered address (SLAP ELI, Company ID not registered; randomised?)";
    case SlapQuadrant::Sai:
        return "locally administered address (SLAP SAI, standard assigned; randomised?)";
    case SlapQuadrant::Aai:
        return "locally administered address (SLAP AAI, administratively assigned; randomised?)";
    case SlapQuadrant::Reserved:
        return "locally administered address (SLAP reserved quadrant; randomised?)";
    case SlapQuadrant::None:
        break;
    }
    if (address & kGroupBit)
        return "multicast address";
    return "not registered";
}

void AppendSlapMembers(std::string *out, MacAddress address)
{
    SlapQuadrant quadrant = SlapQuadrantOf(address);
    if (quadrant == SlapQuadrant::None)
        return;
    *out += ",\"slap\":";
    *out += JsonString(SlapQuadrantName(quadrant));
    if (quadrant == SlapQuadrant::Eli) {
        *out += ",\"cid\":";
        *out += JsonString(BlockHex(address & ~(MacAddress)0xFFFFFF, 24));
    }
}

void AppendLookupText(std::string *out, std::string_view typed, const LookupResult &result,
                      std::string_view note)
{
    if (!result.found) {
        AppendOneLine(out, typed);
        *out += "\t\t\t";
        out->append(result.reason).append(result.reasonNote);
        if (!note.empty()) {
            *out += '\t';
            AppendOneLine(out, note);
        }
        *out += '\n';
        return;
    }
    for (std::string_view rest = result.lines; !rest.empty();) {
        // Every line ends in one, but in a damaged database.
        size_t end = rest.find('\n');
        std::string_view cells = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        cells.remove_prefix(std::min<std::size_t>(result.lineSkip, cells.size()));
        AppendOneLine(out, typed);
        out->append(cells.data(), cells.size());
        if (!note.empty()) {
            *out += '\t';
            AppendOneLine(out, note);
        }
        *out += '\n';
    }
}

bool IsUniversalBlock(const LookupResult &result)
{
    if (!result.found || result.special)
        return false;
    // The first member named so is the block's: the prefix before it is hex digits.
    const std::string_view kRegistry = "\"registry\":";
    size_t at = result.json.find(kRegistry);
    return at != std::string_view::npos &&
           result.json.substr(at + kRegistry.size()).rfind("\"CID\"", 0) != 0;
}

void AppendLookupJson(std::string *out, std::string_view typed, const LookupResult &result,
                      std::string_view note, std::string_view members)
{
    std::string address = "{\"address\":" + JsonString(typed);
    if (!note.empty())
        address += ",\"note\":" + JsonString(note);
    address += members;
    if (!result.found) {
        *out += address + ",\"prefix\":null,\"registry\":null,\"organization\":null,\"reason\":" +
                JsonString(std::string(result.reason).append(result.reasonNote)) + "}\n";
        return;
    }
    for (std::string_view rest = result.json; !rest.empty();) {
        size_t end = rest.find('\n') + 1; // every object ends in one, and holds no other
        *out += address;
        out->append(rest.data(), end);
        rest.remove_prefix(end);
    }
}
