// The registry files of one source: what is common to an address and a folder. Portable, no
// Windows headers.
#include "Fetch.h"

#include "Origins.h"
#include "Platform.h"
#include "Threads.h"

#include <mutex>

std::vector<RegistryFile> RegistryFiles()
{
    std::vector<RegistryFile> files;
    for (const RegistryInfo &info : kRegistryTable) {
        for (const char *name : PublishedFiles(info)) {
            RegistryFile file;
            file.info = &info;
            file.file = name;
            file.format = name == info.textFile ? SourceFormat::Text : SourceFormat::Csv;
            file.slot = files.size();
            files.push_back(std::move(file));
        }
    }
    return files;
}

void RegistryOrigin::TakeContent(RegistryFile *file, std::string_view content,
                                 FetchObserver *observer)
{
    static std::mutex parsing;
    std::lock_guard<std::mutex> lock(parsing);
    std::function<void(RegistryRecord &)> *take =
        observer != nullptr ? observer->Reading(file) : nullptr;
    size_t records = 0;
    ParseContent(file, content, take, &records);
    if (observer != nullptr)
        observer->Parsed(file, file->ok ? records : 0);
}

void RegistryOrigin::ParseContent(RegistryFile *file, std::string_view content,
                                  std::function<void(RegistryRecord &)> *take, size_t *records)
{
    const RegistryInfo &info = *file->info;
    if (!ParseRegistry(content, file->where, &file->source, &file->error, take, records))
        return;
    if (file->source.registry != info.registry) {
        file->error = file->where + ": holds the " + RegistryName(file->source.registry) +
                      " registry, where " + info.name + " was expected";
        return;
    }
    if (file->source.format != file->format) {
        file->error = file->where + ": holds the registry as " +
                      (file->source.format == SourceFormat::Text ? "text" : "CSV") +
                      ", where its " + (file->format == SourceFormat::Text ? "text" : "CSV") +
                      " form was expected";
        return;
    }
    file->ok = true;
}

bool IsAddress(const std::string &from)
{
    return from.compare(0, 7, "http://") == 0 || from.compare(0, 8, "https://") == 0;
}

std::unique_ptr<RegistryOrigin> OpenOrigin(const std::string &from, const FetchSettings &settings)
{
    if (IsAddress(from))
        return AddressOrigin(from, settings);
    return FolderOrigin(from, settings);
}

std::string WithoutCredentials(const std::string &url)
{
    size_t start = url.find("://");
    if (start == std::string::npos)
        return url;
    start += 3;
    // The server's name and port end at the path, query or fragment; its user and password end
    // at the last '@' before them, since the password may hold one.
    size_t end = url.find_first_of("/?#", start);
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

namespace {

// Fetches the files at the indices given side by side: the waits for the server and the parsing
// overlap.
void FetchEach(const RegistryOrigin &origin, std::vector<RegistryFile> *files,
               const std::vector<size_t> &which, FetchObserver *observer)
{
    TaskGroup fetches;
    for (size_t k : which) {
        RegistryFile *file = &(*files)[k];
        file->ok = file->unchanged = file->missing = false;
        file->meta.clear();
        file->error.clear();
        file->tries = 0;
        file->browserHelps = false;
        fetches.Run([&origin, file, observer] {
            origin.Fetch(file, observer);
            ReturnFreedMemory(); // the body, and the records the observer took over
        });
    }
    fetches.Wait();
}

// The files that answered 304 while another file of their registry came anew.
std::vector<size_t> StaleSiblings(std::vector<RegistryFile> *files)
{
    std::vector<size_t> again;
    for (const RegistryInfo &info : kRegistryTable) {
        bool came = false;
        for (const RegistryFile &file : *files)
            came = came || (file.info == &info && file.ok && !file.unchanged && !file.missing);
        for (size_t k = 0; k < files->size(); ++k) {
            RegistryFile &file = (*files)[k];
            if (came && file.info == &info && file.ok && file.unchanged) {
                file.conditional = false;
                again.push_back(k);
            }
        }
    }
    return again;
}

// The failures of files: the one's error, or for several a line each (without the source, which
// the first line names) so that the cause and the way out stay on the screen.
std::string FailuresOf(const RegistryOrigin &origin,
                       const std::vector<const RegistryFile *> &failed)
{
    auto tries = [](const RegistryFile &file) {
        return file.tries > 1 ? "; " + std::to_string(file.tries) + " tries" : std::string();
    };
    if (failed.size() == 1)
        return failed[0]->error + tries(*failed[0]);
    std::string text = std::to_string(failed.size()) + " files of " + origin.Shown() + " failed:";
    // Each file as the source names it ("oui/oui.txt"), after the source named once.
    const std::string &source = origin.Shown();
    for (const RegistryFile *file : failed) {
        const std::string &error = file->error;
        std::string line = std::string(file->file) + ": " + error;
        size_t at = error.find_first_not_of("/\\", source.size());
        if (error.compare(0, source.size(), source) == 0 && at != std::string::npos)
            line = error.substr(at);
        text += "\n  " + line + tries(*file);
    }
    return text;
}

} // namespace

bool FetchRegistries(const RegistryOrigin &origin, std::vector<RegistryFile> *files,
                     FetchObserver *observer, std::vector<FetchedRegistry> *registries,
                     std::string *error)
{
    std::vector<size_t> all(files->size());
    for (size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    FetchEach(origin, files, all, observer);
    std::vector<size_t> again = StaleSiblings(files);
    if (!again.empty())
        FetchEach(origin, files, again, observer);
    std::vector<const RegistryFile *> failed; // in table order, as the files are
    for (const RegistryFile &file : *files) {
        if (!file.ok && !file.missing)
            failed.push_back(&file);
    }
    if (!failed.empty()) {
        *error = FailuresOf(origin, failed);
        return false;
    }

    registries->clear();
    for (const RegistryInfo &info : kRegistryTable) {
        FetchedRegistry registry;
        registry.info = &info;
        bool allMissing = true, anyUnchanged = false;
        for (RegistryFile &file : *files) {
            if (file.info != &info)
                continue;
            registry.files.push_back(&file);
            allMissing = allMissing && file.missing;
            anyUnchanged = anyUnchanged || file.unchanged;
            registry.came = registry.came || (!file.missing && !file.unchanged);
        }
        if (registry.files.empty())
            continue;
        if (allMissing && !info.optional) {
            *error = origin.NoneOf(registry.files);
            return false;
        }
        registry.missing = allMissing;
        registry.unchanged = !registry.came && anyUnchanged;
        registries->push_back(std::move(registry));
    }
    return true;
}
