// Fuzz target: a registry file as it comes, text or CSV (the parser tells them apart).
// Every record it gives is whole: a prefix of its registry's length, text that is valid UTF-8
// without control characters and without spaces at either end.
#include "Encoding.h"
#include "FuzzCheck.h"
#include "IeeeParse.h"

#include <cstdint>
#include <string>

namespace {

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void CheckStoredText(const std::string &text)
{
    FUZZ_CHECK(IsWellFormedUtf8(text));
    for (char c : text)
        FUZZ_CHECK((unsigned char)c >= 0x20 && c != 0x7F);
    FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RegistrySource source;
    std::string error;
    if (!ParseRegistry(FuzzText(data, size), "fuzz", &source, &error)) {
        FUZZ_CHECK(error.compare(0, 4, "fuzz") == 0); // every message names the file
        FUZZ_CHECK(IsWellFormedUtf8(error));
        return 0;
    }
    FUZZ_CHECK(size > 0 && data[size - 1] == '\n'); // a file cut off partway is refused
    for (const RegistryRecord &record : source.records) {
        FUZZ_CHECK((int)record.mac.size() == RegistryDigits(source.registry));
        for (char c : record.mac)
            FUZZ_CHECK(IsUpperHex(c));
        for (const std::string *text :
             {&record.organization, &record.office, &record.address, &record.post, &record.country})
            CheckStoredText(*text);
        FUZZ_CHECK(record.line >= 1);
    }
    return 0;
}
