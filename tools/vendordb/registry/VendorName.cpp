// The name column: portable, no Windows headers.
#include "VendorName.h"

#include "Encoding.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// Legal forms, written as compared: dots removed, ASCII lower case.
const char *const kLegalForms[] = {
    "inc",       "incorporated", "ltd",         "limited", "ltda",      "co",    "coltd",
    "colimited", "corp",         "corporation", "llc",     "llp",       "lp",    "plc",
    "gmbh",      "mbh",          "gesmbh",      "gmbh&co", "gmbh&cokg", "ag",    "kg",
    "kgaa",      "cokg",         "sa",          "sau",     "sas",       "sac",   "sarl",
    "sl",        "slu",          "srl",         "spa",     "sro",       "spzoo", "bv",
    "nv",        "pty",          "pte",         "pvt",     "bhd",       "sdn",   "ab",
    "oy",        "oyj",          "as",          "asa",     "a/s",       "aps",   "kk",
    "kft",       "zrt",          "jsc",         "ojsc",    "cjsc",      "pjsc",  "ek",
    "ev",        "cv",           "tbk",         "lda",     "sti",       "pt",    "lt",
    "ag&co",     "&co",          "co;ltd",      "sp",      "oo",        "doo",   "eireli",
    "ou",        "se",           "o",           "r",       "spol", // "Sp. z o. o.", "spol. s r. o."
    "snc",       "sirketi", // Italian "s.n.c."; Turkish "Limited Şirketi", "Anonim Şirketi"
    "co;",                  // "CO; LTD": the semicolon stays on the word before the space
};
// Words that are filler only when a legal form follows: "Company Limited", "Private Limited".
const char *const kLeadWords[] = {"company", "private", "public", "anonim"};
// Words that join two legal forms: "GmbH & Co. KG", "GmbH + Co. KG", "S.A. de C.V.".
// "z", "s": "Sp. z o.o.", "spol. s r. o."
const char *const kJoinWords[] = {"&", "+", "and", "de", "und", "z", "s"};
// Words written small inside a name put in ordinary case.
// Portuguese and Spanish "e", "em", "y" and Turkish "ve" among them.
const char *const kSmallWords[] = {"and", "the", "of", "for", "de",  "del", "der", "des",
                                   "di",  "du",  "la", "le",  "und", "von", "van", "et",
                                   "da",  "do",  "e",  "em",  "y",   "ve"};

enum WordKind { kPlainWord, kLegalForm, kLeadWord, kJoinWord };

// Views into the name's text, which outlives them.
struct Token {
    std::u32string_view text;
    std::u32string_view before; // the separator in front of it: spaces and commas
    WordKind kind = kPlainWord;
    bool dropped = false;
};

bool IsSeparator(char32_t c)
{
    return c == ' ' || c == ',';
}

bool IsParen(const Token &t)
{
    return t.text.size() == 1 && (t.text[0] == '(' || t.text[0] == ')');
}

// The token as the lists are written: dots removed, ASCII lower case; "" if not plain ASCII.
std::string Folded(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text) {
        if (c == 0x15E || c == 0x15F)
            c = 's'; // the Turkish "Şti."
        if (c == 0xDC || c == 0xFC)
            c = 'u'; // the Estonian "OÜ"
        if (c == 0x130 || c == 0x131)
            c = 'i'; // the Turkish "LİMİTED ŞİRKETİ"
        if (c >= 0x80)
            return "";
        if (c == '.')
            continue;
        out.push_back(c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : (char)c);
    }
    return out;
}

template <size_t N> bool InList(const std::string &word, const char *const (&list)[N])
{
    for (const char *entry : list) {
        if (word == entry)
            return true;
    }
    return false;
}

template <size_t N> std::unordered_set<std::string> SetOf(const char *const (&list)[N])
{
    return std::unordered_set<std::string>(std::begin(list), std::end(list));
}

