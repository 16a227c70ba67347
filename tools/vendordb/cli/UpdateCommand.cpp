// orvelanth-db update: the registries fetched from the IEEE (or a mirror, or a folder of
// downloaded files) and put into the database in one transaction, safe while the program reads.
#include "Build.h"
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Files.h"
#include "Http.h"
#include "HttpText.h"
#include "Merge.h"
#include "Platform.h"
#include "Registries.h"
#include "SqliteHandles.h"
#include "Threads.h"
#include "Time.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The help's list of the files fetched, a line per registry: the addresses and the registry.
std::string FetchedFileLines()
{
    std::string lines;
    for (const RegistryInfo &info : kRegistryTable) {
        std::string files = kIeeeBaseUrl + std::string(info.folder);
        std::vector<const char *> names = PublishedFiles(info);
        for (size_t k = 0; k < names.size(); ++k)
            files += std::string(k == 0 ? "" : " and ") + names[k];
        lines += "  " + files + std::string(files.size() < 62 ? 62 - files.size() : 1, ' ') + "(" +
                 info.name + (info.optional ? "?" : "") + ")\n";
    }
    return lines;
}

// The file names a folder holds: "oui.txt, oui.csv, mam.txt ... and iab.csv (and cid.csv
// where there is one)".
std::string FolderFileList()
{
    std::vector<std::string> needed;
    std::string optional;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info)) {
            if (info.optional)
                optional += std::string(optional.empty() ? "" : ", ") + file;
            else
                needed.push_back(file);
        }
    }
    std::string list;
    for (size_t k = 0; k < needed.size(); ++k)
        list += (k == 0 ? "" : k + 1 == needed.size() ? " and " : ", ") + needed[k];
    return list + (optional.empty() ? "" : " (and " + optional + " where there is one)");
}

} // namespace

std::string UpdateHelp()
{
    return "Usage: orvelanth-db update [--db FILE] [--from URL|FOLDER] [--timeout SECONDS] "
           "[--quiet]\n"
           "           [--max-size MB] [--allow-shrink] [--allow-small] [--encoding ENCODING]\n"
           "Fetches the registries from the IEEE Registration Authority and brings the vendor\n"
           "database FILE up to date (or makes it), in one transaction: a program that has it "
           "open\n"
           "goes on reading the old rows until the new ones are all in. The files are (? where\n"
           "the source may lack it)\n" +
           FetchedFileLines() +
           "A registry's text and CSV files are merged as build merges them; a source with one\n"
           "of the two gives the registry from that one. A file unchanged since the last update\n"
           "costs one short request. When the site refuses (403, 429, 503), download these\n"
           "files in a web browser into a folder and run: orvelanth-db update --from FOLDER\n"
           "\n"
           "Options:\n"
           "      --db FILE         the database (default: db.db3 in the current folder)\n"
           "      --from URL|FOLDER " +
           HelpLines("another base address (a mirror: URL/" +
                         std::string(kRegistryTable[0].folder) + kRegistryTable[0].textFile +
                         " and so on), or a folder holding " + FolderFileList() +
                         ", or one of each registry's two files",
                     24) +
           "      --timeout SECONDS give up a connection, or a transfer that stays under 1 kB/s\n"
           "                        (nothing arriving included), after so long (default 30)\n"
           "      --max-size MB     refuse a file larger than MB megabytes (default " +
           std::to_string(kDefaultMaxBodyBytes >> 20) +
           ")\n"
           "  -q, --quiet           print only errors (no progress, no summary)\n"
           "      --allow-shrink    take a registry with over 1 % fewer records than FILE "
           "holds\n"
           "      --allow-small     take a registry with implausibly few records, as from test "
           "files\n"
           "      --encoding ENCODING\n"
           "                        windows-1252 or utf-8 (default: the encoding FILE has)\n"
           "  -h, --help            show this help and exit\n";
}

