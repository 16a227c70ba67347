// Text encodings: portable, no Windows headers.
#include "Encoding.h"

#include "HexDigit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char32_t kReplacement = 0xFFFD;

// The characters of 0x80..0x9F in Windows-1252; 0 where the code page has none.
const char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Letters with an accent that Windows-1252 holds precomposed, by combining mark: the base
// letters and, in the same order, what each becomes.
struct Composition {
    char32_t mark;
    const char *bases;
    char32_t composed[12];
};

const Composition kCompositions[] = {
    {0x0300, "AEIOUaeiou", {0xC0, 0xC8, 0xCC, 0xD2, 0xD9, 0xE0, 0xE8, 0xEC, 0xF2, 0xF9}},
    {0x0301,
     "AEIOUYaeiouy",
     {0xC1, 0xC9, 0xCD, 0xD3, 0xDA, 0xDD, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xFD}},
    {0x0302, "AEIOUaeiou", {0xC2, 0xCA, 0xCE, 0xD4, 0xDB, 0xE2, 0xEA, 0xEE, 0xF4, 0xFB}},
    {0x0303, "ANOano", {0xC3, 0xD1, 0xD5, 0xE3, 0xF1, 0xF5}},
    {0x0308,
     "AEIOUYaeiouy",
     {0xC4, 0xCB, 0xCF, 0xD6, 0xDC, 0x178, 0xE4, 0xEB, 0xEF, 0xF6, 0xFC, 0xFF}},
    {0x030A, "Aa", {0xC5, 0xE5}},
    {0x030C, "SZsz", {0x160, 0x17D, 0x161, 0x17E}},
    {0x0327, "Cc", {0xC7, 0xE7}},
};

// The precomposed letter for base + mark, or 0.
char32_t Compose(char32_t base, char32_t mark)
{
    if (base >= 0x80)
        return 0;
    for (const Composition &c : kCompositions) {
        if (c.mark != mark)
            continue;
        const char *found = std::strchr(c.bases, (char)base);
        if (found != nullptr && base != 0)
            return c.composed[found - c.bases];
    }
    return 0;
}

// The Windows-1252 byte for c, or -1.
int Windows1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return (int)c;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == c)
            return 0x80 + i;
    }
    return -1;
}

bool IsZeroWidth(char32_t c)
{
    return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x200E || c == 0x200F || c == 0x2060 ||
           c == 0xFEFF;
}

bool IsSpaceLike(char32_t c)
{
    return c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsEqualNoCase(std::string_view a, const char *b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

} // namespace

const char *EncodingName(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? "utf-8" : "windows-1252";
}

bool ParseEncodingName(std::string_view name, TextEncoding *encoding)
{
    if (IsEqualNoCase(name, "windows-1252")) {
        *encoding = TextEncoding::Windows1252;
        return true;
    }
    if (IsEqualNoCase(name, "utf-8")) {
        *encoding = TextEncoding::Utf8;
        return true;
    }
    return false;
}

namespace {

// The length of the valid UTF-8 sequence at text[i], its code point in *c; 0 if the byte there
// starts none (overlong forms, surrogates and values past U+10FFFF are not valid).
size_t SequenceAt(std::string_view text, size_t i, char32_t *c)
{
    unsigned char lead = (unsigned char)text[i];
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0; // the smallest value this length may carry: no overlong forms
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    }
    if (length == 0 || i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = (unsigned char)text[i + k];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *c = value;
    return length;
}

} // namespace

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        size_t length = SequenceAt(text, i, &c);
        if (length != 0) {
            out.push_back(c);
            i += length;
        } else {
            out.push_back(kReplacement);
            ++i; // only the offending byte: the next one may start a valid sequence
        }
    }
    return out;
}

std::string EscapedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscapedText(&out, text);
    return out;
}