WordKind KindOf(std::u32string_view text)
{
    static const std::unordered_set<std::string> legal = SetOf(kLegalForms);
    static const std::unordered_set<std::string> lead = SetOf(kLeadWords);
    static const std::unordered_set<std::string> join = SetOf(kJoinWords);
    if (text.size() > 20)
        return kPlainWord; // longer than any listed word, even with its dots
    std::string word = Folded(text);
    if (word.empty())
        return kPlainWord;
    if (legal.count(word) != 0)
        return kLegalForm;
    // A legal form with the joining sign glued on: "GmbH& Co KG", "GmbH+ Co. KG".
    if (word.size() > 1 && (word.back() == '&' || word.back() == '+') &&
        legal.count(word.substr(0, word.size() - 1)) != 0)
        return kLegalForm;
    if (lead.count(word) != 0)
        return kLeadWord;
    if (join.count(word) != 0)
        return kJoinWord;
    return kPlainWord;
}

bool IsLegal(const Token &t)
{
    return t.kind == kLegalForm;
}

bool IsPlainLetter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
}

// A word with a legal form glued on by a dot, "Ltd.Dongguan" or "Tietech.Co.", in its parts;
// initials such as "U.S.A." stay whole. A loop, not a recursion, and each dot looked at once:
// a name of thousands of glued forms costs no stack and linear time.
void SplitGlued(std::u32string_view word, std::vector<std::u32string_view> *parts)
{
    // Where two letters last stand side by side, and the end of the first such pair at or after
    // start: whether a part has two letters is then a comparison.
    size_t lastPairStart = std::u32string_view::npos;
    for (size_t i = 1; i < word.size(); ++i) {
        if (IsPlainLetter(word[i - 1]) && IsPlainLetter(word[i]))
            lastPairStart = i - 1;
    }
    size_t start = 0; // what is not yet split off: word[start..]
    size_t pairEnd = 1;
    auto firstPairEndFrom = [&]() {
        pairEnd = std::max(pairEnd, start + 1);
        while (pairEnd < word.size() &&
               !(IsPlainLetter(word[pairEnd - 1]) && IsPlainLetter(word[pairEnd])))
            ++pairEnd;
        return pairEnd;
    };
    for (size_t p = start + 1; p + 1 < word.size(); ++p) {
        if (word[p] != '.')
            continue;
        std::u32string_view legal = word.substr(start, p + 1 - start);
        bool restHasTwoLetters = lastPairStart != std::u32string_view::npos && lastPairStart > p;
        if (KindOf(legal) == kLegalForm && restHasTwoLetters) {
            parts->push_back(legal);
            start = p + 1;
            p = start; // the loop goes on from the second character of the rest
            continue;
        }
        legal = word.substr(p);
        if (KindOf(legal) == kLegalForm && firstPairEndFrom() < p) {
            parts->push_back(word.substr(start, p - start));
            parts->push_back(legal);
            return;
        }
    }
    parts->push_back(word.substr(start));
}

std::vector<Token> Tokenize(const std::u32string &text)
{
    std::vector<Token> tokens;
    tokens.reserve(16);
    std::vector<std::u32string_view> parts;
    parts.reserve(4);
    std::u32string_view all(text);
    size_t i = 0;
    size_t separator = 0;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        if (text[i] == '(' || text[i] == ')') {
            ++i;
        } else {
            while (i < text.size() && !IsSeparator(text[i]) && text[i] != '(' && text[i] != ')')
                ++i;
        }
        std::u32string_view word = all.substr(start, i - start);
        if (word.find_first_not_of(U'.') == std::u32string_view::npos)
            continue; // a lone "." as in "Co,. Ltd" belongs to the separator
        parts.clear();
        SplitGlued(word, &parts);
        for (size_t k = 0; k < parts.size(); ++k) {
            Token token;
            token.before =
                k == 0 ? all.substr(separator, start - separator) : std::u32string_view();
            token.text = parts[k];
            token.kind = KindOf(token.text);
            tokens.push_back(token);
        }
        separator = i;
    }
    return tokens;
}

