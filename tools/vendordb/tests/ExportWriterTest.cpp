// The export formats' writers on their own: rows in, the very bytes of each format out, its
// rules among them (manuf's /28 and /36 and its '#', nmap's 24-bit prefixes and its line length,
// CSV's quoting, JSON's escapes).
#include "Manuf.h"
#include "Nmap.h"
#include "TableFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Assignment {
    std::string mac, name, organization;
};

// Assignments in prefix order, as the table gives them: one of each block size (lower-case
// digits too), a prefix assigned three times and one whose case differs, names with a '#' and
// control characters, a missing name or organization, and prefixes of no block.
const std::vector<Assignment> kAssignments = {
    {"001A2B", "Ayecom Technology", "Ayecom Technology Co., Ltd."},
    {"00350F", "Prüftechnik Condition Monitoring", "Prüftechnik Condition Monitoring GmbH"},
    {"0055DA", "IEEE Registration Authority", "IEEE Registration Authority"},
    {"0055DA1", "KoolPOS", "KoolPOS Inc."},
    {"080030", "Network Research", "NETWORK RESEARCH CORPORATION"},
    {"080030", "Royal Melbourne Inst of Tech", "ROYAL MELBOURNE INST OF TECH"},
    {"080030", "CERN", "CERN"},
    {"70b3d5f2f", "Teleplatforms", "TELEPLATFORMS"},
    {"ABCD", "Too Short", "Too Short"},
    {"ABCDE0", "Hash #1", "Hash # and\tTab"},
    {"ABCDE1", "", "Only Organization"},
    {"ABCDE2", "Only Name", ""},
    {"ABCDEF", "Upper", "Upper Case"},
    {"abcdef", "Lower", "Lower Case"},
    {"ABCDEF01", "Eight Digits", "Eight Digits"},
    {"GHIJKL", "Not Hex", "Not Hex"},
};
const size_t kLeftOut = 3; // ABCD, ABCDEF01, GHIJKL

// What a prefix writer makes of assignments; how many it left out.
size_t Write(PrefixFileWriter *writer, const std::vector<Assignment> &assignments)
{
    size_t leftOut = 0;
    for (const Assignment &a : assignments) {
        if (!writer->Add(a.mac, a.name, a.organization))
            ++leftOut;
    }
    writer->Finish();
    return leftOut;
}

TEST(ExportWriter, ManufHasALinePerPrefixWithTheSmallerBlocksLengths)
{
    std::string out;
    ManufWriter writer(&out);
    EXPECT_EQ(kLeftOut, Write(&writer, kAssignments));
    EXPECT_EQ("00:1A:2B\tAyecomTechno\tAyecom Technology Co., Ltd.\n"
              "00:35:0F\tPrüftechnikC\tPrüftechnik Condition Monitoring GmbH\n"
              "00:55:DA\tIEEERegistra\tIEEE Registration Authority\n"
              "00:55:DA:10:00:00/28\tKoolPOS\tKoolPOS Inc.\n"
              "08:00:30\tNetworkResea\tNETWORK RESEARCH CORPORATION / ROYAL MELBOURNE INST OF "
              "TECH / CERN\n"
              "70:B3:D5:F2:F0:00/36\tTeleplatform\tTELEPLATFORMS\n"
              "AB:CD:E0\tHash\uFF031\tHash \uFF03 and Tab\n"
              "AB:CD:E1\tOnlyOrganiza\tOnly Organization\n"
              "AB:CD:E2\tOnlyName\tOnly Name\n"
              "AB:CD:EF\tUpper\tUpper Case / Lower Case\n",
              out);
    EXPECT_EQ("70:B3:D5:F2:F0:00/36", ManufPrefix("70B3D5F2F"));
    EXPECT_EQ("00:55:DA:10:00:00/28", ManufPrefix("0055DA1"));
    EXPECT_EQ("00:55:DA", ManufPrefix("0055DA"));
    EXPECT_EQ("ÄÖÜäöüßÄÖÜäö", ManufShortName("ÄÖÜ äöü ß ÄÖÜ äöü ß"));
}

