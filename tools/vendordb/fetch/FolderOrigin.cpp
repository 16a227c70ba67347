// The registry files of a folder of downloaded files: portable, no Windows headers.
#include "Origins.h"

#include "Files.h"
#include "Time.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

class Folder : public RegistryOrigin {
public:
    Folder(const std::string &folder, const FetchSettings &settings)
        : folder_(folder), settings_(settings)
    {}
    const std::string &Shown() const override { return folder_; }
    std::vector<std::string> LocalFiles() const override
    {
        std::vector<std::string> paths;
        for (const RegistryInfo &info : kRegistryTable) {
            for (const char *file : PublishedFiles(info))
                paths.push_back(PathOf(file));
        }
        return paths;
    }
    bool Check(std::string *error) const override
    {
        std::error_code ec;
        if (std::filesystem::is_directory(folder_, ec))
            return true;
        *error = folder_ + ": no such folder (--from takes an http:// or https:// address or a "
                           "folder of downloaded files)";
        return false;
    }
    void Fetch(RegistryFile *file, FetchObserver *observer) const override;
    std::string NoneOf(const std::vector<RegistryFile *> &files) const override
    {
        std::string why = folder_ + ": holds no " + files[0]->file;
        for (size_t k = 1; k < files.size(); ++k)
            why += std::string(" nor ") + files[k]->file;
        return why + " (the " + files[0]->info->name + " registry)";
    }

private:
    std::string PathOf(const char *file) const
    {
        return (std::filesystem::path(folder_) / file).string();
    }

    std::string folder_;
    FetchSettings settings_;
};

void Folder::Fetch(RegistryFile *file, FetchObserver *observer) const
{
    // Files saved from a browser keep their names.
    file->where = PathOf(file->file);
    std::error_code ec;
    if (!std::filesystem::exists(file->where, ec)) {
        file->missing = file->ok = true;
        file->error = file->where + ": no such file";
        return;
    }
    // A FIFO or a device would be read until it ends, which may be never; a folder is no file.
    if (!std::filesystem::is_regular_file(file->where, ec)) {
        file->error =
            file->where + ": not a regular file (" +
            std::string(std::filesystem::is_directory(file->where, ec) ? "a folder"
                                                                       : "a FIFO or a device") +
            "); the folder is to hold the downloaded files themselves";
        return;
    }
    std::uintmax_t size = std::filesystem::file_size(file->where, ec);
    if (!ec && size > (std::uintmax_t)settings_.maxBytes) {
        file->error = file->where + ": the file is larger than " +
                      std::to_string(settings_.maxBytes >> 20) +
                      " MB (--max-size MB takes a larger one)";
        return;
    }
    std::string content;
    if (!ReadWholeFile(file->where, &content, &file->error))
        return;
    // A file's time in the future (a clock set wrong, a copy's) would date the data wrongly.
    std::string now = UtcText((long long)std::time(nullptr));
    std::string modified = FileModifiedText(file->where);
    file->meta = {{"modified", modified.empty() || modified > now ? now : modified}};
    TakeContent(file, content, observer);
}

} // namespace

std::unique_ptr<RegistryOrigin> FolderOrigin(const std::string &folder,
                                             const FetchSettings &settings)
{
    return std::make_unique<Folder>(folder, settings);
}
