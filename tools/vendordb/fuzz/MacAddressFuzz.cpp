// Fuzz target: the whole-address parser of lookup, and the finder of addresses in text. An
// address it takes comes back the same from its own twelve digits; what the finder reports is
// inside the line, in order, and an address the parser takes.
#include "Annotate.h"
#include "FuzzCheck.h"
#include "MacAddress.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text = FuzzText(data, size);
    MacAddress address = 0x123456789ABCULL;
    std::string why;
    if (ParseMacAddress(text, &address, &why)) {
        FUZZ_CHECK(address <= 0xFFFFFFFFFFFFULL);
        std::string digits = MacDigits(address);
        FUZZ_CHECK(digits.size() == 12);
        MacAddress again = 0;
        FUZZ_CHECK(ParseMacAddress(digits, &again, nullptr) && again == address);
    } else {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(address == 0x123456789ABCULL); // unchanged on a refusal
    }

    size_t after = 0;
    for (const AddressInText &found : FindMacAddresses(text)) {
        FUZZ_CHECK(found.begin >= after && found.begin < found.end && found.end <= text.size());
        MacAddress parsed = 0;
        FUZZ_CHECK(
            ParseMacAddress(text.substr(found.begin, found.end - found.begin), &parsed, nullptr));
        FUZZ_CHECK(parsed == found.address);
        after = found.end;
    }
    return 0;
}
