// The registry files of a source, fetched from the stand-in registry server on 127.0.0.1
// (tests/http, started by the test's wrapper) and read from folders: what each answer leads to,
// conditional requests, the files of a registry fetched again together, the retries, and no user
// or password in anything kept or said.
#include "Fetch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace {

// What the fetch tells its observer.
class Recorder : public FetchObserver {
public:
    void Received(size_t, long long received, long long) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        bytes = std::max(bytes, received);
    }
    void Retrying(const std::string &message) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        retries.push_back(message);
    }
    long long bytes = 0;
    std::vector<std::string> retries;

private:
    std::mutex lock_;
};

// Retries without the waits that a user's update makes.
FetchSettings Quick(int attempts = 3)
{
    FetchSettings settings;
    settings.timeoutSeconds = 10;
    settings.retry.attempts = attempts;
    settings.retry.firstWaitMs = 10;
    return settings;
}

struct Fetched {
    bool ok = false;
    std::string error;
    std::unique_ptr<RegistryOrigin> origin;
    std::vector<RegistryFile> files;
    std::vector<FetchedRegistry> registries;
    Recorder recorder;
};

void FetchFrom(const std::string &from, const FetchSettings &settings, Fetched *fetched)
{
    fetched->origin = OpenOrigin(from, settings);
    if (fetched->files.empty())
        fetched->files = RegistryFiles();
    fetched->ok = fetched->origin->Check(&fetched->error) &&
                  FetchRegistries(*fetched->origin, &fetched->files, &fetched->recorder,
                                  &fetched->registries, &fetched->error);
}

// The files of the table, asked for with the answers that earlier gave.
std::vector<RegistryFile> AskedAgain(const std::vector<RegistryFile> &earlier)
{
    std::vector<RegistryFile> files = RegistryFiles();
    for (size_t k = 0; k < files.size(); ++k) {
        files[k].conditional = true;
        for (const auto &entry : earlier[k].meta) {
            if (entry.first == "etag")
                files[k].etag = entry.second;
            if (entry.first == "last_modified")
                files[k].lastModified = entry.second;
        }
    }
    return files;
}

std::string MetaOf(const RegistryFile &file, const std::string &key)
{
    for (const auto &entry : file.meta) {
        if (entry.first == key)
            return entry.second;
    }
    return "";
}

TEST(FetchFromAnAddress, EveryFileComesParsedAndThenCostsOneShortRequest)
{
    NewRequests();
    Fetched first;
    FetchFrom(Server() + "v1", Quick(), &first); // the '/' at the end is added
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(Each("v1", "200"), NewRequests());
    EXPECT_EQ(Server() + "v1/", first.origin->Shown());
    for (const RegistryFile &file : first.files) {
        EXPECT_TRUE(file.ok && !file.unchanged && !file.missing) << file.file << ": " << file.error;
        EXPECT_EQ(Server() + "v1/" + file.info->folder + file.file, file.where);
        EXPECT_EQ(file.info->registry, file.source.registry) << file.file;
        EXPECT_EQ(file.format, file.source.format) << file.file;
        EXPECT_FALSE(file.source.records.empty()) << file.file;
        EXPECT_EQ(file.where, MetaOf(file, "url"));
        EXPECT_EQ(18u, MetaOf(file, "etag").size()) << file.file;
        EXPECT_EQ("Sat, 27 Aug 2022 20:16:50 GMT", MetaOf(file, "last_modified"));
        EXPECT_EQ("2022-08-27T20:16:50Z", MetaOf(file, "modified"));
    }
    EXPECT_GT(first.recorder.bytes, 0);
    ASSERT_EQ((size_t)kRegistryCount, first.registries.size());
    for (const FetchedRegistry &registry : first.registries)
        EXPECT_TRUE(registry.came && !registry.unchanged && !registry.missing);

    Fetched again;
    again.files = AskedAgain(first.files);
    FetchFrom(Server() + "v1/", Quick(), &again);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(Each("v1", "304"), NewRequests());
    for (const RegistryFile &file : again.files)
        EXPECT_TRUE(file.ok && file.unchanged && file.source.records.empty()) << file.file;
    for (const FetchedRegistry &registry : again.registries)
        EXPECT_TRUE(!registry.came && registry.unchanged && !registry.missing);
}

