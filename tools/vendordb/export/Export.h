// export: every row of the vendor database in a format other tools read (Wireshark, nmap, CSV,
// JSON), as UTF-8. Portable, no Windows headers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct sqlite3;

enum class ExportFormat { Manuf, Nmap, NmapLong, Csv, Json };

// The format named so on the command line (manuf, nmap, nmap-long, csv, json); false for none.
bool ParseExportFormat(const std::string &name, ExportFormat *format);

// Every row of db in format, appended to out: manuf and nmap a line per prefix in prefix order
// (*skipped counts the rows they leave out, whose prefix no block has), CSV and JSON every
// column in table order. A database of an earlier version has no UTF-8 columns: they are made
// from the 8-bit ones. With flush, CSV and JSON hand out on to it whenever it holds
// kExportPiece bytes, for it to write and empty, so that the whole never stands in memory.
// False with error when the table cannot be read.
bool ExportDatabase(sqlite3 *db, ExportFormat format, std::string *out, long long *skipped,
                    std::string *error,
                    const std::function<void(std::string *out)> &flush = nullptr);
// A piece large enough that writing it costs little more than its bytes.
const size_t kExportPiece = 1 << 20;
