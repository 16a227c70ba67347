// Registry files into the vendor database, for the build command; and what an update shares of
// it (one registry's rows, the size guards, the assembled database).
#pragma once

#include "Database.h"
#include "Encoding.h"
#include "IeeeParse.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class WorkerPool; // Threads.h

struct BuildOptions {
    std::string output;
    TextEncoding encoding = TextEncoding::Windows1252;
    bool allowSmall = false;
    bool allowShrink = false;
    bool force = false;              // replace a file that is no vendor database
    std::vector<std::string> inputs; // "-" for standard input
    // The input at this index is not read from its path: standardInput holds its content.
    size_t fromStandardInput = SIZE_MAX;
    std::string standardInput;
};

// One registry ready for the database: its rows and what the metadata records of its source
// (the keys of "source.N.KEY" without their prefix: file, path, registry, format, records,
// modified, and where known header_date, url, etag, last_modified).
struct RegistryRows {
    Registry registry = Registry::MaL;
    std::string name; // the source, for messages
    PackedRows rows;  // in the order of its file
    // The rows it gave: those of rows, or for a CSV file merged into its text file's (whose rows
    // hold them; its own are dropped), as many as it had.
    long long given = 0;
    std::vector<MetaEntry> sourceMeta;
};

// The rows of a parsed source in the database's encoding, with its metadata but the time; its
// records are taken over and their memory given back. Made on the threads of pool (none: of a
// pool of its own).
void ConvertSource(RegistrySource &source, TextEncoding encoding, RegistryRows *registry,
                   WorkerPool *pool = nullptr);

// Makes the rows of a source's records as they are read (take them one at a time, as
// ParseRegistry hands them over): a piece at a time on the pool's threads (none given: a pool of
// its own), packed into rows while the pool makes the next piece.
class RowMaker {
public:
    // organizationOnly: only what a CSV file merged into its text file gives (MergeRows): the
    // mac and the columns made of the organization.
    RowMaker(TextEncoding encoding, PackedRows *rows, WorkerPool *pool = nullptr,
             bool organizationOnly = false);
    ~RowMaker();
    RowMaker(const RowMaker &) = delete;
    RowMaker &operator=(const RowMaker &) = delete;

    // The source the records come from: its registry names the rows (read as they are made).
    void Of(const RegistrySource *source) { registry_ = &source->registry; }
    void OrganizationOnly() { organizationOnly_ = true; }
    std::function<void(RegistryRecord &)> take; // takes each record over
    // Or takes a large text file's records in pieces (ParseRegistry), made into rows and packed
    // on the pool's threads that read them; a file's records come one way or the other.
    RecordPieces Pieces();
    // Packs what is left: every row is there after it.
    void Finish();

private:
    static constexpr size_t kPiece = 1024;
    static constexpr size_t kSlices = 16; // of a piece, shared out among the pool's threads
    void Add(RegistryRecord &record);
    // Hands the pool the piece being filled, and packs the one it made meanwhile.
    void Flush();

    TextEncoding encoding_;
    PackedRows *rows_;
    WorkerPool *pool_;
    std::unique_ptr<WorkerPool> own_;
    bool organizationOnly_;
    const Registry *registry_ = nullptr;
    std::vector<RegistryRecord> records_[2]; // the piece being filled, and the one being made
    std::vector<VendorRow> made_[2];
    std::vector<PackedRows> slots_; // the rows of the pieces
    int current_ = 0;
    bool running_ = false; // the pool is making the other piece
};

// What rows take of the source their records came from, records of them: its registry, name
// and metadata (but the time).
void FinishRows(const RegistrySource &source, size_t records, RegistryRows *rows);

// The rows of a registry's text file (text) with the organizations of its CSV file, since the
// text files drop the double quotes of some names; they keep their address, which the text file
// splits into its lines where the CSV has one string. The two must hold the same assignments,
// duplicates of a prefix in the same order (they pair in that order), else false with its error.
// The CSV file's rows are dropped.
bool MergeRows(RegistryRows *text, RegistryRows *csv, std::string *error);

// A registry's source and how many rows it gives, for the guards.
struct RegistrySize {
    Registry registry = Registry::MaL;
    std::string name; // the source, for messages
    long long rows = 0;
};
// The sizes of registries, in their order (RegistryRows::given); an entry that gave no rows (the
// metadata of a second source of rows an update keeps) is left out.
std::vector<RegistrySize> SizesOf(const std::vector<RegistryRows> &registries);

// How much smaller than in the database being replaced a registry may be, in percent of its rows:
// a cut file, not the few withdrawn assignments of a real update, takes off more.
constexpr int kMaxShrinkPercent = 1;

// The guards against a truncated or partial source: a registry with fewer rows than
// MinimumRows (unless allowSmall, or the current database too has fewer), or more than
// kMaxShrinkPercent fewer than the current database holds for it (unless allowShrink; a registry
// the new data lacks counts as none). current: rows per registry name of the database being
// replaced, empty when there is none.
bool CheckRegistrySizes(const std::vector<RegistrySize> &registries,
                        const std::vector<std::pair<std::string, long long>> &current,
                        bool allowSmall, bool allowShrink, std::string *error);

// The whole database of the registries (in the order given, which the metadata keeps): all rows
// in mac order, duplicates of a prefix in the order of the registries and of their files, and
// the metadata of build. Reads the rows of registries, which must stay as long as it.
class AssembledDatabase {
public:
    AssembledDatabase(const std::vector<RegistryRows> &registries, TextEncoding encoding);
    RowSequence Rows() const;
    const std::vector<MetaEntry> &Meta() const { return meta_; }

private:
    struct Place {
        unsigned long long key;      // MacOrderKey
        std::uint32_t registry, row; // in registries and its rows
    };
    const std::vector<RegistryRows> &registries_;
    std::vector<Place> order_;
    std::vector<MetaEntry> meta_;
};

// Rows per registry of the vendor database at path; empty when there is no such file or it
// holds no vendor table (an empty file the program made).
std::vector<std::pair<std::string, long long>> CurrentRowCounts(const std::string &path);

// Whether the build may write options.output, told before any input is read: as every output
// (PrepareOutput of Files.h: no folder, no symbolic link to a file, none of the inputs), and a
// file that is there holds a vendor database or nothing, unless options.force.
bool CheckBuildOutput(const BuildOptions &options, std::string *error);

// Reads every input, checks it, and writes the database. On success *summary tells what was
// written, one line per registry; on failure error says why and the output file is untouched.
bool BuildVendorDatabase(const BuildOptions &options, std::string *summary, std::string *error);
