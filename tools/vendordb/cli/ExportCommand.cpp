// orvelanth-db export: the database in the formats other tools read (Wireshark, nmap, CSV, JSON).
#include "Cli.h"
#include "Commands.h"
#include "Database.h"
#include "Encoding.h"
#include "Files.h"
#include "Lookup.h"
#include "SqliteHandles.h"

#include "HexDigit.h"
#include "TextFormat.h"

#include <sqlite3.h>

#include <functional>
#include <string_view>

const char kExportHelp[] =
    "Usage: orvelanth-db export --format manuf|nmap|nmap-long|csv|json [--db FILE] [-o FILE]\n"
    "Writes every row of the database in a format other tools read, as UTF-8:\n"
    "  manuf      Wireshark's manuf file: the prefix (with /28 or /36 for the smaller\n"
    "             blocks), a short name and the organization, tab-separated\n"
    "  nmap       nmap's nmap-mac-prefixes, as every nmap reads it: the 24-bit prefixes'\n"
    "             6 hex digits and the name (nmap before 7.94, such as Debian 12's 7.93,\n"
    "             takes 7 and 9 digits for 24-bit prefixes, so the MA-M and MA-S blocks\n"
    "             are left out and their addresses get the MA-L line's name)\n"
    "  nmap-long  nmap-mac-prefixes for nmap 7.94 and later: every block, 6, 7 or 9 digits\n"
    "  csv        every column, with a header row (RFC 4180)\n"
    "  json       every column, one JSON object per line\n"
    "In manuf and nmap, a prefix assigned more than once is one line naming all its\n"
    "organizations, joined by ' / '; an nmap line is cut to 127 bytes, as nmap reads no\n"
    "more. The output FILE is replaced only when all of it was written; a device or a pipe\n"
    "(/dev/stdout, >(gzip > x)) is written through. Refused: a folder, a symbolic link to a\n"
    "file (give the file), and the database itself.\n"
    "\n"
    "Options:\n"
    "      --format FORMAT  manuf, nmap, nmap-long, csv or json\n"
    "      --db FILE        the database (default: db.db3; - reads it from standard input)\n"
    "  -o, --output FILE    write to FILE instead of standard output (also -oFILE)\n"
    "  -h, --help           show this help and exit\n";

std::string ExportHelp()
{
    return kExportHelp;
}

