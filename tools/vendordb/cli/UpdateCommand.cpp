// orvelanth-db update: the registries fetched from the IEEE (or a mirror, or a folder of
// downloaded files) and put into the database in one transaction, safe while the program reads.
// Fetch.h fetches the files, Update.h compares and writes; here are the options and the summary
// (UpdateHelp.cpp has the help).
#include "Build.h"
#include "Cli.h"
#include "Commands.h"
#include "Fetch.h"
#include "Files.h"
#include "Platform.h"
#include "Progress.h"
#include "Registries.h"
#include "Threads.h"
#include "Time.h"
#include "Update.h"

#include <cstdlib>
#include <map>
#include <memory>

namespace {

struct UpdateOptions {
    std::string dbPath;
    // The command's own arguments but the source's, for the way out: "--db FILE", ...
    std::vector<std::string> others;
    std::string from = kIeeeBaseUrl;
    FetchSettings fetch;
    bool quiet = false;
    bool allowShrink = false;
    bool allowSmall = false;
    bool allowCsvOnly = false;
    bool encodingGiven = false;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// The names of the files taken, "oui.txt and oui.csv".
std::string FileList(const std::vector<RegistryFile *> &files, bool (*taken)(const RegistryFile &))
{
    std::vector<std::string> names;
    for (const RegistryFile *file : files) {
        if (taken(*file))
            names.push_back(file->file);
    }
    std::string list;
    for (size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return list;
}

// The summary's line for a registry: its rows and what changed, or why nothing did.
std::string SummaryLine(const FetchedRegistry &registry, const RegistryChanges &changes,
                        const DatabaseState &state, const std::string &shownBase)
{
    const char *name = registry.info->name;
    if (changes.absent)
        return std::string(name) + "\tnot at " +
               FileList(registry.files, [](const RegistryFile &) { return true; }) + " of " +
               shownBase + "\n";
    std::string line = std::string(name) + "\t" + std::to_string(changes.rows) + " rows\t";
    if (registry.missing)
        return line + "kept (not at " + shownBase + ")\n";
    if (registry.unchanged) {
        const RegistryFile *first = nullptr;
        for (const RegistryFile *file : registry.files)
            first = first != nullptr || !file->unchanged ? first : file;
        auto noted = SourcesOf(state, name, SourceFormatName(first->format));
        return line + "unchanged (not modified since " + MetaValue(*noted.at(0), "modified") +
               ")\tfrom " +
               FileList(registry.files, [](const RegistryFile &file) { return file.unchanged; }) +
               "\n";
    }
    return line + std::to_string(changes.added) + " added\t" + std::to_string(changes.removed) +
           " removed\t" + std::to_string(changes.changed) + " changed\tfrom " +
           FileList(registry.files, [](const RegistryFile &file) { return !file.missing; }) + "\n";
}

int UpToDate(const UpdateOptions &options, const DatabaseState &state)
{
    if (!options.quiet) {
        // Nothing newer, which says nothing of how old the data is: its age is told.
        std::string date = DataDate(state.meta);
        long long days = DaysSince(date);
        std::string data = date.empty() ? std::string("no data date recorded")
                                        : "data of " + date + ", " + std::to_string(days) +
                                              (days == 1 ? " day" : " days") + " old";
        Out("up to date: the source holds nothing newer than the database (" + data + "); " +
            ValidUtf8(options.dbPath) + " is unchanged\n");
    }
    return EXIT_OK;
}

// Every file, asked for with the answers noted last time where the database records one source
// of it and its rows are to stay in their encoding.
std::vector<RegistryFile> FilesToAsk(const DatabaseState &state, bool sameEncoding)
{
    std::vector<RegistryFile> files = RegistryFiles();
    for (RegistryFile &file : files) {
        auto old = SourcesOf(state, file.info->name, SourceFormatName(file.format));
        file.conditional = sameEncoding && old.size() == 1;
        if (file.conditional) {
            file.etag = MetaValue(*old[0], "etag");
            file.lastModified = MetaValue(*old[0], "last_modified");
        }
    }
    return files;
}

// What a failure that a browser may get past points to: the files of shownBase in a browser, then
// the same update with --from FOLDER.
std::string WayOut(const UpdateOptions &options, const std::string &shownBase)
{
    std::string files;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info))
            files += (files.empty() ? "" : " ") + std::string(info.folder) + file;
    }
    std::string command = "orvelanth-db update";
    for (const std::string &arg : options.others)
        command += " " + (arg.empty() || arg.find_first_of(" \t\"'") != std::string::npos
                              ? "\"" + arg + "\""
                              : arg);
    return "\n  Nothing was written. Download these files of " + shownBase +
           "\n  in a web browser, into one folder:\n    " + HelpLines(files, 4) +
           "  then run: " + command + " --from FOLDER";
}

