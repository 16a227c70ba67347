// Reading the IEEE files: the fixtures are real records cut byte for byte from the shipped files.
#include "IeeeParse.h"
#include "TestSupport.h"
#include "Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <thread>

namespace {

RegistrySource ParseFixture(const std::string &file)
{
    RegistrySource source;
    std::string error;
    EXPECT_TRUE(ParseRegistry(ReadBytes(FixturePath(file)), file, &source, &error)) << error;
    return source;
}

struct FileCase {
    const char *file;
    Registry registry;
    SourceFormat format;
    size_t records;
};

const FileCase kFiles[] = {
    {"oui.txt", Registry::MaL, SourceFormat::Text, 21},
    {"mam.txt", Registry::MaM, SourceFormat::Text, 4},
    {"oui36.txt", Registry::MaS, SourceFormat::Text, 6},
    {"iab.txt", Registry::Iab, SourceFormat::Text, 7},
    {"oui.csv", Registry::MaL, SourceFormat::Csv, 18},
    {"mam.csv", Registry::MaM, SourceFormat::Csv, 3},
    {"oui36.csv", Registry::MaS, SourceFormat::Csv, 3},
    {"iab.csv", Registry::Iab, SourceFormat::Csv, 3},
};

TEST(IeeeParse, TellsRegistryAndFormatFromTheContentNotTheName)
{
    for (const FileCase &c : kFiles) {
        RegistrySource source;
        std::string error;
        // Named "download" so nothing can come from the name.
        ASSERT_TRUE(ParseRegistry(ReadBytes(FixturePath(c.file)), "download", &source, &error))
            << error;
        EXPECT_EQ(c.registry, source.registry) << c.file;
        EXPECT_EQ(c.format, source.format) << c.file;
        EXPECT_EQ(c.records, source.records.size()) << c.file;
        for (const RegistryRecord &record : source.records)
            EXPECT_EQ((size_t)RegistryDigits(c.registry), record.mac.size())
                << c.file << " " << record.mac;
    }
}

TEST(IeeeParse, WithoutItsHeaderATextFileIsToldByItsRecords)
{
    // No header names the registry: the first record's range shape does, and iab.txt's spaces
    // tell it from oui36.txt's tabs.
    for (const FileCase &c : kFiles) {
        if (c.format != SourceFormat::Text)
            continue;
        std::string content = ReadBytes(FixturePath(c.file));
        content.erase(0, content.find("\r\n\r\n") + 4);
        RegistrySource source;
        std::string error;
        ASSERT_TRUE(ParseRegistry(content, "download", &source, &error)) << error;
        EXPECT_EQ(c.registry, source.registry) << c.file;
        EXPECT_EQ(c.records, source.records.size()) << c.file;
    }
}

struct RecordCase {
    const char *file;
    const char *mac;
    const char *organization, *office, *address, *post, *country;
};

const RecordCase kRecords[] = {
    {"oui.txt", "002272", "American Micro-Fuel Device Corp.", "Ferndale, WA", "2181 Buchanan Loop",
     "98248", "US"},
    {"oui.txt", "001A2B", "Ayecom Technology Co., Ltd.", "Hsinchu",
     "No. 25, R&D Road 2, Science-Based Industrial Park", "300", "TW"},
    {"oui.txt", "1100AA", "Private", "", "", "", ""},
    {"oui.txt", "0026BD", "JTEC Card & Communication Co., Ltd", "Bucheon, Gyunggi-do",
     "Dabo Bldg, 4F, 61-1, Gyesu-dong, Sosa-gu", "422-070", "KR"},
    {"oui.txt", "0050B5", "FICHET SECURITE ELECTRONIQUE", "", "15-17 AVE. MORANE-SAULNIER", "",
     "FR"}, // blank city line
    {"oui.txt", "44B295",
     "Sichuan\xC2\xA0"
     "AI-Link\xC2\xA0Technology\xC2\xA0"
     "Co.,\xC2\xA0Ltd.",
     "Anzhou,Industrial Park, Sichuan", "Anzhou,Industrial Park", "621000", "CN"},
    {"oui.txt", "00035F", "Prüftechnik Condition Monitoring GmbH & Co. KG", "",
     "Franz-Bayer-Straße 14", "", "DE"},
    {"oui.txt", "4C82A9", "CLOUD NETWORK TECHNOLOGY SINGAPORE PTE. LTD.", "Nanning, Guangxi",
     "B22 Building,NO.51 Tongle Road, Shajing Town, Jiangnan District, Nanning, Guangxi Province, "
     "China",
     "530007", "CN"},
    {"mam.txt", "741AE09", "Private", "", "", "", ""},
    {"mam.txt", "208593B", "IOG Products LLC", "CHATSWORTH, CA", "9737 LURLINE AVENUE", "91311",
     "US"},
    {"mam.txt", "28FD80C", "Airbus Defence and Space Oy", "Helsinki", "Hiomotie 32", "00380",
     "FI"}, // no city
    {"oui36.txt", "70B3D5F2F", "TELEPLATFORMS", "Moscow", "Polbina st., 3/1", "109388",
     "RU"}, // no region
    {"oui36.txt", "70B3D5719", "2M Technology", "Grand Prairie, TX", "802 Greenview Drive", "75050",
     "US"},
    {"oui36.txt", "70B3D5AFF", "digital-spice", "chino, nagano", "toyohira529-2", "391-0213", "JP"},
    {"oui36.txt", "70B3D5FFF", "Private", "", "", "", ""},
    {"iab.txt", "0050C27D5", "DEUTA-WERKE GmbH", "Bergisch-Gladbach, NRW", "Paffrather Strasse 140",
     "51465", "DE"},
    {"iab.txt", "40D8551B6", "Magic Systems", "Saint-Petersburg", "Mendeleevskaya 2", "194044",
     "RU"},
    {"iab.txt", "0050C20FF", "IPAXS Corporation", "Tampa, FL", "5802 Benjamin Center Drive",
     "33634", "US"},
    {"iab.txt", "40D85512F", "Private", "", "", "", ""},
    {"oui.csv", "002272", "American Micro-Fuel Device Corp.", "", "2181 Buchanan Loop Ferndale WA",
     "98248", "US"},
    {"oui.csv", "001A2B", "Ayecom Technology Co., Ltd.", "",
     "No. 25, R&D Road 2, Science-Based Industrial Park Hsinchu", "300", "TW"},
    {"oui.csv", "1100AA", "Private", "", "", "", ""},
    {"oui.csv", "001EFC", "JSC \"MASSA-K\"", "",
     "15, A, Pirogovskaya nab. Saint-Petersburg Leningradskiy reg.", "194044", "RU"},
    {"oui.csv", "001ECB", "\"RPC \"Energoautomatika\" Ltd", "",
     "Krasnokazarmennaya st., 13/1 Moscow", "111250", "RU"},
    {"oui.csv", "4CA515", "Baikal Electronics JSC", "",
     "Highway Baltic 26 km, BC 'RigaLand\", Block B, 3-rd entrance, 2-nd floor. Krasnogorsk "
     "district Moscow region",
     "143421", "RU"},
    {"oui.csv", "E8C1D7", "Philips", "", "TussenDiepen 4 Drachten Friesland", "9206 AD", "NL"},
    {"oui.csv", "C404D8", "Aviva Links Inc.", "", "160 E Tasman Dr STE 102 SAN JOSE CA", "95134",
     "US"}, // a line break inside
    {"oui.csv", "0026BD", "JTEC Card & Communication Co., Ltd", "",
     "Dabo Bldg, 4F, 61-1, Gyesu-dong, Sosa-gu Bucheon Gyunggi-do", "422-070", "KR"},
    {"mam.csv", "C498942", "Metasphere Ltd", "",
     "Metasphere Ltd Millfield Dorking Road Tadworth Surrey", "KT20 7TD", "GB"},
    {"oui36.csv", "70B3D5F2F", "TELEPLATFORMS", "", "Polbina st., 3/1 Moscow", "109388", "RU"},
};

TEST(IeeeParse, ReadsEachRecordsFields)
{
    for (const RecordCase &c : kRecords) {
        RegistrySource source = ParseFixture(c.file);
        auto found = std::find_if(source.records.begin(), source.records.end(),
                                  [&](const RegistryRecord &r) { return r.mac == c.mac; });
        ASSERT_NE(source.records.end(), found) << c.file << " " << c.mac;
        EXPECT_EQ(c.organization, found->organization) << c.file << " " << c.mac;
        EXPECT_EQ(c.office, found->office) << c.file << " " << c.mac;
        EXPECT_EQ(c.address, found->address) << c.file << " " << c.mac;
        EXPECT_EQ(c.post, found->post) << c.file << " " << c.mac;
        EXPECT_EQ(c.country, found->country) << c.file << " " << c.mac;
    }
}

TEST(IeeeParse, KeepsDuplicateAssignmentsInFileOrderAndNumbersTheirLines)
{
    for (const char *file : {"oui.txt", "oui.csv"}) {
        RegistrySource source = ParseFixture(file);
        std::vector<std::string> names;
        std::vector<int> lines;
        for (const RegistryRecord &r : source.records) {
            if (r.mac == "080030") {
                names.push_back(r.organization);
                lines.push_back(r.line);
            }
        }
        std::vector<std::string> expected = {"NETWORK RESEARCH CORPORATION",
                                             "ROYAL MELBOURNE INST OF TECH", "CERN"};
        EXPECT_EQ(expected, names) << file;
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << file;
    }
    // Line numbers count physical lines, also after a CSV field that holds a line break.
    const struct {
        const char *file, *mac;
        int line;
    } lines[] = {{"oui.csv", "002272", 2},   {"oui.csv", "C404D8", 17}, {"oui.csv", "00035F", 19},
                 {"oui.csv", "4C82A9", 20},  {"oui.txt", "002272", 5},  {"oui.txt", "001A2B", 11},
                 {"iab.txt", "0050C27D5", 5}};
    for (const auto &c : lines) {
        RegistrySource source = ParseFixture(c.file);
        auto found = std::find_if(source.records.begin(), source.records.end(),
                                  [&](const RegistryRecord &r) { return r.mac == c.mac; });
        ASSERT_NE(source.records.end(), found) << c.mac;
        EXPECT_EQ(c.line, found->line) << c.file << " " << c.mac;
    }
}

struct BrokenCase {
    const char *file;
    const char *find;    // text replaced in the fixture ...
    const char *replace; // ... by this
    const char *error;   // what the message says, "file:line: ..."
};

const BrokenCase kBroken[] = {
    {"oui.txt", "001A2B     (base 16)", "001A2X     (base 16)",
     "fix:12: the '(base 16)' line has '001A2X', expected six hex digits"},
    {"oui.txt", "001A2B     (base 16)", "001A2C     (base 16)",
     "fix:12: the '(base 16)' line has '001A2C', expected the digits of the '(hex)' line"},
    {"oui.txt", "00-1A-2B   (hex)", "00-1A-2   (hex)",
     "fix:11: the '(hex)' line does not start with XX-XX-XX"},
    {"oui.txt", "001A2B     (base 16)\t\tAyecom Technology Co., Ltd.\r\n", "",
     "fix:12: expected the '(base 16)' line of the record begun on line 11"},
    {"oui.txt", "\t\t\t\tTW\r\n", "\t\t\t\tTW\r\n\t\t\t\tTaiwan\r\n",
     "fix:16: a fourth address line"},
    {"oui.txt", "\r\n00-1A-2B   (hex)", "\r\nLorem ipsum\r\n\r\n00-1A-2B   (hex)",
     "fix:11: expected a record's 'XX-XX-XX   (hex)' line"},
    {"mam.txt", "B00000-BFFFFF", "B00000-B0FFFF",
     "fix:9: the '(base 16)' line has 'B00000-B0FFFF', expected a range like B00000-BFFFFF"},
    {"mam.txt", "B00000-BFFFFF", "B0C5CA",
     "fix:9: the '(base 16)' line has 'B0C5CA', expected a range like B00000-BFFFFF"},
    // A block's range keeps its prefix: its ends differ only after the prefix's digits.
    {"mam.txt", "B00000-BFFFFF", "B00000-CFFFFF",
     "fix:9: the '(base 16)' line has 'B00000-CFFFFF', expected a range like B00000-BFFFFF"},
    {"oui36.txt", "719000-719FFF", "719000-71AFFF",
     "fix:12: the '(base 16)' line has '719000-71AFFF', expected a range like F2F000-F2FFFF"},
    {"oui36.txt", "719000-719FFF", "719000-819FFF",
     "fix:12: the '(base 16)' line has '719000-819FFF', expected a range like F2F000-F2FFFF"},
    // Bytes of the file quoted in a message are escaped: a message is valid UTF-8 (found by
    // fuzzing).
    {"oui36.txt", "719000-719FFF", "719000-719FFF\xFF\x01",
     "fix:12: the '(base 16)' line has '719000-719FFF\\xFF\\x01', expected a range"},
    {"oui36.txt", "719000-719FFF", "700000-7FFFFF",
     "fix:12: the '(base 16)' line has '700000-7FFFFF', expected a range like F2F000-F2FFFF"},
    {"oui.csv", "MA-L,080030,CERN,", "MA-L,080030,CERN;", "fix:6: expected 4 fields"},
    {"oui.csv", "MA-L,080030,CERN,", "OUI,080030,CERN,", "fix:6: unknown registry 'OUI'"},
    {"oui.csv", "MA-L,080030,CERN,", "CID,080030,CERN,", "fix:6: a CID row in a file of MA-L rows"},
    {"oui.csv", "MA-L,080030,CERN,", "MA-M,080030,CERN,",
     "fix:6: a MA-M row in a file of MA-L rows"},
    {"oui.csv", "MA-L,080030,CERN,", "MA-L,08003,CERN,",
     "fix:6: the assignment '08003' is not 6 hex digits"},
    {"oui.csv", "CN 530007 \"\r\n", "CN 530007 \"\r\nMA-L,ABCDEF,\"Unclosed,\r\n",
     "fix:21: a quoted field is not closed before the end of the file"},
    // A quote opened by mistake runs on to the next one; the record where it began is named.
    {"oui.csv", "MA-L,1100AA,Private,", "MA-L,1100AA,\"Private,", "fix:7: expected 4 fields"},
};

TEST(IeeeParse, MalformedInputNamesTheFileAndLine)
{
    for (const BrokenCase &c : kBroken) {
        std::string content = ReadBytes(FixturePath(c.file));
        size_t at = content.find(c.find);
        ASSERT_NE(std::string::npos, at) << c.find;
        content.replace(at, std::string(c.find).size(), c.replace);
        RegistrySource source;
        std::string error;
        EXPECT_FALSE(ParseRegistry(content, "fix", &source, &error)) << c.file << ": " << c.replace;
        EXPECT_EQ(0u, error.find(c.error)) << "got: " << error;
    }
}

// A download cut off partway: at a character, within a line, or after a record's first lines.
struct CutCase {
    const char *file;
    const char *cutAfter; // the content is cut right after the first occurrence of this
    const char *error;
};

const CutCase kCuts[] = {
    {"oui.txt", "Pr\xC3", "cut:110: the file ends inside a character: it is cut off"},
    {"oui.txt", "Ayecom Tech", "cut:11: the last line has no line break: the file is cut off"},
    {"oui.txt", "Ayecom Technology Co., Ltd.\r\n\t\t\t\tNo. 25",
     "cut:13: the last line has no line break"},
    {"oui.txt", "Science-Based Industrial Park\r\n\t\t\t\tHsinchu    300\r\n",
     "cut:14: the record begun on line 11 has 2 of its 3 address lines: the file is cut off"},
    {"oui.txt", "Science-Based Industrial Park\r\n",
     "cut:13: the record begun on line 11 has 1 of its 3 address lines"},
    {"oui.txt", "001A2B     (base 16)\t\tAyecom Technology Co., Ltd.\r\n",
     "cut:12: the record begun on line 11 has 0 of its 3 address lines"},
    {"iab.txt", "Paffrather Strasse 140", "cut:7: the last line has no line break"},
    {"oui.csv", "MA-L,080030,CERN,", "cut:6: the last line has no line break"},
    {"oui.csv", "Pr\xC3", "cut:19: the file ends inside a character"},
    {"oui.csv", "MA-L,C404D8,Aviva Links Inc.,\"160 E Tasman Dr\n",
     "cut:17: a quoted field is not closed before the end of the file"},
};

TEST(IeeeParse, AFileCutOffPartwayFailsAtItsLastLine)
{
    for (const CutCase &c : kCuts) {
        std::string content = ReadBytes(FixturePath(c.file));
        size_t at = content.find(c.cutAfter);
        ASSERT_NE(std::string::npos, at) << c.cutAfter;
        content.erase(at + std::string(c.cutAfter).size());
        RegistrySource source;
        std::string error;
        EXPECT_FALSE(ParseRegistry(content, "cut", &source, &error))
            << c.file << ": " << c.cutAfter;
        EXPECT_EQ(0u, error.find(c.error)) << "got: " << error;
    }
}

// Cut at every byte, a file is refused or gives exactly the whole records before the cut, with
// every field as the whole file has it: nothing half read gets through.
TEST(IeeeParse, ACutAnywhereIsRefusedOrLeavesOnlyWholeRecords)
{
    for (const FileCase &c : kFiles) {
        std::string whole = ReadBytes(FixturePath(c.file));
        RegistrySource full = ParseFixture(c.file);
        size_t accepted = 0;
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            RegistrySource source;
            std::string error;
            if (!ParseRegistry(std::string_view(whole).substr(0, cut), "cut", &source, &error)) {
                EXPECT_EQ(0u, error.find("cut:")) << c.file << " at " << cut << ": " << error;
                continue;
            }
            ++accepted;
            EXPECT_EQ('\n', whole[cut - 1]) << c.file << " accepted at " << cut;
            ASSERT_LT(source.records.size(), full.records.size()) << c.file << " at " << cut;
            for (size_t r = 0; r < source.records.size(); ++r) {
                const RegistryRecord &a = source.records[r], &b = full.records[r];
                EXPECT_TRUE(a.mac == b.mac && a.organization == b.organization &&
                            a.office == b.office && a.address == b.address && a.post == b.post &&
                            a.country == b.country)
                    << c.file << " at " << cut << ": record " << r << " (" << a.mac << ")";
            }
        }
        EXPECT_GT(accepted, 0u) << c.file; // the cuts between records are whole files
    }
}

