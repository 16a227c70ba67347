// The IEEE registries the tool knows, in one table: what parsing, building, updating, lookup,
// export and the help texts say of a registry all comes from here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The four registries of MAC address blocks, and the Company ID registry, whose 24-bit
// identifiers stand at the start of locally administered addresses.
enum class Registry { MaL, MaM, MaS, Iab, Cid };
constexpr int kRegistryCount = 5;

struct RegistryInfo {
    Registry registry;
    const char *name;     // as the files and the database name it: "MA-L"
    int digits;           // hexadecimal digits of a block's prefix
    const char *textFile; // the file names the IEEE publishes it under, text (null: CSV only)
    const char *csvFile;  // and CSV
    const char *folder;   // where both stand under the IEEE's base address (kIeeeBaseUrl)
    // Fewer rows mean a truncated file. Complete files hold some 32,500, 4,400, 5,000, 4,575
    // (the IAB registry is closed) and a few hundred Company IDs.
    int minimumRows;
    bool optional; // a source (Debian's ieee-data, a mirror, a folder) may lack it
};

// In the order the tool lists them, largest block first.
inline constexpr RegistryInfo kRegistryTable[kRegistryCount] = {
    {Registry::MaL, "MA-L", 6, "oui.txt", "oui.csv", "oui/", 10000, false},
    {Registry::MaM, "MA-M", 7, "mam.txt", "mam.csv", "oui28/", 1000, false},
    {Registry::MaS, "MA-S", 9, "oui36.txt", "oui36.csv", "oui36/", 1000, false},
    {Registry::Iab, "IAB", 9, "iab.txt", "iab.csv", "iab/", 1000, false},
    {Registry::Cid, "CID", 6, nullptr, "cid.csv", "cid/", 50, true},
};

constexpr const RegistryInfo &InfoOf(Registry registry)
{
    return kRegistryTable[(int)registry];
}

// The table is indexed by the enum.
static_assert((int)kRegistryTable[0].registry == 0 && (int)kRegistryTable[1].registry == 1 &&
              (int)kRegistryTable[2].registry == 2 && (int)kRegistryTable[3].registry == 3 &&
              (int)kRegistryTable[4].registry == 4);

// The prefix lengths, in hex digits, that blocks are registered with: each once, the longest
// first (9, 7, 6), as a lookup tries them.
struct PrefixLengths {
    int count;
    int digits[kRegistryCount];
};
constexpr PrefixLengths DistinctPrefixDigits()
{
    PrefixLengths lengths{0, {}};
    for (const RegistryInfo &info : kRegistryTable) {
        int k = 0;
        while (k < lengths.count && lengths.digits[k] > info.digits)
            ++k;
        if (k < lengths.count && lengths.digits[k] == info.digits)
            continue;
        for (int m = lengths.count; m > k; --m)
            lengths.digits[m] = lengths.digits[m - 1];
        lengths.digits[k] = info.digits;
        ++lengths.count;
    }
    return lengths;
}
inline constexpr PrefixLengths kPrefixLengths = DistinctPrefixDigits();
static_assert(kPrefixLengths.count == 3 && kPrefixLengths.digits[0] == 9 &&
              kPrefixLengths.digits[2] == 6);

// Where the IEEE Registration Authority publishes the registries.
inline constexpr char kIeeeBaseUrl[] = "https://standards-oui.ieee.org/";

inline const char *RegistryName(Registry registry)
{
    return InfoOf(registry).name;
}
inline int RegistryDigits(Registry registry)
{
    return InfoOf(registry).digits;
}
inline int MinimumRows(Registry registry)
{
    return InfoOf(registry).minimumRows;
}
// The files the IEEE publishes info's registry in, under its folder: the text file where there is
// one, then the CSV file.
std::vector<const char *> PublishedFiles(const RegistryInfo &info);
// The registry named name ("MA-L" …); false for any other.
bool ParseRegistryName(std::string_view name, Registry *registry);
// The names in table order, the last two joined by word: "MA-L, MA-M, MA-S, IAB or CID".
std::string RegistryNameList(const char *word);
