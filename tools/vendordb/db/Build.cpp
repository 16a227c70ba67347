// Registry files into the vendor database: portable, no Windows headers.
#include "Build.h"

#include "Database.h"
#include "Files.h"
#include "Merge.h"
#include "SqliteHandles.h"
#include "Threads.h"
#include "Time.h"
#include "VendorName.h"
#include "Version.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <new>
#include <sstream>
#include <system_error>

namespace {

// Spaces at the ends of UTF-8 text, the no-break and other special spaces among them.
std::string TrimUtf8(const std::string &text)
{
    if (IsAscii(text)) {
        size_t first = text.find_first_not_of(' ');
        if (first == std::string::npos)
            return "";
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }
    std::u32string decoded = DecodeUtf8(text);
    auto blank = [](char32_t c) {
        return c == U' ' || c == U'\u00A0' || (c >= U'\u2000' && c <= U'\u200A') ||
               c == U'\u202F' || c == U'\u205F' || c == U'\u3000' || c == U'\uFEFF';
    };
    size_t first = 0, last = decoded.size();
    while (first < last && blank(decoded[first]))
        ++first;
    while (last > first && blank(decoded[last - 1]))
        --last;
    return EncodeUtf8(decoded.substr(first, last - first));
}

// The text in the database's encoding, trimmed after the conversion (a no-break space at an end
// becomes a space); ASCII, most of it, is moved over as it is.
std::string Stored(const std::string &utf8, TextEncoding encoding)
{
    if (IsAscii(utf8))
        return utf8;
    std::string stored = Utf8ToStored(utf8, encoding);
    size_t first = stored.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return stored.substr(first, stored.find_last_not_of(' ') - first + 1);
}

// The row for a record, whose text it takes over.
VendorRow MakeRow(RegistryRecord &record, Registry registry, TextEncoding encoding)
{
    VendorRow row;
    row.hex = HexForm(record.mac);
    row.mac = std::move(record.mac);
    row.nameUtf8 = TrimUtf8(CleanVendorName(record.organization));
    row.organizationUtf8 = TrimUtf8(record.organization);
    row.officeUtf8 = TrimUtf8(record.office);
    row.addressUtf8 = TrimUtf8(record.address);
    row.postUtf8 = TrimUtf8(record.post);
    row.name = Stored(row.nameUtf8, encoding);
    row.organization = Stored(row.organizationUtf8, encoding);
    row.office = Stored(row.officeUtf8, encoding);
    row.address = Stored(row.addressUtf8, encoding);
    row.post = Stored(row.postUtf8, encoding);
    row.country = Stored(record.country, encoding);
    row.registry = RegistryName(registry);
    return row;
}

// Rows in mac order; stable, so duplicate assignments keep the order they came in.
void SortByMac(std::vector<VendorRow> *rows)
{
    std::vector<std::pair<unsigned long long, size_t>> order(rows->size());
    for (size_t k = 0; k < rows->size(); ++k)
        order[k] = {MacOrderKey((*rows)[k].mac), k};
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<VendorRow> sorted(rows->size());
    for (size_t k = 0; k < order.size(); ++k)
        sorted[k] = std::move((*rows)[order[k].second]);
    rows->swap(sorted);
}

} // namespace

void ConvertSource(RegistrySource &source, TextEncoding encoding, RegistryRows *registry)
{
    registry->registry = source.registry;
    registry->name = source.name;
    registry->rows.assign(source.records.size(), VendorRow());
    ForEachInParallel(source.records.size(), [&](size_t k) {
        registry->rows[k] = MakeRow(source.records[k], source.registry, encoding);
    });
    SortByMac(&registry->rows);
    registry->sourceMeta = {
        {"file", ValidUtf8(std::filesystem::path(source.name).filename().string())},
        {"path", ValidUtf8(source.name)},
        {"registry", RegistryName(source.registry)},
        {"format", SourceFormatName(source.format)},
        {"records", std::to_string(source.records.size())},
    };
    if (!source.headerDate.empty())
        registry->sourceMeta.emplace_back("header_date", source.headerDate);
}

std::vector<RegistrySize> SizesOf(const std::vector<RegistryRows> &registries)
{
    std::vector<RegistrySize> sizes;
    for (const RegistryRows &registry : registries) {
        if (!registry.rows.empty())
            sizes.push_back({registry.registry, registry.name, (long long)registry.rows.size()});
    }
    return sizes;
}

bool CheckRegistrySizes(const std::vector<RegistrySize> &registries,
                        const std::vector<std::pair<std::string, long long>> &current,
                        bool allowSmall, bool allowShrink, std::string *error)
{
    for (const RegistrySize &registry : registries) {
        int minimum = MinimumRows(registry.registry);
        // A database that was made small on purpose (--allow-small) stays allowed to be: the
        // shrink check below then guards it against a cut file.
        long long had = minimum;
        for (const auto &count : current) {
            if (count.first == RegistryName(registry.registry))
                had = count.second;
        }
        if (!allowSmall && had >= minimum && registry.rows < minimum) {
            *error = registry.name + ": only " + std::to_string(registry.rows) + " " +
                     RegistryName(registry.registry) + " records where a complete file has over " +
                     std::to_string(minimum) +
                     ": a truncated download? (--allow-small takes it anyway)";
            return false;
        }
    }
    if (allowShrink)
        return true;
    for (const auto &count : current) {
        long long now = 0;
        std::string source = "the new data";
        for (const RegistrySize &registry : registries) {
            if (count.first == RegistryName(registry.registry) && registry.rows > now) {
                now = registry.rows;
                source = registry.name;
            }
        }
        if (now * 100 < count.second * (100 - kMaxShrinkPercent)) {
            *error = source + ": " + std::to_string(now) + " " + count.first +
                     " records where the current database has " + std::to_string(count.second) +
                     " (" + std::to_string((count.second - now) * 100 / count.second) +
                     " % fewer): a truncated or partial file? (--allow-shrink replaces them "
                     "anyway)";
            return false;
        }
    }
    return true;
}