void AppendEscapedText(std::string *out, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        // Runs of plain ASCII as they are: most of what is quoted.
        size_t plain = i;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F &&
               text[plain] != '\\')
            ++plain;
        out->append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size())
            break;
        char32_t c = 0;
        size_t length = SequenceAt(text, i, &c);
        bool shown = length != 0 && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0);
        if (c == '\\' && length == 1) {
            *out += "\\\\";
        } else if (shown) {
            out->append(text.substr(i, length));
        } else {
            // An invalid byte alone; a control character with all of its bytes.
            for (size_t k = 0; k < std::max<size_t>(length, 1); ++k) {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", (unsigned char)text[i + k]);
                *out += escape;
            }
        }
        i += std::max<size_t>(length, 1);
    }
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = kReplacement;
        if (c < 0x80) {
            out.push_back((char)c);
        } else if (c < 0x800) {
            out.push_back((char)(0xC0 | (c >> 6)));
            out.push_back((char)(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back((char)(0xE0 | (c >> 12)));
            out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (c & 0x3F)));
        } else {
            out.push_back((char)(0xF0 | (c >> 18)));
            out.push_back((char)(0x80 | ((c >> 12) & 0x3F)));
            out.push_back((char)(0x80 | ((c >> 6) & 0x3F)));
            out.push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string ValidUtf8(std::string_view text)
{
    // Most text is ASCII: decode only when a byte from 128 up occurs.
    if (IsAscii(text))
        return std::string(text);
    std::u32string decoded = DecodeUtf8(text);
    for (char32_t &c : decoded) {
        if (c == kReplacement)
            c = '?';
    }
    return EncodeUtf8(decoded);
}

std::u32string FoldSpecialForms(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (IsZeroWidth(c))
            continue;
        if (IsSpaceLike(c))
            c = ' ';
        else if (c >= 0xFF01 && c <= 0xFF5E)
            c = c - 0xFF01 + 0x21;
        out.push_back(c);
    }
    return out;
}

bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if ((unsigned char)c >= 0x80)
            return false;
    }
    return true;
}

std::string Utf8ToWindows1252(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    std::u32string text = FoldSpecialForms(DecodeUtf8(utf8));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (i + 1 < text.size()) {
            char32_t composed = Compose(c, text[i + 1]);
            if (composed != 0) {
                c = composed;
                ++i;
            }
        }
        int byte = Windows1252Byte(c);
        out.push_back(byte >= 0 ? (char)byte : '?');
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    if (IsAscii(bytes))
        return std::string(bytes);
    std::u32string text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        unsigned char u = (unsigned char)b;
        char32_t c = u;
        if (u >= 0x80 && u <= 0x9F && kHighControls[u - 0x80] != 0)
            c = kHighControls[u - 0x80];
        text.push_back(c);
    }
    return EncodeUtf8(text);
}

std::string StoredToUtf8(std::string_view stored, TextEncoding encoding)
{
    return encoding == TextEncoding::Windows1252 ? Windows1252ToUtf8(stored) : ValidUtf8(stored);
}

std::string Utf8ToStored(std::string_view utf8, TextEncoding encoding)
{
    return encoding == TextEncoding::Windows1252 ? Utf8ToWindows1252(utf8) : ValidUtf8(utf8);
}

namespace {

// The character of the reference body between '&' and ';' ("amp", "#39", "#x26"), or 0.
char32_t ReferenceValue(std::string_view body)
{
    static const struct {
        const char *name;
        char32_t value;
    } kNamed[] = {{"amp", '&'},  {"lt", '<'},    {"gt", '>'},
                  {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (const auto &named : kNamed) {
        if (body == named.name)
            return named.value;
    }
    if (body.size() < 2 || body[0] != '#')
        return 0;
    bool hex = body[1] == 'x' || body[1] == 'X';
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return 0;
    uint32_t value = 0;
    for (char d : digits) {
        int v = HexValue(d);
        if (v < 0 || (!hex && v > 9))
            return 0;
        value = value * (hex ? 16 : 10) + (uint32_t)v;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return value;
}

} // namespace

std::string DecodeHtmlEntities(std::string_view text)
{
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {
            size_t end = text.find(';', i + 1);
            if (end != std::string_view::npos && end - i <= 12) {
                char32_t value = ReferenceValue(text.substr(i + 1, end - i - 1));
                if (value != 0) {
                    out += EncodeUtf8(std::u32string(1, value));
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(text[i]);
        ++i;
    }
    return out;
}
