// Wireshark's manuf file: a line per prefix, "PREFIX\tSHORT\tORGANIZATION". Portable, no Windows
// headers.
#pragma once

#include "PrefixFile.h"

#include <string>

// The prefix in Wireshark's form: octets joined by ':', a block smaller than MA-L padded to six
// octets with its length in bits ("00:55:DA:10:00:00/28", "70:B3:D5:F2:F0:00/36").
std::string ManufPrefix(const std::string &digits);

// Wireshark's short name: the name without its spaces, at most 12 characters.
std::string ManufShortName(const std::string &name);

class ManufWriter : public PrefixFileWriter {
public:
    using PrefixFileWriter::PrefixFileWriter;

protected:
    // Also a '#' becomes U+FF03 FULLWIDTH NUMBER SIGN, which reads the same: Wireshark takes a
    // '#' anywhere in a line for the start of a comment.
    std::string Field(std::string_view text) const override;
    void Line(const std::string &prefix, const std::string &firstName,
              const std::string &organizations, const std::string &names) override;
};
