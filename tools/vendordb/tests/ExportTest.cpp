// orvelanth-db export read back: CSV and JSON give every row again, manuf and nmap resolve each
// address to the block that lookup finds.
#include "Database.h"
#include "Encoding.h"
#include "Export.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

// RFC 4180: fields in double quotes may hold commas, line breaks and doubled quotes.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, atFieldStart = true;
    for (size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (quoted) {
            if (c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
                field += '"';
                ++k;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            atFieldStart = true;
        } else if (c == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
            continue; // the line end is CRLF; the LF ends the record
        } else if (c == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            atFieldStart = true;
        } else {
            field += c;
            atFieldStart = false;
        }
    }
    EXPECT_FALSE(quoted) << "unterminated quoted field";
    EXPECT_TRUE(field.empty() && record.empty()) << "last record without a line end";
    return records;
}

// One JSON object of string members, in order; fails the test on anything else.
std::vector<std::pair<std::string, std::string>> ParseJsonObject(const std::string &line)
{
    std::vector<std::pair<std::string, std::string>> members;
    size_t k = 0;
    auto expect = [&](char c) {
        if (k < line.size() && line[k] == c) {
            ++k;
            return true;
        }
        ADD_FAILURE() << "expected '" << c << "' at " << k << " in " << line;
        k = line.size();
        return false;
    };
    auto string = [&]() {
        std::string out;
        if (!expect('"'))
            return out;
        while (k < line.size() && line[k] != '"') {
            char c = line[k++];
            if (c != '\\') {
                EXPECT_GE((unsigned char)c, 0x20) << "raw control character in " << line;
                out += c;
                continue;
            }
            char e = k < line.size() ? line[k++] : '?';
            const char *simple = "\"\"\\\\//b\bf\fn\nr\rt\t";
            const char *found = nullptr;
            for (const char *p = simple; *p != '\0'; p += 2) {
                if (*p == e)
                    found = p;
            }
            if (found != nullptr) {
                out += found[1];
            } else if (e == 'u' && k + 4 <= line.size()) {
                unsigned value = std::stoul(line.substr(k, 4), nullptr, 16);
                k += 4;
                out += EncodeUtf8(std::u32string(1, (char32_t)value));
            } else {
                ADD_FAILURE() << "bad escape in " << line;
            }
        }
        expect('"');
        return out;
    };
    expect('{');
    while (k < line.size() && line[k] != '}') {
        if (!members.empty())
            expect(',');
        std::string key = string();
        expect(':');
        members.emplace_back(key, string());
    }
    expect('}');
    EXPECT_EQ(line.size(), k) << "text after the object: " << line;
    return members;
}

// The rows of the table in table order, as UTF-8, with its column names first.
std::vector<std::vector<std::string>> TableAsUtf8(const std::string &path)
{
    Connection db = OpenForTest(path);
    TextEncoding encoding = StoredEncoding(db.get());
    std::vector<std::vector<std::string>> rows = {
        {"mac", "hex", "name", "organization", "office", "address", "post", "country", "registry",
         "name_utf8", "organization_utf8", "office_utf8", "address_utf8", "post_utf8"}};
    for (TextRow &row : QueryRows(db.get(), "SELECT * FROM orvelanth ORDER BY rowid")) {
        for (size_t k = 0; k < row.size(); ++k) // the further columns are UTF-8 already
            row[k] = IsUtf8Column(rows[0][k]) ? row[k] : StoredToUtf8(row[k], encoding);
        rows.push_back(row);
    }
    return rows;
}

// Cells of a hand-edited database: a NUL, a '#' (Wireshark's comment), DEL and a C1 control.
const std::string kEditedName("Nul\0Inside #1", sizeof "Nul\0Inside #1" - 1);
const std::string kEditedOrganization("Hash # and\x7f\xc2\x85 \0 end",
                                      sizeof "Hash # and\x7f\xc2\x85 \0 end" - 1);

