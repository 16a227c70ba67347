// Registry files into the vendor database: portable, no Windows headers.
#include "Build.h"

#include "Database.h"
#include "Files.h"
#include "LookupTable.h"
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
#include <functional>
#include <memory>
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

// The row for a record, whose text it takes over; with organizationOnly its mac and the columns
// made of its organization alone (all a CSV file merged into its text file gives).
VendorRow MakeRow(RegistryRecord &record, Registry registry, TextEncoding encoding,
                  bool organizationOnly = false)
{
    VendorRow row;
    row.hex = HexForm(record.mac);
    row.mac = std::move(record.mac);
    row.nameUtf8 = TrimUtf8(CleanVendorName(record.organization));
    row.organizationUtf8 = TrimUtf8(record.organization);
    if (organizationOnly) {
        row.name = Stored(row.nameUtf8, encoding);
        row.organization = Stored(row.organizationUtf8, encoding);
        return row;
    }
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

// What the metadata records of a source of records rows.
std::vector<MetaEntry> SourceMeta(const RegistrySource &source, size_t records)
{
    std::vector<MetaEntry> meta = {
        {"file", ValidUtf8(std::filesystem::path(source.name).filename().string())},
        {"path", ValidUtf8(source.name)},
        {"registry", RegistryName(source.registry)},
        {"format", SourceFormatName(source.format)},
        {"records", std::to_string(records)},
    };
    if (!source.headerDate.empty())
        meta.emplace_back("header_date", source.headerDate);
    return meta;
}

} // namespace

RowMaker::RowMaker(TextEncoding encoding, PackedRows *rows, WorkerPool *pool, bool organizationOnly)
    : encoding_(encoding), rows_(rows), pool_(pool), organizationOnly_(organizationOnly)
{
    if (pool_ == nullptr) {
        own_ = std::make_unique<WorkerPool>(WorkerThreads());
        pool_ = own_.get();
    }
    take = [this](RegistryRecord &record) { Add(record); };
}

RowMaker::~RowMaker()
{
    if (running_) {
        try {
            pool_->Wait(); // its tasks read the pieces
        } catch (...) {
        }
    }
}

void RowMaker::Add(RegistryRecord &record)
{
    records_[current_].push_back(std::move(record));
    if (records_[current_].size() == kPiece)
        Flush();
}

void RowMaker::Finish()
{
    Flush();
    Flush();
}

void RowMaker::Flush()
{
    int other = 1 - current_;
    bool made = running_;
    if (running_) {
        running_ = false;
        pool_->Wait();
    }
    records_[other].clear();
    if (!records_[current_].empty()) {
        int piece = current_;
        made_[piece].resize(records_[piece].size());
        pool_->Start(kSlices, [this, piece](size_t slice) {
            std::vector<RegistryRecord> &records = records_[piece];
            size_t size = records.size();
            for (size_t k = size * slice / kSlices; k < size * (slice + 1) / kSlices; ++k) {
                made_[piece][k] = MakeRow(records[k], *registry_, encoding_, organizationOnly_);
                records[k] = RegistryRecord(); // its text freed here, not by the reader
            }
        });
        running_ = true;
        current_ = other;
    }
    // The piece the pool made is packed while it makes the next: this thread reads the file.
    if (made) {
        for (const VendorRow &row : made_[other])
            rows_->Append(row);
    }
}

RecordPieces RowMaker::Pieces()
{
    slots_.resize(PieceSlots(*pool_));
    auto make = [this](size_t slot, std::vector<RegistryRecord> &records) {
        std::vector<VendorRow> rows(records.size());
        size_t bytes = 0;
        for (size_t k = 0; k < records.size(); ++k) {
            rows[k] = MakeRow(records[k], *registry_, encoding_, organizationOnly_);
            records[k] = RegistryRecord();
            bytes += PackedRows::Bytes(ViewOf(rows[k]));
        }
        PackedRows packed;
        packed.Reserve(bytes);
        for (const VendorRow &row : rows)
            packed.Append(row);
        slots_[slot] = std::move(packed);
    };
    // Copied into the rows' own blocks of 1 MiB, which go back whole when freed: the piece's
    // small block, kept, would hold its thread's heap up after the rows are gone (a merge).
    auto taken = [this](size_t slot) {
        PackedRows &packed = slots_[slot];
        for (size_t k = 0; k < packed.size(); ++k)
            rows_->Append(packed[k]);
        packed.Clear();
    };
    return {pool_, make, taken};
}

void FinishRows(const RegistrySource &source, size_t records, RegistryRows *rows)
{
    rows->registry = source.registry;
    rows->name = source.name;
    rows->given = (long long)records;
    rows->sourceMeta = SourceMeta(source, records);
}

