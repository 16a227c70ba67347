// The build command: portable, no Windows headers.
#include "Build.h"

#include "Database.h"
#include "VendorName.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#ifndef ORVELANTH_DB_VERSION
#define ORVELANTH_DB_VERSION "0"
#endif

namespace {

// Reads in pieces, not by the size the file claims: a pipe (/dev/stdin, "<(...)") has none.
bool ReadWholeFile(const std::string &path, std::string *content, std::string *error)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        *error = path + ": is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary); // binary: CRLF reaches the parser on Windows too
    if (!in) {
        *error = path + ": cannot open it";
        return false;
    }
    content->clear();
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec)
        content->reserve((size_t)size);
    char piece[1 << 16];
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        content->append(piece, (size_t)in.gcount());
    if (in.bad()) {
        *error = path + ": cannot read it";
        return false;
    }
    return true;
}

std::string UtcText(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm *utc = std::gmtime(&t);
    if (utc == nullptr)
        return "";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

// The file's modification time. C++17 has no conversion from the file clock, so it is carried
// over by the distance from now on both clocks.
std::string ModifiedText(const std::string &path)
{
    std::error_code ec;
    auto written = std::filesystem::last_write_time(path, ec);
    if (ec)
        return "";
    auto now = std::filesystem::file_time_type::clock::now();
    auto when = std::chrono::system_clock::now() +
                std::chrono::duration_cast<std::chrono::system_clock::duration>(written - now);
    return UtcText(when);
}

// The text in the database's encoding; ASCII, most of it, is moved over as it is.
std::string Stored(std::string &text, TextEncoding encoding)
{
    return IsAscii(text) ? std::move(text) : Utf8ToStored(text, encoding);
}

// Calls work(k) for every k below count, spread over a few threads in contiguous ranges. The
// calls must not touch each other's data. An exception in a thread stops its range and is thrown
// again here, once all have ended, instead of ending the process.
template <typename Work> void ForEachInParallel(size_t count, Work work)
{
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (size_t k = 0; k < count; ++k)
            work(k);
        return;
    }
    std::vector<std::thread> running;
    size_t per = (count + threads - 1) / threads;
    std::vector<std::exception_ptr> failures((count + per - 1) / per);
    for (size_t from = 0; from < count; from += per) {
        size_t to = std::min(count, from + per);
        std::exception_ptr *failure = &failures[from / per];
        auto range = [&work, from, to, failure] {
            try {
                for (size_t k = from; k < to; ++k)
                    work(k);
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        try {
            running.emplace_back(range);
        } catch (const std::system_error &) {
            range(); // no thread to be had: this one does the work
        }
    }
    for (std::thread &thread : running)
        thread.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

// The row for a record, whose text it takes over.
VendorRow MakeRow(RegistryRecord &record, Registry registry, TextEncoding encoding)
{
    VendorRow row;
    row.hex = HexForm(record.mac);
    row.mac = std::move(record.mac);
    std::string name = CleanVendorName(record.organization);
    row.name = Stored(name, encoding);
    row.organization = Stored(record.organization, encoding);
    row.office = Stored(record.office, encoding);
    row.address = Stored(record.address, encoding);
    row.post = Stored(record.post, encoding);
    row.country = Stored(record.country, encoding);
    row.registry = RegistryName(registry);
    return row;
}

// A number that orders prefixes as their text does ("001A2B" before "001A2B0"): each digit as
// 1..16 in base 17, missing digits as 0.
unsigned long long SortKey(const std::string &mac)
{
    unsigned long long key = 0;
    for (size_t i = 0; i < 9; ++i) {
        int digit = 0;
        if (i < mac.size()) {
            char c = mac[i];
            digit = 1 + (c <= '9' ? c - '0' : c - 'A' + 10);
        }
        key = key * 17 + (unsigned long long)digit;
    }
    return key;
}

struct RowOrder {
    unsigned long long key;
    size_t source;
    size_t record;
};

} // namespace

int MinimumRows(Registry registry)
{
    return registry == Registry::MaL ? 10000 : 1000;
}

const char *ToolVersion()
{
    return ORVELANTH_DB_VERSION;
}

bool BuildVendorDatabase(const BuildOptions &options, std::string *summary, std::string *error)
{
    // The files are read and parsed side by side; what went wrong is told in argument order.
    size_t count = options.inputs.size();
    std::vector<RegistrySource> sources(count);
    std::vector<std::string> errors(count);
    std::vector<char> parsed(count, 0);
    if (!CheckOutputPath(options.output, error))
        return false;
    for (const std::string &path : options.inputs) {
        std::error_code ec;
        if (std::filesystem::equivalent(path, options.output, ec)) {
            *error = options.output + ": is one of the inputs (" + path + "); give a new file";
            return false;
        }
    }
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
    std::vector<std::string> modified;
    for (size_t k = 0; k < count; ++k) {
        const RegistrySource &source = sources[k];
        if (!parsed[k]) {
            *error = errors[k];
            return false;
        }
        if (source.records.empty()) {
            *error = source.name + ": holds no records";
            return false;
        }
        // The .txt and the .csv of a registry hold the same assignments: both would list each
        // block twice, so each registry comes from one file.
        for (size_t earlier = 0; earlier < k; ++earlier) {
            if (sources[earlier].registry == source.registry) {
                *error = source.name + ": holds the " + RegistryName(source.registry) +
                         " registry, which " + sources[earlier].name +
                         " already gives; give each registry once, as its .txt or its .csv file";
                return false;
            }
        }
        modified.push_back(k == options.fromStandardInput ? std::string()
                                                          : ModifiedText(source.name));
    }

    if (!options.allowSmall) {
        for (const RegistrySource &source : sources) {
            int minimum = MinimumRows(source.registry);
            if ((int)source.records.size() < minimum) {
                *error = source.name + ": only " + std::to_string(source.records.size()) + " " +
                         RegistryName(source.registry) +
                         " records where a complete file has over " + std::to_string(minimum) +
                         ": a truncated download? (--allow-small builds it anyway)";
                return false;
            }
        }
    }

    std::vector<MetaEntry> meta = {
        {"encoding", EncodingName(options.encoding)},
        {"tool", std::string("orvelanth-db ") + ToolVersion()},
        {"built", UtcText(std::chrono::system_clock::now())},
        {"sources", std::to_string(sources.size())},
    };
    std::ostringstream report;
    std::vector<RowOrder> order;
    for (size_t k = 0; k < sources.size(); ++k) {
        const RegistrySource &source = sources[k];
        for (size_t r = 0; r < source.records.size(); ++r)
            order.push_back({SortKey(source.records[r].mac), k, r});
        std::string key = "source." + std::to_string(k + 1) + ".";
        meta.emplace_back(key + "file",
                          ValidUtf8(std::filesystem::path(source.name).filename().string()));
        meta.emplace_back(key + "path", ValidUtf8(source.name));
        meta.emplace_back(key + "registry", RegistryName(source.registry));
        meta.emplace_back(key + "format", SourceFormatName(source.format));
        meta.emplace_back(key + "records", std::to_string(source.records.size()));
        meta.emplace_back(key + "modified", modified[k]);
        if (!source.headerDate.empty())
            meta.emplace_back(key + "header_date", source.headerDate);
        report << RegistryName(source.registry) << "\t" << source.records.size() << "\t"
               << source.name << "\n";
    }
    // In mac order, so the index and the table agree; stable, so duplicate assignments keep the
    // order of their files.
    std::stable_sort(order.begin(), order.end(),
                     [](const RowOrder &a, const RowOrder &b) { return a.key < b.key; });
    std::vector<VendorRow> rows(order.size());
    ForEachInParallel(order.size(), [&](size_t k) {
        RegistrySource &source = sources[order[k].source];
        rows[k] = MakeRow(source.records[order[k].record], source.registry, options.encoding);
    });
    if (!WriteVendorDatabase(options.output, rows, meta, error))
        return false;
    *summary = report.str();
    return true;
}
