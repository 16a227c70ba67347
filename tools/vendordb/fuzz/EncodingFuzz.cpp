// Fuzz target: the encoders. A code page's output holds only bytes the code page defines, and
// they come back from their characters; UTF-8 output is valid; valid UTF-8 survives decoding and
// encoding unchanged; escaped text is valid UTF-8 on one line.
#include "Encoding.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

const TextEncoding kCodePages[] = {TextEncoding::Windows1250, TextEncoding::Windows1251,
                                   TextEncoding::Windows1252, TextEncoding::Windows1253,
                                   TextEncoding::Windows1254, TextEncoding::Windows1257};

// Whether the code page defines a character for byte: an undefined one reads as a C1 control
// or U+FFFD.
bool Defined(unsigned char byte, TextEncoding encoding)
{
    if (byte < 0x80)
        return true;
    char32_t c = DecodeUtf8(StoredToUtf8(std::string(1, (char)byte), encoding))[0];
    return !(c >= 0x80 && c < 0xA0) && c != 0xFFFD;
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
        for (TextEncoding encoding : kCodePages) {
            std::string bytes = Utf8ToStored(utf8, encoding);
            for (char c : bytes)
                FUZZ_CHECK(Defined((unsigned char)c, encoding));
        }
        FUZZ_CHECK(Utf8ToWindows1252(utf8) == Utf8ToStored(utf8, TextEncoding::Windows1252));
        FUZZ_CHECK(StoredToUtf8(Utf8ToStored(utf8, TextEncoding::Utf8), TextEncoding::Utf8) ==
                   ValidUtf8(utf8));
    }

    for (TextEncoding encoding : kCodePages) {
        std::string fromBytes = StoredToUtf8(input, encoding);
        FUZZ_CHECK(IsWellFormedUtf8(fromBytes));
        // Every defined byte comes back from its character.
        bool allDefined = true;
        for (char c : input)
            allDefined = allDefined && Defined((unsigned char)c, encoding);
        if (allDefined && input.find_first_of("\xA0\xAD") == std::string_view::npos)
            FUZZ_CHECK(Utf8ToStored(fromBytes, encoding) == input);
    }

    std::string decoded = DecodeHtmlEntities(valid);
    FUZZ_CHECK(IsWellFormedUtf8(decoded));

    std::string escaped = EscapedText(input);
    FUZZ_CHECK(IsWellFormedUtf8(escaped));
    for (char c : escaped)
        FUZZ_CHECK((unsigned char)c >= 0x20 && c != 0x7F);
    return 0;
}
