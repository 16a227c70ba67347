// Cells of the tool's text outputs: portable, no Windows headers.
#include "TextFormat.h"

#include "Encoding.h"

#include <cstdio>

namespace {

// JSON's escape of a quote, a backslash or a control character.
const char *JsonEscape(unsigned char c, char (&escaped)[8])
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        return escaped;
    }
}

// What JSON makes of each byte: kept, escaped, or (from 128 up) a byte of a UTF-8 sequence.
enum JsonByte : unsigned char { kJsonKept, kJsonEscaped, kJsonHigh };
struct JsonBytes {
    JsonByte of[256];
    constexpr JsonBytes() : of()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = c >= 0x80                                        ? kJsonHigh
                    : c < 0x20 || c == '"' || c == '\\' || c == 0x7F ? kJsonEscaped
                                                                     : kJsonKept;
    }
};
constexpr JsonBytes kJsonBytes;

// Appends utf8 as a JSON string; with ascii, stops at the first byte from 128 up and appends
// nothing then (false), for the caller to make it valid UTF-8 first.
bool AppendJsonEscaped(std::string *out, std::string_view utf8, bool ascii)
{
    size_t start = out->size();
    out->push_back('"');
    // The runs between escapes are appended whole: most cells have no escape at all.
    size_t run = 0;
    char escaped[8];
    for (size_t k = 0; k < utf8.size(); ++k) {
        unsigned char c = (unsigned char)utf8[k];
        JsonByte kind = kJsonBytes.of[c];
        if (kind == kJsonKept || (kind == kJsonHigh && !ascii))
            continue;
        if (kind == kJsonHigh) {
            out->resize(start);
            return false;
        }
        out->append(utf8.data() + run, k - run);
        out->append(JsonEscape(c, escaped));
        run = k + 1;
    }
    out->append(utf8.data() + run, utf8.size() - run);
    out->push_back('"');
    return true;
}

} // namespace

void AppendJsonString(std::string *out, std::string_view text)
{
    // Most text is ASCII, which is valid UTF-8 as it is: it is escaped in the same pass.
    if (!AppendJsonEscaped(out, text, true))
        AppendJsonEscaped(out, ValidUtf8(text), false);
}

std::string JsonString(std::string_view text)
{
    std::string out;
    AppendJsonString(&out, text);
    return out;
}

void AppendCsvField(std::string *out, std::string_view text)
{
    // Quoted also for any other control character (a NUL, a tab): a reader then takes the field
    // whole, every byte as it is.
    bool plain = true;
    for (char c : text)
        plain = plain && c != ',' && c != '"' && (unsigned char)c >= 0x20 && c != 0x7F;
    if (plain) {
        out->append(text);
        return;
    }
    out->push_back('"');
    size_t run = 0;
    for (size_t quote; (quote = text.find('"', run)) != std::string_view::npos; run = quote + 1)
        out->append(text.data() + run, quote + 1 - run).push_back('"');
    out->append(text.data() + run, text.size() - run);
    out->push_back('"');
}

std::string CsvField(const std::string &text)
{
    std::string out;
    AppendCsvField(&out, text);
    return out;
}

void AppendWithoutControls(std::string *out, std::string_view text)
{
    // Most text has nothing to replace: told by a scan before anything is rewritten.
    size_t plain = 0;
    while (plain < text.size() && (unsigned char)text[plain] >= 0x20 &&
           (unsigned char)text[plain] != 0x7F && (unsigned char)text[plain] != 0xC2)
        ++plain;
    if (plain == text.size()) {
        out->append(text);
        return;
    }
    size_t start = out->size();
    out->append(text);
    for (size_t k = start; k < out->size(); ++k) {
        unsigned char c = (unsigned char)(*out)[k];
        if (c < 0x20 || c == 0x7F) {
            (*out)[k] = ' ';
        } else if (c == 0xC2 && k + 1 < out->size() && (unsigned char)(*out)[k + 1] >= 0x80 &&
                   (unsigned char)(*out)[k + 1] <= 0x9F) {
            out->replace(k, 2, " "); // U+0080..U+009F
        }
    }
}