// A byte order mark before the first line: the CSV header is still the CSV header.
TEST(IeeeParse, AByteOrderMarkIsSkipped)
{
    for (const FileCase &c : kFiles) {
        RegistrySource source;
        std::string error;
        ASSERT_TRUE(
            ParseRegistry("\xEF\xBB\xBF" + ReadBytes(FixturePath(c.file)), "bom", &source, &error))
            << c.file << ": " << error;
        EXPECT_EQ(c.format, source.format) << c.file;
        EXPECT_EQ(c.records, source.records.size()) << c.file;
        EXPECT_EQ(ParseFixture(c.file).records[0].organization, source.records[0].organization);
    }
}

TEST(IeeeParse, WhatIsNoRegistryFileIsSaidSo)
{
    const char *const contents[] = {
        "", "<!DOCTYPE html>\r\n<html><body>Service Unavailable</body></html>\r\n",
        "Registry,Assignment,Organization Name,Organization Address\r\n"};
    for (const char *content : contents) {
        RegistrySource source;
        std::string error;
        EXPECT_FALSE(ParseRegistry(content, "oui.txt", &source, &error));
        EXPECT_EQ(0u, error.find("oui.txt: ")) << error;
    }
}

struct CsvAddressCase {
    const char *text;
    const char *address, *country, *post;
};