// The progress shown, and each file's rows made as it is read (rows[slot]), in the encoding the
// update writes: no file's records are ever all held. A CSV file whose text file came before it
// gives only its organizations, which the text file's rows take (MergeRows).
class RowsAsTheyCome : public FetchObserver {
public:
    RowsAsTheyCome(Progress *progress, TextEncoding encoding, std::vector<RegistryRows> *rows)
        : progress_(progress), encoding_(encoding), rows_(rows)
    {}
    void Received(size_t slot, long long received, long long total) override
    {
        progress_->Received(slot, received, total);
    }
    void Retrying(const std::string &message) override { progress_->Retrying(message); }
    std::function<void(RegistryRecord &)> *Reading(RegistryFile *file) override
    {
        RegistryRows &rows = (*rows_)[file->slot];
        rows = RegistryRows(); // a file fetched again replaces what came before
        bool merged = file->format == SourceFormat::Csv && textCame_[file->info->registry];
        maker_ = std::make_unique<RowMaker>(encoding_, &rows.rows, &pool_, merged);
        maker_->Of(&file->source);
        return &maker_->take;
    }
    void Parsed(RegistryFile *file, size_t records) override
    {
        if (records > 0) {
            maker_->Finish();
            FinishRows(file->source, records, &(*rows_)[file->slot]);
            if (file->format == SourceFormat::Text)
                textCame_[file->info->registry] = true;
        }
        maker_.reset();
    }

private:
    Progress *progress_;
    TextEncoding encoding_;
    std::vector<RegistryRows> *rows_;
    WorkerPool pool_{WorkerThreads()}; // the same threads for every file
    std::unique_ptr<RowMaker> maker_;
    std::map<Registry, bool> textCame_;
};

// Fetches every file, the progress shown meanwhile, and makes the rows of each that came
// (rows[slot], in encoding); false with error.
bool Fetch(const UpdateOptions &options, const RegistryOrigin &origin,
           std::vector<RegistryFile> *files, TextEncoding encoding, std::vector<RegistryRows> *rows,
           std::vector<FetchedRegistry> *fetched, std::string *error)
{
    std::vector<std::string> names;
    for (const RegistryFile &file : *files)
        names.push_back(file.file);
    Progress progress(!options.quiet && IsTerminal(stderr), names);
    rows->clear();
    rows->resize(files->size());
    RowsAsTheyCome maker(&progress, encoding, rows);
    bool ok;
    try {
        ok = FetchRegistries(origin, files, &maker, fetched, error);
    } catch (...) {
        progress.Finish(); // the message goes on a line of its own
        throw;
    }
    progress.Finish();
    return ok;
}

