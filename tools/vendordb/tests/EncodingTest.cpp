// Text encodings: what each UTF-8 text becomes in Windows-1252 and the other code pages, and
// back; HTML entities.
#include "Encoding.h"

#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>
#endif

namespace {

struct ConversionCase {
    const char *utf8;
    const char *windows1252;
};

// clang-format off: one case a line, the comment saying what it holds
const ConversionCase kToWindows1252[] = {
    {"Acme Networks", "Acme Networks"},
    {"Pr\xC3\xBC"
     "ftechnik",
     "Pr\xFC"
     "ftechnik"}, // U+00FC
    {"Stra\xC3\x9F"
     "e",
     "Stra\xDF"
     "e"},                        // U+00DF
    {"\xE2\x82\xAC 5", "\x80 5"}, // euro sign
    {"Xi\xE2\x80\x99"
     "an",
     "Xi\x92"
     "an"}, // right single quote
    {"A\xE2\x80\x93"
     "B",
     "A\x96"
     "B"},                                      // en dash
    {"\xC5\xA0koda \xC5\xBD", "\x8Akoda \x8E"}, // S and Z with caron
    {"Sichuan\xC2\xA0"
     "AI-Link",
     "Sichuan AI-Link"}, // no-break space
    {"a\xE2\x80\x82"
     "b\xE3\x80\x80"
     "c",
     "a b c"}, // en and ideographic space
    {"\xE2\x80\x8B"
     "ASUNG",
     "ASUNG"}, // zero-width space
    {"x\xE2\x80\x8E"
     "y\xEF\xBB\xBF",
     "xy"},                            // direction mark, BOM
    {"CO.\xEF\xBC\x8CLTD", "CO.,LTD"}, // full-width comma
    {"\xEF\xBC\x88"
     "HK\xEF\xBC\x89\xEF\xBC\x9A\xEF\xBC\x91",
     "(HK):1"}, // full-width ( ) : 1
    {"Mu\xCC\x88"
     "ller",
     "M\xFC"
     "ller"},                    // u + combining diaeresis
    {"Jose\xCC\x81", "Jos\xE9"}, // e + combining acute
    {"x\xCC\x81", "x?"},         // no precomposed form
    {"\xC5\x81\xC3\xB3"
     "d\xC5\xBA",
     "?\xF3"
     "d?"},                             // L with stroke, z acute
    {"\xE4\xB8\x8A\xE6\xB5\xB7", "??"}, // CJK
    {"a\xFF"
     "b",
     "a?b"},                          // invalid byte
    {"a\xC3", "a?"},                  // cut short
    {"\xC0\xAF", "??"},               // overlong
    {"\xED\xA0\x80", "???"},          // surrogate
    {"\xC3\x28", "?("},               // bad continuation
    {"\xF0\x9F\x98\x80", "?"},        // outside the BMP
    {"\xC2\xAD\xC2\xAE", "\xAD\xAE"}, // soft hyphen, (R)
};
// clang-format on

TEST(Encoding, Utf8BecomesWindows1252)
{
    for (const ConversionCase &c : kToWindows1252)
        EXPECT_EQ(c.windows1252, Utf8ToWindows1252(c.utf8)) << "from \"" << c.utf8 << "\"";
}

TEST(Encoding, EveryWindows1252CharacterComesBackThroughUtf8)
{
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        // 0xA0, the no-break space, is stored as a space on purpose; the five undefined bytes
        // are never written.
        bool skipped = byte == 0xA0 || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
                       byte == 0x90 || byte == 0x9D;
        if (skipped)
            continue;
        std::string original(1, (char)byte);
        std::string utf8 = Windows1252ToUtf8(original);
        EXPECT_EQ(ValidUtf8(utf8), utf8) << "byte " << byte;
        EXPECT_EQ(original, Utf8ToWindows1252(utf8)) << "byte " << byte;
    }
    EXPECT_EQ("\xC2\x81", Windows1252ToUtf8("\x81"));
}