const CsvAddressCase kCsvAddresses[] = {
    {"2181 Buchanan Loop Ferndale WA US 98248", "2181 Buchanan Loop Ferndale WA", "US", "98248"},
    {"Polbina st., 3/1 Moscow  RU 109388", "Polbina st., 3/1 Moscow", "RU", "109388"},
    {"TussenDiepen 4 Drachten Friesland NL 9206 AD", "TussenDiepen 4 Drachten Friesland", "NL",
     "9206 AD"},
    {"Houtschelf 1 Hardinxveld Zuid-Holland NL NL-3371 KB", "Houtschelf 1 Hardinxveld Zuid-Holland",
     "NL", "NL-3371 KB"},
    {"Metasphere Ltd Millfield Dorking Road Tadworth Surrey GB KT20 7TD",
     "Metasphere Ltd Millfield Dorking Road Tadworth Surrey", "GB", "KT20 7TD"},
    {"Franz-Bayer-Straße 14   DE", "Franz-Bayer-Straße 14", "DE", ""},
    {"CH-1211  GENEVE SUISSE/SWITZ CH 023", "CH-1211 GENEVE SUISSE/SWITZ", "CH", "023"},
    {"16-11-101, Tomihisa, Shinjuku Tokyo -  162-0067",
     "16-11-101, Tomihisa, Shinjuku Tokyo - 162-0067", "", ""},
    {"US", "", "US", ""},
    {"", "", "", ""},
    // A postcode ending in a country's letters; a street with a country's letters in it.
    {"Noord Holland NL NL-2153 LR", "Noord Holland", "NL", "NL-2153 LR"},
    {"3208 8th Avenue NE #118   CA T2A 7V8", "3208 8th Avenue NE #118", "CA", "T2A 7V8"},
    // No country in the address (its country line is empty): a state's code is not one.
    {"1101 E. ARAPAHO ROAD RICHARDSON TX  75081", "1101 E. ARAPAHO ROAD RICHARDSON TX 75081", "",
     ""},
    // Two codes at the end ("NA" for no postcode, or a region): left whole, not guessed.
    {"57 Ting Kok Road Tai Po, N.T.  HK NA", "57 Ting Kok Road Tai Po, N.T. HK NA", "", ""},
    {"190 NORTH MAIN STREET  NATICK US MA", "190 NORTH MAIN STREET NATICK US MA", "", ""},
    // What follows the code is no postcode.
    {"Some Street 5 Tokyo JP Japan", "Some Street 5 Tokyo JP Japan", "", ""},
    // A US state's code and a ZIP code of that state: the country is left out, not Canada,
    // Morocco or New Caledonia; another state's ZIP code, or none, leaves the code a country.
    {"35 Tesla Irvine CA  92618", "35 Tesla Irvine CA 92618", "", ""},
    {"404 Wyman St Waltham MA  02451", "404 Wyman St Waltham MA 02451", "", ""},
    {"2744 Yorkmont Road Charlotte NC  28208-1234", "2744 Yorkmont Road Charlotte NC 28208-1234",
     "", ""},
    {"Paffrather Strasse 140 Bergisch-Gladbach NRW DE 51465",
     "Paffrather Strasse 140 Bergisch-Gladbach NRW", "DE", "51465"},
    {"Zenith Millenium Casablanca MA 20270", "Zenith Millenium Casablanca", "MA", "20270"},
    // The country, then a region's code that is part of the postcode ...
    {"4660 La Jolla Village Dr. San Diego California US CA 92122",
     "4660 La Jolla Village Dr. San Diego California", "US", "CA 92122"},
    {"265 Gilbert Street Adelaide   AU SA 5000", "265 Gilbert Street Adelaide", "AU", "SA 5000"},
    // ... while a region's code before the country is the address's.
    {"160 E Tasman Dr SAN JOSE CA US 95134", "160 E Tasman Dr SAN JOSE CA", "US", "95134"},
    {"Via Roma 1 Torino TO IT 10121", "Via Roma 1 Torino TO", "IT", "10121"},
    {"Rm707 GITEC 1121-9 Jungri Masan Gyeng-Nam KR GN 630-857",
     "Rm707 GITEC 1121-9 Jungri Masan Gyeng-Nam KR", "GN", "630-857"}, // left as it was
    // ... a UK postcode whose area is a country's letters ...
    {"Comines Way, Hedge End Southhampton GB SO 30 4DA", "Comines Way, Hedge End Southhampton",
     "GB", "SO 30 4DA"},
    {"Hedge End Southampton GB SO30 4DA", "Hedge End Southampton", "GB", "SO30 4DA"},
    // ... or Italy's postcode and the province after it; elsewhere a code after a number is the
    // country.
    {"Via Leini l/b San Maurizio Canavese IT 10077 TO", "Via Leini l/b San Maurizio Canavese", "IT",
     "10077 TO"},
    {"PO Box 165, Goodwood SA 5034  AU", "PO Box 165, Goodwood SA 5034", "AU", ""},
    {"333 PALLADIUM DRIVE, MS 312   CA", "333 PALLADIUM DRIVE, MS 312", "CA", ""},
};

