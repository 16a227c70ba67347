// The registry files of one source, behind one interface: fetched from an address (the IEEE's,
// a mirror's) with retries and conditional requests, or read from a folder of downloaded files;
// side by side, each parsed and held to be the registry and the form it is named for. A user and
// password in an address reach the server and nothing else: every message and every value meant
// for the metadata holds the address without them.
#pragma once

#include "Http.h"
#include "IeeeParse.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// How often a transient failure (no connection, a body that broke off, 429, 5xx) is tried, and
// the wait before the first retry, doubling for each after it.
struct RetryPolicy {
    int attempts = 3;
    int firstWaitMs = 1000;
};

// The longest a server's Retry-After is waited for; one that asks for longer ends the fetch with
// the time to try again.
constexpr int kMaxRetryAfterSeconds = 60;
// The whole fetch's limit where none is given: ten minutes, some fifty times what the nine files
// take on a slow line.
constexpr int kDefaultMaxTimeSeconds = 600;

struct FetchSettings {
    int timeoutSeconds = kDefaultTimeoutSeconds; // HttpRequest's
    long long maxBytes = kDefaultMaxBodyBytes;   // a larger file is refused, a folder's too
    RetryPolicy retry;
    int maxRetryAfterSeconds = kMaxRetryAfterSeconds;
    // From the origin's making to the last byte: a transfer still under way then is ended.
    int maxTimeSeconds = kDefaultMaxTimeSeconds;
};

struct RegistryFile;

// Told how the transfers go, from the threads that fetch: each call may come from another one.
class FetchObserver {
public:
    virtual ~FetchObserver() = default;
    // Bytes of the file in slot so far, and its total (-1 when not announced).
    virtual void Received(size_t slot, long long received, long long total) = 0;
    // A failure that is tried again, in words: "ADDRESS: why; trying again in 1 s".
    virtual void Retrying(const std::string &message) = 0;
    // The file came and is about to be parsed (one file at a time, on the thread that fetched
    // it): where its records go as they are read, instead of into its source's list (null: they
    // go there), so that those of every file are never held at once. Parsed follows, with how
    // many came (0: the file was refused, and they are to be dropped).
    virtual std::function<void(RegistryRecord &)> *Reading(RegistryFile *) { return nullptr; }
    virtual void Parsed(RegistryFile *, size_t /*records*/) {}
};

// One file of a registry: what is asked for, and what came of it.
struct RegistryFile {
    const RegistryInfo *info = nullptr;
    const char *file = nullptr; // its name, as the registry table gives it
    SourceFormat format = SourceFormat::Csv;
    size_t slot = 0; // its place among the files, and in FetchObserver's calls
    // The answers noted last time, sent back when conditional, so that an unchanged file costs
    // one short request.
    bool conditional = false;
    std::string etag, lastModified;

    bool ok = false;
    bool unchanged = false; // answered 304
    bool missing = false;   // the source does not have it (error says how that showed)
    std::string where;      // the address or the path, as messages and the metadata give it
    RegistrySource source;  // parsed, when it came
    // What the metadata records of where it came from: url, etag, last_modified and modified
    // for an address, modified for a folder's file (keys of the database's "source.N.KEY").
    std::vector<std::pair<std::string, std::string>> meta;
    std::string error;
    int tries = 0;             // the requests made for it
    bool browserHelps = false; // it failed in a way a download in a browser may get past
};

// Every file of every registry of the table, each registry's text file first, in their slots;
// none of them conditional.
std::vector<RegistryFile> RegistryFiles();

// Where the files come from.
class RegistryOrigin {
public:
    virtual ~RegistryOrigin() = default;
    // As messages give it: the address (ending in '/') without its user and password, or the
    // folder as given.
    virtual const std::string &Shown() const = 0;
    // The files of the source that are on this machine (a folder's), which a command that reads
    // them must not write over.
    virtual std::vector<std::string> LocalFiles() const = 0;
    // False with error when the source cannot be read at all (a folder that is not there).
    virtual bool Check(std::string *error) const = 0;
    // Fetches or reads file, setting what came of it.
    virtual void Fetch(RegistryFile *file, FetchObserver *observer) const = 0;
    // Why the source has none of files, the files of one registry (each of them missing).
    virtual std::string NoneOf(const std::vector<RegistryFile *> &files) const = 0;

protected:
    // Parses what came for file, and holds it to be the registry and the form asked for; then
    // tells observer (where given). One file at a time: the files of a source come side by side.
    static void TakeContent(RegistryFile *file, std::string_view content, FetchObserver *observer);

private:
    static void ParseContent(RegistryFile *file, std::string_view content,
                             std::function<void(RegistryRecord &)> *take, size_t *records);
};

// The source that --from names: an http:// or https:// address, else a folder.
std::unique_ptr<RegistryOrigin> OpenOrigin(const std::string &from, const FetchSettings &settings);
bool IsAddress(const std::string &from);

// The address without the user and password it may carry ("http://user:pass@host/" becomes
// "http://host/"; a password may hold '@' itself).
std::string WithoutCredentials(const std::string &url);

// What became of one registry's files.
struct FetchedRegistry {
    const RegistryInfo *info = nullptr;
    std::vector<RegistryFile *> files; // in *files, text first
    bool came = false;                 // new content from at least one file
    bool unchanged = false;            // nothing new, and a file answered 304
    bool missing = false;              // the source has none of its files (an optional registry)
};

// Fetches files side by side. A registry of which one file came anew and another answered 304
// has that other fetched again in full, so that the two are merged as they are now. False with
// the error of the file that failed, or a line for each of those that failed (in table order,
// their tries counted), or why the source lacks every file of a registry that is not optional;
// else *registries in table order.
bool FetchRegistries(const RegistryOrigin &origin, std::vector<RegistryFile> *files,
                     FetchObserver *observer, std::vector<FetchedRegistry> *registries,
                     std::string *error);