namespace {

// Tries per file for a transient failure, and the wait before the first retry (doubling).
enum { kAttempts = 3, kFirstRetryMs = 1000 };

struct UpdateOptions {
    std::string dbPath;
    std::string from = kIeeeBaseUrl;
    int timeoutSeconds = 30;
    long long maxBytes = kDefaultMaxBodyBytes;
    bool quiet = false;
    bool allowShrink = false;
    bool allowSmall = false;
    bool encodingGiven = false;
    TextEncoding encoding = TextEncoding::Windows1252;
};

bool IsUrl(const std::string &from)
{
    return from.compare(0, 7, "http://") == 0 || from.compare(0, 8, "https://") == 0;
}

// The address without the user and password it may carry ("http://user:pass@host/" becomes
// "http://host/"): what is stored and printed, while the request itself goes to the address given.
std::string WithoutCredentials(const std::string &url)
{
    size_t start = url.find("://");
    if (start == std::string::npos)
        return url;
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

// What the database being updated holds, as far as it is read before the requests: its
// metadata, not its rows.
struct CurrentData {
    bool exists = false;
    std::string identity;  // FileIdentity of the file read
    bool hasTable = false; // false for an empty file (the program makes one where there was none)
    bool utf8Columns = false; // the current schema (HasUtf8Columns)
    TextEncoding encoding = TextEncoding::Windows1252;
    std::vector<MetaEntry> meta;
    // Each source's metadata (the keys after "source.N."), in the database's order.
    std::vector<std::vector<MetaEntry>> sources;
    // Read after the answers, when something is to be compared or written:
    std::vector<std::pair<std::string, long long>> counts;
    std::map<std::string, std::vector<VendorRow>> rows; // by registry name
};

std::string MetaValue(const std::vector<MetaEntry> &meta, const std::string &key)
{
    for (const MetaEntry &entry : meta) {
        if (entry.first == key)
            return entry.second;
    }
    return "";
}

// The sources of the database that gave registry in format ("text", "csv"), in its order.
std::vector<const std::vector<MetaEntry> *>
SourcesOf(const CurrentData &current, const char *registry, const char *format = nullptr)
{
    std::vector<const std::vector<MetaEntry> *> found;
    for (const std::vector<MetaEntry> &source : current.sources) {
        if (MetaValue(source, "registry") == registry &&
            (format == nullptr || MetaValue(source, "format") == format))
            found.push_back(&source);
    }
    return found;
}

// The metadata and the schema of the database; its rows are read only when needed
// (LoadCurrentRows), after the requests.
bool LoadCurrent(const std::string &path, CurrentData *current, std::string *error)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    // Taken before the file is opened: the write checks that it is still the file at path.
    current->identity = FileIdentity(path);
    Connection db;
    if (!OpenVendorDatabase(path, &db, error))
        return false;
    current->exists = true;
    Statement statement;
    long long tables = -1, vendorTables = 0;
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT count(*), count(CASE WHEN name = 'orvelanth' THEN 1 END)"
                           " FROM sqlite_master WHERE type = 'table'",
                           -1, statement.Out(), nullptr) == SQLITE_OK &&
        sqlite3_step(statement.get()) == SQLITE_ROW) {
        tables = sqlite3_column_int64(statement.get(), 0);
        vendorTables = sqlite3_column_int64(statement.get(), 1);
    }
    std::string why = sqlite3_errmsg(db.get());
    statement.reset();
    if (tables < 0 || (tables > 0 && vendorTables == 0)) {
        *error = path + ": not a vendor database (" +
                 (tables < 0 ? why : std::string("no table orvelanth")) + "); it is left as it is";
        return false;
    }
    current->hasTable = vendorTables > 0;
    if (current->hasTable) {
        current->utf8Columns = HasUtf8Columns(db.get());
        current->meta = ReadMeta(db.get());
        current->encoding = StoredEncoding(db.get());
    }
    db.reset();
    std::map<long long, std::vector<MetaEntry>> bySource;
    for (const MetaEntry &entry : current->meta) {
        if (entry.first.compare(0, 7, "source.") != 0)
            continue;
        size_t dot = entry.first.find('.', 7);
        if (dot == std::string::npos)
            continue;
        long long number = std::atoll(entry.first.substr(7, dot - 7).c_str());
        bySource[number].emplace_back(entry.first.substr(dot + 1), entry.second);
    }
    for (auto &source : bySource)
        current->sources.push_back(std::move(source.second));
    return true;
}