// A registry whose rows came from its text file too, and of which the source gives only the CSV
// file: the CSV file has no office and no city of its own (its address holds them), so those
// rows would lose them. False with the text files to get, by name.
bool KeepsWhatTheRowsHave(const DatabaseState &state, const std::vector<FetchedRegistry> &fetched,
                          const std::string &shown, std::string *error)
{
    std::vector<std::string> lacking;
    for (const FetchedRegistry &registry : fetched) {
        if (!registry.came || SourcesOf(state, registry.info->name, "text").empty())
            continue;
        for (const RegistryFile *file : registry.files) {
            if (file->format == SourceFormat::Text && file->missing)
                lacking.push_back(file->file);
        }
    }
    if (lacking.empty())
        return true;
    std::string list;
    for (size_t k = 0; k < lacking.size(); ++k)
        list += (k == 0 ? "" : k + 1 == lacking.size() ? " and " : ", ") + lacking[k];
    *error = shown + " lacks " + list +
             ": the database's rows came from these text files too, and the CSV files alone " +
             "have no office and no city of their own; nothing was written. Put " + list +
             " beside the CSV files (from " + kIeeeBaseUrl + ", as the help lists them) and " +
             "run the update again (--allow-csv-only takes the CSV files as they are)";
    return false;
}

// The encoding to write: the one asked for; else the system's for a new database, and on Windows
// also where the database has another code page, since the program shows the system's; else the
// database's own.
TextEncoding WantedEncoding(const UpdateOptions &options, const DatabaseState &state)
{
    if (options.encodingGiven)
        return options.encoding;
    if (!state.hasTable || (HasAnsiCodePage() && state.encoding != TextEncoding::Utf8))
        return SystemEncoding();
    return state.encoding;
}

int Update(const UpdateOptions &options)
{
    std::unique_ptr<RegistryOrigin> origin = OpenOrigin(options.from, options.fetch);
    std::string error;
    // The database's path as every output's (Files.h), before anything is read: a symbolic link
    // is refused, and so is a file of the folder read from.
    OutputTarget target;
    DatabaseState state;
    if (!PrepareOutput(options.dbPath, origin->LocalFiles(), &target, &error) ||
        !ReadDatabaseState(options.dbPath, &state, &error) || !origin->Check(&error))
        return Failure("update", error);
    if (state.damaged)
        Note("update", ValidUtf8(options.dbPath) + " is made anew from the registry files: " +
                           "putting back a write that was cut short left it damaged");
    UpdateSettings settings;
    settings.encoding = WantedEncoding(options, state);
    settings.allowSmall = options.allowSmall;
    settings.allowShrink = options.allowShrink;
    // The program holds its lock while it fills its list: that wait is told, not taken for a
    // failure.
    if (!options.quiet)
        settings.waiting = [&options](LockHolder holder) {
            Note("update",
                 "waiting for " +
                     std::string(holder == LockHolder::Readers
                                     ? "the programs reading " + ValidUtf8(options.dbPath) +
                                           " to end their searches"
                                     : "another update of " + ValidUtf8(options.dbPath)) +
                     " (up to " + std::to_string(kUpdateWaitSeconds / 60) + " min)");
        };
    bool sameEncoding = !state.hasTable || settings.encoding == state.encoding;

    // The requests first: when every file answers 304, nothing more is read.
    std::vector<RegistryFile> files = FilesToAsk(state, sameEncoding);
    std::vector<FetchedRegistry> fetched;
    std::vector<RegistryRows> rows; // per file
    if (!Fetch(options, *origin, &files, settings.encoding, &rows, &fetched, &error)) {
        bool browserHelps = false;
        for (const RegistryFile &file : files)
            browserHelps = browserHelps || file.browserHelps;
        return Failure("update", error + (browserHelps ? WayOut(options, origin->Shown()) : ""));
    }
    if (!options.allowCsvOnly && !KeepsWhatTheRowsHave(state, fetched, origin->Shown(), &error))
        return Failure("update", error);
    std::vector<RegistryUpdate> updates;
    bool anyCame = false;
    for (const FetchedRegistry &registry : fetched) {
        updates.emplace_back();
        updates.back().registry = registry.info->registry;
        for (RegistryFile *file : registry.files) {
            if (registry.came && !file->missing)
                updates.back().files.push_back({&file->source, file->meta, &rows[file->slot]});
        }
        anyCame = anyCame || registry.came;
    }
    // Nothing new and nothing to convert: the database stays as it is, unwritten.
    if (!anyCame && state.hasTable && state.utf8Columns && sameEncoding)
        return UpToDate(options, state);

    UpdateResult result;
    if (!UpdateVendorDatabase(options.dbPath, state, updates, settings, &result, &error))
        return Failure("update", error);
    if (!result.written)
        return UpToDate(options, state);
    if (!options.quiet) {
        std::string out;
        for (size_t k = 0; k < fetched.size(); ++k)
            out += SummaryLine(fetched[k], result.registries[k], state, origin->Shown());
        // A conversion is told, as on Windows it comes unasked.
        if (state.hasTable && settings.encoding != state.encoding)
            out += std::string("encoding\t") + EncodingName(settings.encoding) + " (was " +
                   EncodingName(state.encoding) + ")\n";
        out += "updated " + ValidUtf8(options.dbPath) + ": data of " + DataDate(result.meta) + "\n";
        Out(out);
    }
    return EXIT_OK;
}