class Export : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        databases = new std::vector<std::string>;
        // The fixture files as the program stores them, and as UTF-8.
        for (const char *encoding : {"windows-1252", "utf-8"}) {
            std::string path = FreshTempPath("export.db3");
            std::vector<std::string> args = {"build", "--allow-small", "--encoding", encoding, "-o",
                                             path};
            for (const std::string &input : CsvFixtures())
                args.push_back(input);
            ToolRun run = RunTool(args);
            ASSERT_EQ(0, run.exitCode) << run.err;
            databases->push_back(path);
        }
        // Cells with everything that CSV and JSON must quote or escape.
        std::string tricky = FreshTempPath("tricky.db3");
        std::vector<VendorRow> rows = {
            {"ABCDEF", "AB-CD-EF", "Quote \"Inc\"", "A, B and \"C\"", "line\r\nbreak", "tab\there",
             "back\\slash", "\x01\x1f control", "MA-L", "Quote \"Inc\"", "A, B and \"C\"",
             "line\r\nbreak", "tab\there", "back\\slash"},
            {"ABCDEF1", "AB-CD-EF-1/28", "Café Ĳssel 中文", "", ",", "\"", "\n", "}{", "MA-M",
             "Café Ĳssel 中文", "", ",", "\"", "\n"},
            {"ABCDE0", "AB-CD-E0", kEditedName, kEditedOrganization, "", "", "", "", "MA-L",
             kEditedName, kEditedOrganization, "", "", ""},
        };
        std::string error;
        ASSERT_TRUE(WriteVendorDatabase(tricky, rows, {{"encoding", "utf-8"}}, &error)) << error;
        databases->push_back(tricky);
    }
    static void TearDownTestSuite() { delete databases; }

    static std::vector<std::string> *databases;
};

std::vector<std::string> *Export::databases;

TEST_F(Export, CsvGivesBackEveryRowWithAHeader)
{
    for (const std::string &db : *databases) {
        std::string out = FreshTempPath("rows.csv");
        ToolRun run = RunTool({"export", "--db", db, "--format", "csv", "-o", out});
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(TableAsUtf8(db), ParseCsv(ReadBytes(out))) << db;
    }
}

TEST_F(Export, JsonLinesGiveBackEveryRow)
{
    for (const std::string &db : *databases) {
        std::string out = FreshTempPath("rows.json");
        ToolRun run = RunTool({"export", "--db", db, "--format", "json", "-o", out});
        ASSERT_EQ(0, run.exitCode) << run.err;
        std::vector<std::vector<std::string>> table = TableAsUtf8(db);
        std::vector<std::string> lines;
        std::string text = ReadBytes(out), line;
        for (char c : text) { // split at LF only: a CR inside a line would be a fault
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        EXPECT_EQ("", line) << "last line without its end";
        ASSERT_EQ(table.size() - 1, lines.size()) << db;
        for (size_t k = 0; k < lines.size(); ++k) {
            std::vector<std::pair<std::string, std::string>> members = ParseJsonObject(lines[k]);
            ASSERT_EQ(table[0].size(), members.size()) << lines[k];
            for (size_t c = 0; c < members.size(); ++c) {
                EXPECT_EQ(table[0][c], members[c].first);
                EXPECT_EQ(table[k + 1][c], members[c].second) << lines[k];
            }
        }
    }
}

// A prefix file as Wireshark and nmap read it: the longest prefix that matches wins.
struct PrefixFile {
    std::map<std::string, std::string> names; // the prefix's hex digits, upper case

    std::string Resolve(const std::string &digits, std::string *name) const
    {
        for (size_t length : {9, 7, 6}) {
            auto found = names.find(digits.substr(0, length));
            if (found != names.end()) {
                *name = found->second;
                return found->first;
            }
        }
        return "";
    }
};

// manuf: "00:55:DA:10:00:00/28<TAB>short<TAB>long"; a /N keeps N / 4 digits.
PrefixFile ReadManuf(const std::string &text)
{
    PrefixFile file;
    for (const std::string &line : Lines(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
        EXPECT_TRUE(tab != std::string::npos && second != std::string::npos) << line;
        EXPECT_EQ(std::string::npos, line.find('\t', second + 1)) << line;
        std::string address = line.substr(0, tab), digits;
        size_t slash = address.find('/');
        for (char c : address.substr(0, slash)) {
            if (c != ':')
                digits += c;
        }
        if (slash != std::string::npos) {
            size_t bits = std::stoul(address.substr(slash + 1));
            EXPECT_TRUE(bits == 28 || bits == 36) << line;
            EXPECT_EQ(12u, digits.size()) << line;
            digits.resize(bits / 4);
        } else {
            EXPECT_EQ(6u, digits.size()) << line;
        }
        EXPECT_GT(second - tab, 1u) << "no short name: " << line;
        EXPECT_LE(DecodeUtf8(line.substr(tab + 1, second - tab - 1)).size(), 12u) << line;
        EXPECT_TRUE(file.names.emplace(digits, line.substr(second + 1)).second)
            << "prefix twice: " << line;
    }
    return file;
}

// nmap-mac-prefixes: "0055DA1 Name"; with onlyOuis, "0055DA Name" only. Every line as nmap's
// reader takes it: at most 127 bytes with its LF, a name after the prefix.
PrefixFile ReadNmap(const std::string &text, bool onlyOuis)
{
    PrefixFile file;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line without its end";
            break;
        }
        EXPECT_LE(end + 1 - start, 127u) << text.substr(start, end - start);
        start = end + 1;
    }
    for (const std::string &line : Lines(text)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t space = line.find(' ');
        EXPECT_NE(std::string::npos, space) << line;
        EXPECT_LT(space + 1, line.size()) << "no name: " << line;
        EXPECT_EQ(ValidUtf8(line), line);
        std::string digits = line.substr(0, space);
        if (onlyOuis)
            EXPECT_EQ(6u, digits.size()) << line;
        else
            EXPECT_TRUE(digits.size() == 6 || digits.size() == 7 || digits.size() == 9) << line;
        EXPECT_TRUE(file.names.emplace(digits, line.substr(space + 1)).second)
            << "prefix twice: " << line;
    }
    return file;
}

