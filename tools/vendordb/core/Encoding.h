// Text encodings: the UTF-8 of the registry files, the Windows code pages the program shows,
// HTML entities.
#pragma once

#include <string>
#include <string_view>

// How a database stores its text: a Windows code page (the program shows the bytes in the
// system's ANSI code page) or UTF-8. Windows1252 comes first, as the default.
enum class TextEncoding {
    Windows1252,
    Utf8,
    Windows1250,
    Windows1251,
    Windows1253,
    Windows1254,
    Windows1257
};

// "windows-1252", "utf-8" and so on, the names the command line and the metadata use.
const char *EncodingName(TextEncoding encoding);
// Accepts the names EncodingName gives (case ignored); false for any other.
bool ParseEncodingName(std::string_view name, TextEncoding *encoding);
// Every name EncodingName gives, for messages and help: "windows-1250, ..., windows-1257 or
// utf-8".
std::string EncodingNameList();
// The Windows code page of an encoding, 0 for UTF-8.
unsigned CodePageOf(TextEncoding encoding);

// The encoding the program shows on this system: on Windows the ANSI code page where it is one
// of the code pages above, else Windows-1252; Windows-1252 where there is no ANSI code page.
TextEncoding SystemEncoding();
// Whether the system has an ANSI code page (Windows), which a database is to follow.
bool HasAnsiCodePage();

bool IsAscii(std::string_view text);

// Code points of UTF-8 text; every byte that is not part of a valid sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

// Outside input as a message quotes it: valid UTF-8 characters as they are; control characters
// (NUL, tabs and line breaks among them, C1 too) and every invalid byte as \xNN, a backslash as
// \\. The result is valid UTF-8 on one line, and no two inputs give the same text.
std::string EscapedText(std::string_view text);
// The same, appended to out.
void AppendEscapedText(std::string *out, std::string_view text);

// The text with every invalid byte replaced by '?', so what is stored is always valid UTF-8.
std::string ValidUtf8(std::string_view text);

// Spaces, zero-width characters and full-width forms made plain: no-break and other typographic
// spaces and the ideographic space become ' ', zero-width and direction marks are dropped,
// U+FF01..U+FF5E become their ASCII forms. The rest is left alone.
std::u32string FoldSpecialForms(std::u32string_view text);

// UTF-8 to the bytes of a code page (an encoding other than Utf8): FoldSpecialForms first, a
// letter followed by a combining accent becomes its precomposed form where the code page has
// one, and every character the code page lacks (and every invalid byte) becomes '?'.
std::string Utf8ToCodePage(std::string_view utf8, TextEncoding encoding);
// A code page's bytes to UTF-8. A byte from 0x80 to 0x9F that the code page leaves undefined maps
// to U+0080..U+009F, as Windows maps them; an undefined byte above to U+FFFD.
std::string CodePageToUtf8(std::string_view bytes, TextEncoding encoding);
// The same for Windows-1252.
std::string Utf8ToWindows1252(std::string_view utf8);
std::string Windows1252ToUtf8(std::string_view bytes);

// Stored text as UTF-8 for printing: converted when the database holds a code page.
std::string StoredToUtf8(std::string_view stored, TextEncoding encoding);
// UTF-8 typed on the command line as the database holds it, so a search compares like with like.
std::string Utf8ToStored(std::string_view utf8, TextEncoding encoding);

// Decodes the character references of HTML: &amp; &lt; &gt; &quot; &apos; &nbsp; and &#NNN; &#xHH;.
// Anything else that starts with '&' is kept as written.
std::string DecodeHtmlEntities(std::string_view text);