// A whole number from min to max, or false.
bool ParseWhole(const std::string &value, long min, long max, long *number)
{
    char *end = nullptr;
    *number = std::strtol(value.c_str(), &end, 10);
    return end != value.c_str() && *end == '\0' && *number >= min && *number <= max;
}

} // namespace

int UpdateCommand(const std::vector<std::string> &args)
{
    UpdateOptions options;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "update", args, &operands, &options.dbPath,
        [&](size_t *i) {
            std::string value;
            bool missing = false;
            long number = 0;
            if (TakeValue(args, i, nullptr, "--from", &value, &missing)) {
                if (missing || value.empty())
                    return UsageError("update", "--from needs an address or a folder");
                options.from = value;
            } else if (TakeValue(args, i, nullptr, "--timeout", &value, &missing)) {
                if (missing || !ParseWhole(value, 1, 3600, &number))
                    return UsageError("update", "--timeout takes seconds, 1 to 3600");
                options.fetch.timeoutSeconds = (int)number;
            } else if (TakeValue(args, i, nullptr, "--max-size", &value, &missing)) {
                if (missing || !ParseWhole(value, 1, 4096, &number))
                    return UsageError("update", "--max-size takes megabytes, 1 to 4096");
                options.fetch.maxBytes = (long long)number << 20;
            } else if (TakeValue(args, i, nullptr, "--max-time", &value, &missing)) {
                if (missing || !ParseWhole(value, 1, 86400, &number))
                    return UsageError("update", "--max-time takes seconds, 1 to 86400");
                options.fetch.maxTimeSeconds = (int)number;
            } else if (TakeValue(args, i, nullptr, "--encoding", &value, &missing)) {
                if (missing || !ParseEncodingName(value, &options.encoding))
                    return UsageError("update", "--encoding takes " + EncodingNameList());
                options.encodingGiven = true;
            } else if (args[*i] == "--quiet" || args[*i] == "-q") {
                options.quiet = true;
            } else if (args[*i] == "--allow-shrink") {
                options.allowShrink = true;
            } else if (args[*i] == "--allow-small") {
                options.allowSmall = true;
            } else if (args[*i] == "--allow-csv-only") {
                options.allowCsvOnly = true;
            } else {
                return -1;
            }
            return 0;
        },
        &rc);
    if (!go)
        return rc;
    if (!operands.empty())
        return UsageError("update", "unexpected argument '" + operands[0] + "'");
    // The way out of a failed download repeats the user's options, but those of the source.
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string &arg = args[k];
        bool source = false;
        for (const char *option : {"--from", "--timeout", "--max-time"}) {
            std::string name = option;
            if (arg == name)
                ++k, source = true;
            source = source || arg.compare(0, name.size() + 1, name + "=") == 0;
        }
        if (!source)
            options.others.push_back(arg);
    }
    if (options.dbPath == kStandardStream)
        return UsageError("update", "--db -: the database is a file; give its name");
    DatabaseChoice database;
    std::string error;
    if (!ChooseDatabaseToWrite(options.dbPath, &database, &error))
        return Failure("update", error);
    options.dbPath = database.path;
    return Update(options);
}