// The block lookup finds for each address, as its digits, and the organizations it names (as
// registered, from the UTF-8 columns).
std::map<std::string, std::pair<std::string, std::string>>
LookupBlocks(const std::string &db, const std::vector<std::string> &addresses, size_t column)
{
    std::map<std::string, std::pair<std::string, std::string>> blocks;
    std::vector<std::string> args = {"lookup", "--db", db};
    args.insert(args.end(), addresses.begin(), addresses.end());
    ToolRun run = RunTool(args);
    EXPECT_EQ(0, run.exitCode) << run.err;
    Connection handle = OpenForTest(db);
    for (const std::string &line : Lines(run.out)) {
        std::vector<std::string> fields;
        size_t start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            fields.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(line.substr(start));
        std::string digits;
        for (char c : fields[1].substr(0, fields[1].find('/'))) {
            if (c != '-')
                digits += c;
        }
        std::string name;
        if (!digits.empty()) { // the column the export names, for this assignment
            std::vector<TextRow> rows = QueryRows(
                handle.get(), "SELECT name_utf8, organization_utf8 FROM orvelanth WHERE mac = '" +
                                  digits + "' ORDER BY rowid");
            name = rows.empty() ? "" : rows[0][column];
            for (size_t k = 1; k < rows.size(); ++k)
                name += " / " + rows[k][column];
        }
        blocks[fields[0]] = {digits, name};
    }
    return blocks;
}

// Standard output takes CSV and JSON in pieces as the rows come (kExportPiece bytes): an export
// of several pieces writes there the same bytes as into a file, whole, every row once.
TEST(ExportPieces, StandardOutputGetsTheSameBytesAsAFile)
{
    std::string csv = FreshTempPath("many.csv");
    std::string rows = "Registry,Assignment,Organization Name,Organization Address\n";
    const int kRows = 12000; // some 2.3 MB of CSV and more of JSON: pieces of both
    for (int k = 0; k < kRows; ++k) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "MA-L,%06X,\"Fabrik \"\"%d\"\" M\xC3\xBCller, Inc\",%d Stra\xC3\x9F"
                      "e Berlin DE %05d\n",
                      k * 7, k, k, 10000 + k);
        rows += line;
    }
    WriteBytes(csv, rows);
    std::string db = FreshTempPath("many.db3");
    ToolRun built = RunTool({"build", "--allow-small", "-o", db, csv});
    ASSERT_EQ(0, built.exitCode) << built.err;
    for (const char *format : {"csv", "json"}) {
        std::string file = FreshTempPath(std::string("many-export.") + format);
        ToolRun toFile = RunTool({"export", "--db", db, "--format", format, "-o", file});
        ToolRun toOut = RunTool({"export", "--db", db, "--format", format});
        EXPECT_EQ(0, toFile.exitCode) << toFile.err;
        EXPECT_EQ(0, toOut.exitCode) << toOut.err;
        EXPECT_GT(toOut.out.size(), 2u * kExportPiece) << format;
        EXPECT_TRUE(toOut.out == ReadBytes(file)) << format;
    }
    EXPECT_EQ(TableAsUtf8(db), ParseCsv(RunTool({"export", "--db", db, "--format", "csv"}).out));
}

