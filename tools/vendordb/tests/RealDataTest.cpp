// The real registry files Debian ships in ieee-data: every record read, the known ones right.
#include "Build.h"
#include "Database.h"
#include "Encoding.h"
#include "Lookup.h"
#include "TestSupport.h"
#include "VendorName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

namespace {

std::string IeeeFile(const std::string &name)
{
    return std::string(IEEE_DATA_DIR) + "/" + name;
}

class RealData : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"oui.txt", "mam.txt", "oui36.txt", "iab.txt", "oui.csv", "mam.csv",
                                 "oui36.csv", "iab.csv"}) {
            if (!std::filesystem::exists(IeeeFile(name)))
                GTEST_SKIP() << IeeeFile(name) << " is not installed (Debian package ieee-data)";
        }
    }

    static std::string Build(const std::vector<std::string> &names, TextEncoding encoding,
                             double *seconds = nullptr)
    {
        BuildOptions options;
        options.output = FreshTempPath("ieee.db3");
        options.encoding = encoding;
        for (const std::string &name : names)
            options.inputs.push_back(IeeeFile(name));
        std::string summary, error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
        if (seconds != nullptr)
            *seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return options.output;
    }
};

std::map<std::string, std::string> CountsOf(sqlite3 *db)
{
    std::map<std::string, std::string> counts;
    for (const TextRow &row :
         QueryRows(db, "SELECT registry, count(*) FROM orvelanth GROUP BY registry"))
        counts[row[0]] = row[1];
    return counts;
}

