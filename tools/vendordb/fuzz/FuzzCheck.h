// What the fuzz targets share: a check that stops the run with a message, as a finding.
#pragma once

#include "Encoding.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Unlike assert, on in every build; abort() makes libFuzzer save the input that did it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

inline std::string_view FuzzText(const unsigned char *data, size_t size)
{
    return std::string_view(reinterpret_cast<const char *>(data), size);
}

// True when text is well-formed UTF-8. Not ValidUtf8(text) == text: ValidUtf8 also turns a
// U+FFFD that the text holds into '?', and a well-formed text may hold one.
inline bool IsWellFormedUtf8(std::string_view text)
{
    return EncodeUtf8(DecodeUtf8(text)) == text;
}