TEST(IeeeParse, SplitsTheCsvAddressAtItsCountryCode)
{
    for (const CsvAddressCase &c : kCsvAddresses) {
        std::string address, country, post;
        SplitCsvAddress(c.text, &address, &country, &post);
        EXPECT_EQ(c.address, address) << c.text;
        EXPECT_EQ(c.country, country) << c.text;
        EXPECT_EQ(c.post, post) << c.text;
    }
}

struct CityLineCase {
    const char *fields;
    const char *office, *post;
};

const CityLineCase kCityLines[] = {
    {"Ferndale  WA  98248", "Ferndale, WA", "98248"},
    {"Moscow    109388", "Moscow", "109388"},   // no region
    {"  Helsinki  00380", "Helsinki", "00380"}, // no city
    {"    427447", "", "427447"},               // only a postcode
    {"Hong Kong", "Hong Kong", ""},             // the rest missing (iab.txt pads it away)
    {"Kowloon Bay  Kowloon", "Kowloon Bay, Kowloon", ""},
    {"Bergisch Gladbach  Northrhine Westfalia  51465", "Bergisch Gladbach, Northrhine Westfalia",
     "51465"},
    {"Dongguan     523808", "Dongguan", "523808"},           // a stray space in an empty region
    {"Santa  Clara  CA  95054", "Santa, Clara CA", "95054"}, // more separators than fields
    {"", "", ""},
};