void ConvertSource(RegistrySource &source, TextEncoding encoding, RegistryRows *registry,
                   WorkerPool *pool)
{
    {
        RowMaker maker(encoding, &registry->rows, pool);
        maker.Of(&source);
        for (RegistryRecord &record : source.records)
            maker.take(record);
        maker.Finish();
    }
    FinishRows(source, source.records.size(), registry);
    std::vector<RegistryRecord>().swap(source.records);
}

bool MergeRows(RegistryRows *text, RegistryRows *csv, std::string *error)
{
    // The CSV file's rows by prefix, each prefix's in the order of the file; a prefix's key
    // stands for its text (the digits of one registry are as many in every row).
    std::vector<std::pair<unsigned long long, std::uint32_t>> byMac(csv->rows.size());
    for (size_t k = 0; k < byMac.size(); ++k)
        byMac[k] = {MacOrderKey(csv->rows.Mac(k)), (std::uint32_t)k};
    std::sort(byMac.begin(), byMac.end());
    std::vector<std::uint32_t> used(byMac.size(), 0); // at the first of each prefix's rows
    auto differ = [&](std::string_view mac, const std::string &onlyIn) {
        *error = text->name + " and " + csv->name + " do not hold the same assignments (" +
                 HexForm(mac) + " is in " + onlyIn +
                 " only): give the .txt and .csv files of one download";
        return false;
    };
    PackedRows merged;
    for (size_t k = 0; k < text->rows.size(); ++k) {
        VendorRowView row = text->rows[k];
        unsigned long long key = MacOrderKey(row.mac());
        auto first = std::lower_bound(byMac.begin(), byMac.end(), std::make_pair(key, 0u));
        size_t at = (size_t)(first - byMac.begin());
        size_t rows = 0;
        while (at + rows < byMac.size() && byMac[at + rows].first == key)
            ++rows;
        if (used.empty() || rows == 0 || used[at] >= rows)
            return differ(row.mac(), text->name);
        VendorRowView from = csv->rows[byMac[at + used[at]++].second];
        for (int column :
             {VENDOR_NAME, VENDOR_ORGANIZATION, VENDOR_NAME_UTF8, VENDOR_ORGANIZATION_UTF8})
            row.cells[column] = from.cells[column];
        merged.Append(row);
    }
    for (size_t at = 0; at < byMac.size();) {
        size_t rows = 1;
        while (at + rows < byMac.size() && byMac[at + rows].first == byMac[at].first)
            ++rows;
        if (used[at] < rows)
            return differ(csv->rows.Mac(byMac[at].second), csv->name);
        at += rows;
    }
    text->rows = std::move(merged);
    csv->rows.Clear();
    return true;
}

