// The name column: registered names and what the table shows for them. Most are real names.
#include "VendorName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char *registered;
    const char *name;
};

const NameCase kNames[] = {
    // Legal forms at the end go, with the punctuation before them.
    {"Cisco Systems, Inc", "Cisco Systems"},
    {"Dell Inc.", "Dell"},
    {"Ayecom Technology Co., Ltd.", "Ayecom Technology"},
    {"Xiaomi Communications Co Ltd", "Xiaomi Communications"},
    {"Robert Bosch GmbH", "Robert Bosch"},
    {"Prüftechnik Condition Monitoring GmbH & Co. KG", "Prüftechnik Condition Monitoring"},
    {"Redes de Telefonía Móvil S.A.", "Redes de Telefonía Móvil"},
    {"Flextel S.p.A", "Flextel"},
    {"Fresh Idea Factory BV", "Fresh Idea Factory"},
    {"Sagemcom Broadband SAS", "Sagemcom Broadband"},
    {"Truecom Telesoft Private Limited", "Truecom Telesoft"},
    {"Vestel Elektronik San ve Tic. A.S.", "Vestel Elektronik San ve Tic."},
    {"Lectron Co,. Ltd.", "Lectron"},
    {"OULLIM Information Technology Inc,.", "OULLIM Information Technology"},
    {"Weber-Stephen Products LLC", "Weber-Stephen Products"},
    {"GentechMedia.co.,ltd.", "GentechMedia"},
    {"Tietech.Co., Ltd.", "Tietech"},
    {"RHEWA-WAAGENFABRIK August Freudewald GmbH &Co. KG", "RHEWA-WAAGENFABRIK August Freudewald"},
    // ... before a parenthesis or a comma, and a run of them wherever it stands.
    {"Telink Semiconductor (Shanghai) Co., Ltd.", "Telink Semiconductor (Shanghai)"},
    {"Wingtech Group (HongKong）Limited", "Wingtech Group (HongKong)"},
    {"Cohu, Inc., Electronics Division", "Cohu, Electronics Division"},
    {"Ou Wei Technology Co.，Ltd. of Shenzhen City", "Ou Wei Technology of Shenzhen City"},
    {"Tenda Technology Co.,Ltd.Dongguan branch", "Tenda Technology Dongguan branch"},
    {"Shanghai YottaTech Co Ltd (上海尧它科技有限公司）",
     "Shanghai YottaTech (上海尧它科技有限公司)"},
    // Whole words only; a single one in the middle and the first word stay.
    {"Incomm Technologies", "Incomm Technologies"},
    {"Coherent Corp Labs", "Coherent Corp Labs"},
    {"AB Sciex", "AB Sciex"},
    {"The Boeing Company", "The Boeing Company"},
    {"Smith and Company Limited", "Smith"},
    // Nothing left: the registered name stays.
    {"Inc.", "Inc."},
    {"(Inc)", "(Inc)"},
    {"Sector+ Systems Inc.", "Sector+ Systems"},
    {"Notepad++", "Notepad++"},
    {"Acme Incorporated.", "Acme"},
    {"Private", "Private"},
    {"IEEE Registration Authority", "IEEE Registration Authority"},
    // All capitals become ordinary case; words of up to three letters stay capitals.
    {"HUAWEI TECHNOLOGIES CO.,LTD", "Huawei Technologies"},
    {"TP-LINK TECHNOLOGIES CO.,LTD.", "TP-Link Technologies"},
    {"ZTE CORPORATION", "ZTE"},
    {"NEC PLATFORMS, LTD.", "NEC Platforms"},
    {"CLOUD NETWORK TECHNOLOGY SINGAPORE PTE. LTD.", "Cloud Network Technology Singapore"},
    {"THE NTI GROUP", "The NTI Group"},
    {"WATERS DIV. OF MILLIPORE", "Waters DIV. of Millipore"},
    {"3COM EUROPE LTD", "3COM Europe"},
    {"O'BRIEN TECHNOLOGIES", "O'Brien Technologies"},
    {"MACY'S SYSTEMS", "Macy's Systems"},
    {"SAVRONİK ELEKTRONİK", "Savronik Elektronik"},
    {"BARCO CONTROL ROOMS GMBH", "Barco Control Rooms"},
    {"NEXTVISION SISTEMAS DIGITAIS DE TELEVISÃO LTDA.",
     "Nextvision Sistemas Digitais de Televisão"},
    // One short word is an acronym or a brand as written; a long one a word.
    {"GÉANT", "GÉANT"},
    {"NVIDIA", "NVIDIA"},
    {"TELEPLATFORMS", "Teleplatforms"},
    {"IGT", "IGT"},
    // Foreign small words, legal forms of more countries, the end of a domain name.
    {"INDUSTRIA E COMERCIO DE ANTENAS LTDA", "Industria e Comercio de Antenas"},
    {"F E T ELETTRONICA", "F E T Elettronica"}, // initials, not "and"
    {"EMKO ELEKTRONIK SAN VE TIC", "Emko Elektronik SAN ve TIC"},
    {"Forcom Sp. z o.o.", "Forcom"},
    {"Vemco Sp. z o. o.", "Vemco"},
    {"Mikroelektronika spol. s r. o.", "Mikroelektronika"},
    {"Telefon-Gradnja d.o.o.", "Telefon-Gradnja"},
    {"Infra Tehnika OÜ", "Infra Tehnika"},
    {"Blueway Electronic CO;LTD", "Blueway Electronic"},
    {"FIREWIREDIRECT.COM, INC.", "Firewiredirect.com"},
    // All small ASCII letters as if all capitals; other mixed case is left as written.
    {"zte corporation", "ZTE"},
    {"snom technology AG", "Snom Technology"},
    {"ASUSTek COMPUTER INC.", "ASUSTek COMPUTER"},
    {"iControl Incorporated", "iControl"},
    // Special spaces, zero-width characters and full-width punctuation made plain.
    {"Sichuan\xC2\xA0"
     "AI-Link\xC2\xA0Technology\xC2\xA0"
     "Co.,\xC2\xA0Ltd.",
     "Sichuan AI-Link Technology"},
    {"\xE2\x80\x8B"
     "ASUNG TECHNO CO.,Ltd",
     "Asung Techno"}, // all capitals once "Ltd" is gone
    {"SHENZHEN BILIAN ELECTRONIC CO.，LTD", "Shenzhen Bilian Electronic"},
    {"ALPHA　Corporation", "ALPHA"},
    {"  Büchi  Labortechnik AG ", "Büchi Labortechnik"},
    {"", ""},
    // No word at all: the registered name, not an empty one.
    {"...", "..."},
    {", . ,", ", . ,"},
    {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},                         // a byte order mark
    {"\xE2\x80\x8B\xE2\x80\x8C", "\xE2\x80\x8B\xE2\x80\x8C"}, // zero-width characters
    {"\xEF\xBC\x8C.", "\xEF\xBC\x8C."},                       // a full-width comma and a dot
};

