// A registry's text and CSV files made one: the organization as the CSV writes it, the address as
// the text file splits it, and files of different downloads refused.
#include "Build.h"
#include "IeeeParse.h"
#include "TestSupport.h"
#include "VendorSchema.h"

#include <gtest/gtest.h>

namespace {

RegistrySource Parse(const std::string &file)
{
    RegistrySource source;
    std::string error;
    EXPECT_TRUE(ParseRegistry(ReadBytes(FixturePath(file)), file, &source, &error)) << error;
    return source;
}

RegistryRecord Record(const char *mac, const char *organization)
{
    RegistryRecord record;
    record.mac = mac;
    record.organization = organization;
    return record;
}

RegistrySource Source(const char *name, std::vector<RegistryRecord> records)
{
    RegistrySource source;
    source.name = name;
    source.records = std::move(records);
    return source;
}

// The rows of source, as a build makes them (only its organizations with organizationOnly).
RegistryRows RowsOf(RegistrySource source, bool organizationOnly = false)
{
    RegistryRows rows;
    {
        RowMaker maker(TextEncoding::Windows1252, &rows.rows, nullptr, organizationOnly);
        maker.Of(&source);
        for (RegistryRecord &record : source.records)
            maker.take(record);
        maker.Finish();
    }
    FinishRows(source, source.records.size(), &rows);
    return rows;
}

// The rows of text and csv merged, as a build merges them: the CSV file's rows give only their
// organizations, or all of them with organizationOnly false. False with error as MergeRows.
bool Merged(const RegistrySource &text, const RegistrySource &csv, RegistryRows *merged,
            std::string *error, bool organizationOnly = true)
{
    *merged = RowsOf(text);
    RegistryRows csvRows = RowsOf(csv, organizationOnly);
    bool ok = MergeRows(merged, &csvRows, error);
    EXPECT_TRUE(!ok || csvRows.rows.empty()); // the CSV file's rows are dropped
    return ok;
}

std::string Cell(const RegistryRows &rows, size_t k, int column)
{
    return std::string(rows.rows[k].cells[column]);
}

TEST(Merge, TheTextKeepsItsAddressAndTakesTheCsvsNames)
{
    RegistrySource text = Parse("pair-oui.txt");
    RegistryRows alone = RowsOf(text), merged;
    for (bool organizationOnly : {true, false}) {
        std::string error;
        ASSERT_TRUE(Merged(text, Parse("pair-oui.csv"), &merged, &error, organizationOnly))
            << error;
        ASSERT_EQ(alone.rows.size(), merged.rows.size());
        for (size_t k = 0; k < merged.rows.size(); ++k) {
            std::string mac = Cell(merged, k, VENDOR_MAC);
            EXPECT_EQ(Cell(alone, k, VENDOR_MAC), mac);
            for (int column : {VENDOR_OFFICE, VENDOR_ADDRESS, VENDOR_POST, VENDOR_COUNTRY})
                EXPECT_EQ(Cell(alone, k, column), Cell(merged, k, column)) << mac;
            if (mac == "001EFC") {
                EXPECT_EQ("JSC MASSA-K", Cell(alone, k, VENDOR_ORGANIZATION)); // no quotes
                EXPECT_EQ("JSC \"MASSA-K\"", Cell(merged, k, VENDOR_ORGANIZATION));
            }
        }
    }
}

// A prefix assigned more than once pairs its records in the order of each file.
TEST(Merge, DuplicatesPairInTheirOrder)
{
    RegistrySource text =
        Source("oui.txt", {Record("080030", "NETWORK RESEARCH"), Record("00AA00", "INTEL"),
                           Record("080030", "ROYAL MELBOURNE"), Record("080030", "CERN")});
    RegistrySource csv = Source(
        "oui.csv", {Record("00AA00", "Intel Corporation"), Record("080030", "Network Research"),
                    Record("080030", "Royal Melbourne Inst"), Record("080030", "Cern")});
    RegistryRows merged;
    std::string error;
    ASSERT_TRUE(Merged(text, csv, &merged, &error)) << error;
    std::vector<std::string> names;
    for (size_t k = 0; k < merged.rows.size(); ++k)
        names.push_back(Cell(merged, k, VENDOR_ORGANIZATION));
    EXPECT_EQ((std::vector<std::string>{"Network Research", "Intel Corporation",
                                        "Royal Melbourne Inst", "Cern"}),
              names);
}

TEST(Merge, FilesOfDifferentDownloadsAreRefused)
{
    RegistryRows merged;
    std::string error;
    EXPECT_FALSE(Merged(Source("oui.txt", {Record("001A2B", "A"), Record("080030", "B")}),
                        Source("oui.csv", {Record("080030", "B")}), &merged, &error));
    EXPECT_EQ("oui.txt and oui.csv do not hold the same assignments (00-1A-2B is in oui.txt "
              "only): give the .txt and .csv files of one download",
              error);
    EXPECT_FALSE(Merged(Source("oui.txt", {Record("080030", "B")}),
                        Source("oui.csv", {Record("080030", "B"), Record("080030", "C")}), &merged,
                        &error));
    EXPECT_TRUE(Contains(error, "(08-00-30 is in oui.csv only)")) << error;
}

} // namespace
