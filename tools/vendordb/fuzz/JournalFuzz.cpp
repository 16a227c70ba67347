// Fuzz target: the check of the rollback journal beside a database (ForeignJournal.h), which
// reads a file that any program or user may have left there. The input's first 100 bytes stand
// for the database's header, the rest for the journal. The kind is one of the three and the
// same each time, a foreign one says why, a journal without SQLite's magic is none, and a
// journal is never foreign to the file whose header is its own copy of page 1.
#include "FuzzCheck.h"
#include "ForeignJournal.h"

#include <cstring>
#include <string_view>

namespace {

struct Bytes {
    const unsigned char *data;
    size_t size;
};

extern "C" int ReadBytes(void *context, long offset, unsigned char *bytes, size_t size)
{
    const Bytes *journal = static_cast<const Bytes *>(context);
    if (offset < 0 || (size_t)offset > journal->size || size > journal->size - (size_t)offset)
        return 0;
    std::memcpy(bytes, journal->data + offset, size);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const unsigned char *header = size >= 100 ? data : nullptr;
    Bytes journal = {size >= 100 ? data + 100 : data, size >= 100 ? size - 100 : size};
    const char *why = nullptr;
    int kind = orvelanth_journal_kind_of(ReadBytes, &journal, header, &why);
    FUZZ_CHECK(kind == ORVELANTH_JOURNAL_NONE || kind == ORVELANTH_JOURNAL_OWN ||
               kind == ORVELANTH_JOURNAL_FOREIGN);
    FUZZ_CHECK(why != nullptr && (kind == ORVELANTH_JOURNAL_FOREIGN) == (why[0] != '\0'));
    FUZZ_CHECK(kind == orvelanth_journal_kind_of(ReadBytes, &journal, header, nullptr));
    static const unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    if (journal.size < 8 || std::memcmp(journal.data, kMagic, 8) != 0)
        FUZZ_CHECK(kind == ORVELANTH_JOURNAL_NONE);
    unsigned char copy[100];
    unsigned long pageSize = 0;
    if (orvelanth_journal_first_page(ReadBytes, &journal, copy, &pageSize) == 1) {
        // The copy as the file's header, with the page size the journal gives: its own file.
        copy[16] = (unsigned char)(pageSize == 65536 ? 0 : pageSize >> 8);
        copy[17] = (unsigned char)(pageSize == 65536 ? 1 : pageSize & 0xff);
        FUZZ_CHECK(orvelanth_journal_kind_of(ReadBytes, &journal, copy, nullptr) ==
                   ORVELANTH_JOURNAL_OWN);
    }
    return 0;
}
