// The name column: the registered name made easy to read and to search.
#pragma once

#include <string>
#include <string_view>

// From the registered name (UTF-8, entities already decoded):
// - no-break spaces, zero-width characters and full-width punctuation made plain;
// - legal forms and their filler dropped as whole words ("Inc.", "Co.,Ltd", "GmbH & Co. KG",
//   "Private Limited", ...): a run of them at the end of the name or of a part of it (before a
//   comma, a parenthesis or the end), and any run of two or more wherever it stands; never the
//   first word; the punctuation they leave behind tidied;
// - a name written all in capitals put in ordinary case, word by word: words of up to three
//   letters stay in capitals (acronyms such as ZTE, NEC), so do words joined to a digit (3COM);
//   "and", "of", "the", "de" ... become small.
// Nothing is ever cut short; if dropping would leave nothing, the registered name is kept.
std::string CleanVendorName(std::string_view registered);

// True for a word that CleanVendorName may drop: a legal form or a word of one ("Inc.", "Co",
// "GmbH", "Company", "&"), compared without dots and ASCII case.
bool IsFillerWord(std::string_view word);
