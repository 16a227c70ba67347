// Fuzz target: a well-formed registry file, written from the input's bytes in the text or the
// CSV layout of a registry, loses no record: the parser gives each one back, in order, with
// the prefix and the name it was written with.
#include "FuzzCheck.h"
#include "IeeeParse.h"
#include "TextFormat.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Written {
    std::string mac, name;
    bool withAddress;
};

// Reads the input as a stream of small choices.
class Choices {
public:
    Choices(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    unsigned Next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const uint8_t *data_;
    size_t size_, at_ = 0;
};

// A name as registered: no leading or trailing space, no control characters, and (for the text
// layout) none of the markers of a record's lines. CSV names may hold commas and quotes.
std::string MakeName(Choices *choices, bool csv)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                    " .-&/+'";
    static const char *const kPieces[] = {"Co., Ltd.",    "GmbH & Co. KG", "Inc",
                                          "\xC3\xBC",     "\xE2\x80\x8B",  "\xC2\xA0",
                                          "\xE4\xB8\x8A", "(HK)"};
    std::string name;
    unsigned length = choices->Next() % 24;
    for (unsigned k = 0; k < length; ++k) {
        unsigned c = choices->Next();
        if (c >= 240)
            name += kPieces[c % (sizeof kPieces / sizeof kPieces[0])];
        else if (csv && c >= 230)
            name += c % 2 ? "," : "\"";
        else
            name += kAlphabet[c % (sizeof kAlphabet - 1)];
    }
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    if (name.empty())
        name = "Private";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Choices choices(data, size);
    unsigned shape = choices.Next();
    bool csv = shape & 1;
    Registry registry = (Registry)((shape >> 1) % kRegistryCount);
    if (!csv && InfoOf(registry).textFile == nullptr)
        registry = Registry::MaL; // published as CSV only
    const char *lineEnd = (shape & 8) ? "\n" : "\r\n";
    std::vector<Written> records;
    std::string file = csv ? std::string("Registry,Assignment,Organization Name,Organization "
                                         "Address") +
                                 lineEnd
                           : std::string(RegistryName(registry)) + " registry" + lineEnd + lineEnd;
    while (!choices.Empty() && records.size() < 200) {
        Written record;
        unsigned prefix = (choices.Next() << 16) | (choices.Next() << 8) | choices.Next();
        unsigned low = (choices.Next() << 4 | choices.Next()) & 0xFFF;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%06X", prefix & 0xFFFFFF);
        record.mac = hex;
        if (registry == Registry::MaM)
            record.mac += "0123456789ABCDEF"[low & 0xF];
        else if (RegistryDigits(registry) == 9) {
            std::snprintf(hex, sizeof hex, "%03X", low);
            record.mac += hex;
        }
        record.name = MakeName(&choices, csv);
        record.withAddress = record.name != "Private" || (choices.Next() & 1);
        records.push_back(record);

        const std::string &mac = record.mac;
        if (csv) {
            file += std::string(RegistryName(registry)) + "," + mac + "," + CsvField(record.name) +
                    "," + (record.withAddress ? "1 Main Street Springfield ST US 12345" : "") +
                    lineEnd;
            continue;
        }
        std::string dashed = mac.substr(0, 2) + "-" + mac.substr(2, 2) + "-" + mac.substr(4, 2);
        std::string key = mac.substr(0, 6);
        if (registry == Registry::MaM)
            key = mac.substr(6, 1) + "00000-" + mac.substr(6, 1) + "FFFFF";
        else if (registry != Registry::MaL)
            key = mac.substr(6, 3) + "000-" + mac.substr(6, 3) + "FFF";
        // The IAB file is laid out with spaces, the others with tabs; the address lines start
        // where the name does.
        bool spaces = registry == Registry::Iab;
        std::string gap = spaces ? "        " : "\t\t";
        std::string indent = spaces ? std::string(24, ' ') : "\t\t\t\t";
        file += dashed + "   (hex)" + gap + record.name + lineEnd + key + "     (base 16)" + gap +
                record.name + lineEnd;
        if (record.withAddress)
            file += indent + "1 Main Street" + lineEnd + indent + "Springfield  ST  12345" +
                    lineEnd + indent + "US" + lineEnd;
        file += lineEnd;
    }
    if (records.empty())
        return 0;

    RegistrySource source;
    std::string error;
    if (!ParseRegistry(file, "fuzz", &source, &error)) {
        std::fprintf(stderr, "refused: %s\n--- file ---\n%s", error.c_str(), file.c_str());
        FUZZ_CHECK(!"a well-formed file is read");
    }
    FUZZ_CHECK(source.registry == registry);
    FUZZ_CHECK(source.records.size() == records.size());
    for (size_t k = 0; k < records.size(); ++k) {
        const RegistryRecord &got = source.records[k];
        FUZZ_CHECK(got.mac == records[k].mac);
        if (got.organization != records[k].name)
            std::fprintf(stderr, "name '%s' read as '%s'\n", records[k].name.c_str(),
                         got.organization.c_str());
        FUZZ_CHECK(got.organization == records[k].name);
        FUZZ_CHECK(got.country == (records[k].withAddress ? "US" : ""));
        if (records[k].withAddress && !csv)
            FUZZ_CHECK(got.office == "Springfield, ST" && got.post == "12345");
    }
    return 0;
}