// The rows of every registry the database holds, by registry name, and their counts.
bool LoadCurrentRows(const std::string &path, CurrentData *current, std::string *error)
{
    if (!current->hasTable)
        return true;
    Connection db;
    if (!OpenVendorDatabase(path, &db, error))
        return false;
    bool ok = CountRowsByRegistry(db.get(), &current->counts, error);
    for (size_t k = 0; ok && k < current->counts.size(); ++k) {
        const std::string &name = current->counts[k].first;
        ok = ReadRegistryRows(db.get(), name, &current->rows[name], error);
    }
    db.reset();
    if (!ok)
        *error = path + ": " + *error;
    return ok;
}

std::string NowUtc()
{
    return UtcText((long long)std::time(nullptr));
}

// Shows the transfers of the files on standard error, in place, one line for all of them;
// only on a terminal. The files are fetched side by side: every call takes the lock.
class Progress {
public:
    Progress(bool shown, const std::vector<std::string> &names)
        : shown_(shown), names_(names), received_(names.size(), 0), total_(names.size(), -1),
          start_(std::chrono::steady_clock::now()), last_(start_)
    {}
    void Update(size_t file, long long received, long long total)
    {
        std::lock_guard<std::mutex> hold(lock_);
        received_[file] = received;
        total_[file] = total;
        auto now = std::chrono::steady_clock::now();
        if (!shown_ || (now - last_ < std::chrono::milliseconds(100) && received != total))
            return;
        last_ = now;
        std::string line;
        long long all = 0;
        for (size_t k = 0; k < names_.size(); ++k) {
            if (received_[k] == 0 && total_[k] < 0)
                continue;
            all += received_[k];
            line += (line.empty() ? "" : ", ") + names_[k] + ": " + Amount(received_[k], total_[k]);
        }
        double seconds = std::chrono::duration<double>(now - start_).count();
        line += ", " + Amount(seconds > 0 ? (long long)(all / seconds) : 0, -1) + "/s";
        Show(line);
    }
    // A message on a line of its own, the progress drawn again after it.
    void Note(const std::string &text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        std::string shown = shown_line_;
        Show("");
        std::fprintf(stderr, "%s\n", text.c_str());
        Show(shown);
    }
    void Finish()
    {
        std::lock_guard<std::mutex> hold(lock_);
        Show("");
    }

private:
    // "3.8 of 3.8 kB", "1.2 of 3.0 MB": kB below a megabyte, so a small file shows as more than 0.
    static std::string Amount(long long received, long long total)
    {
        bool mega = std::max(received, total) >= 1000000;
        double unit = mega ? 1e6 : 1e3;
        char text[64];
        if (total >= 0)
            std::snprintf(text, sizeof text, "%.1f of %.1f %s", received / unit, total / unit,
                          mega ? "MB" : "kB");
        else
            std::snprintf(text, sizeof text, "%.1f %s", received / unit, mega ? "MB" : "kB");
        return text;
    }
    // Overwrites the line in place; spaces, not escape codes, so every console shows it.
    void Show(const std::string &text)
    {
        if (!shown_)
            return;
        int length = (int)text.size();
        std::fprintf(stderr, "\r%s%*s\r%s", text.c_str(), width_ > length ? width_ - length : 0, "",
                     text.c_str());
        std::fflush(stderr);
        width_ = length;
        shown_line_ = text;
    }
    bool shown_;
    std::vector<std::string> names_;
    std::vector<long long> received_, total_;
    std::chrono::steady_clock::time_point start_, last_;
    int width_ = 0;
    std::string shown_line_;
    std::mutex lock_;
};

std::string WayOut(const std::string &base)
{
    std::string text = "\n  Download these files in a web browser into one folder:\n";
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info))
            text += "    " + base + info.folder + file + "\n";
    }
    text += "  then run: orvelanth-db update --from FOLDER";
    return text;
}

struct Fetched {
    bool unchanged = false; // answered 304
    HttpResponse response;
};