// Marks the run of legal forms that ends at tokens[last], if any, and returns its length. Never
// reaches tokens[0]: a name is not dropped from its first word.
int DropRunEndingAt(std::vector<Token> &tokens, size_t last, bool evenIfSingle)
{
    std::vector<size_t> run;
    for (size_t j = last; j >= 1; --j) {
        const Token &t = tokens[j];
        if (IsParen(t) || t.dropped)
            break;
        bool nextInRun = !run.empty() && run.back() == j + 1;
        bool nextIsLegal = nextInRun && IsLegal(tokens[j + 1]);
        if (t.kind == kLegalForm) {
            run.push_back(j);
        } else if (nextInRun && t.kind == kLeadWord) {
            run.push_back(j);
        } else if (nextIsLegal && t.kind == kJoinWord && j >= 2 && IsLegal(tokens[j - 1])) {
            run.push_back(j);
        } else {
            break;
        }
    }
    // A run must end with a legal form, not with a lead word.
    if (run.empty() || (run.size() < 2 && !evenIfSingle))
        return 0;
    for (size_t j : run)
        tokens[j].dropped = true;
    return (int)run.size();
}

bool EndsPart(const std::vector<Token> &tokens, size_t k)
{
    if (k + 1 == tokens.size())
        return true;
    const Token &next = tokens[k + 1];
    return IsParen(next) || next.before.find(',') != std::u32string_view::npos;
}

// Joins the kept tokens: a dropped run takes the separator in front of it along; what followed
// it keeps a comma if it had one.
std::u32string Join(const std::vector<Token> &tokens)
{
    std::u32string out;
    bool droppedSince = false;
    bool first = true;
    for (const Token &t : tokens) {
        if (t.dropped) {
            droppedSince = true;
            continue;
        }
        if (!first) {
            bool comma = t.before.find(',') != std::u32string_view::npos;
            if (droppedSince)
                out += (t.text == U")") ? U"" : comma ? U", " : U" ";
            else if (!t.before.empty())
                out += comma ? (t.before.back() == ' ' ? U", " : U",") : U" ";
        }
        out += t.text;
        first = false;
        droppedSince = false;
    }
    return out;
}

bool IsTrailingJunk(char32_t c)
{
    return c == ' ' || c == ',' || c == ';' || c == ':' || c == '&' || c == '-' || c == 0x2013 ||
           c == '/' || c == '+';
}

// "7+", "Notepad++": plus signs glued to their word are part of the name ("7+ Kft" is "7+").
bool EndsInGluedPlus(const std::u32string &text)
{
    size_t k = text.size();
    while (k > 0 && text[k - 1] == '+')
        --k;
    return k < text.size() && k > 0 && !IsTrailingJunk(text[k - 1]);
}

// Removes what dropping left dangling: "()" and separators and joining words at the end. Each
// pass is linear, whatever the name: no rescans from the start.
std::u32string Tidy(const std::u32string &text)
{
    // Empty parentheses, also those that emptying others leaves: "(( ))" goes whole.
    std::u32string kept;
    kept.reserve(text.size());
    for (char32_t c : text) {
        size_t n = kept.size();
        if (c == ')' && n >= 1 && kept[n - 1] == '(') {
            kept.pop_back();
            continue;
        }
        if (c == ')' && n >= 2 && kept[n - 1] == ' ' && kept[n - 2] == '(') {
            kept.resize(n - 2);
            continue;
        }
        kept.push_back(c);
    }
    for (;;) {
        while (!kept.empty() && IsTrailingJunk(kept.back()) && !EndsInGluedPlus(kept))
            kept.pop_back();
        size_t space = kept.rfind(' ');
        if (space == std::u32string::npos)
            break;
        std::string last = Folded(std::u32string_view(kept).substr(space + 1));
        if (last != "and" && last != "und")
            break;
        kept.erase(space);
    }
    // Collapse the spaces a drop may have doubled, and none just inside parentheses.
    std::u32string out;
    out.reserve(kept.size());
    for (char32_t c : kept) {
        if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '('))
            continue;
        if (c == ')' && !out.empty() && out.back() == ' ')
            out.pop_back();
        out.push_back(c);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// ---- letter case ----

bool IsUpperLetter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
           (c >= 0x100 && c <= 0x137 && c % 2 == 0) || (c >= 0x139 && c <= 0x148 && c % 2 == 1) ||
           (c >= 0x14A && c <= 0x177 && c % 2 == 0) || c == 0x178 ||
           (c >= 0x179 && c <= 0x17E && c % 2 == 1) || (c >= 0x410 && c <= 0x42F);
}

