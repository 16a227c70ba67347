// The prefix files other tools read (Wireshark's manuf, nmap's nmap-mac-prefixes): a line per
// prefix, in prefix order, naming every assignment of it. Portable, no Windows headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Whether mac is the prefix of a block: 6, 7 or 9 hex digits (MA-L, MA-M, MA-S and IAB).
bool IsBlockPrefix(std::string_view mac);

// What the prefix files share: the assignments of a prefix joined into its one line, since they
// hold one name per prefix. A format gives its line, its fields and the prefixes it takes.
class PrefixFileWriter {
public:
    explicit PrefixFileWriter(std::string *out) : out_(out) {}
    virtual ~PrefixFileWriter() = default;

    // One assignment: its prefix as the table holds it, its name and its organization (UTF-8;
    // either may be empty, and then the other stands for it). Given in prefix order (case
    // ignored), the assignments of a prefix in table order. False when mac is no block's prefix:
    // the row is left out.
    bool Add(std::string_view mac, std::string_view name, std::string_view organization);

    // Writes the last prefix's line.
    void Finish();

protected:
    // Whether the format has lines for prefixes of digits hex digits.
    virtual bool Takes(size_t digits) const;
    // A name as a field of the format's line.
    virtual std::string Field(std::string_view text) const;
    // Appends the line of prefix (its digits in capitals): the short name of its first
    // assignment; the organizations and the short names of all, joined by " / ".
    virtual void Line(const std::string &prefix, const std::string &firstName,
                      const std::string &organizations, const std::string &names) = 0;

    std::string *out_;

private:
    std::string mac_, firstName_, organizations_, names_; // of the prefix being gathered
};