std::vector<RegistrySize> SizesOf(const std::vector<RegistryRows> &registries)
{
    std::vector<RegistrySize> sizes;
    for (const RegistryRows &registry : registries) {
        if (registry.given > 0)
            sizes.push_back({registry.registry, registry.name, registry.given});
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

AssembledDatabase::AssembledDatabase(const std::vector<RegistryRows> &registries,
                                     TextEncoding encoding)
    : registries_(registries)
{
    meta_ = {
        {"encoding", EncodingName(encoding)},
        {"tool", std::string("orvelanth-db ") + ToolVersion()},
        {"built", UtcText((long long)std::chrono::system_clock::to_time_t(
                      std::chrono::system_clock::now()))},
        {"sources", std::to_string(registries.size())},
    };
    size_t total = 0;
    for (const RegistryRows &registry : registries)
        total += registry.rows.size();
    order_.reserve(total);
    for (size_t k = 0; k < registries.size(); ++k) {
        std::string key = "source." + std::to_string(k + 1) + ".";
        for (const MetaEntry &entry : registries[k].sourceMeta)
            meta_.emplace_back(key + entry.first, entry.second);
        for (size_t row = 0; row < registries[k].rows.size(); ++row)
            order_.push_back(
                {MacOrderKey(registries[k].rows.Mac(row)), (std::uint32_t)k, (std::uint32_t)row});
    }
    // In mac order, so the index and the table agree; a prefix's rows in the order they came.
    std::sort(order_.begin(), order_.end(), [](const Place &a, const Place &b) {
        return a.key != b.key             ? a.key < b.key
               : a.registry != b.registry ? a.registry < b.registry
                                          : a.row < b.row;
    });
}

RowSequence AssembledDatabase::Rows() const
{
    return {order_.size(),
            [this](size_t k) {
                const Place &place = order_[k];
                return registries_[place.registry].rows[place.row];
            },
            [this](size_t k) {
                const Place &place = order_[k];
                return registries_[place.registry].rows.Mac(place.row);
            },
            [this](size_t k) { return order_[k].key; }};
}

std::vector<std::pair<std::string, long long>> CurrentRowCounts(const std::string &path)
{
    std::vector<std::pair<std::string, long long>> counts;
    Connection db;
    std::string error;
    if (!OpenVendorDatabase(path, &db, &error))
        return counts;
    // The counts kept beside the rows, where they are those of its rows: no pass over the table.
    long long inexact = 0;
    if (!ReadLookupCounts(db.get(), &counts, &inexact) &&
        !CountRowsByRegistry(db.get(), &counts, &error))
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
    if (!CheckBuildOutput(options, error))
        return false;
    // One file at a time, in argument order: its text and records go as soon as its rows are
    // made, so what is held is the rows packed, not every file in all its forms; only the text
    // of the next file is read meanwhile. What went wrong is told in argument order.
    size_t count = options.inputs.size();
    std::vector<RegistryRows> registries(count);
    std::vector<RegistrySource> sources(count); // registry and form, for the pairs: no records
    std::vector<char> merged(count, 0); // the CSV files whose records went into their text file's
    // While the pool reads a large text file's pieces, this thread mostly waits: where there are
    // processors to share the work, the pool has one thread more.
    unsigned threads = WorkerThreads();
    WorkerPool pool(threads > 1 ? threads + 1 : 1);
    struct Text {
        std::string content;
        bool read = false;
        std::string why;
    };
    Text texts[2];     // file k's in texts[k % 2]
    TaskGroup reading; // ended before the texts it fills
    auto readText = [&](size_t k) {
        if (k < count && k != options.fromStandardInput) {
            Text &text = texts[k % 2];
            const std::string &path = options.inputs[k];
            reading.Run(
                [&text, &path] { text.read = ReadWholeFile(path, &text.content, &text.why); });
        }
    };
    // Whether file k, the registry of which is known, and the one earlier file of its registry
    // make a pair of text and CSV files of which that earlier file is the text.
    auto MergesIntoText = [&](size_t k) {
        size_t found = 0, earlier = 0;
        for (size_t other = 0; other < k; ++other) {
            if (sources[other].registry == sources[k].registry) {
                ++found;
                earlier = other;
            }
        }
        return found == 1 && sources[earlier].format == SourceFormat::Text &&
               sources[k].format == SourceFormat::Csv;
    };
    // The rows of each record are made as the file is read, its records never all held.
    auto parse = [&](size_t k, std::string *why) {
        const std::string &path = options.inputs[k];
        RegistrySource &source = sources[k];
        RegistryRows &rows = registries[k];
        try {
            reading.Wait(); // this file's text
            readText(k + 1);
            // A CSV file after the text file of its registry: only its organizations are
            // merged into that file's rows (known once its first record is read).
            RowMaker maker(options.encoding, &rows.rows, &pool);
            maker.Of(&source);
            bool first = true;
            std::function<void(RegistryRecord &)> take = [&](RegistryRecord &record) {
                if (first && source.format == SourceFormat::Csv && MergesIntoText(k))
                    maker.OrganizationOnly();
                first = false;
                maker.take(record);
            };
            size_t records = 0;
            RecordPieces pieces = maker.Pieces();
            bool parsed;
            if (k == options.fromStandardInput) {
                parsed = ParseRegistry(options.standardInput, "standard input", &source, why, &take,
                                       &records, &pieces);
            } else {
                Text &text = texts[k % 2];
                if (!text.read)
                    *why = text.why;
                parsed = text.read &&
                         ParseRegistry(text.content, path, &source, why, &take, &records, &pieces);
                std::string().swap(text.content);
            }
            if (!parsed)
                return false;
            maker.Finish();
            FinishRows(source, records, &rows);
            return true;
        } catch (const std::bad_alloc &) {
            *why = path + ": not enough memory to read it";
            return false;
        }
    };
    readText(0);
    for (size_t k = 0; k < count; ++k) {
        const std::string &path = options.inputs[k];
        RegistrySource &source = sources[k];
        if (!parse(k, error))
            return false;
        registries[k].sourceMeta.emplace_back(
            "modified", k == options.fromStandardInput ? std::string() : FileModifiedText(path));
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
            if (!MergeRows(&registries[text], &registries[csv], error))
                return false;
            merged[csv] = 1;
        }
    }
    if (!CheckRegistrySizes(SizesOf(registries), CurrentRowCounts(options.output),
                            options.allowSmall, options.allowShrink, error))
        return false;

    std::ostringstream report;
    for (size_t k = 0; k < count; ++k) {
        const RegistryRows &registry = registries[k];
        report << RegistryName(registry.registry) << "\t" << registry.given << "\t" << registry.name
               << (merged[k] ? "\t(its organizations merged into the text file's)" : "") << "\n";
    }
    AssembledDatabase database(registries, options.encoding);
    if (!WriteVendorDatabaseByRename(options.output, database.Rows(), database.Meta(), error))
        return false;
    *summary = report.str();
    return true;
}