TEST(Encoding, InvalidUtf8BecomesQuestionMarksAndValidTextStays)
{
    EXPECT_EQ("ok \xC3\xBC \xE2\x82\xAC", ValidUtf8("ok \xC3\xBC \xE2\x82\xAC"));
    EXPECT_EQ("a?b??", ValidUtf8("a\x80"
                                 "b\xC3\xC3"));
    // Double-encoded text ("FÃƒ" for "Fü") is valid UTF-8 and stays as registered.
    EXPECT_EQ("F\xC3\x83\xC6\x92", ValidUtf8("F\xC3\x83\xC6\x92"));
}

// IsAscii reads eight bytes at a time: a byte from 128 up is found at every place of a word and
// of the bytes after the last whole word, and DEL is ASCII.
TEST(Encoding, ABytePast127AnywhereIsNoAscii)
{
    for (size_t size = 0; size <= 20; ++size) {
        std::string text(size, '\x7F');
        EXPECT_TRUE(IsAscii(text)) << size;
        for (size_t at = 0; at < size; ++at) {
            for (char high : {'\x80', '\xFF'}) {
                std::string one = text;
                one[at] = high;
                EXPECT_FALSE(IsAscii(one)) << size << " " << at;
                EXPECT_FALSE(IsAscii(std::string_view(one).substr(at))) << size << " " << at;
            }
        }
    }
}

TEST(Encoding, StoredTextIsPrintedAndTypedTextSearchedInTheDatabaseEncoding)
{
    EXPECT_EQ("M\xC3\xBCller", StoredToUtf8("M\xFCller", TextEncoding::Windows1252));
    EXPECT_EQ("M\xC3\xBCller", StoredToUtf8("M\xC3\xBCller", TextEncoding::Utf8));
    EXPECT_EQ("M\xFCller", Utf8ToStored("M\xC3\xBCller", TextEncoding::Windows1252));
    EXPECT_EQ("M\xC3\xBCller", Utf8ToStored("M\xC3\xBCller", TextEncoding::Utf8));
}

TEST(Encoding, NamesOfTheEncodings)
{
    TextEncoding encoding = TextEncoding::Utf8;
    EXPECT_TRUE(ParseEncodingName("Windows-1252", &encoding));
    EXPECT_EQ(TextEncoding::Windows1252, encoding);
    EXPECT_TRUE(ParseEncodingName("utf-8", &encoding));
    EXPECT_EQ(TextEncoding::Utf8, encoding);
    EXPECT_FALSE(ParseEncodingName("latin1", &encoding));
    EXPECT_FALSE(ParseEncodingName("utf8", &encoding));
    EXPECT_STREQ("windows-1252", EncodingName(TextEncoding::Windows1252));
    EXPECT_STREQ("utf-8", EncodingName(TextEncoding::Utf8));
}

const ConversionCase kEntities[] = {
    {"JTEC Card &amp; Communication", "JTEC Card & Communication"},
    {"GmbH &amp;Co. KG", "GmbH &Co. KG"},
    {"&quot;RPC&quot;", "\"RPC\""},
    {"Xi&#39;an &#x26; &#X26;", "Xi'an & &"},
    {"&lt;b&gt; &apos;", "<b> '"},
    {"a&nbsp;b", "a\xC2\xA0"
                 "b"},
    {"&#252;", "\xC3\xBC"},
    {"&amp;amp;", "&amp;"},   // decoded once, as the file means it
    {"AT&T R&D", "AT&T R&D"}, // a bare '&' stays
    {"&nosuch; &#; &#x; &#0; &#xD800; &#99999999;", "&nosuch; &#; &#x; &#0; &#xD800; &#99999999;"},
    {"&amp", "&amp"},
};

TEST(Encoding, HtmlEntitiesAreDecodedAndOtherAmpersandsKept)
{
    for (const ConversionCase &c : kEntities)
        EXPECT_EQ(c.windows1252, DecodeHtmlEntities(c.utf8)) << "from \"" << c.utf8 << "\"";
}

struct EscapeCase {
    std::string text, escaped;
};