TEST(IeeeParse, SplitsTheCityLineOnItsTwoSpaceSeparators)
{
    for (const CityLineCase &c : kCityLines) {
        std::string office, post;
        SplitCityLine(c.fields, &office, &post);
        EXPECT_EQ(c.office, office) << "'" << c.fields << "'";
        EXPECT_EQ(c.post, post) << "'" << c.fields << "'";
    }
}

TEST(IeeeParse, HexFormShowsPairsAndTheBlockLength)
{
    EXPECT_EQ("00-1A-2B", HexForm("001A2B"));
    EXPECT_EQ("00-1A-2B-3/28", HexForm("001A2B3"));
    EXPECT_EQ("70-B3-D5-12-3/36", HexForm("70B3D5123"));
    EXPECT_EQ("AB-CD-EF", HexForm("abcdef"));
}

TEST(IeeeParse, RegistryNames)
{
    for (Registry r : {Registry::MaL, Registry::MaM, Registry::MaS, Registry::Iab, Registry::Cid}) {
        Registry parsed;
        ASSERT_TRUE(ParseRegistryName(RegistryName(r), &parsed));
        EXPECT_EQ(r, parsed);
    }
    Registry parsed;
    EXPECT_FALSE(ParseRegistryName("OUI", &parsed));
    EXPECT_FALSE(ParseRegistryName("ma-l", &parsed));
}