bool IsLowerLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x100 && c <= 0x137 && c % 2 == 1) || (c >= 0x139 && c <= 0x148 && c % 2 == 0) ||
           (c >= 0x14A && c <= 0x177 && c % 2 == 1) || (c >= 0x179 && c <= 0x17E && c % 2 == 0) ||
           c == 0x131 || (c >= 0x430 && c <= 0x44F);
}

char32_t ToLower(char32_t c)
{
    if (c == 0x130)
        return 'i';
    if (c == 0x178)
        return 0xFF;
    if (!IsUpperLetter(c))
        return c;
    if (c < 0x100)
        return c + 0x20;
    if (c >= 0x410)
        return c + 0x20;
    return c + 1;
}

bool IsLetter(char32_t c)
{
    return IsUpperLetter(c) || IsLowerLetter(c) || c == 0x130;
}

bool IsDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsWordEdge(const std::u32string &text, size_t i)
{
    return i >= text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '(' || text[i] == ')';
}

bool IsAllCapitals(const std::u32string &text)
{
    bool upper = false;
    for (char32_t c : text) {
        if (IsLowerLetter(c))
            return false;
        upper = upper || IsUpperLetter(c) || c == 0x130;
    }
    return upper;
}

// The letters of a word in ASCII capitals; "" if it has other letters.
std::string CaseKey(std::u32string_view word)
{
    std::string key;
    for (char32_t c : word) {
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (c < 'A' || c > 'Z')
            return "";
        key.push_back((char)c);
    }
    return key;
}

