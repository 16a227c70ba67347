// The IEEE registry files, text and CSV, read into records of one registry each.
#pragma once

#include "Registries.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class WorkerPool; // Threads.h

// The prefix as people write it: octets in pairs joined by '-', a last odd digit on its own, and
// for blocks smaller than MA-L the length in bits: "00-1A-2B", "00-1A-2B-3/28", "70-B3-D5-12-3/36".
std::string HexForm(std::string_view mac);

// One assignment. Text is UTF-8 with entities decoded and whitespace tidied; empty where the
// file gives nothing (Private entries have no address).
struct RegistryRecord {
    std::string mac; // the bare upper-case prefix: 6, 7 or 9 digits
    std::string organization;
    std::string office;  // city and region
    std::string address; // street (from CSV: what could not be split)
    std::string post;
    std::string country; // two letters, as the file gives them
    int line = 0;        // where the record starts in its file
};

enum class SourceFormat { Text, Csv };
const char *SourceFormatName(SourceFormat format);

struct RegistrySource {
    std::string name; // the file's name, for messages: "oui.txt"
    Registry registry = Registry::MaL;
    SourceFormat format = SourceFormat::Text;
    std::string headerDate; // the date the file's header states, if any
    std::vector<RegistryRecord> records;
};

// Reads one registry file's content (name is used in messages). The format and the registry are
// told from the content. On failure returns false and sets error to "name:line: what"; a file
// without any record is a failure too, so a source that succeeds holds at least one.
bool ParseRegistry(std::string_view content, const std::string &name, RegistrySource *source,
                   std::string *error);
// Where a large text file's records go when they are read side by side, in pieces of some
// tens on the threads of pool (which nothing else uses meanwhile): make(slot, records) gets
// each piece's records in the order of the file, on the thread that read them (make may move
// their fields out), and take(slot) is called after it on the thread that parses, piece after
// piece in the order of the file. A piece holds its slot (PieceSlots) until it is taken; a make may
// be given a slot whose piece was never taken, and replaces it.
struct RecordPieces {
    WorkerPool *pool;
    std::function<void(size_t slot, std::vector<RegistryRecord> &records)> make;
    std::function<void(size_t slot)> take;
};
// The slots of pieces read on pool's threads are below this.
size_t PieceSlots(const WorkerPool &pool);

// The same, each record handed to *take as it is read (in the order of the file; take may move
// its fields out) instead of kept in source->records; *records counts them. With pieces, a large
// text file's records all go to pieces instead.
bool ParseRegistry(std::string_view content, const std::string &name, RegistrySource *source,
                   std::string *error, const std::function<void(RegistryRecord &)> *take,
                   size_t *records, const RecordPieces *pieces = nullptr);

// Splits a CSV address, "street city region COUNTRY postcode", into its parts: the country is the
// last two-capital-letter word that is not the tail of a postcode such as "NL 1101 AA"; what
// follows it is the postcode; what precedes it stays the address. Without a country code, all
// of it is the address.
void SplitCsvAddress(std::string_view text, std::string *address, std::string *country,
                     std::string *post);

// Splits the text file's "city  region  postcode" line, given from the column where the address
// lines start (so two spaces in front mean an empty city), on its two-space separators; missing
// fields at the end are empty. office gets "city, region".
void SplitCityLine(std::string_view fields, std::string *office, std::string *post);