// Records handed over as they are read are those the list holds, in its order.
TEST(IeeeParse, RecordsTakenAsTheyAreReadAreTheListsRecords)
{
    for (const char *file : {"oui.txt", "mam.txt", "oui36.txt", "iab.txt", "oui.csv", "mam.csv",
                             "oui36.csv", "iab.csv", "cid.csv"}) {
        std::string content = ReadBytes(FixturePath(file));
        RegistrySource listed, streamed;
        std::string error;
        ASSERT_TRUE(ParseRegistry(content, file, &listed, &error)) << error;
        std::vector<RegistryRecord> taken;
        std::function<void(RegistryRecord &)> take = [&](RegistryRecord &record) {
            taken.push_back(std::move(record));
        };
        size_t count = 0;
        ASSERT_TRUE(ParseRegistry(content, file, &streamed, &error, &take, &count)) << error;
        EXPECT_TRUE(streamed.records.empty()) << file;
        EXPECT_EQ(listed.records.size(), count) << file;
        EXPECT_EQ(listed.registry, streamed.registry) << file;
        EXPECT_EQ(listed.format, streamed.format) << file;
        EXPECT_EQ(listed.headerDate, streamed.headerDate) << file;
        ASSERT_EQ(listed.records.size(), taken.size()) << file;
        for (size_t k = 0; k < taken.size(); ++k) {
            const RegistryRecord &a = listed.records[k], &b = taken[k];
            EXPECT_TRUE(a.mac == b.mac && a.organization == b.organization &&
                        a.office == b.office && a.address == b.address && a.post == b.post &&
                        a.country == b.country && a.line == b.line)
                << file << ": record " << k << " (" << a.mac << ")";
        }
    }
    // A file without records fails as it does with the list, and says how many came: none.
    RegistrySource source;
    std::string error;
    std::function<void(RegistryRecord &)> take = [](RegistryRecord &) {};
    size_t count = 1;
    EXPECT_FALSE(ParseRegistry("Registry,Assignment,Organization Name,Organization Address\n",
                               "empty.csv", &source, &error, &take, &count));
    EXPECT_EQ(0u, count);
}