// v3 changes oui.csv alone: oui.txt, which answered 304, is fetched again in full so that the
// two are merged as they are now; the other registries stay unchanged.
TEST(FetchFromAnAddress, AFileBesideAChangedOneIsFetchedAgainWhole)
{
    Fetched first;
    FetchFrom(Server() + "v1/", Quick(), &first);
    ASSERT_TRUE(first.ok) << first.error;
    NewRequests();
    Fetched fetched;
    fetched.files = AskedAgain(first.files);
    FetchFrom(Server() + "v3/", Quick(), &fetched);
    ASSERT_TRUE(fetched.ok) << fetched.error;
    std::vector<std::string> expected = Each("v3", "304");
    expected.push_back("v3 oui.txt 200");
    std::replace(expected.begin(), expected.end(), std::string("v3 oui.csv 304"),
                 std::string("v3 oui.csv 200"));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, NewRequests());
    const FetchedRegistry &maL = fetched.registries.at(0);
    EXPECT_TRUE(maL.came && !maL.unchanged);
    for (const RegistryFile *file : maL.files) {
        EXPECT_TRUE(file->ok && !file->unchanged) << file->file;
        EXPECT_FALSE(file->source.records.empty()) << file->file;
        // The one that answered 304 was asked again without the answers noted.
        EXPECT_EQ(file->format == SourceFormat::Csv, file->conditional) << file->file;
    }
    for (size_t k = 1; k < fetched.registries.size(); ++k)
        EXPECT_TRUE(fetched.registries[k].unchanged) << fetched.registries[k].info->name;
}

TEST(FetchFromAnAddress, ATransientFailureIsTriedAsThePolicySays)
{
    for (int attempts : {1, 3}) {
        NewRequests();
        Fetched fetched;
        FetchFrom(Server() + "truncated/", Quick(attempts), &fetched);
        EXPECT_FALSE(fetched.ok);
        EXPECT_TRUE(Contains(fetched.error, Server() + "truncated/ failed:\n  oui/oui.txt: the "
                                                       "answer broke off after 3371 of 6742 bytes"))
            << fetched.error;
        EXPECT_EQ(Each("truncated", "200-cut", attempts), NewRequests());
        // Each file's retries, said as they come.
        ASSERT_EQ(RegistryFiles().size() * (size_t)(attempts - 1), fetched.recorder.retries.size());
        for (const std::string &said : fetched.recorder.retries)
            EXPECT_TRUE(Contains(said, "; trying again in 0 s")) << said;
    }
    // A cut-off connection, then the file: one retry each.
    Fetched flaky;
    FetchFrom(Server() + "flaky/", Quick(), &flaky);
    EXPECT_TRUE(flaky.ok) << flaky.error;
    EXPECT_EQ(RegistryFiles().size(), flaky.recorder.retries.size());
    NewRequests();
}

// A source may lack one of a registry's two files, and the optional registry altogether; a
// registry of which it has neither file is an error, the first file's.
TEST(FetchFromAnAddress, WhatASourceDoesNotHave)
{
    Fetched textOnly;
    FetchFrom(Server() + "text-only/", Quick(), &textOnly);
    ASSERT_TRUE(textOnly.ok) << textOnly.error;
    for (const FetchedRegistry &registry : textOnly.registries) {
        EXPECT_EQ(registry.info->optional, registry.missing) << registry.info->name;
        EXPECT_EQ(!registry.info->optional, registry.came) << registry.info->name;
    }
    for (const RegistryFile &file : textOnly.files)
        EXPECT_EQ(file.format == SourceFormat::Csv, file.missing) << file.file;

    Fetched missing;
    FetchFrom(Server() + "missing/", Quick(), &missing);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(Server() + "missing/oui/oui.txt: not found there: 404 Not Found (\"Not Found\"); "
                         "is the address of --from right?",
              missing.error);
    NewRequests();
}

TEST(FetchFromAnAddress, AUserAndPasswordGoToTheServerAlone)
{
    struct {
        const char *given; // the user and password before the server
        const char *secret;
    } const logins[] = {
        {"reader:s3cr3t-pass@", "s3cr3t"},
        // A password with '@' of its own: the server's name follows the last one.
        {"reader:pa@ss-w0rd@", "ss-w0rd"},
        {"re@der:pa@ss-w0rd@", "ss-w0rd"},
    };
    for (const auto &login : logins) {
        for (const char *scenario : {"v1/", "missing/", "refuse/", "html/"}) {
            std::string from = Server();
            from.insert(from.find("://") + 3, login.given);
            Fetched fetched;
            FetchFrom(from + scenario, Quick(1), &fetched);
            std::string kept = fetched.origin->Shown() + "\n" + fetched.error + "\n";
            for (const RegistryFile &file : fetched.files) {
                kept += file.where + "\n" + file.error + "\n";
                for (const auto &entry : file.meta)
                    kept += entry.second + "\n";
            }
            for (const std::string &said : fetched.recorder.retries)
                kept += said + "\n";
            EXPECT_FALSE(Contains(kept, login.secret)) << login.given << scenario << ":\n" << kept;
            EXPECT_EQ(Server() + scenario, fetched.origin->Shown());
            if (fetched.ok) {
                EXPECT_EQ(Server() + "v1/oui/oui.txt", MetaOf(fetched.files[0], "url"));
            } else {
                EXPECT_TRUE(Contains(fetched.error, Server() + scenario)) << fetched.error;
            }
        }
    }
    NewRequests();
}