TEST_F(Export, ManufAndNmapResolveTheBlocksThatLookupFinds)
{
    const std::string &db = (*databases)[0];
    // An address in every block, a neighbour of each, and addresses of no block (not the
    // special ones such as broadcast, which lookup names from its own table).
    std::vector<std::string> addresses = {"000001000000", "FEFFFFFFFFFF", "020000000001",
                                          "123456789ABC"};
    Connection handle = OpenForTest(db);
    for (const TextRow &row : QueryRows(handle.get(), "SELECT DISTINCT mac FROM orvelanth")) {
        std::string mac = row[0];
        addresses.push_back(mac + std::string(12 - mac.size(), '0'));
        addresses.push_back(mac + std::string(12 - mac.size(), 'F'));
        std::string neighbour = mac;
        neighbour.back() = neighbour.back() == 'F' ? '0' : (char)(neighbour.back() + 1);
        if (neighbour.back() == ':' || neighbour.back() == 'G')
            neighbour.back() = 'A';
        addresses.push_back(neighbour + std::string(12 - mac.size(), '5'));
    }
    handle.reset();

    const struct {
        const char *format;
        size_t column; // the column it names: name 0, organization 1
    } formats[] = {{"manuf", 1}, {"nmap-long", 0}};
    for (const auto &format : formats) {
        ToolRun run = RunTool({"export", "--db", db, "--format", format.format});
        ASSERT_EQ(0, run.exitCode) << run.err;
        PrefixFile file =
            std::string(format.format) == "manuf" ? ReadManuf(run.out) : ReadNmap(run.out, false);
        auto blocks = LookupBlocks(db, addresses, format.column);
        ASSERT_EQ(addresses.size(), blocks.size());
        for (const std::string &address : addresses) {
            std::string name;
            std::string prefix = file.Resolve(address, &name);
            EXPECT_EQ(blocks[address].first, prefix) << format.format << " " << address;
            EXPECT_EQ(blocks[address].second, name) << format.format << " " << address;
        }
    }

    // The nmap every version reads: each address resolves to its OUI's line, if it has one.
    ToolRun run = RunTool({"export", "--db", db, "--format", "nmap"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    PrefixFile file = ReadNmap(run.out, true);
    handle = OpenForTest(db);
    for (const std::string &address : addresses) {
        std::string oui = address.substr(0, 6), names;
        for (const TextRow &row :
             QueryRows(handle.get(),
                       "SELECT name_utf8 FROM orvelanth WHERE mac = '" + oui + "' ORDER BY rowid"))
            names += (names.empty() ? "" : " / ") + row[0];
        std::string name;
        EXPECT_EQ(names.empty() ? "" : oui, file.Resolve(address, &name)) << address;
        EXPECT_EQ(names, name) << address;
    }
}

// Blocks as the registries give them around 00-55-DA (an OUI whose 7-digit MA-M prefix nmap
// 7.93 reads as OUI 05-5D-A1), a name too long for nmap's line, names nmap would find empty.
std::string NmapDatabase()
{
    auto row = [](const char *mac, const char *registry, const std::string &name) {
        std::string hex;
        for (size_t k = 0; mac[k] != '\0'; ++k)
            hex += std::string(k > 0 && k % 2 == 0 ? "-" : "") + mac[k];
        return VendorRow{mac, hex, name, name, "", "", "", "", registry, name, name, "", "", ""};
    };
    std::string longName;
    for (int k = 0; k < 40; ++k)
        longName += "Prüf ";
    std::string umlauts;
    for (int k = 0; k < 100; ++k)
        umlauts += "ü";
    std::vector<VendorRow> rows = {
        row("0055DA", "MA-L", "IEEE Registration Authority"),
        row("0055DA1", "MA-M", "KoolPOS"),
        row("001A2B", "MA-L", "Ayecom Technology"),
        row("70B3D5", "MA-L", "IEEE Registration Authority"),
        row("70B3D5F2F", "MA-S", "Teleplatforms"),
        row("ABCDEF", "MA-L", longName),
        row("ABCDE0", "MA-L", "  \t "),
        row("ABCDE1", "MA-L", "Tab\tVertical\vForm\fFeed"),
        row("ABCDE2", "MA-L", umlauts),
    };
    std::string path = FreshTempPath("nmap.db3"), error;
    EXPECT_TRUE(WriteVendorDatabase(path, rows, {{"encoding", "utf-8"}}, &error)) << error;
    return path;
}

TEST(NmapExport, LinesFitNmapsReaderAndTheSmallerBlocksAreForNewerNmap)
{
    std::string db = NmapDatabase();
    // 126 bytes before the LF: "ABCDEF" and 20 " Prüf" make 6 + 20 * 6; 119 bytes of "ü" are
    // 59 of them, not 59 and a half.
    std::string cut = "ABCDEF";
    for (int k = 0; k < 20; ++k)
        cut += " Prüf";
    std::string umlauts = "ABCDE2 ";
    for (int k = 0; k < 59; ++k)
        umlauts += "ü";
    const struct {
        const char *format;
        std::string expected;
    } cases[] = {
        {"nmap", "001A2B Ayecom Technology\n"
                 "0055DA IEEE Registration Authority\n"
                 "70B3D5 IEEE Registration Authority\n"
                 "ABCDE1 Tab Vertical Form Feed\n" +
                     umlauts + "\n" + cut + "\n"},
        {"nmap-long", "001A2B Ayecom Technology\n"
                      "0055DA IEEE Registration Authority\n"
                      "0055DA1 KoolPOS\n"
                      "70B3D5 IEEE Registration Authority\n"
                      "70B3D5F2F Teleplatforms\n"
                      "ABCDE1 Tab Vertical Form Feed\n" +
                          umlauts + "\n" + cut + "\n"},
    };
    for (const auto &c : cases) {
        ToolRun run = RunTool({"export", "--db", db, "--format", c.format});
        ASSERT_EQ(0, run.exitCode) << run.err;
        EXPECT_EQ(c.expected, run.out) << c.format;
        ReadNmap(run.out, std::string(c.format) == "nmap");
    }
}

// The nmap this platform ships (Debian 12's 7.93) reading each export: --spoof-mac prints the
// vendor it finds for an address, and with no target nmap sends nothing.
TEST(NmapExport, NmapOfThisPlatformReadsTheExportRight)
{
#ifdef _WIN32
    GTEST_SKIP() << "nmap is run natively";
#endif
    if (RunShell("command -v nmap").exitCode != 0)
        GTEST_SKIP() << "nmap is not installed (scripts/setup installs it)";
    std::string db = NmapDatabase();
    std::map<std::string, std::string> folders;
    for (const char *format : {"nmap", "nmap-long"}) {
        std::string folder = FreshTempPath("nmap-data");
        ASSERT_EQ(0, RunShell("mkdir " + Quoted(folder)).exitCode);
        ToolRun run = RunTool(
            {"export", "--db", db, "--format", format, "-o", folder + "/nmap-mac-prefixes"});
        ASSERT_EQ(0, run.exitCode) << run.err;
        folders[format] = folder;
    }
    std::string cut;
    for (int k = 0; k < 20; ++k)
        cut += std::string(k > 0 ? " " : "") + "Prüf";
    const struct {
        const char *format, *address, *vendor;
    } cases[] = {
        {"nmap", "00:1A:2B:3C:4D:5E", "Ayecom Technology"},
        {"nmap", "00:55:DA:10:00:01", "IEEE Registration Authority"}, // the MA-M's OUI
        {"nmap", "05:5D:A1:00:00:01", "No registered vendor"},
        {"nmap", "70:B3:D5:F2:F0:01", "IEEE Registration Authority"},
        {"nmap", "AB:CD:EF:00:00:01", cut.c_str()}, // read whole: a longer line stops nmap
        {"nmap", "AB:CD:E0:00:00:01", "No registered vendor"},
        {"nmap", "AB:CD:E1:00:00:01", "Tab Vertical Form Feed"},
        // Why 7- and 9-digit lines are not for this nmap: 0055DA1 becomes OUI 05-5D-A1, and
        // the longer prefixes are lost.
        {"nmap-long", "05:5D:A1:00:00:01", "KoolPOS"},
        {"nmap-long", "00:55:DA:10:00:01", "IEEE Registration Authority"},
        {"nmap-long", "70:B3:D5:F2:F0:01", "IEEE Registration Authority"},
    };
    for (const auto &c : cases) {
        // Without root nmap refuses --spoof-mac, but only after it printed the vendor.
        ToolRun run = RunShell("nmap --datadir " + Quoted(folders[c.format]) + " --spoof-mac " +
                               c.address + " 2>&1");
        std::string said;
        for (const std::string &line : Lines(run.out)) {
            if (line.rfind("Spoofing MAC address ", 0) == 0)
                said = line;
        }
        EXPECT_EQ("Spoofing MAC address " + std::string(c.address) + " (" + c.vendor + ")", said)
            << c.format << "\n"
            << run.out;
    }
}

// A name reaches Wireshark and nmap whole: no control character ends a field, a line or the
// reader's string, and no '#' starts a comment in manuf (U+FF03 stands for it).
TEST_F(Export, PrefixFilesHoldNoControlCharacterAndManufNoHash)
{
    const std::string &db = databases->back(); // the cells with everything
    for (const char *format : {"manuf", "nmap-long"}) {
        ToolRun run = RunTool({"export", "--db", db, "--format", format});
        ASSERT_EQ(0, run.exitCode) << run.err;
        bool manuf = std::string(format) == "manuf";
        std::string expected = manuf ? "AB:CD:E0\tNulInside\xEF\xBC\x83"
                                       "1\t"
                                       "Hash \xEF\xBC\x83 and     end\n"
                                     : "ABCDE0 Nul Inside #1\n";
        EXPECT_TRUE(Contains(run.out, expected)) << format << ": " << run.out;
        for (const std::string &line : Lines(run.out)) {
            size_t tabs = 0;
            for (size_t k = 0; k < line.size(); ++k) {
                unsigned char c = (unsigned char)line[k];
                tabs += c == '\t';
                EXPECT_TRUE((c >= 0x20 && c != 0x7F) || c == '\t') << format << ": " << line;
                EXPECT_FALSE(c == 0xC2 && k + 1 < line.size() &&
                             (unsigned char)line[k + 1] >= 0x80 &&
                             (unsigned char)line[k + 1] <= 0x9F)
                    << format << ": " << line;
            }
            EXPECT_EQ(manuf ? 2u : 0u, tabs) << format << ": " << line;
            if (manuf) {
                EXPECT_EQ(std::string::npos, line.find('#')) << line;
            }
        }
    }
}

// lookup's lines and annotate's labels stay whole too.
TEST_F(Export, LookupLinesHoldNoControlCharacter)
{
    const std::string &db = databases->back();
    ToolRun run = RunTool({"lookup", "--db", db, "ab:cd:e0:00:00:01"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("ab:cd:e0:00:00:01\tAB-CD-E0\tMA-L\tHash # and     end\n", run.out);
    std::string text = FreshTempPath("text.txt");
    WriteBytes(text, "x ab:cd:e0:00:00:01 y\n");
    run = RunTool({"lookup", "--db", db, "--annotate", text});
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ("x ab:cd:e0:00:00:01 [Hash # and     end] y\n", run.out);
}

TEST_F(Export, AFailedExportLeavesTheOutputFileAsItWas)
{
    std::string out = FreshTempPath("kept.csv");
    WriteBytes(out, "what was there\n");
    ToolRun run =
        RunTool({"export", "--db", FreshTempPath("absent.db3"), "--format", "csv", "-o", out});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_TRUE(run.err.find("no such database file") != std::string::npos) << run.err;
    EXPECT_EQ("what was there\n", ReadBytes(out));

    std::string notDatabase = FreshTempPath("not.db3");
    WriteBytes(notDatabase, std::string(4096, 'x'));
    run = RunTool({"export", "--db", notDatabase, "--format", "manuf", "-o", out});
    EXPECT_EQ(1, run.exitCode);
    EXPECT_EQ("what was there\n", ReadBytes(out));
}

} // namespace