// GETs the request's url with retries for what may pass (no connection, a broken-off body, 429
// and 5xx); shown is the url as messages give it.
bool FetchWithRetries(const HttpRequest &request, const std::string &shown, const std::string &base,
                      Progress *progress, Fetched *fetched, std::string *error)
{
    int waitMs = kFirstRetryMs;
    for (int attempt = 1;; ++attempt) {
        bool last = attempt == kAttempts;
        HttpResponse &response = fetched->response;
        std::string why;
        HttpFailure failure = HttpFailure::None;
        bool answered = HttpGet(request, &response, &why, &failure);
        std::string retryWhy;
        if (!answered) {
            if (failure == HttpFailure::Stalled) {
                *error = shown + ": " + why +
                         "; the server or the network stalled (--timeout SECONDS waits longer)" +
                         WayOut(base);
                return false;
            }
            if (failure == HttpFailure::TooLarge) {
                *error = shown + ": " + why + " (--max-size MB takes a larger one)";
                return false;
            }
            if (failure != HttpFailure::Connect || last) {
                *error = shown + ": " + why + WayOut(base);
                return false;
            }
            retryWhy = why;
        } else if (response.status == 304) {
            fetched->unchanged = true;
            return true;
        } else if (response.status == 200) {
            bool shortBody = response.contentLength >= 0 &&
                             (long long)response.body.size() < response.contentLength;
            if (response.transferError.empty() && !shortBody)
                return true;
            std::string broke =
                "the answer broke off after " + std::to_string(response.body.size()) + " of " +
                (response.contentLength >= 0 ? std::to_string(response.contentLength)
                                             : std::string("?")) +
                " bytes" +
                (response.transferError.empty() ? std::string()
                                                : " (" + response.transferError + ")");
            if (last) {
                *error = shown + ": " + broke;
                return false;
            }
            retryWhy = broke;
        } else {
            int status = response.status;
            std::string reason = ServerMessage(response.reason);
            std::string statusText = std::to_string(status) + (reason.empty() ? "" : " " + reason);
            std::string said = ServerMessage(response.body);
            if (!said.empty())
                statusText += " (\"" + said + "\")";
            bool busy = status == 429 || status == 503;
            bool transient = busy || status == 500 || status == 502 || status == 504;
            if (!transient || last) {
                if (busy || status == 403 || status == 418) {
                    *error =
                        shown + ": the server refused the request: " + statusText + WayOut(base);
                } else if (status == 404 || status == 410) {
                    *error = shown + ": not found there: " + statusText +
                             "; is the address of --from right?";
                } else {
                    *error = shown + ": the server answered " + statusText;
                }
                return false;
            }
            retryWhy = statusText;
        }
        progress->Note("orvelanth-db: update: " + shown + ": " + retryWhy + "; trying again in " +
                       std::to_string(waitMs / 1000) + " s");
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        waitMs *= 2;
    }
}

// How the new rows of a registry differ from the old, assignment by assignment.
struct Difference {
    long long added = 0, removed = 0, changed = 0;
};

// Both lists are in mac order (the table's and the build's): one pass over each, a prefix's
// rows (a few prefixes are assigned twice) compared as a group, every column of them.
Difference Compare(const std::vector<VendorRow> &before, const std::vector<VendorRow> &after)
{
    Difference difference;
    size_t i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        const std::string &mac =
            j >= after.size() || (i < before.size() && before[i].mac < after[j].mac) ? before[i].mac
                                                                                     : after[j].mac;
        size_t i0 = i, j0 = j;
        while (i < before.size() && before[i].mac == mac)
            ++i;
        while (j < after.size() && after[j].mac == mac)
            ++j;
        long long had = (long long)(i - i0), has = (long long)(j - j0);
        bool same = had == has;
        for (size_t k = 0; same && k < (size_t)had; ++k)
            same = SameRowValues(before[i0 + k], after[j0 + k]);
        if (had > 0 && has > 0 && !same)
            difference.changed += std::min(had, has);
        difference.added += std::max(0LL, has - had);
        difference.removed += std::max(0LL, had - has);
    }
    return difference;
}

