// Fuzz target: the name cleaner on any text. A cleaned name is valid UTF-8, never empty when the
// registered name is not, and never longer than the registered name decoded, folded and put in
// ordinary case could make it. Time and stack are libFuzzer's to watch (-timeout, ASan).
#include "Encoding.h"
#include "FuzzCheck.h"
#include "VendorName.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The registered name reaches the cleaner as valid UTF-8 (the parser sees to it).
    std::string registered = ValidUtf8(FuzzText(data, size));
    std::string name = CleanVendorName(registered);
    FUZZ_CHECK(IsWellFormedUtf8(name));
    FUZZ_CHECK(registered.empty() == name.empty());
    // Each character is at most replaced by one of up to 4 bytes, or by "?" for a bad one.
    FUZZ_CHECK(name.size() <= 4 * registered.size());
    (void)IsFillerWord(registered);
    return 0;
}