const EscapeCase kEscapes[] = {
    {"00:1A:2B", "00:1A:2B"},
    {std::string("a\0b", 3), "a\\x00b"},
    // A replacement character the text holds stays, beside the invalid bytes escaped (a fuzz
    // finding against a check that took ValidUtf8's '?' for it as a fault).
    {"\xFF\xFF\xEF\xBF\xBD", "\\xFF\\xFF\xEF\xBF\xBD"},
    {"\t\r\n\x1B\x7F", "\\x09\\x0D\\x0A\\x1B\\x7F"},
    {"Pr\xC3\xBC"
     "f \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Pr\xC3\xBC"
     "f \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"\xC3", "\\xC3"},                   // a sequence cut short
    {"\xC3(", "\\xC3("},                 // ... by another character
    {"\xC0\xAF", "\\xC0\\xAF"},          // an overlong form
    {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate
    {"\xC2\x85", "\\xC2\\x85"},          // a C1 control character, both bytes
    {"\\x41", "\\\\x41"},                // a backslash: no two inputs alike
    {"", ""},
};

TEST(Encoding, EscapedTextIsValidUtf8OnOneLine)
{
    for (const EscapeCase &c : kEscapes) {
        std::string escaped = EscapedText(c.text);
        EXPECT_EQ(c.escaped, escaped) << "from \"" << EscapedText(c.text) << "\"";
        EXPECT_EQ(EncodeUtf8(DecodeUtf8(escaped)), escaped) << "well-formed UTF-8";
    }
}

// Every code page's name, as --encoding takes it.
const char *const kCodePageNames[] = {"windows-1250", "windows-1251", "windows-1252",
                                      "windows-1253", "windows-1254", "windows-1257"};

TEST(Encoding, NamesOfEveryCodePage)
{
    for (const char *name : kCodePageNames) {
        TextEncoding encoding = TextEncoding::Utf8;
        ASSERT_TRUE(ParseEncodingName(name, &encoding)) << name;
        EXPECT_STREQ(name, EncodingName(encoding));
        EXPECT_EQ(std::stoul(std::string(name).substr(8)), CodePageOf(encoding));
    }
    EXPECT_EQ(0u, CodePageOf(TextEncoding::Utf8));
    EXPECT_EQ("windows-1250, windows-1251, windows-1252, windows-1253, windows-1254, "
              "windows-1257 or utf-8",
              EncodingNameList());
}

// The registry's own names and addresses in the letters of each code page, and the bytes of
// some of those letters, as the code page's standard gives them.
struct CodePageCase {
    const char *encoding;
    const char *utf8;
    const char *bytes; // the start of utf8 in the code page
};

// clang-format off
const CodePageCase kCodePageCases[] = {
    {"windows-1250", "ul. Pu\u0142awska 431 Warsaw", "ul. Pu\xB3" "awska"},       // Novus Security, PL
    {"windows-1250", "Stanis\u0142awa Wyspia\u0144skiego 11 Zielona G\u00F3ra",
                     "Stanis\xB3" "awa Wyspia\xF1skiego 11 Zielona G\xF3ra"},
    {"windows-1250", "Praha - \u0158eporyje", "Praha - \xD8" "eporyje"},           // Sator Controls, CZ
    {"windows-1250", "Ke Zdravotn\u00EDmu st\u0159edisku 103/1", "Ke Zdravotn\xEDmu st\xF8" "edisku"},
    {"windows-1250", "Lan\u0161kroun-Ostrovsk\u00E9 P\u0159edm\u011Bst\u00ED",
                     "Lan\x9Akroun-Ostrovsk\xE9 P\xF8" "edm\xEC" "st\xED"},
    {"windows-1254", "KAEL M\u00DCHEND\u0130SL\u0130K ELEKTRON\u0130K T\u0130CARET SANAY\u0130 "
                     "L\u0130M\u0130TED \u015E\u0130RKET\u0130", "KAEL M\xDCHEND\xDDSL\xDDK"},
    {"windows-1254", "Tantavi Mahallesi Mente\u015Fo\u011Flu Cad. \u0130stanbul",
                     "Tantavi Mahallesi Mente\xFEo\xF0lu Cad. \xDDstanbul"},
    {"windows-1254", "Edata Elektronik San. ve Tic. A.\u015E.", "Edata Elektronik San. ve Tic. A.\xDE."},
    {"windows-1251", "\u041E\u041E\u041E \"\u0420\u041E\u041D\u0415\u041A\u0421\"",     // RU
                     "\xCE\xCE\xCE \"\xD0\xCE\xCD\xC5\xCA\xD1\""},
    {"windows-1251", "2-\u044F \u041A\u0430\u0431\u0435\u043B\u044C\u043D\u0430\u044F",
                     "2-\xFF \xCA\xE0\xE1\xE5\xEB\xFC\xED\xE0\xFF"},
    {"windows-1257", "Kr\u0101slavas iela 5 Vecstropi", "Kr\xE2slavas iela"},     // SIA TeleSet, LV
    {"windows-1253", "\u0391\u03B8\u03AE\u03BD\u03B1", "\xC1\xE8\xDE\xED\xE1"},    // no Greek registrant yet
    {"windows-1252", "Pr\u00FCftechnik Condition Monitoring", "Pr\xFC" "ftechnik"},
};
// clang-format on

TEST(Encoding, TheRegistrysLettersComeBackThroughEachCodePage)
{
    for (const CodePageCase &c : kCodePageCases) {
        TextEncoding encoding;
        ASSERT_TRUE(ParseEncodingName(c.encoding, &encoding));
        std::string stored = Utf8ToStored(c.utf8, encoding);
        EXPECT_EQ(c.bytes, stored.substr(0, std::string(c.bytes).size()))
            << c.encoding << " " << c.utf8;
        EXPECT_EQ(std::string::npos, stored.find('?')) << c.encoding << " " << c.utf8;
        EXPECT_EQ(c.utf8, StoredToUtf8(stored, encoding)) << c.encoding;
    }
    // A letter a code page lacks is '?'; a letter and a combining accent become the code page's
    // precomposed letter where it has one.
    EXPECT_EQ("KAEL M\xDCHEND?SL?K", Utf8ToWindows1252("KAEL M\u00DCHEND\u0130SL\u0130K"));
    EXPECT_EQ("\xDDstanbul \xFE",
              Utf8ToStored("I\u0307stanbul s\u0327", TextEncoding::Windows1254));
    EXPECT_EQ("P\xF8", Utf8ToStored("Pr\u030C", TextEncoding::Windows1250));
    EXPECT_EQ("I?", Utf8ToWindows1252("I\u0307"));
    EXPECT_EQ("r?", Utf8ToWindows1252("r\u030C"));
}

TEST(Encoding, EveryByteOfEachCodePageIsAsIconvHasIt)
{
#if __has_include(<iconv.h>)
    for (const char *name : kCodePageNames) {
        TextEncoding encoding;
        ASSERT_TRUE(ParseEncodingName(name, &encoding));
        std::string iconvName = "CP" + std::to_string(CodePageOf(encoding));
        iconv_t converter = iconv_open("UTF-8", iconvName.c_str());
        ASSERT_NE((iconv_t)-1, converter) << iconvName;
        int defined = 0;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            char in[1] = {(char)byte}, out[8] = {};
            char *inPointer = in, *outPointer = out;
            size_t inLeft = 1, outLeft = sizeof out;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            bool known = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != (size_t)-1;
            std::string ours = StoredToUtf8(std::string(1, (char)byte), encoding);
            if (known) {
                ++defined;
                std::string theirs(out, outPointer);
                EXPECT_EQ(theirs, ours) << name << " byte " << byte;
                // No-break space is stored as a space on purpose.
                if (theirs != "\xC2\xA0") {
                    EXPECT_EQ(std::string(1, (char)byte), Utf8ToStored(theirs, encoding))
                        << name << " byte " << byte;
                }
            } else {
                char32_t undefined = byte < 0xA0 ? (char32_t)byte : 0xFFFD;
                EXPECT_EQ(EncodeUtf8(std::u32string(1, undefined)), ours)
                    << name << " byte " << byte;
            }
        }
        iconv_close(converter);
        EXPECT_GT(defined, 100) << name;
    }
#else
    GTEST_SKIP() << "no iconv here";
#endif
}

} // namespace