// nmap before 7.94 reads 7 and 9 digits as a 24-bit prefix: its file has the MA-L lines alone.
TEST(ExportWriter, NmapHasOnlyThe24BitPrefixesAndNmapLongEveryBlock)
{
    const std::string head = "001A2B Ayecom Technology\n"
                             "00350F Prüftechnik Condition Monitoring\n"
                             "0055DA IEEE Registration Authority\n";
    const std::string tail = "ABCDE0 Hash #1\n"
                             "ABCDE1 Only Organization\n"
                             "ABCDE2 Only Name\n"
                             "ABCDEF Upper / Lower\n";
    const std::string shared = "080030 Network Research / Royal Melbourne Inst of Tech / CERN\n";
    for (bool longPrefixes : {false, true}) {
        std::string out;
        NmapWriter writer(&out, longPrefixes);
        EXPECT_EQ(kLeftOut, Write(&writer, kAssignments));
        if (longPrefixes)
            EXPECT_EQ(head + "0055DA1 KoolPOS\n" + shared + "70B3D5F2F Teleplatforms\n" + tail,
                      out);
        else
            EXPECT_EQ(head + shared + tail, out);
    }
}

// A line of at most 127 bytes with its LF, cut at a character; control characters as spaces;
// no line where no name is left.
TEST(ExportWriter, NmapLinesFitNmapsReader)
{
    std::string longName, cut = "ABCDEF";
    for (int k = 0; k < 40; ++k)
        longName += "Prüf ";
    for (int k = 0; k < 20; ++k)
        cut += " Prüf";
    std::string umlauts, umlautsCut = "ABCDE2 ";
    for (int k = 0; k < 100; ++k)
        umlauts += "ü";
    for (int k = 0; k < 59; ++k) // 119 bytes of "ü" are 59 of them, not 59 and a half
        umlautsCut += "ü";
    std::string out;
    NmapWriter writer(&out, true);
    Write(&writer, {{"ABCDE0", "  \t ", ""},
                    {"ABCDE1", "Tab\tVertical\vForm\fFeed\r", "x"},
                    {"ABCDE2", umlauts, ""},
                    {"ABCDEF", longName, ""}});
    EXPECT_EQ("ABCDE1 Tab Vertical Form Feed\n" + umlautsCut + "\n" + cut + "\n", out);
    EXPECT_EQ(127u, cut.size() + 1);
    EXPECT_EQ("", NmapLine("ABCDEF", " \x01 "));
}

TEST(ExportWriter, CsvQuotesWhatWouldEndAFieldAndEndsLinesInCrLf)
{
    std::string out;
    CsvWriter writer({"mac", "name", "note"}, &out);
    writer.Row({"ABCDEF", "Quote \"Inc\"", "A, B"});
    writer.Row({"1", "line\r\nbreak", "tab\there"});
    writer.Row({"2", "", std::string("nul\0inside", 10)});
    writer.Row({"3", "Café 中文", "plain; text"});
    EXPECT_EQ("mac,name,note\r\n"
              "ABCDEF,\"Quote \"\"Inc\"\"\",\"A, B\"\r\n"
              "1,\"line\r\nbreak\",\"tab\there\"\r\n"
              "2,,\"nul\0inside\"\r\n"
              "3,Café 中文,plain; text\r\n"s,
              out);

    // The header comes with the first row: a table without rows is nothing.
    std::string empty;
    CsvWriter none({"mac"}, &empty);
    EXPECT_EQ("", empty);
}

TEST(ExportWriter, JsonLinesEscapeEveryCell)
{
    std::string out;
    JsonLinesWriter writer({"mac", "name"}, &out);
    writer.Row({"ABCDEF", "a\"b\\c"});
    writer.Row({"1", "line\nbreak\r\ttab\x01\x1f\x7f"});
    writer.Row({"2", "Café 中文 bad\xFF"});
    writer.Row({"3", "é \"q\"\x01"}); // escapes after a letter of more than one byte
    EXPECT_EQ("{\"mac\":\"ABCDEF\",\"name\":\"a\\\"b\\\\c\"}\n"
              "{\"mac\":\"1\",\"name\":\"line\\nbreak\\r\\ttab\\u0001\\u001f\\u007f\"}\n"
              "{\"mac\":\"2\",\"name\":\"Café 中文 bad?\"}\n"
              "{\"mac\":\"3\",\"name\":\"é \\\"q\\\"\\u0001\"}\n",
              out);
}

} // namespace
