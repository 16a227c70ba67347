// orvelanth-db build: the IEEE registry files in, the vendor database out.
#include "Build.h"
#include "Cli.h"
#include "Commands.h"
#include "Files.h"
#include "Registries.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// The registry files build reads: "oui.txt, mam.txt, …" then their CSV files, and the ones
// published as CSV only.
std::string InputFileList()
{
    std::string text, csvOnly;
    for (const RegistryInfo &info : kRegistryTable) {
        if (info.textFile != nullptr)
            text += std::string(text.empty() ? "" : ", ") + info.textFile;
        else
            csvOnly += std::string(csvOnly.empty() ? "" : ", ") + info.csvFile;
    }
    return text + " or their .csv files" + (csvOnly.empty() ? "" : ", and " + csvOnly);
}

// The record minimums, registries of the same minimum together: "MA-L under 10000, MA-M,
// MA-S and IAB under 1000, CID under 50".
std::string MinimumRowsList()
{
    std::string list;
    for (int k = 0; k < kRegistryCount;) {
        int end = k + 1;
        while (end < kRegistryCount &&
               kRegistryTable[end].minimumRows == kRegistryTable[k].minimumRows)
            ++end;
        list += list.empty() ? "" : ", ";
        for (int m = k; m < end; ++m)
            list += std::string(m == k         ? ""
                                : m + 1 == end ? " and "
                                               : ", ") +
                    kRegistryTable[m].name;
        list += " under " + std::to_string(kRegistryTable[k].minimumRows);
        k = end;
    }
    return list;
}

// A folder given as an INPUT stands for the registry files it holds, in the table's order, each
// registry's text and CSV files together (merged, as update merges a folder's). False with error
// when an input folder lacks a registry that every source has, or one of its files is not a
// regular file.
bool ExpandFolders(const std::vector<std::string> &operands, std::vector<std::string> *inputs,
                   std::string *error)
{
    namespace fs = std::filesystem;
    for (const std::string &operand : operands) {
        std::error_code ec;
        if (operand == kStandardStream || !fs::is_directory(fs::u8path(operand), ec)) {
            inputs->push_back(operand);
            continue;
        }
        size_t before = inputs->size();
        const RegistryInfo *missing = nullptr;
        for (const RegistryInfo &info : kRegistryTable) {
            size_t registryBefore = inputs->size();
            for (const char *name : PublishedFiles(info)) {
                fs::path file = fs::u8path(operand) / name;
                fs::file_status status = fs::status(file, ec); // through a link
                if (!fs::exists(status))
                    continue;
                if (!fs::is_regular_file(status)) {
                    *error = file.u8string() + ": not a regular file";
                    return false;
                }
                inputs->push_back(file.u8string());
            }
            if (inputs->size() == registryBefore && !info.optional && missing == nullptr)
                missing = &info;
        }
        if (inputs->size() == before) {
            *error = operand + ": holds none of the registry files (" + InputFileList() + ")";
            return false;
        }
        if (missing != nullptr) { // as update says of such a folder
            std::vector<const char *> names = PublishedFiles(*missing);
            *error = operand + ": holds no " + names[0] +
                     (names.size() > 1 ? std::string(" nor ") + names[1] : "") + " (the " +
                     missing->name + " registry)";
            return false;
        }
    }
    return true;
}

} // namespace

std::string BuildHelp()
{
    const size_t kColumn = 22; // where the options' descriptions start
    return "Usage: orvelanth-db build " +
           HelpLines("-o FILE [--encoding ENCODING] [--allow-small] [--allow-shrink] [--force] "
                     "INPUT...",
                     26) +
           HelpLines(
               "Reads IEEE registry files (" + InputFileList() +
                   "; the registry is told from the content) and writes the vendor "
                   "database FILE. An INPUT of - is read from standard input; a folder stands "
                   "for the registry files in it, as update --from reads a folder. A registry "
                   "comes from one file, or from its text and CSV files together, which "
                   "are merged. FILE is replaced only when the whole build succeeded; a device "
                   "or a pipe (/dev/stdout) is written through. Refused as FILE: a folder, a "
                   "symbolic link to a file (give the file), one of the inputs, and a file "
                   "that is no vendor database (unless --force).",
               0) +
           "\n"
           "Options:\n" +
           HelpOption("  -o, --output FILE", kColumn,
                      "the database to write (also -oFILE, --output=FILE)") +
           HelpOption("      --encoding ENCODING", kColumn,
                      "how the text is stored: " + EncodingNameList() +
                          " (default: on Windows the system's ANSI code page where it is one of "
                          "them, as the program shows it; else windows-1252)") +
           HelpOption("      --allow-small", kColumn,
                      "build even when a registry has implausibly few records (" +
                          MinimumRowsList() + "), as from a few test records") +
           HelpOption("      --allow-shrink", kColumn,
                      "replace FILE even when a registry has more than " +
                          std::to_string(kMaxShrinkPercent) +
                          " % fewer records than FILE holds (a cut file would)") +
           HelpOption("      --force", kColumn,
                      "replace FILE even when it is no vendor database (a text file, another "
                      "program's database)") +
           HelpOption("  -h, --help", kColumn, "show this help and exit");
}

int BuildCommand(const std::vector<std::string> &args)
{
    BuildOptions options;
    options.encoding = SystemEncoding();
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "build", args, &operands, nullptr,
        [&](size_t *i) {
            std::string value;
            bool missing = false;
            if (TakeValue(args, i, "-o", "--output", &value, &missing)) {
                if (missing)
                    return UsageError("build", "-o needs a file name");
                if (value == kStandardStream)
                    return UsageError("build", "-o -: the database is a file; give its name");
                options.output = value;
                return 0;
            }
            if (TakeValue(args, i, nullptr, "--encoding", &value, &missing)) {
                if (missing || !ParseEncodingName(value, &options.encoding))
                    return UsageError("build", "--encoding takes " + EncodingNameList() +
                                                   ", not '" + value + "'");
                return 0;
            }
            if (args[*i] == "--allow-small") {
                options.allowSmall = true;
                return 0;
            }
            if (args[*i] == "--allow-shrink") {
                options.allowShrink = true;
                return 0;
            }
            if (args[*i] == "--force") {
                options.force = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    if (options.output.empty())
        return UsageError("build", "no output file: give -o FILE");
    if (operands.empty())
        return UsageError("build", "no input files");
    if (std::count(operands.begin(), operands.end(), kStandardStream) > 1)
        return UsageError("build", "'-' given more than once: standard input is read once");
    std::string error;
    if (!ExpandFolders(operands, &options.inputs, &error))
        return Failure("build", error);
    if (!CheckBuildOutput(options, &error)) // before standard input is read
        return Failure("build", error);
    auto dash = std::find(options.inputs.begin(), options.inputs.end(), kStandardStream);
    if (dash != options.inputs.end()) {
        options.fromStandardInput = (size_t)(dash - options.inputs.begin());
        std::string why;
        if (!ReadStandardInput(&options.standardInput, &why))
            return Failure("build", why);
    }

    std::string summary;
    if (!BuildVendorDatabase(options, &summary, &error))
        return Failure("build", error);
    // Written through, the database may be what standard output carries: the summary goes to
    // standard error then.
    OutputTarget target;
    if (PrepareOutput(options.output, {}, &target, &error) && target.through)
        std::fputs(summary.c_str(), stderr);
    else
        Out(summary);
    return EXIT_OK;
}
