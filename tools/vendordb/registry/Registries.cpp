// The registry table's lookups: portable, no Windows headers.
#include "Registries.h"

bool ParseRegistryName(std::string_view name, Registry *registry)
{
    for (const RegistryInfo &info : kRegistryTable) {
        if (name == info.name) {
            *registry = info.registry;
            return true;
        }
    }
    return false;
}

std::string RegistryNameList(const char *word)
{
    std::string list;
    for (int k = 0; k < kRegistryCount; ++k) {
        if (k > 0)
            list += k + 1 == kRegistryCount ? std::string(" ") + word + " " : std::string(", ");
        list += kRegistryTable[k].name;
    }
    return list;
}

std::vector<const char *> PublishedFiles(const RegistryInfo &info)
{
    std::vector<const char *> files;
    if (info.textFile != nullptr)
        files.push_back(info.textFile);
    files.push_back(info.csvFile);
    return files;
}
