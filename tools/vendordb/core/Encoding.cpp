// Text encodings: portable, no Windows headers.
#include "Encoding.h"

#include "CodePages.h"
#include "HexDigit.h"
#include "Platform.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace {

const char32_t kReplacement = 0xFFFD;

// The encodings that are code pages, by number; CodePages.h holds a table of each.
constexpr struct {
    TextEncoding encoding;
    unsigned codePage;
} kCodePageEncodings[] = {
    {TextEncoding::Windows1250, 1250}, {TextEncoding::Windows1251, 1251},
    {TextEncoding::Windows1252, 1252}, {TextEncoding::Windows1253, 1253},
    {TextEncoding::Windows1254, 1254}, {TextEncoding::Windows1257, 1257},
};

// The index of a code page's table in kCodePageTables, or -1.
constexpr int IndexOfCodePage(unsigned codePage)
{
    for (size_t i = 0; i < std::size(kCodePageTables); ++i) {
        if (kCodePageTables[i].codePage == codePage)
            return (int)i;
    }
    return -1;
}

constexpr bool EveryCodePageHasItsTable()
{
    for (const auto &entry : kCodePageEncodings) {
        if (IndexOfCodePage(entry.codePage) < 0)
            return false;
    }
    return std::size(kCodePageEncodings) == std::size(kCodePageTables);
}
static_assert(EveryCodePageHasItsTable(), "CodePages.h and kCodePageEncodings differ");

const CodePageTable *TableOfCodePage(unsigned codePage)
{
    return &kCodePageTables[IndexOfCodePage(codePage)];
}

// The table of a code-page encoding; nullptr for UTF-8.
const CodePageTable *TableOf(TextEncoding encoding)
{
    for (const auto &entry : kCodePageEncodings) {
        if (entry.encoding == encoding)
            return TableOfCodePage(entry.codePage);
    }
    return nullptr;
}

// The precomposed letter for base + mark that some code page holds, or 0.
char32_t Compose(char32_t base, char32_t mark)
{
    if (base == 0 || base >= 0x80)
        return 0;
    for (const CodePageComposition &c : kCodePageCompositions) {
        if (c.mark == mark && (unsigned char)c.base == base)
            return c.composed;
    }
    return 0;
}

// The table's byte for c, or -1.
int CodePageByte(const CodePageTable &table, char32_t c)
{
    if (c < 0x80)
        return (int)c;
    for (int i = 0; i < 128; ++i) {
        if (table.high[i] != 0 && table.high[i] == c)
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
    const CodePageTable *table = TableOf(encoding);
    return table != nullptr ? table->name : "utf-8";
}

bool ParseEncodingName(std::string_view name, TextEncoding *encoding)
{
    if (IsEqualNoCase(name, "utf-8")) {
        *encoding = TextEncoding::Utf8;
        return true;
    }
    for (const auto &entry : kCodePageEncodings) {
        if (IsEqualNoCase(name, TableOfCodePage(entry.codePage)->name)) {
            *encoding = entry.encoding;
            return true;
        }
    }
    return false;
}

std::string EncodingNameList()
{
    std::string list;
    for (const auto &entry : kCodePageEncodings)
        list += std::string(list.empty() ? "" : ", ") + TableOfCodePage(entry.codePage)->name;
    return list + " or utf-8";
}

unsigned CodePageOf(TextEncoding encoding)
{
    const CodePageTable *table = TableOf(encoding);
    return table != nullptr ? table->codePage : 0;
}

TextEncoding SystemEncoding()
{
    unsigned codePage = AnsiCodePage();
    for (const auto &entry : kCodePageEncodings) {
        if (entry.codePage == codePage)
            return entry.encoding;
    }
    return TextEncoding::Windows1252;
}

bool HasAnsiCodePage()
{
    return AnsiCodePage() != 0;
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
    // Eight bytes at a time: every cell of an export passes here.
    const uint64_t kHighBits = 0x8080808080808080u;
    size_t k = 0;
    uint64_t high = 0;
    for (; k + 8 <= text.size(); k += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + k, 8);
        high |= word;
    }
    for (; k < text.size(); ++k)
        high |= (unsigned char)text[k];
    return (high & kHighBits) == 0;
}

std::string Utf8ToCodePage(std::string_view utf8, TextEncoding encoding)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    const CodePageTable &table = *TableOf(encoding);
    std::u32string text = FoldSpecialForms(DecodeUtf8(utf8));
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        int byte = -1;
        if (i + 1 < text.size()) {
            char32_t composed = Compose(text[i], text[i + 1]);
            byte = composed != 0 ? CodePageByte(table, composed) : -1;
            if (byte >= 0)
                ++i;
        }
        if (byte < 0)
            byte = CodePageByte(table, text[i]);
        out.push_back(byte >= 0 ? (char)byte : '?');
    }
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, TextEncoding encoding)
{
    if (IsAscii(bytes))
        return std::string(bytes);
    const CodePageTable &table = *TableOf(encoding);
    std::u32string text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        unsigned char u = (unsigned char)b;
        char32_t c = u;
        if (u >= 0x80) {
            c = table.high[u - 0x80];
            if (c == 0)
                c = u < 0xA0 ? u : kReplacement;
        }
        text.push_back(c);
    }
    return EncodeUtf8(text);
}

std::string Utf8ToWindows1252(std::string_view utf8)
{
    return Utf8ToCodePage(utf8, TextEncoding::Windows1252);
}

std::string Windows1252ToUtf8(std::string_view bytes)
{
    return CodePageToUtf8(bytes, TextEncoding::Windows1252);
}

std::string StoredToUtf8(std::string_view stored, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? ValidUtf8(stored) : CodePageToUtf8(stored, encoding);
}

std::string Utf8ToStored(std::string_view utf8, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? ValidUtf8(utf8) : Utf8ToCodePage(utf8, encoding);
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