// What a parse hands on: whether it succeeded, its error, and the records in the order taken.
struct Handed {
    bool parsed = false;
    std::string error;
    size_t count = 0;
    std::vector<RegistryRecord> records;
};

// A parse of content taking its records one at a time, or with pool in pieces.
Handed ParseHanded(const std::string &content, WorkerPool *pool)
{
    Handed handed;
    std::function<void(RegistryRecord &)> take = [&](RegistryRecord &record) {
        handed.records.push_back(std::move(record));
    };
    std::vector<std::vector<RegistryRecord>> slots(pool != nullptr ? PieceSlots(*pool) : 0);
    std::atomic<bool> outside{false}, elsewhere{false};
    std::thread::id parsing = std::this_thread::get_id();
    RecordPieces pieces{pool,
                        [&](size_t slot, std::vector<RegistryRecord> &records) {
                            if (slot >= slots.size()) {
                                outside = true;
                                return;
                            }
                            slots[slot].assign(std::make_move_iterator(records.begin()),
                                               std::make_move_iterator(records.end()));
                        },
                        [&](size_t slot) {
                            elsewhere = elsewhere || std::this_thread::get_id() != parsing;
                            for (RegistryRecord &record : slots[slot])
                                handed.records.push_back(std::move(record));
                            slots[slot].clear();
                        }};
    RegistrySource source;
    handed.parsed = ParseRegistry(content, "large", &source, &handed.error, &take, &handed.count,
                                  pool != nullptr ? &pieces : nullptr);
    EXPECT_FALSE(outside) << "a slot past PieceSlots";
    EXPECT_FALSE(elsewhere) << "a piece taken on another thread";
    return handed;
}