bool IsVowel(char c)
{
    return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

// Whether the pair of letters starts (or ends) words of the languages the registry's names are
// in: a word in capitals starting or ending with another pair of consonants is spelt out.
bool PairIn(const char *pairs, char first, char second)
{
    for (const char *p = pairs; p[0] != '\0' && p[1] != '\0'; p += p[2] != '\0' ? 3 : 2) {
        if (p[0] == first && p[1] == second)
            return true;
    }
    return false;
}

// A word of four or five capitals that is no word: CCTV, IEEE, RFID, HDMI, ISDN, CATV.
bool LooksSpeltOut(const std::string &word)
{
    static const char kStarts[] = "BL BR CH CL CR DR DW FL FR GL GN GR HS KL KN KR KW PF PH PL PR "
                                  "PS QU SC SH SK SL SM SN SP SQ ST SV SW SZ TH TR TS TW TZ VL VR "
                                  "WH WR ZH ZW";
    static const char kEnds[] = "BS CH CK CT DD DS FF FT GG GH GS GT HL HM HN HT KS LD LF LK LL "
                                "LM LP LS LT MB MM MP MS NC ND NG NK NN NS NT NX NZ PH PP PS PT "
                                "RB RC RD RF RG RK RL RM RN RP RR RS RT RZ SH SK SM SP SS ST TH "
                                "TL TS TT TZ WN WS XT";
    size_t n = word.size();
    if (n < 4 || n > 5)
        return false;
    bool vowel = false;
    for (size_t k = 0; k < n; ++k) {
        vowel = vowel || IsVowel(word[k]);
        if (k >= 2 && word[k] == word[k - 1] && word[k] == word[k - 2])
            return true;
    }
    if (!vowel)
        return true;
    if (!IsVowel(word[0]) && !IsVowel(word[1]) && !PairIn(kStarts, word[0], word[1]))
        return true;
    return !IsVowel(word[n - 2]) && !IsVowel(word[n - 1]) &&
           !PairIn(kEnds, word[n - 2], word[n - 1]);
}

// A name written all in capitals (or, oneWordKept false, all small and made capitals) put in
// ordinary case word by word; see CleanVendorName.
std::u32string OrdinaryCase(std::u32string text, bool oneWordKept)
{
    struct Run {
        size_t start, length;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < text.size();) {
        if (!IsLetter(text[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < text.size() && IsLetter(text[i]))
            ++i;
        runs.push_back({start, i - start});
    }
    // One short word alone is an acronym or a brand as its holder writes it: CERN, NVIDIA,
    // GÉANT (a long one is a word: TELEPLATFORMS -> Teleplatforms).
    if (oneWordKept && runs.size() == 1 && runs[0].length <= 6)
        return text;
    for (size_t r = 0; r < runs.size(); ++r) {
        size_t start = runs[r].start, length = runs[r].length, i = start + length;
        bool wordAlone = (start == 0 || IsWordEdge(text, start - 1)) && IsWordEdge(text, i);
        bool byDigit =
            (start > 0 && IsDigit(text[start - 1])) || (i < text.size() && IsDigit(text[i]));
        bool afterApostrophe = start > 0 && (text[start - 1] == '\'' || text[start - 1] == 0x2019);
        // The end of a domain name: "FIREWIREDIRECT.COM" -> "Firewiredirect.com".
        bool domainEnd = start > 1 && text[start - 1] == '.' && IsLetter(text[start - 2]) &&
                         length <= 4 && IsWordEdge(text, i);
        std::u32string lower;
        for (size_t k = start; k < i; ++k)
            lower.push_back(ToLower(text[k]));
        bool small = wordAlone && InList(Folded(lower), kSmallWords);
        // A one-letter small word ("E" for "and") only between words, not among initials.
        if (small && length == 1)
            small =
                r > 0 && r + 1 < runs.size() && runs[r - 1].length > 1 && runs[r + 1].length > 1;
        bool spelt = LooksSpeltOut(CaseKey(std::u32string_view(text).substr(start, length)));
        if (byDigit) {
            // 3COM, B22: a code, left as written
        } else if (afterApostrophe && length == 1) {
            text[start] = lower[0]; // MACY'S -> Macy's
        } else if (domainEnd) {
            text.replace(start, length, lower);
        } else if (small && r > 0) {
            text.replace(start, length, lower);
        } else if (spelt && !small) {
            // IEEE, CCTV, RFID: an acronym
        } else if (length > 3 || small) {
            text.replace(start + 1, length - 1, lower.substr(1));
        }
    }
    return text;
}

bool IsAllSmall(const std::u32string &text)
{
    bool lower = false;
    for (char32_t c : text) {
        if (c >= 0x80 || (c >= 'A' && c <= 'Z'))
            return false;
        lower = lower || (c >= 'a' && c <= 'z');
    }
    return lower;
}

} // namespace

std::string CleanVendorName(std::string_view registered)
{
    // Most names are ASCII, which needs no decoding or folding.
    std::u32string text = IsAscii(registered) ? std::u32string(registered.begin(), registered.end())
                                              : FoldSpecialForms(DecodeUtf8(registered));
    for (char32_t &c : text) {
        if (c < 0x20 || c == 0x7F || c == 0xFFFD)
            c = c == 0xFFFD ? '?' : ' ';
    }
    std::vector<Token> tokens = Tokenize(text);
    if (tokens.empty())
        return std::string(registered); // only dots, commas or invisible characters: as registered

    bool dropped = false;
    for (size_t k = tokens.size(); k-- > 1;) {
        if (tokens[k].dropped || IsParen(tokens[k]))
            continue;
        int length = DropRunEndingAt(tokens, k, EndsPart(tokens, k));
        if (length > 0) {
            k -= (size_t)length - 1;
            dropped = true;
        }
    }
    // Only a drop leaves punctuation dangling: a name that ends in "+" as registered keeps it.
    std::u32string cleaned = dropped ? Tidy(Join(tokens)) : Join(tokens);
    if (cleaned.empty())
        cleaned = Join(Tokenize(text));
    if (IsAllCapitals(cleaned)) {
        cleaned = OrdinaryCase(std::move(cleaned), true);
    } else if (IsAllSmall(cleaned)) {
        bool capitalsElsewhere = false; // "snom technology GmbH": small letters on purpose
        for (char32_t c : text)
            capitalsElsewhere = capitalsElsewhere || IsUpperLetter(c);
        size_t letters = 0;
        for (char32_t c : cleaned)
            letters += IsLetter(c) ? 1 : 0;
        bool oneWord = cleaned.find(' ') == std::u32string::npos;
        if (!capitalsElsewhere && !(oneWord && letters > 3)) {
            // "zte corporation", "kawamura electric inc.": as if in capitals, so that ZTE is an
            // acronym again
            for (char32_t &c : cleaned)
                c = c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
            cleaned = OrdinaryCase(std::move(cleaned), false);
        }
    }
    return EncodeUtf8(cleaned);
}

bool IsFillerWord(std::string_view word)
{
    return KindOf(DecodeUtf8(word)) != kPlainWord;
}
