// The text and CSV files of one registry: portable, no Windows headers.
#include "Merge.h"

#include <map>
#include <vector>

bool MergeTextAndCsv(RegistrySource *text, const RegistrySource &csv, std::string *error)
{
    std::map<std::string, std::vector<const RegistryRecord *>> fromCsv;
    for (const RegistryRecord &record : csv.records)
        fromCsv[record.mac].push_back(&record);
    std::map<std::string, size_t> used;
    auto differ = [&](const std::string &mac, const std::string &onlyIn) {
        *error = text->name + " and " + csv.name + " do not hold the same assignments (" +
                 HexForm(mac) + " is in " + onlyIn +
                 " only): give the .txt and .csv files of one download";
        return false;
    };
    for (RegistryRecord &record : text->records) {
        size_t &k = used[record.mac];
        auto found = fromCsv.find(record.mac);
        if (found == fromCsv.end() || k >= found->second.size())
            return differ(record.mac, text->name);
        record.organization = found->second[k++]->organization;
    }
    for (const auto &entry : fromCsv) {
        if (used[entry.first] < entry.second.size())
            return differ(entry.first, csv.name);
    }
    return true;
}