namespace {

enum class ExportFormat { Manuf, Nmap, NmapLong, Csv, Json };

bool ParseExportFormat(const std::string &name, ExportFormat *format)
{
    const struct {
        const char *name;
        ExportFormat format;
    } formats[] = {{"manuf", ExportFormat::Manuf},
                   {"nmap", ExportFormat::Nmap},
                   {"nmap-long", ExportFormat::NmapLong},
                   {"csv", ExportFormat::Csv},
                   {"json", ExportFormat::Json}};
    for (const auto &known : formats) {
        if (name == known.name) {
            *format = known.format;
            return true;
        }
    }
    return false;
}

// Steps sql and hands each row's cells (UTF-8, "" for NULL) and the column names to onRow. The
// UTF-8 columns are taken as UTF-8 when the database has them (utf8Columns).
bool ForEachRow(sqlite3 *db, const char *sql, TextEncoding encoding, bool utf8Columns,
                const std::function<void(const std::vector<std::string> &names,
                                         const std::vector<std::string> &cells)> &onRow,
                std::string *error)
{
    Statement statement;
    if (sqlite3_prepare_v2(db, sql, -1, statement.Out(), nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    std::vector<std::string> names;
    for (int column = 0; column < sqlite3_column_count(statement.get()); ++column)
        names.push_back(sqlite3_column_name(statement.get(), column));
    std::vector<std::string> cells(names.size());
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        for (size_t column = 0; column < names.size(); ++column) {
            // By its length: a NUL in a cell does not end it.
            const char *text = (const char *)sqlite3_column_text(statement.get(), (int)column);
            std::string_view stored(
                text != nullptr ? text : "",
                text != nullptr ? (size_t)sqlite3_column_bytes(statement.get(), (int)column) : 0);
            cells[column] = utf8Columns && IsUtf8Column(names[column])
                                ? ValidUtf8(stored)
                                : StoredToUtf8(stored, encoding);
        }
        onRow(names, cells);
    }
    if (rc != SQLITE_DONE)
        *error = sqlite3_errmsg(db);
    return rc == SQLITE_DONE;
}

// The table as it is: every column, every row in table order. A database of an earlier version
// has no UTF-8 columns: they are made from the 8-bit ones.
bool ExportTable(sqlite3 *db, TextEncoding encoding, bool json, std::string *out,
                 std::string *error)
{
    bool utf8 = HasUtf8Columns(db);
    std::string sql;
    for (int c = 0; c < VENDOR_TABLE_COLUMN_COUNT; ++c) {
        sql += sql.empty() ? "SELECT " : ", ";
        if (!utf8 && IsUtf8Column(c)) {
            for (int text = 0; text < VENDOR_TABLE_COLUMN_COUNT; ++text) {
                if (text != c && kVendorColumns[text].utf8 == c)
                    sql += std::string(kVendorColumns[text].name) + " AS ";
            }
        }
        sql += kVendorColumns[c].name;
    }
    sql += " FROM orvelanth ORDER BY rowid";
    bool first = true;
    return ForEachRow(
        db, sql.c_str(), encoding, utf8,
        [&](const std::vector<std::string> &names, const std::vector<std::string> &cells) {
            if (json) {
                *out += "{";
                for (size_t k = 0; k < cells.size(); ++k)
                    *out += (k > 0 ? "," : "") + JsonString(names[k]) + ":" + JsonString(cells[k]);
                *out += "}\n";
                return;
            }
            if (first) {
                for (size_t k = 0; k < names.size(); ++k)
                    *out += (k > 0 ? "," : "") + CsvField(names[k]);
                *out += "\r\n"; // RFC 4180's line end
                first = false;
            }
            for (size_t k = 0; k < cells.size(); ++k)
                *out += (k > 0 ? "," : "") + CsvField(cells[k]);
            *out += "\r\n";
        },
        error);
}

bool IsBlockPrefix(const std::string &mac)
{
    if (mac.size() != 6 && mac.size() != 7 && mac.size() != 9)
        return false;
    for (char c : mac) {
        if (HexValue(c) < 0)
            return false;
    }
    return true;
}

// Wireshark's form of a prefix: octets joined by ':', the smaller blocks padded to six octets
// with their length in bits ("70:B3:D5:F2:F0:00/36").
std::string ManufPrefix(const std::string &mac)
{
    std::string digits = mac;
    if (digits.size() > 6)
        digits.resize(12, '0');
    std::string out;
    for (size_t k = 0; k < digits.size(); k += 2)
        out += (k > 0 ? ":" : "") + digits.substr(k, 2);
    if (mac.size() > 6)
        out += "/" + std::to_string(mac.size() * 4);
    return out;
}

// Wireshark's short name: the name without its spaces, at most 12 characters.
std::string ShortName(const std::string &name)
{
    std::u32string out;
    for (char32_t c : DecodeUtf8(name)) {
        if (c != U' ' && out.size() < 12)
            out += c;
    }
    return EncodeUtf8(out);
}

// nmap reads nmap-mac-prefixes with fgets into 128 bytes: a longer line's rest is read as a
// line of its own (7.93 stops at an assertion there), and a line with no name after the prefix
// fails the same assertion. So a line is at most 127 bytes with its LF, the name cut at a
// character, and has a name.
const size_t kNmapLineBytes = 127;

std::string NmapLine(const std::string &prefix, const std::string &name)
{
    std::string line = prefix + " ";
    size_t room = kNmapLineBytes - 1 - line.size();
    std::string shown = name;
    for (char &c : shown) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' '; // nmap takes \v and \f for spaces, and a CR ends the name
    }
    size_t start = shown.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    shown.erase(0, start);
    if (shown.size() > room) {
        size_t cut = room;
        while (cut > 0 && ((unsigned char)shown[cut] & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        shown.resize(cut);
    }
    while (!shown.empty() && shown.back() == ' ')
        shown.pop_back();
    return line + shown + "\n";
}

// A name as a field of a manuf or nmap line: without control characters (AppendWithoutControls).
// In manuf a '#' becomes U+FF03 FULLWIDTH NUMBER SIGN, which reads the same: Wireshark takes a
// '#' anywhere in a line for the start of a comment. nmap takes one only at the start of a line,
// where the prefix stands.
std::string PrefixFileName(const std::string &text, ExportFormat format)
{
    std::string plain;
    AppendWithoutControls(&plain, text);
    if (format != ExportFormat::Manuf)
        return plain;
    std::string out;
    for (char c : plain)
        out += c == '#' ? std::string("\xEF\xBC\x83") : std::string(1, c);
    return out;
}

// One line per prefix, in prefix order: the organizations of every assignment of a prefix joined.
bool ExportPrefixes(sqlite3 *db, TextEncoding encoding, ExportFormat format, std::string *out,
                    std::string *error, long long *skipped)
{
    std::string mac, name, organizations, names;
    auto flush = [&] {
        if (mac.empty())
            return;
        std::string upper = mac;
        for (char &c : upper)
            c = "0123456789ABCDEF"[HexValue(c)];
        if (format == ExportFormat::Manuf)
            *out += ManufPrefix(upper) + "\t" + ShortName(name) + "\t" + organizations + "\n";
        else
            *out += NmapLine(upper, names);
    };
    auto oneLine = [format](const std::string &text) { return PrefixFileName(text, format); };
    // The text as registered where the database keeps it in UTF-8 (the 8-bit columns have '?').
    bool utf8 = HasUtf8Columns(db);
    std::string sql = std::string("SELECT mac, ") + TextColumn(VENDOR_NAME, utf8) + ", " +
                      TextColumn(VENDOR_ORGANIZATION, utf8) + " FROM orvelanth ORDER BY mac, rowid";
    bool ok = ForEachRow(
        db, sql.c_str(), encoding, utf8,
        [&](const std::vector<std::string> &, const std::vector<std::string> &cells) {
            if (!IsBlockPrefix(cells[0])) {
                ++*skipped;
                return;
            }
            if (format == ExportFormat::Nmap && cells[0].size() != 6)
                return; // the smaller blocks, which nmap before 7.94 misreads
            std::string shown = oneLine(cells[2].empty() ? cells[1] : cells[2]);
            std::string shortShown = oneLine(cells[1].empty() ? cells[2] : cells[1]);
            if (sqlite3_stricmp(cells[0].c_str(), mac.c_str()) == 0) {
                organizations += " / " + shown;
                names += " / " + shortShown;
                return;
            }
            flush();
            mac = cells[0];
            name = shortShown;
            organizations = shown;
            names = shortShown;
        },
        error);
    flush();
    return ok;
}

} // namespace

int ExportCommand(const std::vector<std::string> &args)
{
    std::string dbPath, output, formatName;
    bool haveFormat = false;
    ExportFormat format = ExportFormat::Csv;
    std::vector<std::string> operands;
    int rc = 0;
    bool go = ParseArguments(
        "export", args, &operands, &dbPath,
        [&](size_t *i) {
            bool missing = false;
            if (TakeValue(args, i, "-o", "--output", &output, &missing))
                return missing ? UsageError("export", "-o needs a file name") : 0;
            if (TakeValue(args, i, nullptr, "--format", &formatName, &missing)) {
                if (missing || !ParseExportFormat(formatName, &format))
                    return UsageError("export",
                                      "--format takes manuf, nmap, nmap-long, csv or json, not '" +
                                          formatName + "'");
                haveFormat = true;
                return 0;
            }
            return -1;
        },
        &rc);
    if (!go)
        return rc;
    if (!operands.empty())
        return UsageError("export", "unexpected argument '" + operands[0] + "'");
    if (!haveFormat)
        return UsageError("export", "no format: give --format manuf, nmap, nmap-long, csv or json");
    // The output file is checked before the database is read: it must not be the database.
    bool toFile = !output.empty() && output != kStandardStream;
    OutputTarget target;
    std::string error;
    if (toFile && !PrepareOutput(output, {dbPath}, &target, &error))
        return Failure("export", error);
    Connection db;
    if (!OpenForReading("export", dbPath, &db, &rc))
        return rc;
    TextEncoding encoding = StoredEncoding(db.get());
    std::string content;
    long long skipped = 0;
    bool ok = format == ExportFormat::Csv || format == ExportFormat::Json
                  ? ExportTable(db.get(), encoding, format == ExportFormat::Json, &content, &error)
                  : ExportPrefixes(db.get(), encoding, format, &content, &error, &skipped);
    db.reset();
    if (!ok)
        return Failure("export", dbPath + ": " + error);
    if (skipped > 0)
        Note("export", std::to_string(skipped) +
                           " rows left out: their prefix is not of a length " +
                           "that blocks are registered with");
    if (!toFile) {
        Out(content);
        return EXIT_OK;
    }
    if (!WriteOutput(target, content, &error))
        return Failure("export", error);
    return EXIT_OK;
}