// One file of a registry: fetched or read and parsed, on a thread of its own.
struct FileJob {
    const RegistryInfo *info = nullptr;
    const char *file = nullptr;
    SourceFormat format = SourceFormat::Csv;
    const std::vector<MetaEntry> *oldMeta = nullptr; // this file's source last time, if any
    bool conditional = false;                        // ask with the answers noted last time
    size_t slot = 0;                                 // its place in the progress line
    // What came of it:
    bool ok = false;
    bool unchanged = false; // answered 304: the old rows stay
    bool missing = false;   // the source does not have it
    std::string where;      // the address or path, as messages give it
    RegistrySource source;  // parsed, when it came
    std::vector<MetaEntry> extra;
    std::string error;
};

void RunFile(const UpdateOptions &options, const std::string &base, const std::string &shownBase,
             bool url, Progress *progress, FileJob *job)
{
    const RegistryInfo &info = *job->info;
    std::string content;
    std::error_code ec;
    job->ok = job->unchanged = job->missing = false;
    job->extra.clear();
    if (url) {
        HttpRequest request;
        request.url = base + info.folder + job->file;
        job->where = shownBase + info.folder + job->file;
        request.timeoutSeconds = options.timeoutSeconds;
        request.maxBodyBytes = options.maxBytes;
        // The answers noted last time make an unchanged file cost one short request. A
        // mirror's answer to another's tags is right too: 304 only for the same file, or one
        // no newer than the data at hand.
        if (job->conditional && job->oldMeta != nullptr) {
            request.ifNoneMatch = MetaValue(*job->oldMeta, "etag");
            request.ifModifiedSince = MetaValue(*job->oldMeta, "last_modified");
        }
        size_t slot = job->slot;
        request.progress = [progress, slot](long long received, long long total) {
            progress->Update(slot, received, total);
        };
        Fetched fetched;
        if (!FetchWithRetries(request, job->where, shownBase, progress, &fetched, &job->error)) {
            // A source may hold one of the two files of a registry, and lack an optional one.
            if (fetched.response.status == 404)
                job->missing = job->ok = true;
            return;
        }
        const HttpResponse &response = fetched.response;
        if (fetched.unchanged) {
            if (request.ifNoneMatch.empty() && request.ifModifiedSince.empty()) {
                job->error = job->where + ": the server answered 304 Not Modified to a request "
                                          "that asked for the whole file";
                return;
            }
            job->unchanged = job->ok = true;
            return;
        }
        size_t first = response.body.find_first_not_of(" \t\r\n");
        bool page = response.contentType.find("html") != std::string::npos ||
                    (first != std::string::npos && response.body[first] == '<');
        if (page) {
            job->error =
                job->where + ": the server sent a web page (" +
                (response.contentType.empty() ? std::string("HTML") : response.contentType) +
                "), not the registry file: \"" + ServerMessage(response.body) + "\"" +
                WayOut(shownBase);
            return;
        }
        content = std::move(fetched.response.body);
        job->extra = {
            {"url", job->where}, {"etag", response.etag}, {"last_modified", response.lastModified}};
        // A date in the future (a server's clock, or a lie) would date the data wrongly.
        job->extra.emplace_back("modified", ModifiedNoLaterThan(response.lastModified, NowUtc()));
    } else {
        // Files saved from a browser keep their names.
        job->where = (std::filesystem::path(options.from) / job->file).string();
        if (!std::filesystem::exists(job->where, ec)) {
            job->missing = job->ok = true;
            job->error = job->where + ": no such file";
            return;
        }
        std::uintmax_t size = std::filesystem::file_size(job->where, ec);
        if (!ec && size > (std::uintmax_t)options.maxBytes) {
            job->error = job->where + ": the file is larger than " +
                         std::to_string(options.maxBytes >> 20) +
                         " MB (--max-size MB takes a larger one)";
            return;
        }
        std::string why;
        if (!ReadWholeFile(job->where, &content, &why)) {
            job->error = why;
            return;
        }
        job->extra = {{"modified", FileModifiedText(job->where)}};
    }
    if (!ParseRegistry(content, job->where, &job->source, &job->error))
        return;
    if (job->source.registry != info.registry) {
        job->error = job->where + ": holds the " + RegistryName(job->source.registry) +
                     " registry, where " + info.name + " was expected";
        return;
    }
    if (job->source.format != job->format) {
        job->error = job->where + ": holds the registry as " +
                     (job->source.format == SourceFormat::Text ? "text" : "CSV") + ", where its " +
                     (job->format == SourceFormat::Text ? "text" : "CSV") + " form was expected";
        return;
    }
    job->ok = true;
}