void AssembleDatabase(std::vector<RegistryRows> &registries, TextEncoding encoding,
                      std::vector<VendorRow> *rows, std::vector<MetaEntry> *meta)
{
    *meta = {
        {"encoding", EncodingName(encoding)},
        {"tool", std::string("orvelanth-db ") + ToolVersion()},
        {"built", UtcText((long long)std::chrono::system_clock::to_time_t(
                      std::chrono::system_clock::now()))},
        {"sources", std::to_string(registries.size())},
    };
    rows->clear();
    size_t total = 0;
    for (const RegistryRows &registry : registries)
        total += registry.rows.size();
    rows->reserve(total);
    for (size_t k = 0; k < registries.size(); ++k) {
        std::string key = "source." + std::to_string(k + 1) + ".";
        for (const MetaEntry &entry : registries[k].sourceMeta)
            meta->emplace_back(key + entry.first, entry.second);
        for (VendorRow &row : registries[k].rows)
            rows->push_back(std::move(row));
        registries[k].rows.clear();
    }
    // In mac order, so the index and the table agree.
    SortByMac(rows);
}

std::vector<std::pair<std::string, long long>> CurrentRowCounts(const std::string &path)
{
    std::vector<std::pair<std::string, long long>> counts;
    Connection db;
    std::string error;
    if (!OpenVendorDatabase(path, &db, &error))
        return counts;
    if (!CountRowsByRegistry(db.get(), &counts, &error))
        counts.clear();
    return counts;
}

bool CheckBuildOutput(const BuildOptions &options, std::string *error)
{
    OutputTarget target;
    if (!PrepareOutput(options.output, options.inputs, &target, error))
        return false;
    std::string why;
    if (!target.through && !options.force &&
        ExamineDatabaseFile(options.output, &why) == DatabaseFile::Other) {
        *error = options.output + ": not a vendor database (" + why +
                 "); it is left as it is (--force replaces it)";
        return false;
    }
    return true;
}

bool BuildVendorDatabase(const BuildOptions &options, std::string *summary, std::string *error)
{
    // The files are read and parsed side by side; what went wrong is told in argument order.
    size_t count = options.inputs.size();
    std::vector<RegistrySource> sources(count);
    std::vector<std::string> errors(count);
    std::vector<char> parsed(count, 0);
    if (!CheckBuildOutput(options, error))
        return false;
    ForEachInParallel(count, [&](size_t k) {
        const std::string &path = options.inputs[k];
        try {
            if (k == options.fromStandardInput) {
                parsed[k] =
                    ParseRegistry(options.standardInput, "standard input", &sources[k], &errors[k]);
                return;
            }
            std::string content;
            parsed[k] = ReadWholeFile(path, &content, &errors[k]) &&
                        ParseRegistry(content, path, &sources[k], &errors[k]);
        } catch (const std::bad_alloc &) {
            sources[k] = RegistrySource();
            errors[k] = path + ": not enough memory to read it";
            parsed[k] = 0;
        }
    });
    std::vector<RegistryRows> registries(count);
    std::vector<char> merged(count, 0); // the CSV files whose records went into their text file's
    for (size_t k = 0; k < count; ++k) {
        const RegistrySource &source = sources[k];
        if (!parsed[k]) {
            *error = errors[k];
            return false;
        }
        // A registry comes from one file, or from its .txt and .csv files together, which hold
        // the same assignments and are merged; more would list each block twice.
        for (size_t earlier = 0; earlier < k; ++earlier) {
            if (sources[earlier].registry != source.registry)
                continue;
            bool pair = sources[earlier].format != source.format;
            for (size_t other = 0; other < k; ++other)
                pair = pair && (other == earlier || sources[other].registry != source.registry);
            if (!pair) {
                *error = source.name + ": holds the " + RegistryName(source.registry) +
                         " registry, which " + sources[earlier].name +
                         " already gives; give each registry once, as its .txt or its .csv file,"
                         " or both";
                return false;
            }
            size_t text = source.format == SourceFormat::Text ? k : earlier;
            size_t csv = text == k ? earlier : k;
            if (!MergeTextAndCsv(&sources[text], sources[csv], error))
                return false;
            merged[csv] = 1;
        }
    }
    for (size_t k = 0; k < count; ++k) {
        ConvertSource(sources[k], options.encoding, &registries[k]);
        registries[k].sourceMeta.emplace_back(
            "modified",
            k == options.fromStandardInput ? std::string() : FileModifiedText(options.inputs[k]));
        sources[k].records.clear();
    }
    if (!CheckRegistrySizes(SizesOf(registries), CurrentRowCounts(options.output),
                            options.allowSmall, options.allowShrink, error))
        return false;

    std::ostringstream report;
    for (size_t k = 0; k < count; ++k) {
        const RegistryRows &registry = registries[k];
        report << RegistryName(registry.registry) << "\t" << registry.rows.size() << "\t"
               << registry.name
               << (merged[k] ? "\t(its organizations merged into the text file's)" : "") << "\n";
        if (merged[k])
            registries[k].rows.clear(); // its text file's rows hold them; its metadata stays
    }
    std::vector<VendorRow> rows;
    std::vector<MetaEntry> meta;
    AssembleDatabase(registries, options.encoding, &rows, &meta);
    if (!WriteVendorDatabaseByRename(options.output, rows, meta, error))
        return false;
    *summary = report.str();
    return true;
}
