// nmap's nmap-mac-prefixes: a line per prefix, "DIGITS NAME". Portable, no Windows headers.
#pragma once

#include "PrefixFile.h"

#include <string>

// nmap reads the file with fgets into 128 bytes: a longer line's rest is read as a line of its
// own (7.93 stops at an assertion there), and a line with no name after the prefix fails the
// same assertion. So a line is at most this many bytes with its LF, and has a name.
const size_t kNmapLineBytes = 127;

// The line of a prefix: the name without control characters (nmap takes \v and \f for spaces,
// and a CR ends the name) or spaces at its ends, cut at a character to fit kNmapLineBytes;
// "" when no name is left.
std::string NmapLine(const std::string &prefix, const std::string &name);

class NmapWriter : public PrefixFileWriter {
public:
    // longPrefixes: the 7- and 9-digit prefixes too, which nmap reads from 7.94 on; nmap before
    // (Debian 12's 7.93) takes them for 24-bit prefixes, so without them the smaller blocks'
    // addresses get their MA-L line's name.
    NmapWriter(std::string *out, bool longPrefixes)
        : PrefixFileWriter(out), longPrefixes_(longPrefixes)
    {}

protected:
    bool Takes(size_t digits) const override { return longPrefixes_ || digits == 6; }
    void Line(const std::string &prefix, const std::string &firstName,
              const std::string &organizations, const std::string &names) override;

private:
    bool longPrefixes_;
};
