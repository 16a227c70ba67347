// The tool README against the tool: every option a command's help prints is in the README, the
// README's CSV column list is the header the export writes, and its exit statuses are the help's.
// The manual page takes the README's Exit status section, so the page agrees with the help too.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>

namespace {

bool IsNameCharacter(char c)
{
    return std::isalnum((unsigned char)c) || c == '-' || c == '_';
}

// Whether word stands in text with no letter, digit, '-' or '_' right after it.
bool HasWord(const std::string &text, const std::string &word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        size_t end = at + word.size();
        if (end == text.size() || !IsNameCharacter(text[end]))
            return true;
    }
    return false;
}

// The README's synopsis: its first code block.
std::string Synopsis(const std::string &readme)
{
    size_t open = readme.find("```\n");
    size_t close = open == std::string::npos ? open : readme.find("```\n", open + 4);
    return close == std::string::npos ? "" : readme.substr(open + 4, close - open - 4);
}

// The commands the tool's help lists, but help.
std::vector<std::string> Commands()
{
    ToolRun run = RunTool({"--help"});
    EXPECT_EQ(0, run.exitCode);
    std::vector<std::string> commands;
    bool inList = false;
    for (const std::string &line : Lines(run.out)) {
        if (line == "Commands:") {
            inList = true;
            continue;
        }
        if (!inList)
            continue;
        // "  NAME      summary"
        size_t end = line.find(' ', 2);
        if (line.compare(0, 2, "  ") != 0 || end == std::string::npos || end == 2 ||
            !std::islower((unsigned char)line[2]))
            break;
        if (line.substr(2, end - 2) != "help")
            commands.push_back(line.substr(2, end - 2));
    }
    return commands;
}

// The long options of the Options: paragraph of a command's help ("--db", "--output", ...),
// each with its short form, if any ("-o").
std::map<std::string, std::string> HelpOptions(const std::string &command)
{
    ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(0, run.exitCode) << command;
    std::map<std::string, std::string> options;
    bool inOptions = false;
    for (const std::string &line : Lines(run.out)) {
        if (line == "Options:") {
            inOptions = true;
            continue;
        }
        // "  -o, --output FILE  ..." or "      --db FILE  ...": the long name.
        size_t at = line.find_first_not_of(' ');
        if (!inOptions || at == 0 || at == std::string::npos || line[at] != '-')
            continue;
        std::string shortForm;
        if (line.compare(at, 2, "--") != 0) {
            if (line.compare(at + 2, 4, ", --") != 0)
                continue; // a description's line
            shortForm = line.substr(at, 2);
            at += 4;
        }
        size_t end = at + 2;
        while (end < line.size() && IsNameCharacter(line[end]))
            ++end;
        options[line.substr(at, end - at)] = shortForm;
    }
    return options;
}

TEST(Docs, EveryOptionOfACommandsHelpIsInTheReadme)
{
    std::string readme = ReadBytes(VENDORDB_README);
    std::string synopsis = Synopsis(readme);
    ASSERT_FALSE(synopsis.empty());
    std::string text = readme.substr(readme.find(synopsis) + synopsis.size());
    std::vector<std::string> commands = Commands();
    ASSERT_FALSE(commands.empty());
    for (const std::string &command : commands) {
        // The command's lines of the synopsis: its own lines and those that go on from them.
        std::string lines;
        bool own = false;
        for (const std::string &line : Lines(synopsis)) {
            if (line.compare(0, 13, "orvelanth-db ") == 0)
                own = line.compare(13, command.size() + 1, command + " ") == 0;
            if (own)
                lines += line + "\n";
        }
        EXPECT_FALSE(lines.empty()) << command << " is not in the README's synopsis";
        std::map<std::string, std::string> options = HelpOptions(command);
        EXPECT_FALSE(options.empty()) << command;
        for (const auto &[option, shortForm] : options) {
            if (option == "--help")
                continue; // "COMMAND --help" has a line of its own
            EXPECT_TRUE(HasWord(lines, option) || (!shortForm.empty() && HasWord(lines, shortForm)))
                << command << " " << option << " is not in the README's synopsis";
            // Described: named in the text as code, `--quiet`, `--db FILE` or `build --force`.
            EXPECT_TRUE(HasWord(text, "`" + option) || HasWord(text, "`" + command + " " + option))
                << command << " " << option << " is not described in the README";
        }
    }
}

TEST(Docs, TheReadmesCsvColumnsAreTheExportsHeader)
{
    std::string readme = ReadBytes(VENDORDB_README);
    const std::string item = "`csv`: every column of the table (`";
    size_t at = readme.find(item);
    ASSERT_NE(std::string::npos, at) << "the README's csv item lists the columns: " << item;
    at += item.size();
    std::string columns = readme.substr(at, readme.find('`', at) - at);

    std::string db = FreshTempPath("docs.db3");
    std::vector<std::string> args = {"build", "-o", db, "--allow-small"};
    for (const std::string &input : CsvFixtures())
        args.push_back(input);
    ToolRun built = RunTool(args);
    ASSERT_EQ(0, built.exitCode) << built.err;
    ToolRun run = RunTool({"export", "--db", db, "--format", "csv"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(columns, Lines(run.out).at(0));
    std::remove(db.c_str());
}

TEST(Docs, TheReadmesExitStatusesAreTheHelps)
{
    ToolRun run = RunTool({"--help"});
    ASSERT_EQ(0, run.exitCode);
    size_t at = run.out.find("Exit status: ");
    ASSERT_NE(std::string::npos, at) << "the help states the exit statuses";
    std::string paragraph = run.out.substr(at, run.out.find("\n\n", at) - at);
    // "0 on success, 1 on a failure (...), 2 on a usage error."
    std::vector<std::string> help;
    for (size_t k = 0; k + 4 <= paragraph.size(); ++k) {
        if (std::isdigit((unsigned char)paragraph[k]) && paragraph.compare(k + 1, 4, " on ") == 0 &&
            (k == 0 || !std::isalnum((unsigned char)paragraph[k - 1])))
            help.push_back(paragraph.substr(k, 1));
    }
    ASSERT_FALSE(help.empty()) << paragraph;

    std::string readme = ReadBytes(VENDORDB_README);
    size_t section = readme.find("\n## Exit status\n");
    ASSERT_NE(std::string::npos, section) << "the README has an Exit status section";
    std::string text = readme.substr(section + 1, readme.find("\n## ", section + 1) - section);
    std::vector<std::string> listed;
    for (const std::string &line : Lines(text)) {
        // "- `0`: success."
        if (line.compare(0, 3, "- `") == 0 && line.find("`:") != std::string::npos)
            listed.push_back(line.substr(3, line.find("`:") - 3));
    }
    EXPECT_EQ(help, listed) << "the README's Exit status lists the statuses of the help: "
                            << paragraph;
}

} // namespace
