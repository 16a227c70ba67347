// The name column: registered names and what the table shows for them. Most are real names.
#include "VendorName.h"

#include "TestSupport.h"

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
    {"Leuze electronic GmbH + Co. KG", "Leuze electronic"},
    {"Promicon Elektronik GmbH + Co.KG", "Promicon Elektronik"},
    {"OSKAR VIERLING GMBH + CO. KG", "Oskar Vierling"},
    {"DEHN SE + Co KG", "DEHN"},
    {"F E T Elettronica snc", "F E T Elettronica"},
    {"Akın Elektronik Sanayi ve Ticaret Limited Şirketi", "Akın Elektronik Sanayi ve Ticaret"},
    {"Örnek Teknoloji Anonim Şirketi", "Örnek Teknoloji"},
    {"KAEL MÜHENDİSLİK ELEKTRONİK LİMİTED ŞİRKETİ", "Kael Mühendislik Elektronik"},
    {"DEV Systemtechnik GmbH& Co KG", "DEV Systemtechnik"},
    // A plus sign glued to its word stays; one left alone by a drop goes.
    {"7+ Kft", "7+"},
    {"Notepad++ Ltd", "Notepad++"},
    {"Acme + Ltd", "Acme"},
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
    {"ddm hopt + schuler Gmbh + Co. KG", "ddm hopt + schuler"},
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
    {"SHEN ZHEN HUAWANG TECHNOLOGY CO; LTD", "Shen Zhen Huawang Technology"},
    {"Cervoz Technology Co; Ltd.", "Cervoz Technology"},
    {"Orbital Sciences Corp.; Launch Systems Group",
     "Orbital Sciences Corp.; Launch Systems Group"},
    {"FIREWIREDIRECT.COM, INC.", "Firewiredirect.com"},
    // Small letters as the holder writes the name, where the registration has capitals
    // elsewhere or is one word; but for an acronym of up to three letters, and several words
    // all in small letters are as if all capitals. Other mixed case is left as written.
    {"snom technology AG", "snom technology"},
    {"devolo AG", "devolo"},
    {"3ware, Inc.", "3ware"},
    {"eero inc.", "eero"},
    {"sofrel", "sofrel"},
    {"zte corporation", "ZTE"},
    {"kawamura electric inc.", "Kawamura Electric"},
    {"atrium c and i", "Atrium C and I"},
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

// In a name in capitals, a word of four or five letters that is spelt like no word is an
// acronym; short words stay in capitals, however ordinary.
TEST(VendorName, AcronymsInCapitalsAreToldByTheirLetters)
{
    const NameCase names[] = {
        {"IEEE P1609 WORKING GROUP", "IEEE P1609 Working Group"}, // a letter three times
        {"GKB CCTV CO., LTD.", "GKB CCTV"},                       // no vowel
        {"GEMINI TRAZE RFID", "Gemini Traze RFID"},               // RF starts no word
        {"HDMI LICENSING ADMINISTRATOR", "HDMI Licensing Administrator"},
        {"ISDN COMMUNICATIONS", "ISDN Communications"}, // DN ends no word
        {"CATV SYSTEMS", "CATV Systems"},
        {"SHENZHEN LIGHT LABS", "Shenzhen Light Labs"}, // words of four and five letters
        {"ZHENG HSING COMM", "Zheng Hsing Comm"},
        {"JOHN KRUPP DUERR", "John Krupp Duerr"},
        {"NORTH STAR DATA", "North Star Data"},
        {"NEW POS TECHNOLOGY LIMITED", "NEW POS Technology"},
        {"SUN ELECTRONICS", "SUN Electronics"},
    };
    for (const NameCase &c : names)
        EXPECT_EQ(c.name, CleanVendorName(c.registered)) << c.registered;
}

// The name is made from the organization's text alone: the same organization gets the same
// name whatever else the registry holds (here the word's case elsewhere, which a name in
// capitals once followed).
TEST(VendorName, AnOrganizationHasTheSameNameInEveryVersionOfTheData)
{
    const std::string header = "Registry,Assignment,Organization Name,Organization Address\r\n";
    const std::string rows = "MA-L,001A2B,\"GKB CCTV CO.,LTD.\",Taipei TW 100\r\n"
                             "MA-L,001A2C,IEEE P1609 WORKING GROUP,Piscataway NJ US 08854\r\n"
                             "MA-L,001A2D,NEW SUN SYSTEMS,Berlin DE 10115\r\n";
    const std::string others = "MA-L,002A2B,Kingtek Cctv Alliance,Taipei TW 100\r\n"
                               "MA-L,002A2C,Ieee Working Group,Piscataway NJ US 08854\r\n"
                               "MA-L,002A2D,New Sun Company,Berlin DE 10115\r\n"
                               "MA-L,002A2E,Brave New World,Berlin DE 10115\r\n";
    std::vector<TextRow> names[2];
    for (int version = 0; version < 2; ++version) {
        std::string csv = FreshTempPath("oui.csv"), db = FreshTempPath("names.db3");
        WriteBytes(csv, header + rows + (version == 1 ? others : ""));
        ToolRun run = RunTool({"build", "--allow-small", "-o", db, csv});
        ASSERT_EQ(0, run.exitCode) << run.err;
        Connection handle = OpenForTest(db);
        names[version] = QueryRows(
            handle.get(), "SELECT mac, name FROM orvelanth WHERE mac LIKE '001A2%' ORDER BY mac");
    }
    EXPECT_EQ((std::vector<TextRow>{{"001A2B", "GKB CCTV"},
                                    {"001A2C", "IEEE P1609 Working Group"},
                                    {"001A2D", "NEW SUN Systems"}}),
              names[0]);
    EXPECT_EQ(names[0], names[1]);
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