// How the registry writes a word elsewhere decides for a name in capitals: acronyms stay,
// short ordinary words lose their capitals.
TEST(VendorName, NamesInCapitalsFollowHowTheRegistryWritesTheirWords)
{
    WordCases cases;
    for (const char *name :
         {"IEEE Registration Authority", "Kingtek CCTV Alliance", "Hikvision CCTV Products",
          "New Order Systems", "Brave New World", "Red Sun Electronics", "The Sun Company"})
        cases.Add(name);
    cases.Add("ALL CAPITALS SAY NOTHING");
    const struct {
        const char *registered, *name;
    } names[] = {
        {"IEEE P1609 WORKING GROUP", "IEEE P1609 Working Group"},
        {"GKB CCTV CO., LTD.", "GKB CCTV"},
        {"NEW POS TECHNOLOGY LIMITED", "New POS Technology"},
        {"SUN ELECTRONICS", "Sun Electronics"},
        {"SAY ELECTRONICS", "SAY Electronics"},
    };
    for (const auto &c : names) {
        EXPECT_EQ(c.name, CleanVendorName(c.registered, &cases)) << c.registered;
        EXPECT_NE(c.name, std::string()) << c.registered;
    }
    // Without what the registry says, a long word is an ordinary one.
    EXPECT_EQ("Ieee P1609 Working Group", CleanVendorName("IEEE P1609 WORKING GROUP"));
}

TEST(VendorName, RegisteredNamesBecomeEasyToRead)
{
    for (const NameCase &c : kNames)
        EXPECT_EQ(c.name, CleanVendorName(c.registered))
            << "registered: \"" << c.registered << "\"";
}

// Names far longer than any registered, shaped to make a rescanning or recursing cleaner slow or
// overflow its stack; the result is still the rule's.
TEST(VendorName, AnyLengthOfNameIsCleanedInOnePass)
{
    const size_t n = 100000;
    std::string glued = "Acme ";
    for (size_t k = 0; k < n; ++k)
        glued += "Ltd.";
    glued += "Dongguan";
    // Every glued "Ltd." is a word of its own, and the run of them in the middle goes.
    EXPECT_EQ("Acme Dongguan", CleanVendorName(glued));

    std::string nested = "Acme " + std::string(n, '(') + std::string(n, ')') + " Ltd";
    EXPECT_EQ("Acme", CleanVendorName(nested));

    std::string pairs = "Acme";
    for (size_t k = 0; k < n; ++k)
        pairs += " ( )";
    pairs += " Inc";
    EXPECT_EQ("Acme", CleanVendorName(pairs));

    std::string joined = "Acme Ltd";
    for (size_t k = 0; k < n; ++k)
        joined += " and";
    EXPECT_EQ("Acme Ltd", CleanVendorName(joined + " GmbH"));

    std::string words;
    for (size_t k = 0; k < n; ++k)
        words += "Ltd ";
    EXPECT_EQ("Ltd", CleanVendorName(words));
}

TEST(VendorName, FillerWordsAreComparedWithoutDotsAndCase)
{
    for (const char *word :
         {"Inc.", "LTD", "co", "Co.", "GmbH", "S.A.", "s.r.l.", "B.V.", "Pty", "&", "Company"})
        EXPECT_TRUE(IsFillerWord(word)) << word;
    for (const char *word : {"Incomm", "Corpus", "Huawei", "Coop", "Über", ""})
        EXPECT_FALSE(IsFillerWord(word)) << word;
}

} // namespace