TEST(Credentials, TheAddressIsShownWithoutThem)
{
    const struct {
        const char *url, *shown;
    } cases[] = {
        {"https://user:pass@host/ieee/", "https://host/ieee/"},
        {"https://user:p@ss@host/ieee/", "https://host/ieee/"},
        {"https://u@ser:p@ss@host:8443/ieee/oui.txt?x=1", "https://host:8443/ieee/oui.txt?x=1"},
        {"http://user@host", "http://host"},
        {"http://host/a@b/", "http://host/a@b/"}, // an '@' in the path is no login
        {"http://host?mail=a@b", "http://host?mail=a@b"},
        {"https://host/", "https://host/"},
        {"/home/user@example/ieee", "/home/user@example/ieee"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, WithoutCredentials(c.url)) << c.url;
}

TEST(FetchFromAFolder, TheFilesAreReadByTheirPublishedNames)
{
    std::string folder = FreshDir("fetch-folder");
    for (const RegistryFile &file : RegistryFiles()) {
        if (!file.info->optional)
            std::filesystem::copy_file(FixtureFolder("v1") + "/" + file.file,
                                       folder + "/" + file.file);
    }
    Fetched fetched;
    FetchFrom(folder, Quick(), &fetched);
    ASSERT_TRUE(fetched.ok) << fetched.error;
    EXPECT_EQ(folder, fetched.origin->Shown());
    for (const RegistryFile &file : fetched.files) {
        EXPECT_EQ((std::filesystem::path(folder) / file.file).string(), file.where);
        EXPECT_EQ(file.info->optional, file.missing) << file.file;
        if (!file.missing) {
            EXPECT_FALSE(file.source.records.empty()) << file.file;
            ASSERT_EQ(1u, file.meta.size());
            EXPECT_EQ("modified", file.meta[0].first);
        }
    }
    EXPECT_TRUE(fetched.registries.back().missing);

    // What a command must not write over is every file the folder may hold, by the names the
    // registry table gives and no other.
    std::vector<std::string> local = fetched.origin->LocalFiles();
    std::vector<std::string> published;
    for (const RegistryFile &file : RegistryFiles())
        published.push_back((std::filesystem::path(folder) / file.file).string());
    EXPECT_EQ(published, local);
}

TEST(FetchFromAFolder, WhatIsWrongWithAFolderIsSaid)
{
    Fetched none;
    FetchFrom(FreshTempPath("no-such-folder"), Quick(), &none);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(Contains(none.error, ": no such folder (--from takes an http:// or https:// "
                                     "address or a folder of downloaded files)"))
        << none.error;

    Fetched partial;
    FetchFrom(FixtureFolder("v2"), Quick(), &partial); // holds only oui.txt and oui.csv
    EXPECT_FALSE(partial.ok);
    EXPECT_EQ(FixtureFolder("v2") + ": holds no mam.txt nor mam.csv (the MA-M registry)",
              partial.error);

    // The wrong registry under a registry's name, and a file over the size limit.
    std::string folder = FreshDir("fetch-wrong");
    for (const RegistryFile &file : RegistryFiles()) {
        if (!file.info->optional)
            std::filesystem::copy_file(FixtureFolder("v1") + "/" + file.file,
                                       folder + "/" + file.file);
    }
    std::filesystem::copy_file(FixtureFolder("v1") + "/mam.txt", folder + "/oui.txt",
                               std::filesystem::copy_options::overwrite_existing);
    Fetched wrong;
    FetchFrom(folder, Quick(), &wrong);
    EXPECT_FALSE(wrong.ok);
    EXPECT_TRUE(Contains(wrong.error, "oui.txt: holds the MA-M registry, where MA-L was expected"))
        << wrong.error;
    FetchSettings small = Quick();
    small.maxBytes = 1000;
    Fetched large;
    FetchFrom(folder, small, &large);
    EXPECT_FALSE(large.ok);
    EXPECT_TRUE(Contains(large.error, "oui.txt: the file is larger than 0 MB (--max-size MB takes "
                                      "a larger one)"))
        << large.error;
}

} // namespace
