// Cells of the tool's text outputs: JSON strings and CSV fields.
#pragma once

#include <string>
#include <string_view>

// text as a JSON string, quotes included. text is UTF-8.
std::string JsonString(std::string_view text);
// The same appended to out, which a writer of many cells reuses.
void AppendJsonString(std::string *out, std::string_view text);

// text as one CSV field (RFC 4180), every byte kept: quoted, its quotes doubled, when it holds a
// comma, a quote, a line break or another control character (NUL included).
std::string CsvField(const std::string &text);
// The same appended to out.
void AppendCsvField(std::string *out, std::string_view text);

// Appends text to out with every control character (C0, tabs and line breaks among them, DEL,
// and C1 in UTF-8) as a space: for a field of a line, which a tab or a line break would end and
// a reader's C string a NUL would cut.
void AppendWithoutControls(std::string *out, std::string_view text);
