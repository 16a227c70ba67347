// Wireshark's manuf file: portable, no Windows headers.
#include "Manuf.h"

#include "Encoding.h"

std::string ManufPrefix(const std::string &digits)
{
    std::string padded = digits;
    if (padded.size() > 6)
        padded.resize(12, '0');
    std::string out;
    for (size_t k = 0; k < padded.size(); k += 2)
        out += (k > 0 ? ":" : "") + padded.substr(k, 2);
    if (digits.size() > 6)
        out += "/" + std::to_string(digits.size() * 4);
    return out;
}

std::string ManufShortName(const std::string &name)
{
    std::u32string out;
    for (char32_t c : DecodeUtf8(name)) {
        if (c != U' ' && out.size() < 12)
            out += c;
    }
    return EncodeUtf8(out);
}

std::string ManufWriter::Field(std::string_view text) const
{
    std::string plain = PrefixFileWriter::Field(text), out;
    for (char c : plain)
        out += c == '#' ? std::string("\xEF\xBC\x83") : std::string(1, c);
    return out;
}

void ManufWriter::Line(const std::string &prefix, const std::string &firstName,
                       const std::string &organizations, const std::string &)
{
    *out_ += ManufPrefix(prefix) + "\t" + ManufShortName(firstName) + "\t" + organizations + "\n";
}