TEST_F(RealData, EveryRecordOfBothFormatsIsRead)
{
    const std::map<std::string, std::string> expected = {
        {"MA-L", "32530"}, {"MA-M", "4390"}, {"MA-S", "5029"}, {"IAB", "4575"}};
    double seconds = 0;
    std::string text =
        Build({"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}, TextEncoding::Windows1252, &seconds);
    RecordProperty("text_build_seconds", std::to_string(seconds));
    std::printf("building from the four text files took %.3f s\n", seconds);
    std::string csv = Build({"oui.csv", "mam.csv", "oui36.csv", "iab.csv"}, TextEncoding::Utf8);
    for (const std::string &path : {text, csv}) {
        Connection db = OpenForTest(path);
        EXPECT_EQ(expected, CountsOf(db.get())) << path;
        // Each block as the files name it, and the rows in mac order.
        EXPECT_EQ((std::vector<TextRow>{{"0"}}),
                  QueryRows(db.get(),
                            "SELECT count(*) FROM orvelanth WHERE length(mac) <> CASE registry "
                            "WHEN 'MA-L' THEN 6"
                            " WHEN 'MA-M' THEN 7 ELSE 9 END OR name = '' OR organization = ''"));
        EXPECT_EQ((std::vector<TextRow>{{"0"}}),
                  QueryRows(db.get(),
                            "SELECT count(*) FROM (SELECT mac, lag(mac) OVER (ORDER BY rowid) AS"
                            " previous FROM orvelanth) WHERE mac < previous"));
    }
}

TEST_F(RealData, KnownRecordsAndTheLongestPrefix)
{
    Connection db = OpenForTest(
        Build({"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}, TextEncoding::Windows1252));
    EXPECT_EQ(
        (std::vector<TextRow>{
            {"00-1A-2B", "Ayecom Technology", "Ayecom Technology Co., Ltd.", "Hsinchu", "TW"}}),
        QueryRows(
            db.get(),
            "SELECT hex, name, organization, office, country FROM orvelanth WHERE mac = '001A2B'"));
    EXPECT_EQ((std::vector<TextRow>{
                  {"NETWORK RESEARCH CORPORATION"}, {"ROYAL MELBOURNE INST OF TECH"}, {"CERN"}}),
              QueryRows(db.get(),
                        "SELECT organization FROM orvelanth WHERE mac = '080030' ORDER BY rowid"));
    const struct {
        const char *digits, *first;
        size_t matches;
    } cases[] = {
        {"70B3D5F2F001", "70-B3-D5-F2-F/36 MA-S TELEPLATFORMS",
         1}, // an MA-S block inside its MA-L parent
        {"70B3D5000001", "70-B3-D5 MA-L IEEE Registration Authority", 1},
        {"0050C27D5000", "00-50-C2-7D-5/36 IAB DEUTA-WERKE GmbH", 1},
        {"208593B00000", "20-85-93-B/28 MA-M IOG Products LLC", 1},
        {"080030000000", "08-00-30 MA-L NETWORK RESEARCH CORPORATION", 3},
        {"30FBB8000000", "30-FB-B8 MA-L HUAWEI TECHNOLOGIES CO.,LTD", 1},
        {"AA0004000000", "AA-00-04 MA-L DIGITAL EQUIPMENT CORPORATION", 1},
    };
    for (const auto &c : cases) {
        LookupResult result;
        std::string error;
        MacAddress address = 0;
        ASSERT_TRUE(ParseMacAddress(c.digits, &address, &error)) << c.digits;
        VendorIndex index(db.get(), TextEncoding::Windows1252);
        ASSERT_TRUE(index.Lookup(address, &result, &error)) << error;
        std::string text;
        AppendLookupText(&text, "typed", result);
        std::vector<std::string> lines = Lines(text);
        ASSERT_EQ(c.matches, lines.size()) << c.digits;
        std::string first = lines[0].substr(6);
        for (char &ch : first)
            ch = ch == '\t' ? ' ' : ch;
        EXPECT_EQ(c.first, first);
    }
}

// Every word of the registered name that is not a legal form is still in the name column, so
// a Name search finds it. (Checked on words in ASCII letters, whose case the test can fold.)
TEST_F(RealData, NoNameIsCutShort)
{
    Connection db =
        OpenForTest(Build({"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}, TextEncoding::Utf8));
    auto lettersOf = [](const std::string &text) {
        std::string letters;
        for (char c : text) {
            if (c >= 'A' && c <= 'Z')
                letters += (char)(c - 'A' + 'a');
            else if (c >= 'a' && c <= 'z')
                letters += c;
        }
        return letters;
    };
    int checked = 0;
    for (const TextRow &row : QueryRows(db.get(), "SELECT organization, name FROM orvelanth")) {
        std::string organization = EncodeUtf8(FoldSpecialForms(DecodeUtf8(row[0])));
        std::string nameLetters = lettersOf(row[1]);
        size_t start = 0;
        while (start < organization.size()) {
            size_t end = organization.find_first_of(" ,()", start);
            if (end == std::string::npos)
                end = organization.size();
            std::string word = organization.substr(start, end - start);
            start = end + 1;
            bool ascii = IsAscii(word);
            // A word with a legal form glued on ("Ltd.Dongguan") loses that part only.
            bool glued = word.find('.') != std::string::npos;
            if (!ascii || glued || IsFillerWord(word))
                continue;
            EXPECT_NE(std::string::npos, nameLetters.find(lettersOf(word)))
                << "\"" << word << "\" of \"" << row[0] << "\" -> \"" << row[1] << "\"";
        }
        ++checked;
    }
    EXPECT_EQ(46524, checked);
}

// What makes a short name hard to read, counted on the whole database: each kind is down to a
// handful (the counts are printed for the record).
TEST_F(RealData, ShortNamesAreReadable)
{
    Connection db =
        OpenForTest(Build({"oui.txt", "mam.txt", "oui36.txt", "iab.txt"}, TextEncoding::Utf8));
    auto wordsOf = [](const std::string &text) {
        std::vector<std::string> words;
        std::string word;
        for (char c : text + " ") {
            if (c == ' ' || c == ',' || c == '(' || c == ')') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        return words;
    };
    auto upper = [](std::string text) {
        for (char &c : text)
            c = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
        return text;
    };
    auto hasLetters = [](const std::string &text, bool capitals) {
        for (char c : text) {
            if (capitals ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z'))
                return true;
        }
        return false;
    };
    const std::set<std::string> acronyms = {"IEEE", "NVIDIA", "CERN", "CCTV", "RFID",
                                            "ISDN", "CATV",   "HDMI", "CJSC"};
    const std::set<std::string> ordinaryWords = {"NEW", "SUN", "SKY", "NET", "ONE", "TOP", "BIG",
                                                 "RED", "BAY", "WAY", "SEA", "EYE", "AIR"};
    const std::set<std::string> foreignSmall = {"E", "VE", "EM", "Y"};
    const char *const legalEnds[] = {"Sp. z o.o.", "sp. z o.o.", "Sp. z o. o.", "sp. z o. o.",
                                     "s r. o.",    "d.o.o.",     " EIRELI",     " OÜ",
                                     " SE",        "CO;LTD",     " GmbH",       " KG",
                                     " snc",       " SNC",       "Şirketi",     "Şti."};
    std::map<std::string, int> counts;
    std::map<std::string, std::string> example;
    auto count = [&](const char *kind, const std::string &name) {
        if (counts[kind]++ == 0)
            example[kind] = name;
    };
    for (const TextRow &row : QueryRows(db.get(), "SELECT organization, name FROM orvelanth")) {
        const std::string &organization = row[0], &name = row[1];
        bool inCapitals = !hasLetters(organization, false);
        if (hasLetters(name, false) && !hasLetters(name, true) && IsAscii(name) &&
            !hasLetters(organization, true) && name.find(' ') != std::string::npos)
            count("several words in small letters", name);
        // Small letters on purpose: capitals only in the legal form ("devolo AG").
        bool smallBrand = IsAscii(organization) && hasLetters(organization, true);
        bool smallWord = false;
        for (const std::string &w : wordsOf(organization)) {
            if (!IsFillerWord(w) && hasLetters(w, true))
                smallBrand = false;
            smallWord = smallWord || (!IsFillerWord(w) && hasLetters(w, false));
        }
        smallBrand = smallBrand && smallWord;
        if (smallBrand && hasLetters(name, true))
            count("brands in small letters recased", name);
        // "7+ Kft": a plus sign glued to its word is part of the name.
        for (const std::string &w : wordsOf(organization)) {
            if (w.size() >= 2 && w.back() == '+' && w[w.size() - 2] != '+' &&
                name.find(w) == std::string::npos)
                count("plus signs cut", name);
        }
        std::vector<std::string> words = wordsOf(name);
        for (size_t k = 0; inCapitals && k < words.size(); ++k) {
            const std::string &w = words[k];
            if (acronyms.count(upper(w)) != 0 && w != upper(w))
                count("acronyms of four or more letters in ordinary case", name);
            if (ordinaryWords.count(w) != 0 && words.size() > 1)
                count("short ordinary words in capitals", name);
            if (foreignSmall.count(w) != 0 && k > 0 && k + 1 < words.size() &&
                words[k - 1].size() > 1 && words[k + 1].size() > 1)
                count("foreign small words in capitals", name);
        }
        for (const char *end : legalEnds) {
            std::string tail = end;
            if (name.size() > tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
                count("legal forms left", name);
        }
    }
    for (const char *kind :
         {"several words in small letters", "brands in small letters recased", "plus signs cut",
          "acronyms of four or more letters in ordinary case", "short ordinary words in capitals",
          "foreign small words in capitals", "legal forms left"}) {
        std::printf("%s: %d%s%s\n", kind, counts[kind], counts[kind] > 0 ? ", e.g. " : "",
                    example[kind].c_str());
        // A word of three capitals cannot be told from an acronym by its letters (NEW from NEC),
        // and a name takes nothing from other rows: such words stay in capitals (SKY UK alone
        // has 33 rows).
        EXPECT_LE(counts[kind], std::string(kind) == "short ordinary words in capitals" ? 70 : 10)
            << kind;
    }
}

// A name is made from its organization's text alone: built from a file that holds every other
// record of oui.txt, each of those records gets the name it gets from the whole file, as an
// organization does in a later version of the registry.
TEST_F(RealData, NamesDependOnTheOrganizationAlone)
{
    std::string whole = ReadBytes(IeeeFile("oui.txt"));
    std::string half;
    size_t start = 0;
    for (int k = 0; start < whole.size(); ++k) {
        size_t end = whole.find("\r\n\r\n", start);
        end = end == std::string::npos ? whole.size() : end + 4;
        if (k == 0 || k % 2 == 1) // the header, then every other record
            half += whole.substr(start, end - start);
        start = end;
    }
    std::string halfPath = FreshTempPath("oui.txt");
    WriteBytes(halfPath, half);
    BuildOptions options;
    options.output = FreshTempPath("half.db3");
    options.encoding = TextEncoding::Utf8;
    options.inputs = {halfPath};
    std::string summary, error;
    ASSERT_TRUE(BuildVendorDatabase(options, &summary, &error)) << error;
    Connection all = OpenForTest(Build({"oui.txt"}, TextEncoding::Utf8));
    Connection part = OpenForTest(options.output);
    const char *sql = "SELECT mac, organization_utf8, name_utf8 FROM orvelanth";
    std::map<std::pair<std::string, std::string>, std::string> names;
    for (const TextRow &row : QueryRows(all.get(), sql))
        names[{row[0], row[1]}] = row[2];
    int compared = 0;
    for (const TextRow &row : QueryRows(part.get(), sql)) {
        auto found = names.find({row[0], row[1]});
        ASSERT_NE(names.end(), found) << row[0] << " " << row[1];
        EXPECT_EQ(found->second, row[2]) << row[1];
        ++compared;
    }
    EXPECT_GT(compared, 15000);
}

// The rows of a database keyed by assignment and its place among the duplicates of its prefix.
std::map<std::string, TextRow> RowsByAssignment(sqlite3 *db, const std::string &columns)
{
    std::map<std::string, TextRow> rows;
    for (const TextRow &row :
         QueryRows(db, "SELECT mac, " + columns + " FROM orvelanth ORDER BY rowid")) {
        std::string key = row[0];
        while (rows.count(key) != 0)
            key += "+"; // 080030, 080030+, 080030++
        rows[key] = TextRow(row.begin() + 1, row.end());
    }
    return rows;
}

// Each organization of the text files is the CSV file's but for the double quotes the text
// files drop (most of them); built from both, the CSV's is kept, and the rest of the row is the
// text file's.
TEST_F(RealData, TextAndCsvFilesAgreeAndMerge)
{
    std::vector<std::string> texts = {"oui.txt", "mam.txt", "oui36.txt", "iab.txt"};
    std::vector<std::string> csvs = {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"};
    std::vector<std::string> both = texts;
    both.insert(both.end(), csvs.begin(), csvs.end());
    const std::string columns = "organization_utf8, office_utf8, address_utf8, post_utf8, country";
    Connection text = OpenForTest(Build(texts, TextEncoding::Windows1252));
    Connection csv = OpenForTest(Build(csvs, TextEncoding::Windows1252));
    Connection merged = OpenForTest(Build(both, TextEncoding::Windows1252));
    auto fromText = RowsByAssignment(text.get(), columns);
    auto fromCsv = RowsByAssignment(csv.get(), columns);
    auto fromBoth = RowsByAssignment(merged.get(), columns);
    ASSERT_EQ(46524u, fromText.size());
    ASSERT_EQ(fromText.size(), fromCsv.size());
    ASSERT_EQ(fromText.size(), fromBoth.size());
    int quoted = 0, wrongCountry = 0, leftWhole = 0, otherPost = 0;
    for (const auto &entry : fromText) {
        const TextRow &t = entry.second;
        const TextRow &c = fromCsv[entry.first];
        const TextRow &m = fromBoth[entry.first];
        auto unquoted = [](std::string name) {
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            return name;
        };
        EXPECT_EQ(unquoted(t[0]), unquoted(c[0])) << entry.first;
        quoted += c[0] != t[0];
        TextRow expected = t;
        expected[0] = c[0];
        EXPECT_EQ(expected, m) << entry.first;
        // From the CSV alone: the country and postcode the text file gives, or none (all of
        // it left in the address), seldom a wrong one.
        const std::string &country = c[4], &post = c[3];
        if (!country.empty() && country != t[4]) {
            ++wrongCountry;
            std::printf("CSV's country differs: %s: %s %s, text %s %s\n", entry.first.c_str(),
                        country.c_str(), post.c_str(), t[4].c_str(), t[3].c_str());
        } else if (country.empty() && !t[4].empty()) {
            ++leftWhole;
        } else if (!country.empty() && post != t[3]) {
            ++otherPost;
        }
    }
    std::printf("CSV addresses: %d with another country than the text file's, %d left whole in "
                "the address, %d with another postcode\n",
                wrongCountry, leftWhole, otherPost);
    // Those the CSV cannot tell: a province's code in a postcode only the text file shows
    // ("KR GN 630-857", "Zhuhai GD 519060"; a US state and its ZIP code, "US CA 92122", "AU SA
    // 5000", "GB SO 30 4DA" and "IT 10077 TO" are told by their postcodes).
    EXPECT_LE(wrongCountry, 2);
    EXPECT_LE(leftWhole, 500);
    EXPECT_LE(otherPost, 30);
    std::printf("organizations whose double quotes only the CSV files keep: %d\n", quoted);
    EXPECT_EQ(74, quoted);
}

} // namespace
