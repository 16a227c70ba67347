// Fuzz target: the index of the packed blocks, which lookup reads from a database file as it is.
// Blocks written from the input's bytes are indexed, and every block is found in its slot with
// its lines; bytes taken for blocks are indexed only when they are blocks as written, and then
// the same; bytes taken for an index are used only when every block lies within the blocks and
// a free slot ends every probe.
#include "FuzzCheck.h"
#include "LookupTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The slot a probe for key ends in: its own, or the free one. Never more probes than slots.
size_t Probe(const LookupIndexView &view, std::uint64_t key)
{
    size_t count = (size_t)1 << view.slotBits, slot = LookupHomeSlot(key, view.slotBits);
    for (size_t probes = 0; view.slots[slot].key != 0 && view.slots[slot].key != key; ++probes) {
        FUZZ_CHECK(probes < count);
        slot = (slot + 1) & (count - 1);
    }
    return slot;
}

// Every slot of an index that is used lies within lines of linesSize bytes.
void CheckWithin(const LookupIndexView &view, size_t linesSize)
{
    size_t count = (size_t)1 << view.slotBits, used = 0;
    for (size_t k = 0; k < count; ++k) {
        const LookupSlot &slot = view.slots[k];
        if (slot.key == 0)
            continue;
        ++used;
        FUZZ_CHECK((slot.size & kSlotReader) == 0);
        FUZZ_CHECK(slot.offset + (std::uint64_t)(slot.size & kSlotSize) <= linesSize);
    }
    FUZZ_CHECK(used < count);
}

// Each block of lines (made by this tool's rules, keys in order) found in its slot.
void CheckFindsEveryBlock(const std::string &lines, const LookupIndexView &view)
{
    std::map<std::uint64_t, std::string> blocks;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        std::string line = lines.substr(at, end + 1 - at);
        blocks[LookupBlockKey(line.substr(0, line.find('\t')))] += line;
        at = end + 1;
    }
    for (const auto &[key, text] : blocks) {
        const LookupSlot &slot = view.slots[Probe(view, key)];
        FUZZ_CHECK(slot.key == key);
        FUZZ_CHECK(lines.substr(slot.offset, slot.size & kSlotSize) == text);
        FUZZ_CHECK(((slot.size & kSlotRows) != 0) ==
                   (std::count(text.begin(), text.end(), '\n') > 1));
        FUZZ_CHECK(((slot.size & kSlotEscaped) != 0) == (text.find('\\') != std::string::npos));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view rest = FuzzText(data + 1, size - 1);
    std::vector<std::uint64_t> index;
    LookupIndexView view;
    switch (data[0] % 3) {
    case 0: {
        // Rows from the bytes: a prefix of 6, 7 or 9 digits, cells with anything in them.
        std::vector<LookupRowCells> rows;
        while (rest.size() >= 6) {
            unsigned char length = (unsigned char)rest[0];
            static const size_t kDigits[] = {6, 7, 9, 5};
            std::string mac;
            for (size_t k = 0; k < kDigits[length % 4]; ++k)
                mac += "0123456789ABCDEF"[(unsigned char)rest[1 + k % 4] >> (k % 2 ? 4 : 0) & 0xF];
            size_t cell = std::min<size_t>(rest.size() - 5, 1 + (length >> 2) % 16);
            std::string text(rest.substr(5, cell));
            rows.push_back({mac, "hex", text.substr(0, text.size() / 2), text});
            rest.remove_prefix(5 + cell);
        }
        std::string lines = MakeLookupLines(rows);
        FUZZ_CHECK(MakeLookupIndex(lines, &index));
        FUZZ_CHECK(ViewLookupIndex(&index, lines.size(), &view));
        CheckWithin(view, lines.size());
        CheckFindsEveryBlock(lines, view);
        break;
    }
    case 1: {
        // The bytes as blocks.
        std::string lines(rest);
        if (MakeLookupIndex(lines, &index)) {
            FUZZ_CHECK(ViewLookupIndex(&index, lines.size(), &view));
            CheckWithin(view, lines.size());
            CheckFindsEveryBlock(lines, view);
        }
        break;
    }
    default: {
        // The bytes as an index, after a header that fits them, of blocks of some size.
        if (rest.size() < 4)
            return 0;
        size_t linesSize = (unsigned char)rest[0] * 64 + (unsigned char)rest[1];
        unsigned slotBits = 4 + (unsigned char)rest[2] % 4;
        rest.remove_prefix(3);
        index.assign((size_t)LookupIndexWords(slotBits, 0), 0);
        LookupIndexHeader header{kLookupIndexMagic, slotBits, 0, 0, linesSize};
        std::memcpy(index.data(), &header, sizeof header);
        std::memcpy((char *)index.data() + sizeof header, rest.data(),
                    std::min(rest.size(), sizeof(LookupSlot) << slotBits));
        if (ViewLookupIndex(&index, linesSize, &view)) {
            CheckWithin(view, linesSize);
            for (std::uint64_t key = 1; key < 64; ++key)
                Probe(view, (std::uint64_t)6 << 48 | key * 0x10101);
        }
        break;
    }
    }
    return 0;
}