void ExpectSameHanded(const Handed &a, const Handed &b, const std::string &what)
{
    EXPECT_EQ(a.parsed, b.parsed) << what;
    EXPECT_EQ(a.error, b.error) << what;
    EXPECT_EQ(a.count, b.count) << what;
    ASSERT_EQ(a.records.size(), b.records.size()) << what;
    for (size_t k = 0; k < a.records.size(); ++k) {
        const RegistryRecord &x = a.records[k], &y = b.records[k];
        EXPECT_TRUE(x.mac == y.mac && x.organization == y.organization && x.office == y.office &&
                    x.address == y.address && x.post == y.post && x.country == y.country &&
                    x.line == y.line)
            << what << ": record " << k << " (" << x.mac << ")";
    }
}

// A large text file, read in pieces side by side, hands on what it does read one record at a
// time: the same records in the same order, the same error at the same place, also where a
// piece starts at a '(hex)' line that is no record's first, or the file is broken or cut off.
TEST(IeeeParse, RecordsReadInPiecesAreThoseReadOneAtATime)
{
    std::string fixture = ReadBytes(FixturePath("oui.txt"));
    size_t body = fixture.find("00-22-72");
    ASSERT_NE(std::string::npos, body);
    std::string large = fixture.substr(0, body);
    for (int k = 0; k < 300; ++k) // some 36,000 lines: several rounds of pieces
        large += fixture.substr(body);
    // Every "(base 16)" line has "(hex)" too, so that pieces start at many of them.
    std::string marked;
    for (size_t at = 0; at < large.size();) {
        size_t end = large.find('\n', at) + 1;
        std::string line = large.substr(at, end - at);
        if (line.find("(base 16)") != std::string::npos)
            line.insert(line.size() - 2, " (hex)");
        marked += line;
        at = end;
    }
    // The n-th occurrence of what in text, replaced by by.
    auto replaced = [](std::string text, const std::string &what, int n, const std::string &by) {
        size_t at = text.find(what);
        for (int k = 0; k < n && at != std::string::npos; ++k)
            at = text.find(what, at + 1);
        EXPECT_NE(std::string::npos, at) << what << " " << n;
        if (at != std::string::npos)
            text.replace(at, what.size(), by);
        return text;
    };
    const std::string street = "\t\t\t\t2181 Buchanan Loop\r\n";
    size_t lastRecord = large.rfind("00-22-72");
    struct Case {
        const char *what;
        std::string content;
    } cases[] = {
        {"whole", large},
        {"with (hex) on its (base 16) lines", marked},
        {"a (base 16) line broken", replaced(large, "(base 16)", 2500, "(base 61)")},
        {"a fourth address line", replaced(large, street, 190, street + street)},
        {"a (hex) line broken", replaced(marked, "08-00-30   (hex)", 150, "08-00-30   (hax)")},
        {"cut off", large.substr(0, large.find(street, lastRecord) + street.size())},
    };
    for (unsigned threads : {2u, 3u}) {
        WorkerPool pool(threads);
        for (const Case &c : cases) {
            std::string what = std::string(c.what) + ", " + std::to_string(threads) + " threads";
            Handed alone = ParseHanded(c.content, nullptr);
            Handed pieces = ParseHanded(c.content, &pool);
            ExpectSameHanded(alone, pieces, what);
            EXPECT_GT(alone.records.size(), 1000u) << what;
        }
        ASSERT_TRUE(ParseHanded(large, &pool).parsed);
    }
}

} // namespace