// Runs the jobs at the indices given side by side: the waits for the server and the parsing
// overlap.
void RunFiles(const UpdateOptions &options, const std::string &base, const std::string &shownBase,
              bool url, Progress *progress, std::vector<FileJob> *jobs,
              const std::vector<size_t> &which)
{
    TaskGroup fetches;
    for (size_t k : which) {
        FileJob *job = &(*jobs)[k];
        fetches.Run([&, job] { RunFile(options, base, shownBase, url, progress, job); });
    }
    try {
        fetches.Wait();
    } catch (...) {
        progress->Finish(); // the message goes on a line of its own
        throw;
    }
}

// What became of one registry.
struct RegistryOutcome {
    const RegistryInfo *info = nullptr;
    std::vector<FileJob *> files;
    bool came = false;      // new content from at least one file
    bool unchanged = false; // every file the source has answered 304
    bool missing = false;   // the source has none of its files
};

std::string FileList(const std::vector<FileJob *> &files, bool (*taken)(const FileJob &))
{
    std::vector<std::string> names;
    for (const FileJob *file : files) {
        if (taken(*file))
            names.push_back(file->file);
    }
    std::string list;
    for (size_t k = 0; k < names.size(); ++k)
        list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return list;
}

int Update(const UpdateOptions &options)
{
    CurrentData current;
    std::string error;
    // The database's path as every output's (Files.h), before anything is read: a symbolic link
    // is refused, and so is a file of the folder read from.
    std::vector<std::string> inputs;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info)) {
            if (!IsUrl(options.from))
                inputs.push_back((std::filesystem::path(options.from) / file).string());
        }
    }
    OutputTarget target;
    if (!PrepareOutput(options.dbPath, inputs, &target, &error))
        return Failure("update", error);
    if (!LoadCurrent(options.dbPath, &current, &error))
        return Failure("update", error);
    TextEncoding encoding = options.encodingGiven ? options.encoding : current.encoding;
    bool url = IsUrl(options.from);
    std::string base = options.from;
    if (url && base.back() != '/')
        base += '/';
    std::string shownBase = url ? WithoutCredentials(base) : base;
    std::error_code ec;
    if (!url && !std::filesystem::is_directory(options.from, ec))
        return Failure("update", options.from +
                                     ": no such folder (--from takes an http:// or https:// "
                                     "address or a folder of downloaded files)");

    // The requests first: when every file answers 304, nothing more is read.
    bool sameEncoding = !current.hasTable || encoding == current.encoding;
    std::vector<FileJob> jobs;
    std::vector<std::string> names;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *file : PublishedFiles(info)) {
            FileJob job;
            job.info = &info;
            job.file = file;
            job.format = file == info.textFile ? SourceFormat::Text : SourceFormat::Csv;
            auto old = SourcesOf(current, info.name, SourceFormatName(job.format));
            job.oldMeta = old.size() == 1 ? old[0] : nullptr;
            job.conditional = sameEncoding && job.oldMeta != nullptr;
            job.slot = jobs.size();
            jobs.push_back(std::move(job));
            names.push_back(file);
        }
    }
    std::vector<size_t> all(jobs.size());
    for (size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    Progress progress(!options.quiet && IsTerminal(stderr), names);
    RunFiles(options, base, shownBase, url, &progress, &jobs, all);
    // A registry whose one file changed and whose other did not is merged from both as they
    // are now: the unchanged one is fetched again in full.
    std::vector<size_t> again;
    for (const RegistryInfo &info : kRegistryTable) {
        bool came = false;
        for (const FileJob &job : jobs)
            came = came || (job.info == &info && job.ok && !job.unchanged && !job.missing);
        for (size_t k = 0; k < jobs.size(); ++k) {
            if (came && jobs[k].info == &info && jobs[k].ok && jobs[k].unchanged) {
                jobs[k].conditional = false;
                again.push_back(k);
            }
        }
    }
    if (!again.empty())
        RunFiles(options, base, shownBase, url, &progress, &jobs, again);
    progress.Finish();

    std::vector<RegistryOutcome> outcomes;
    bool anyCame = false;
    for (const RegistryInfo &info : kRegistryTable) {
        RegistryOutcome outcome;
        outcome.info = &info;
        bool allMissing = true, anyUnchanged = false;
        for (FileJob &job : jobs) {
            if (job.info != &info)
                continue;
            if (!job.ok && !job.missing)
                return Failure("update", job.error);
            outcome.files.push_back(&job);
            allMissing = allMissing && job.missing;
            anyUnchanged = anyUnchanged || job.unchanged;
            outcome.came = outcome.came || (!job.missing && !job.unchanged);
        }
        if (allMissing && !info.optional) {
            // Neither file is there: the first one's failure tells why.
            std::string why = outcome.files[0]->error;
            if (!url) {
                why = options.from + ": holds no " + outcome.files[0]->file;
                for (size_t k = 1; k < outcome.files.size(); ++k)
                    why += std::string(" nor ") + outcome.files[k]->file;
                why += std::string(" (the ") + info.name + " registry)";
            }
            return Failure("update", why);
        }
        outcome.missing = allMissing;
        outcome.unchanged = !outcome.came && anyUnchanged;
        anyCame = anyCame || outcome.came;
        outcomes.push_back(outcome);
    }
    // Nothing new and nothing to convert: the database stays as it is, unread.
    if (!anyCame && current.hasTable && current.utf8Columns && sameEncoding) {
        if (!options.quiet)
            Out("up to date: the data of " + DataDate(current.meta) + " is current; " +
                ValidUtf8(options.dbPath) + " is unchanged\n");
        return EXIT_OK;
    }

    if (!LoadCurrentRows(options.dbPath, &current, &error))
        return Failure("update", error);
    std::vector<RegistryRows> registries;
    std::vector<std::string> lines;
    bool anyChanged = !current.utf8Columns || !sameEncoding;
    for (RegistryOutcome &outcome : outcomes) {
        const RegistryInfo &info = *outcome.info;
        std::vector<VendorRow> &oldRows = current.rows[info.name];
        std::vector<RegistryRows> parts;
        if (outcome.came) {
            // As build takes the files of one download: the text's rows with the CSV's names.
            FileJob *text = nullptr, *csv = nullptr;
            for (FileJob *file : outcome.files) {
                if (!file->missing)
                    (file->format == SourceFormat::Text ? text : csv) = file;
            }
            if (text != nullptr && csv != nullptr &&
                !MergeTextAndCsv(&text->source, csv->source, &error))
                return Failure("update", error);
            for (FileJob *file : {text, csv}) {
                if (file == nullptr)
                    continue;
                parts.emplace_back();
                ConvertSource(file->source, encoding, &parts.back());
                file->source.records.clear();
                for (MetaEntry &entry : file->extra)
                    parts.back().sourceMeta.push_back(entry);
            }
        } else {
            // Unchanged, or not at the source: what the database has of it stays, with the
            // metadata of the files it came from.
            if (oldRows.empty()) {
                lines.push_back(std::string(info.name) + "\tnot at " +
                                FileList(outcome.files, [](const FileJob &) { return true; }) +
                                " of " + shownBase + "\n");
                continue;
            }
            auto sources = SourcesOf(current, info.name);
            for (size_t k = 0; k < std::max<size_t>(sources.size(), 1); ++k) {
                parts.emplace_back();
                parts.back().registry = info.registry;
                parts.back().name = std::string(info.name) + " of " + ValidUtf8(options.dbPath);
                if (k < sources.size())
                    parts.back().sourceMeta = *sources[k];
            }
            parts[0].rows = oldRows;
        }
        const std::vector<VendorRow> &newRows = parts[0].rows;
        Difference difference = Compare(oldRows, newRows);
        if (difference.added != 0 || difference.removed != 0 || difference.changed != 0)
            anyChanged = true;
        std::string line =
            std::string(info.name) + "\t" + std::to_string(newRows.size()) + " rows\t";
        if (outcome.missing) {
            line += "kept (not at " + shownBase + ")";
        } else if (outcome.unchanged) {
            const FileJob *first = nullptr;
            for (const FileJob *file : outcome.files)
                first = first != nullptr || !file->unchanged ? first : file;
            line += "unchanged (not modified since " + MetaValue(*first->oldMeta, "modified") +
                    ")\tfrom " +
                    FileList(outcome.files, [](const FileJob &file) { return file.unchanged; });
        } else {
            line += std::to_string(difference.added) + " added\t" +
                    std::to_string(difference.removed) + " removed\t" +
                    std::to_string(difference.changed) + " changed\tfrom " +
                    FileList(outcome.files, [](const FileJob &file) { return !file.missing; });
        }
        lines.push_back(line + "\n");
        for (RegistryRows &part : parts)
            registries.push_back(std::move(part));
    }
    jobs.clear();
    current.rows.clear();

    if (!anyChanged && current.hasTable) {
        if (!options.quiet)
            Out("up to date: the data of " + DataDate(current.meta) + " is current; " +
                ValidUtf8(options.dbPath) + " is unchanged\n");
        return EXIT_OK;
    }
    if (!CheckRegistrySizes(registries, current.counts, options.allowSmall, options.allowShrink,
                            &error))
        return Failure("update", error);
    // The CSV file merged into its text file keeps its metadata; its rows are the text's.
    for (size_t k = 1; k < registries.size(); ++k) {
        if (registries[k].registry == registries[k - 1].registry)
            registries[k].rows.clear();
    }
    std::vector<VendorRow> rows;
    std::vector<MetaEntry> meta;
    AssembleDatabase(registries, encoding, &rows, &meta);
    if (!ReplaceVendorDatabase(options.dbPath, rows, meta, &error, current.identity))
        return Failure("update", error);
    if (!options.quiet) {
        std::string out;
        for (const std::string &line : lines)
            out += line;
        out += "updated " + ValidUtf8(options.dbPath) + ": data of " + DataDate(meta) + "\n";
        Out(out);
    }
    return EXIT_OK;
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
            if (TakeValue(args, i, nullptr, "--from", &value, &missing)) {
                if (missing || value.empty())
                    return UsageError("update", "--from needs an address or a folder");
                options.from = value;
                return 0;
            }
            if (TakeValue(args, i, nullptr, "--timeout", &value, &missing)) {
                char *end = nullptr;
                long seconds = missing ? 0 : std::strtol(value.c_str(), &end, 10);
                if (missing || end == value.c_str() || *end != '\0' || seconds < 1 ||
                    seconds > 3600)
                    return UsageError("update", "--timeout takes seconds, 1 to 3600");
                options.timeoutSeconds = (int)seconds;
                return 0;
            }
            if (TakeValue(args, i, nullptr, "--max-size", &value, &missing)) {
                char *end = nullptr;
                long megabytes = missing ? 0 : std::strtol(value.c_str(), &end, 10);
                if (missing || end == value.c_str() || *end != '\0' || megabytes < 1 ||
                    megabytes > 4096)
                    return UsageError("update", "--max-size takes megabytes, 1 to 4096");
                options.maxBytes = (long long)megabytes << 20;
                return 0;
            }
            if (TakeValue(args, i, nullptr, "--encoding", &value, &missing)) {
                if (missing || !ParseEncodingName(value, &options.encoding))
                    return UsageError("update", "--encoding takes windows-1252 or utf-8");
                options.encodingGiven = true;
                return 0;
            }
            const std::string &arg = args[*i];
            if (arg == "--quiet" || arg == "-q")
                options.quiet = true;
            else if (arg == "--allow-shrink")
                options.allowShrink = true;
            else if (arg == "--allow-small")
                options.allowSmall = true;
            else
                return -1;
            return 0;
        },
        &rc);
    if (!go)
        return rc;
    if (!operands.empty())
        return UsageError("update", "unexpected argument '" + operands[0] + "'");
    if (options.dbPath == kStandardStream)
        return UsageError("update", "--db -: the database is a file; give its name");
    return Update(options);
}
