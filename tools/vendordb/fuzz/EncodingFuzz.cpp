// Fuzz target: the encoders. Windows-1252 output holds only bytes the code page defines;
// UTF-8 output is valid; valid UTF-8 survives decoding and encoding unchanged; escaped text is
// valid UTF-8 on one line.
#include "Encoding.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

// The five bytes Windows-1252 leaves undefined.
bool DefinedIn1252(unsigned char byte)
{
    return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input = FuzzText(data, size);

    std::string valid = ValidUtf8(input);
    FUZZ_CHECK(IsWellFormedUtf8(valid));
    FUZZ_CHECK(EncodeUtf8(DecodeUtf8(valid)) == valid);
    if (IsAscii(input))
        FUZZ_CHECK(valid == input);

    for (std::string_view utf8 : {input, std::string_view(valid)}) {
        std::string bytes = Utf8ToWindows1252(utf8);
        for (char c : bytes)
            FUZZ_CHECK(DefinedIn1252((unsigned char)c));
        FUZZ_CHECK(StoredToUtf8(Utf8ToStored(utf8, TextEncoding::Utf8), TextEncoding::Utf8) ==
                   ValidUtf8(utf8));
    }

    std::string fromBytes = Windows1252ToUtf8(input);
    FUZZ_CHECK(IsWellFormedUtf8(fromBytes));
    // Every defined byte comes back from its character.
    bool allDefined = true;
    for (char c : input)
        allDefined = allDefined && DefinedIn1252((unsigned char)c);
    if (allDefined && input.find_first_of("\xA0\xAD") == std::string_view::npos)
        FUZZ_CHECK(Utf8ToWindows1252(fromBytes) == input);

    std::string decoded = DecodeHtmlEntities(valid);
    FUZZ_CHECK(IsWellFormedUtf8(decoded));

    std::string escaped = EscapedText(input);
    FUZZ_CHECK(IsWellFormedUtf8(escaped));
    for (char c : escaped)
        FUZZ_CHECK((unsigned char)c >= 0x20 && c != 0x7F);
    return 0;
}
