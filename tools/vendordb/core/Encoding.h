// Text encodings: the UTF-8 of the registry files, the Windows-1252 the program shows, HTML
// entities.
#pragma once

#include <string>
#include <string_view>

enum class TextEncoding { Windows1252, Utf8 };

// "windows-1252" or "utf-8", the names the command line and the metadata use.
const char *EncodingName(TextEncoding encoding);
// Accepts the names EncodingName gives (case ignored); false for any other.
bool ParseEncodingName(std::string_view name, TextEncoding *encoding);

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

// UTF-8 to the bytes of Windows-1252: FoldSpecialForms first, a letter followed by a combining
// accent becomes its precomposed form where the code page has one, and every character the code
// page lacks (and every invalid byte) becomes '?'.
std::string Utf8ToWindows1252(std::string_view utf8);
// Windows-1252 bytes to UTF-8; the five bytes the code page leaves undefined map to U+0081 etc.,
// as Windows maps them.
std::string Windows1252ToUtf8(std::string_view bytes);

// Stored text as UTF-8 for printing: converted when the database holds Windows-1252.
std::string StoredToUtf8(std::string_view stored, TextEncoding encoding);
// UTF-8 typed on the command line as the database holds it, so a search compares like with like.
std::string Utf8ToStored(std::string_view utf8, TextEncoding encoding);

// Decodes the character references of HTML: &amp; &lt; &gt; &quot; &apos; &nbsp; and &#NNN; &#xHH;.
// Anything else that starts with '&' is kept as written.
std::string DecodeHtmlEntities(std::string_view text);
