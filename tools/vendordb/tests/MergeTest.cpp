// A registry's text and CSV files made one: the organization as the CSV writes it, the address as
// the text file splits it, and files of different downloads refused.
#include "Build.h"
#include "IeeeParse.h"
#include "Merge.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

RegistrySource Parse(const std::string &file)
{
    RegistrySource source;
    std::string error;
    EXPECT_TRUE(ParseRegistry(ReadBytes(FixturePath(file)), file, &source, &error)) << error;
    return source;
}

TEST(Merge, TheTextKeepsItsAddressAndTakesTheCsvsNames)
{
    RegistrySource text = Parse("pair-oui.txt");
    RegistrySource csv = Parse("pair-oui.csv");
    RegistrySource alone = text;
    std::string error;
    ASSERT_TRUE(MergeTextAndCsv(&text, csv, &error)) << error;
    ASSERT_EQ(alone.records.size(), text.records.size());
    for (size_t k = 0; k < text.records.size(); ++k) {
        const RegistryRecord &merged = text.records[k], &before = alone.records[k];
        EXPECT_EQ(before.mac, merged.mac);
        EXPECT_EQ(before.office, merged.office) << merged.mac;
        EXPECT_EQ(before.address, merged.address) << merged.mac;
        EXPECT_EQ(before.post, merged.post) << merged.mac;
        EXPECT_EQ(before.country, merged.country) << merged.mac;
    }
    auto massaK = [](const RegistrySource &source) {
        for (const RegistryRecord &record : source.records) {
            if (record.mac == "001EFC")
                return record.organization;
        }
        return std::string();
    };
    EXPECT_EQ("JSC MASSA-K", massaK(alone)); // the text file drops the quotes
    EXPECT_EQ("JSC \"MASSA-K\"", massaK(text));
}

RegistryRecord Record(const char *mac, const char *organization)
{
    RegistryRecord record;
    record.mac = mac;
    record.organization = organization;
    return record;
}

// A prefix assigned more than once pairs its records in the order of each file.
TEST(Merge, DuplicatesPairInTheirOrder)
{
    RegistrySource text, csv;
    text.name = "oui.txt";
    csv.name = "oui.csv";
    text.records = {Record("080030", "NETWORK RESEARCH"), Record("00AA00", "INTEL"),
                    Record("080030", "ROYAL MELBOURNE"), Record("080030", "CERN")};
    csv.records = {Record("00AA00", "Intel Corporation"), Record("080030", "Network Research"),
                   Record("080030", "Royal Melbourne Inst"), Record("080030", "Cern")};
    std::string error;
    ASSERT_TRUE(MergeTextAndCsv(&text, csv, &error)) << error;
    std::vector<std::string> names;
    for (const RegistryRecord &record : text.records)
        names.push_back(record.organization);
    EXPECT_EQ((std::vector<std::string>{"Network Research", "Intel Corporation",
                                        "Royal Melbourne Inst", "Cern"}),
              names);
}

TEST(Merge, FilesOfDifferentDownloadsAreRefused)
{
    RegistrySource text, csv;
    text.name = "oui.txt";
    csv.name = "oui.csv";
    text.records = {Record("001A2B", "A"), Record("080030", "B")};
    csv.records = {Record("080030", "B")};
    std::string error;
    EXPECT_FALSE(MergeTextAndCsv(&text, csv, &error));
    EXPECT_EQ("oui.txt and oui.csv do not hold the same assignments (00-1A-2B is in oui.txt "
              "only): give the .txt and .csv files of one download",
              error);
    text.records = {Record("080030", "B")};
    csv.records = {Record("080030", "B"), Record("080030", "C")};
    EXPECT_FALSE(MergeTextAndCsv(&text, csv, &error));
    EXPECT_TRUE(Contains(error, "(08-00-30 is in oui.csv only)")) << error;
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

// A build merges the rows of the two files, the text's made before the CSV is read: the same
// rows as the records merged first, and the same refusal.
TEST(Merge, TheRowsMergeAsTheRecordsDo)
{
    RegistrySource pairText = Parse("pair-oui.txt"), pairCsv = Parse("pair-oui.csv");
    RegistrySource dupText, dupCsv, cutText, cutCsv;
    dupText.name = cutText.name = "oui.txt";
    dupCsv.name = cutCsv.name = "oui.csv";
    dupText.records = {Record("080030", "NETWORK RESEARCH"), Record("00AA00", "INTEL"),
                       Record("080030", "ROYAL MELBOURNE"), Record("080030", "CERN")};
    dupCsv.records = {Record("00AA00", "Intel Corporation"), Record("080030", "Network Research"),
                      Record("080030", "Royal Melbourne Inst"), Record("080030", "Cern")};
    cutText.records = {Record("080030", "B")};
    cutCsv.records = {Record("080030", "B"), Record("080030", "C")};
    const struct {
        const char *what;
        RegistrySource *text, *csv;
    } cases[] = {
        {"the fixtures", &pairText, &pairCsv},
        {"duplicates", &dupText, &dupCsv},
        {"a CSV file with more", &cutText, &cutCsv},
    };
    for (const auto &c : cases) {
        for (bool organizationOnly : {false, true}) {
            RegistrySource merged = *c.text;
            std::string recordsError;
            bool recordsMerged = MergeTextAndCsv(&merged, *c.csv, &recordsError);
            RegistryRows text = RowsOf(*c.text), csv = RowsOf(*c.csv, organizationOnly);
            std::string rowsError;
            ASSERT_EQ(recordsMerged, MergeRows(&text, &csv, &rowsError)) << c.what;
            EXPECT_EQ(recordsError, rowsError) << c.what;
            if (!recordsMerged)
                continue;
            RegistryRows expected = RowsOf(merged);
            ASSERT_EQ(expected.rows.size(), text.rows.size()) << c.what;
            EXPECT_TRUE(csv.rows.empty()) << c.what;
            for (size_t k = 0; k < text.rows.size(); ++k)
                EXPECT_TRUE(SameRowValues(expected.rows[k], text.rows[k]))
                    << c.what << ": row " << k << ", " << text.rows.Mac(k);
        }
    }
}

} // namespace
